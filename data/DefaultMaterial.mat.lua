-- The material that draws the quad: its two shaders and the colour that
-- tints it (red, green, blue, 0 to 255). Paths are relative to the working
-- directory.
return {
  vs_path = "data/Quad.vs.hlsl",
  ps_path = "data/Quad.ps.hlsl",
  color = { 255, 204, 153 },
}
