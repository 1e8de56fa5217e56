#include "common.fxh"
Light Lights[LIGHTS];
int V = 0;
vertexshader VS[2] = { glsl { in vec3 POSITION; in vec4 COLOR0; void main() {} }, glsl { void main() {} } };
pixelshader PS = glsl { out vec4 oColor; void main() { oColor = Lights[1].Color; } };
technique T { pass P { VertexShader = VS[V]; PixelShader = PS; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha; AddressU[1] = Clamp; AlphaRef = 0x80; } }
