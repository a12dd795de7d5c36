-- A name of more than 40 bytes (a long string, made anew each time it is read)
-- read as the token after a function's end.
function t() return s[1] end
function e() return end
loc55555555555555555555555555555555555555 = 1
return { vs_path = "v", ps_path = "p" }
