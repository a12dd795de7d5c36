-- A loop's end closes every break in it, and a label every goto that waits
-- for it (repeated, the steps that once were quadratic).
local x, n = false, 0
while n < 3 do
  n = n + 1
  if x then break end
  if x then break end
  if n > 1 then goto next end
  ::next::
end
do
  goto done
  goto done
  ::done::
end
return { vs_path = "v", ps_path = "p", color = { n, 0, 0 } }
