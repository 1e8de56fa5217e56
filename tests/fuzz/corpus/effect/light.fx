float4x4 WorldViewProj;
float4x4 world;
float4 EyePos;
float4 Tint = {1, 0.5, 0.25, 1};
vertexshader VS = glsl { in vec3 POSITION; void main() { gl_Position = WorldViewProj * vec4(POSITION, 1.0); } };
pixelshader PS = glsl { out vec4 oColor; void main() { oColor = Tint; } };
technique Main { pass A { VertexShader = VS; PixelShader = PS; CullMode = None; }
                 pass B { VertexShader = VS; PixelShader = PS; }
                 pass C { VertexShader = VS; PixelShader = PS; } }
