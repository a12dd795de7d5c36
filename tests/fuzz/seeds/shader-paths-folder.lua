-- A shader path that names a folder, and one that names a source that may be read.
return { vs_path = "data/Folder.ps.hlsl", ps_path = "data/Quad.ps.hlsl" }
