-- Nested tables, methods, long strings and numbers of every form.
local o = { items = { { 1, 2 }, { x = 0x10, y = 1e2, z = .5 } }, name = [[long
string]] }
function o:first() return self.items[1][1] end
function o.size(t) return #t.items end
local big = {}
for i = 1, 120 do big[i] = { i, tostring_ = i .. "" } end
local s = #"abc" .. "" .. 1 .. 2.5
return { vs_path = "v" .. o:first() .. s, ps_path = "p" .. o.size(o), color = { big[60][1], 2 ^ 7, -0.5 } }
