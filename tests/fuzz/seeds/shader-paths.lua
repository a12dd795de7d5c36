-- Shader paths that name what must not be read: a pipe and a source past its
-- cap in the fuzzer's folder, and a name with a zero byte in it.
return { vs_path = "data/Pipe.ps.hlsl", ps_path = "data/Huge.ps.hlsl\0data/Quad.ps.hlsl",
         color = { 1, 2, 3 } }
