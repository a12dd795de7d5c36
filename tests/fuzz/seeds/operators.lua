-- Every operator: arithmetic, comparisons of numbers and of strings (with a
-- zero inside), not, length and concatenation.
local a, b, s, t = 7, 2, "ab\0c", "ab\0d"
local n = a / b + a % b - a ^ b * -b
local yes = (s < t) and (s <= t) and not (s > t) and (a <= b or a >= b) and (b < a)
local list = { n, a / 1 == nil, yes }
return { vs_path = "v" .. #s, ps_path = "p" .. (yes and 1 or 0), color = { #list, n > 0 and 1 or 0, 2 } }
