// Draws the quad at a quarter of the screen's width and height, moved by the
// mesh position: one screen unit is half the screen.
float2 g_meshPosition_screen;

struct VertexOutput
{
    float4 position : POSITION;
    float4 color : COLOR0;
};

VertexOutput main(float2 position : POSITION, float4 color : COLOR0)
{
    VertexOutput output;
    output.position = float4(position * 0.25 + g_meshPosition_screen, 0.0, 1.0);
    output.color = color;
    return output;
}
