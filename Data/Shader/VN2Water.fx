// Water: a reflecting surface bent by the waves' normal map, tinted by the water colour (c0).
float4x4 WorldViewProj;
float4x4 World;
float4x4 ShadowProj;
float4 EyePos;
float4 BumpScale = {1, 1, 1, 1};
float4 Density = {0.8, 0.8, 0.8, 0.8};
float4 ShadowDensity = {0.5, 0.5, 0.5, 0.5};
float4 ShadowCasterPos;
texture NormalTex;
texture ReflTex;
texture ShadowTex;
vertexshader WaterVS = glsl {
in vec3 POSITION;
in vec3 NORMAL;
in vec3 TANGENT;
in vec3 BINORMAL;
in vec2 TEXCOORD0;
out vec2 vUV;
out vec3 vPosition;
out vec3 vNormal;
out vec3 vTangent;
out vec3 vBinormal;
vec3 Direction(vec3 v, vec3 fallback)
{
    return dot(v, v) > 1e-12 ? normalize(mat3(World) * v) : fallback;
}
void main()
{
    gl_Position = WorldViewProj * vec4(POSITION, 1.0);
    vUV = TEXCOORD0;
    vPosition = (World * vec4(POSITION, 1.0)).xyz;
    vNormal = Direction(NORMAL, vec3(0.0, 0.0, 1.0));
    vTangent = Direction(TANGENT, vec3(1.0, 0.0, 0.0));
    vBinormal = Direction(BINORMAL, vec3(0.0, 1.0, 0.0));
}
};
pixelshader WaterPS = glsl {
in vec2 vUV;
in vec3 vPosition;
in vec3 vNormal;
in vec3 vTangent;
in vec3 vBinormal;
uniform sampler2D uStage0;
uniform samplerCube uStage1;
out vec4 oColor;
void main()
{
    vec3 bump = (texture(uStage0, vUV).rgb * 2.0 - 1.0) * vec3(BumpScale.xy, 1.0);
    vec3 normal = normalize(vTangent * bump.x + vBinormal * bump.y + vNormal * bump.z);
    vec3 view = normalize(vPosition - EyePos.xyz);
    vec3 reflected = texture(uStage1, reflect(view, normal)).rgb;
    // Grazing views reflect more and see less through.
    float fresnel = pow(1.0 - clamp(dot(-view, normal), 0.0, 1.0), 4.0);
    oColor = vec4(reflected * cPS[0].rgb, mix(Density.x, 1.0, fresnel));
}
};
vertexshader ShadowVS = glsl {
in vec3 POSITION;
out vec4 vShadow;
void main()
{
    gl_Position = WorldViewProj * vec4(POSITION, 1.0);
    vShadow = ShadowProj * vec4(POSITION, 1.0);
}
};
pixelshader ShadowPS = glsl {
in vec4 vShadow;
uniform sampler2D uStage0;
out vec4 oColor;
void main()
{
    vec2 uv = vShadow.xy / vShadow.w;
    float lit = texture(uStage0, uv).r >= vShadow.z / vShadow.w ? 1.0 : 0.0;
    oColor = vec4(vec3(1.0) - ShadowDensity.rgb * (1.0 - lit), 1.0);
}
};
technique t0
{
    pass Water { VertexShader = WaterVS; PixelShader = WaterPS; Texture[0] = NormalTex; Texture[1] = ReflTex;
                 Texture[2] = ReflTex; Texture[3] = ReflTex; }
    pass Shadow { VertexShader = ShadowVS; PixelShader = ShadowPS; Texture[0] = ShadowTex;
                  AlphaBlendEnable = true; SrcBlend = DestColor; DestBlend = Zero; }
}
// Below pixel shader 1.1: the shader's own flat pass (the texture factor's colour and alpha).
technique t1
{
    pass Flat { }
}
