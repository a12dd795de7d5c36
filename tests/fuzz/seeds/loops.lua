-- Numeric and generic for, while, repeat, break and goto.
local sum, list = 0, {}
for i = 10, 1, -1 do list[#list + 1] = i end
local function iterate(t, i) i = i + 1 if t[i] ~= nil then return i, t[i] end end
for i, v in iterate, list, 0 do sum = sum + i * v end
-- A fourth value, which the loop drops.
for i, v in iterate, list, 0, "more" do sum = sum + v end
local k = 0
while true do k = k + 1 if k > 5 then break end end
repeat k = k - 2 until k < 0
for i = 1, 3 do
  for j = 1, 3 do
    if i * j == 4 then goto done end
  end
end
::done::
return { vs_path = "v", ps_path = "p", color = { sum % 256, k, #list } }
