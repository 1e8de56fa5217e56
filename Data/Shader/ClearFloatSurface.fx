// Float-surface clear: every pixel of the viewport takes ClearColor, unclamped on float targets.
float4 ClearColor = {0, 0, 0, 0};
vertexshader ClearVS = glsl {
in vec4 POSITION;
void main()
{
    // The fan's corners in their order (top left, top right, bottom right, bottom left; w 1) are the viewport's.
    const vec2 corner[4] = vec2[](vec2(-1.0, 1.0), vec2(1.0, 1.0), vec2(1.0, -1.0), vec2(-1.0, -1.0));
    gl_Position = vec4(corner[gl_VertexID % 4], 0.0, 1.0) * POSITION.w;
}
};
pixelshader ClearPS = glsl {
out vec4 oColor;
void main()
{
    oColor = ClearColor;
}
};
technique Clear
{
    pass P0 { VertexShader = ClearVS; PixelShader = ClearPS; AlphaBlendEnable = false; AlphaTestEnable = false;
              ColorWriteEnable = 15; }
}
