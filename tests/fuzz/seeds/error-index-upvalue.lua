-- A material that fails as it runs or is read: the message names what it reached through.
local up
local function g() return up.field end
g()
