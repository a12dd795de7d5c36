-- A material that fails as it runs or is read: the message names what it reached through.
local f
f()
