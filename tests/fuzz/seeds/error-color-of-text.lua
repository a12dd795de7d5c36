-- A material that fails as it runs or is read: the message names what it reached through.
return { vs_path = "v", ps_path = "p", color = "red" }
