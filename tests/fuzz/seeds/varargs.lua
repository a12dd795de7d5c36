-- Results left open: calls in calls, varargs into tables, returns and tail calls.
local function all(...) return ... end
local function count(...) local t = { ... } return #t, ... end
local function last(first, ...) if ... == nil then return first end return last(...) end
local t = { all(1, 2, count(3, 4, 5)) }
local u = { count(all()) }
local n = select2 and 0 or #t
return { vs_path = "v", ps_path = "p", color = { last(9, 8, 7), n, u[1] } }
