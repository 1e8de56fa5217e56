// The 3D device layer against plain OpenGL in the same context: 2 000 textured screen-space quads a
// frame, each locked, written and drawn, with the stage operation switching every 100 quads; and a
// 1024 x 1024 A8R8G8B8 upload by lock and unlock against glTexSubImage2D. Each frame ends with
// glFinish, so both sides pay for what they drew. The layer's program cache must not miss after the
// first frame: the counter "misses" is what it missed while measured.
#include "PLATFORM/Device3D/pl3DBuffer.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Device3D/pl3DTexture.h"
#include "tests/support/tsDeviceFixture.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// A frame switches the stage operation 2000 / 100 = 20 times, and one upload moves 1024 x 1024 x 4
// = 4194304 bytes. kTarget is tied to two other places: WriteQuad fills 32 columns of 8 pixels,
// which is 256, and the plain vertex shader divides by 128, half of it.
constexpr uint32_t kQuads = 2000;
constexpr uint32_t kSwitchEvery = 100;
constexpr uint32_t kTarget = 256;
constexpr uint32_t kUpload = 1024;

// The layout must agree with kFVF and with the byte offsets written out in OpenPlain: position at
// 0, colour at 16, texture coordinates at 20, 28 bytes in all.
struct Vertex
{
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
constexpr uint32_t kFVF = pl3DFVF_XYZRHW | pl3DFVF_DIFFUSE | pl3DFVF_TEX(1);

// Writes four corners in triangle strip order: top left, top right, bottom left, bottom right.
// Quads fill a 32 x 32 lattice of 8-pixel cells and wrap after 1024, so quad 1024 covers quad 0
// again. Quad 33 is column 1, row 1 and starts at (7.5, 7.5); the half pixel taken off here is
// added back by the plain vertex shader.
void WriteQuad(Vertex* out, uint32_t i)
{
    const float x = float(i % 32) * 8.0f - 0.5f, y = float(i / 32 % 32) * 8.0f - 0.5f;
    // The product wraps at 32 bits and the shift leaves 24 of them, so the alpha byte stays 0xFF.
    // For i = 1 the product is 0x9E3779B1 and the colour 0xFF9E3779.
    const uint32_t colour = 0xFF000000u | (i * 2654435761u >> 8);
    out[0] = {x, y, 0.5f, 1, colour, 0, 0};
    out[1] = {x + 8, y, 0.5f, 1, colour, 1, 0};
    out[2] = {x, y + 8, 0.5f, 1, colour, 0, 1};
    out[3] = {x + 8, y + 8, 0.5f, 1, colour, 1, 1};
}

// One device on a hidden window, made once for the whole run.
struct Scene
{
    tsDeviceFixture fixture;
    pl3DDevice* device = nullptr; // the fixture's
    pl3DTexture* texture = nullptr;
    pl3DVertexBuffer* vertices = nullptr;
    pl3DTexture* upload = nullptr;
    std::vector<uint32_t> image = std::vector<uint32_t>(kUpload * kUpload);

    // The plain GL side.
    GLuint program = 0, vao = 0, vbo = 0, fbo = 0, target = 0, glTexture = 0, glUpload = 0;
    GLint opLocation = -1;

    // On failure device stays null, which is what each benchmark tests before it touches anything
    // else in the scene.
    bool Open()
    {
        if (!fixture.OpenDevice({.width = int32_t(kTarget),
                                 .height = int32_t(kTarget),
                                 .backBufferFormat = pl3DFMT_A8R8G8B8,
                                 .presentationInterval = pl3DPRESENT_INTERVAL_IMMEDIATE,
                                 .behaviour = 0}))
            return false;
        device = fixture.GetDevice();
        // Must run before the small texture is filled and before OpenPlain, since both read their
        // pixels from image. The product is cut to its low 32 bits.
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = uint32_t(i * 2654435761u);
        device->CreateTexture(64, 64, 1, 0, pl3DFMT_A8R8G8B8, pl3DPOOL_MANAGED, &texture);
        pl3DLockedRect locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        // Copied row by row because the locked pitch may be wider than the 256 bytes of a row. The
        // plain texture takes the same first 4096 pixels, so both sides sample one picture.
        for (uint32_t y = 0; y < 64; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, &image[y * 64], 64 * 4);
        texture->UnlockRect(0);
        // Holds a whole frame, 2000 x 4 x 28 = 224000 bytes, so each quad has its own range and
        // the locks within a frame never overlap.
        device->CreateVertexBuffer(kQuads * 4 * sizeof(Vertex), pl3DUSAGE_DYNAMIC | pl3DUSAGE_WRITEONLY, kFVF,
                                   pl3DPOOL_DEFAULT, &vertices);
        device->CreateTexture(kUpload, kUpload, 1, 0, pl3DFMT_A8R8G8B8, pl3DPOOL_MANAGED, &upload);
        // This state is set once and the quad benchmark relies on it staying; within a frame it
        // changes only the colour operation.
        device->SetRenderState(pl3DRS_LIGHTING, 0);
        device->SetRenderState(pl3DRS_ZENABLE, 0);
        device->SetTexture(0, texture);
        device->SetSamplerState(0, pl3DSAMP_MAGFILTER, pl3DTEXF_LINEAR);
        device->SetSamplerState(0, pl3DSAMP_MINFILTER, pl3DTEXF_LINEAR);
        device->SetFVF(kFVF);
        device->SetStreamSource(0, vertices, 0, sizeof(Vertex));
        OpenPlain();
        return true;
    }

    void OpenPlain()
    {
        // Maps pixel positions to clip space with y turned over, as rows count down from the top:
        // x = -0.5 gives -1 and x = 255.5 gives 1. The attribute locations 0, 2 and 4 are the ones
        // enabled below.
        const char* vs = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 2) in vec4 aColour;
layout(location = 4) in vec2 aTexCoord;
out vec4 vColour;
out vec2 vTexCoord;
void main()
{
    gl_Position = vec4((aPosition.x + 0.5) / 128.0 - 1.0, 1.0 - (aPosition.y + 0.5) / 128.0, aPosition.z, 1.0);
    vColour = aColour;
    vTexCoord = aTexCoord;
})";
        // uOp 0 multiplies texture and colour, 1 adds them and clamps, matching the MODULATE and
        // ADD operations that the layer's benchmark alternates.
        const char* fs = R"(#version 330 core
uniform sampler2D uTexture;
uniform int uOp;
in vec4 vColour;
in vec2 vTexCoord;
out vec4 oColour;
void main()
{
    vec4 t = texture(uTexture, vTexCoord);
    oColour = uOp == 0 ? t * vColour : clamp(t + vColour, 0.0, 1.0);
})";
        auto compile = [](GLenum type, const char* text) {
            GLuint s = glCreateShader(type);
            glShaderSource(s, 1, &text, nullptr);
            glCompileShader(s);
            return s;
        };
        const GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
        program = glCreateProgram();
        glAttachShader(program, v);
        glAttachShader(program, f);
        glLinkProgram(program);
        // GL keeps a deleted shader alive while it is attached to a program, so the two go away
        // with the program.
        glDeleteShader(v);
        glDeleteShader(f);
        opLocation = glGetUniformLocation(program, "uOp");
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, kQuads * 4 * sizeof(Vertex), nullptr, GL_DYNAMIC_DRAW);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        // A little-endian 0xAARRGGBB word lies in memory as blue, green, red, alpha. GL_BGRA puts
        // the channels back in order, and GL accepts it only for normalised attributes.
        glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(16));
        glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(20));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(2);
        glEnableVertexAttribArray(4);
        // The plain side draws into its own texture, the size of the layer's back buffer.
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTarget, kTarget, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        glGenTextures(1, &glTexture);
        glBindTexture(GL_TEXTURE_2D, glTexture);
        // Only level 0 exists. Without this limit the default mipmapping filter would leave the
        // texture incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, image.data());
        glGenTextures(1, &glUpload);
        glBindTexture(GL_TEXTURE_2D, glUpload);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // Allocates the storage without data; glTexSubImage2D can only write into a level that
        // already exists.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kUpload, kUpload, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    }
};

// Both statics are initialised on the first call, so the device is opened once, and a failure is
// reported once however many benchmarks ask.
Scene& S()
{
    static Scene scene;
    static const bool open = scene.Open();
    if (!open)
        std::fprintf(stderr, "no 3D device: the benchmarks measure nothing\n");
    return scene;
}

// The GL state the layer keeps track of, put back after the plain side ran.
struct SavedGL
{
    GLint program = 0, vao = 0, fbo = 0, buffer = 0, unit = 0, texture = 0;
    // The active unit is read before switching to unit 0, because the texture binding belongs to
    // whichever unit is active. Unit 0 is left active.
    SavedGL()
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    }
    // The texture goes back on unit 0 first; only then is the earlier unit made active again.
    ~SavedGL()
    {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        glActiveTexture(GLenum(unit));
        glUseProgram(GLuint(program));
        glBindVertexArray(GLuint(vao));
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(fbo));
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(buffer));
    }
};

void BM_QuadsThroughTheLayer(benchmark::State& state)
{
    Scene& s = S();
    if (!s.device)
        return;
    auto frame = [&]() {
        for (uint32_t i = 0; i < kQuads; ++i)
        {
            // Quads 0 to 99 multiply, 100 to 199 add, and so on; quad 0 sets the operation again
            // at the start of each frame.
            if (i % kSwitchEvery == 0)
                s.device->SetTextureStageState(0, pl3DTSS_COLOROP, (i / kSwitchEvery) % 2 ? pl3DTOP_ADD : pl3DTOP_MODULATE);
            Vertex* v = nullptr;
            // The first lock of a frame discards the old contents, so it need not wait for the
            // previous frame's draws. The later ones promise not to touch ranges in use, which
            // holds because quad i writes only the 112 bytes from i * 112.
            s.vertices->Lock(i * 4 * sizeof(Vertex), 4 * sizeof(Vertex), reinterpret_cast<void**>(&v),
                             i == 0 ? pl3DLOCK_DISCARD : pl3DLOCK_NOOVERWRITE);
            WriteQuad(v, i);
            s.vertices->Unlock();
            s.device->DrawPrimitive(pl3DPT_TRIANGLESTRIP, i * 4, 2);
        }
        glFinish();
    };
    frame(); // warm-up: the two programs are made here
    // Read after the warm-up, so the counter below shows only the misses of the measured frames.
    const uint64_t misses = s.device->GetProgramCacheMisses();
    for (auto _ : state)
        frame();
    state.counters["misses"] = double(s.device->GetProgramCacheMisses() - misses);
    state.counters["programs"] = s.device->GetProgramCount();
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_QuadsThroughTheLayer)->Unit(benchmark::kMillisecond);

void BM_QuadsThroughPlainGL(benchmark::State& state)
{
    Scene& s = S();
    if (!s.device)
        return;
    // Must come before the first GL call below, as it records the bindings they replace.
    SavedGL saved;
    glUseProgram(s.program);
    glBindVertexArray(s.vao);
    glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
    glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s.glTexture);
    Vertex quad[4];
    for (auto _ : state)
    {
        // Fresh storage each frame, the counterpart of the layer's discarding lock.
        glBufferData(GL_ARRAY_BUFFER, kQuads * 4 * sizeof(Vertex), nullptr, GL_DYNAMIC_DRAW);
        for (uint32_t i = 0; i < kQuads; ++i)
        {
            // The uniform belongs to the program in use, so s.program must already be current.
            if (i % kSwitchEvery == 0)
                glUniform1i(s.opLocation, GLint((i / kSwitchEvery) % 2));
            WriteQuad(quad, i);
            glBufferSubData(GL_ARRAY_BUFFER, i * sizeof(quad), sizeof(quad), quad);
            // Four vertices make the same two triangles that the layer draws as two primitives.
            glDrawArrays(GL_TRIANGLE_STRIP, GLint(i * 4), 4);
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_QuadsThroughPlainGL)->Unit(benchmark::kMillisecond);

void BM_UploadThroughTheLayer(benchmark::State& state)
{
    Scene& s = S();
    if (!s.device)
        return;
    for (auto _ : state)
    {
        pl3DLockedRect locked{};
        // A null rectangle locks the whole level, and all of its rows are rewritten in each
        // iteration.
        s.upload->LockRect(0, &locked, nullptr, 0);
        for (uint32_t y = 0; y < kUpload; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.bits) + size_t(y) * locked.pitch, &s.image[size_t(y) * kUpload],
                        kUpload * 4);
        s.upload->UnlockRect(0);
        glFinish();
    }
    state.SetBytesProcessed(state.iterations() * kUpload * kUpload * 4);
}
BENCHMARK(BM_UploadThroughTheLayer)->Unit(benchmark::kMillisecond);

void BM_UploadThroughPlainGL(benchmark::State& state)
{
    Scene& s = S();
    if (!s.device)
        return;
    SavedGL saved;
    std::vector<uint32_t> staging(kUpload * kUpload);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s.glUpload);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state)
    {
        // The same work as the layer's caller: the image written into memory, then uploaded.
        for (uint32_t y = 0; y < kUpload; ++y)
            std::memcpy(&staging[size_t(y) * kUpload], &s.image[size_t(y) * kUpload], kUpload * 4);
        // Replaces the whole level in the storage made by OpenPlain, so no allocation is asked for
        // here.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kUpload, kUpload, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, staging.data());
        glFinish();
    }
    state.SetBytesProcessed(state.iterations() * kUpload * kUpload * 4);
}
BENCHMARK(BM_UploadThroughPlainGL)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
