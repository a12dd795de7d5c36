-- Chains of operators and nested constructs (repeated, a parse at the cap).
local a, t = "a", {}
local s = a .. a .. a .. a
local b = a and a and a or a or a
local c = { { { a } } }
local d = ((((#s))))
return { vs_path = s, ps_path = t[1] or a, color = { d, #c, b and 1 or 0 } }
