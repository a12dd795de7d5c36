-- The shipped shape: a table of two paths and a colour.
return {
  vs_path = "data/Quad.vs.hlsl",
  ps_path = "data/Quad.ps.hlsl",
  color = { 255, 204, 153 },
}
