// two textures through two stages
struct Light { float4 PosObjSpace; float4 Color; };
float4x4 WorldViewProj;
Light LightArray[3];
int Variant = 1;
float Scale = 0.5;
texture First;
texture Second;
vertexshader VS[2] = {
    glsl { in vec3 POSITION; void main() { gl_Position = vec4(0.0); } },
    glsl {
        in vec3 POSITION;
        in vec2 TEXCOORD0;
        out vec2 uv;
        void main() { uv = TEXCOORD0; gl_Position = WorldViewProj * vec4(POSITION, 1.0); }
    }
};
pixelshader PS = glsl {
    in vec2 uv;
    uniform sampler2D uStage0;
    uniform sampler2D uStage1;
    out vec4 oColor;
    void main() { oColor = texture(uStage0, uv) * texture(uStage1, uv) * (Scale * 2.0) + LightArray[2].Color * 0.0; }
};
technique Plain { pass P0 { VertexShader = VS[Variant]; PixelShader = PS; Texture[0] = First; Texture[1] = Second;
                            ZEnable = false; CullMode = None; MinFilter[0] = Point; } }
technique Three { pass A { } pass B { } pass C { } }
