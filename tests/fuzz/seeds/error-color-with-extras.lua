-- A material that fails as it runs or is read: the message names what it reached through.
return { color = { 1, 2, 3, n = 4 } }
