// Tints the quad's greys by the material's colour.
float3 g_colorModifier;

float4 main(float4 color : COLOR0) : COLOR0
{
    return float4(color.rgb * g_colorModifier, color.a);
}
