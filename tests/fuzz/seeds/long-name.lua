-- A runtime error that names a key longer than a message may quote.
local t = {}
t["a key of more than forty bytes, which a message quotes only by its start"].x = 1
