-- Closures over locals and upvalues, nested three deep, and a counter.
local function counter(start)
  local n = start
  return function(step)
    n = n + (step or 1)
    return function() return n end
  end
end
local c = counter(10)
local a, b = c(5)(), c()()
local function compose(f, g) return function(...) return f(g(...)) end end
local twice = compose(function(x) return x * 2 end, function(x, y) return x + (y or 0) end)
return { vs_path = "v" .. a, ps_path = "p" .. b, color = { twice(1, 2), twice(3), 7 } }
