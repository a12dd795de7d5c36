-- An error that names its value through keys of keys: each index is keyed
-- by the register of the one before (repeated, the chain that once ran the
-- name's search off the stack).
local t = {}
local x = t[t[t[t[t[t[t[t[1]]]]]]]]
return x.y
