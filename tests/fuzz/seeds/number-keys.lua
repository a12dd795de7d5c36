-- Numbers as keys: -0 and 0, whole numbers and their float forms, the
-- largest and the smallest, fractions and infinities, each one key or two.
-- The table is grown first, so that keys meet in its hash only if they hash alike.
local t = {}
for i = 1, 100 do t[i + 0.5] = i end
local keys = { -0, 0, 1, 1.0, 2 ^ 53, 2 ^ 53 + 1, -2 ^ 63, 0.1, 1e300, -1e-300, 1 / 0, -1 / 0, 3 % -2, -(0) }
for i = 1, #keys do t[keys[i]] = (t[keys[i]] or 0) + i end
local seen = 0
for i = 1, #keys do seen = seen + t[keys[i]] end
return { vs_path = "v" .. t[0] .. "," .. t[-0], ps_path = "p" .. seen, color = { t[1], t[1 / 0], t[0.1] } }
