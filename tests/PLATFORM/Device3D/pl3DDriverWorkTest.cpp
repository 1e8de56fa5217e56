// The device marks its calls into the GL driver's work (draws, clears, flushes, uploads, read-backs,
// blits) so that a profiler can tell the driver's time from the game's. Here the GL entry points are
// wrapped (after a first run has resolved them) and each records whether it was reached inside the
// mark; the state calls around them stay outside it.
#include "pl3DTestDevice.h"

#include "PLATFORM/Device3D/pl3DDriverWork.h"

#include <epoxy/gl.h>

#include <functional>
#include <map>
#include <string>

namespace
{
// One entry point's tally; the zero initialisers matter because looking up a new name in the map
// creates its entry.
struct Seen
{
    int inside = 0, outside = 0;
};
// Keyed by the entry point's name as WRAP spells it, so the strings in the cases and in the checks
// must match that spelling exactly. Emptied before each wrapped case.
std::map<std::string, Seen> g_seen;

// Samples the mark before the call is passed on, so a mark set only after entering the driver
// would count as outside.
void Note(const char* name)
{
    // The conditional below yields the chosen counter itself, not a copy, so the increment lands
    // in the map's entry.
    Seen& seen = g_seen[name];
    (pl3DDriverWork::s_IsInside() ? seen.inside : seen.outside) += 1;
}

// One wrapper for each entry point: the driver's function kept, the call noted, then passed on.
#define WRAP(name, params, args)                                                                                      \
    decltype(epoxy_##name) g_##name = nullptr;                                                                        \
    void Wrapped_##name params                                                                                        \
    {                                                                                                                 \
        Note(#name);                                                                                                  \
        g_##name args;                                                                                                \
    }
// Each parameter list must match the type of the epoxy pointer, or the assignment in SWAP does not
// compile. The wrapper returns nothing, so only void entry points fit.
WRAP(glDrawArrays, (GLenum m, GLint f, GLsizei c), (m, f, c))
WRAP(glDrawElements, (GLenum m, GLsizei c, GLenum t, const void* i), (m, c, t, i))
WRAP(glDrawElementsBaseVertex, (GLenum m, GLsizei c, GLenum t, const void* i, GLint b), (m, c, t, i, b))
WRAP(glClearBufferfv, (GLenum b, GLint d, const GLfloat* v), (b, d, v))
WRAP(glClearBufferfi, (GLenum b, GLint d, GLfloat z, GLint s), (b, d, z, s))
WRAP(glFlush, (), ())
WRAP(glFinish, (), ())
WRAP(glBufferData, (GLenum t, GLsizeiptr s, const void* d, GLenum u), (t, s, d, u))
WRAP(glBufferSubData, (GLenum t, GLintptr o, GLsizeiptr s, const void* d), (t, o, s, d))
WRAP(glTexSubImage2D, (GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum ty, const void* p),
     (t, l, x, y, w, h, f, ty, p))
WRAP(glReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t, void* p), (x, y, w, h, f, t, p))
WRAP(glBlitFramebuffer,
     (GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h, GLbitfield m, GLenum fi),
     (a, b, c, d, e, f, g, h, m, fi))
WRAP(glBindTexture, (GLenum t, GLuint x), (t, x)) // a state call: never marked
#undef WRAP

#define SWAP(name)                                                                                                    \
    if (on)                                                                                                           \
    {                                                                                                                 \
        g_##name = epoxy_##name;                                                                                      \
        epoxy_##name = &Wrapped_##name;                                                                               \
    }                                                                                                                 \
    else                                                                                                              \
        epoxy_##name = g_##name;
void Wrap(bool on)
{
    // Calls must alternate, on first. A second Wrap(true) would save the wrapper as the driver's
    // function and make it call itself without end; Wrap(false) before any Wrap(true) would
    // install null pointers.
    SWAP(glDrawArrays)
    SWAP(glDrawElements)
    SWAP(glDrawElementsBaseVertex)
    SWAP(glClearBufferfv)
    SWAP(glClearBufferfi)
    SWAP(glFlush)
    SWAP(glFinish)
    SWAP(glBufferData)
    SWAP(glBufferSubData)
    SWAP(glTexSubImage2D)
    SWAP(glReadPixels)
    SWAP(glBlitFramebuffer)
    SWAP(glBindTexture)
}
#undef SWAP

// The epoxy pointers are global to the process, so the fixture puts them back even when a failed
// assertion or an exception leaves the test body early.
class pl3DDriverWorkTest : public pl3DDeviceTest
{
protected:
    void TearDown() override
    {
        // Without the flag, a test that stopped before wrapping would have its entry points
        // replaced by the null saved pointers.
        if (m_wrapped)
            Wrap(false);
        pl3DDeviceTest::TearDown();
    }
    bool m_wrapped = false;
};
} // namespace

TEST_F(pl3DDriverWorkTest, TheDriversWorkingCallsAreMarkedAndTheStateCallsAreNot)
{
    pl3DVertexBuffer* vertices = nullptr;
    pl3DIndexBuffer* indices = nullptr;
    pl3DTexture* texture = nullptr;
    pl3DTexture* source = nullptr;
    pl3DTexture* target = nullptr;
    const std::vector<pl3DScreenVertex> quad = Quad(0, 0, 16, 16, 0xFFFFFFFF);
    // Sized to exactly the quad, which the copy in the vertex buffer case fills from end to end.
    ASSERT_EQ(device->CreateVertexBuffer(uint32_t(quad.size() * sizeof(quad[0])), pl3DUSAGE_DYNAMIC, kScreenFVF,
                                         pl3DPOOL_DEFAULT, &vertices),
              pl3D_OK);
    // Six 16-bit indices, 12 bytes: two triangles of three.
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, 0, pl3DFMT_INDEX16, pl3DPOOL_MANAGED, &indices), pl3D_OK);
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, pl3DFMT_A8R8G8B8, pl3DPOOL_MANAGED, &texture), pl3D_OK);
    ASSERT_EQ(device->CreateTexture(8, 8, 1, pl3DUSAGE_RENDERTARGET, pl3DFMT_A8R8G8B8, pl3DPOOL_DEFAULT, &source),
              pl3D_OK);
    ASSERT_EQ(device->CreateTexture(8, 8, 1, pl3DUSAGE_RENDERTARGET, pl3DFMT_A8R8G8B8, pl3DPOOL_DEFAULT, &target),
              pl3D_OK);

    struct Case
    {
        const char* what;
        // Captures the buffers and textures by reference and runs at least twice, once to resolve
        // and once wrapped, so it must be repeatable and leave no state that spoils a later case.
        std::function<void()> run;
        std::vector<const char*> reached; // entry points the operation must reach (inside the mark)
    };
    // The order counts: DrawIndexedPrimitive sets only its indices and relies on the format and
    // stream left by the vertex buffer case, and the last check picks the texture case by its
    // index, 5.
    const std::vector<Case> cases = {
        {"Clear",
         [&] {
             // All three flags are needed to reach both entry points: glClearBufferfv clears the
             // colour, glClearBufferfi depth and stencil together.
             EXPECT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER | pl3DCLEAR_STENCIL, 0, 1.0f, 0),
                       pl3D_OK);
         },
         {"glClearBufferfv", "glClearBufferfi"}},
        {"DrawPrimitiveUP", [&] { DrawScreen(quad); }, {"glBufferData", "glDrawArrays"}},
        {"a vertex buffer's upload and DrawPrimitive",
         [&] {
             void* data = nullptr;
             // With the discard flag this case expects glBufferData besides glBufferSubData; the
             // index buffer, locked without flags, is expected to reach only glBufferSubData.
             ASSERT_EQ(vertices->Lock(0, 0, &data, pl3DLOCK_DISCARD), pl3D_OK);
             std::memcpy(data, quad.data(), quad.size() * sizeof(quad[0]));
             ASSERT_EQ(vertices->Unlock(), pl3D_OK);
             ASSERT_EQ(device->SetFVF(kScreenFVF), pl3D_OK);
             ASSERT_EQ(device->SetStreamSource(0, vertices, 0, sizeof(quad[0])), pl3D_OK);
             EXPECT_EQ(device->DrawPrimitive(pl3DPT_TRIANGLELIST, 0, 2), pl3D_OK);
         },
         {"glBufferData", "glBufferSubData", "glDrawArrays"}},
        {"DrawIndexedPrimitive",
         [&] {
             void* data = nullptr;
             ASSERT_EQ(indices->Lock(0, 0, &data, 0), pl3D_OK);
             const uint16_t list[6] = {0, 1, 2, 3, 4, 5};
             std::memcpy(data, list, sizeof list);
             ASSERT_EQ(indices->Unlock(), pl3D_OK);
             ASSERT_EQ(device->SetIndices(indices), pl3D_OK);
             EXPECT_EQ(device->DrawIndexedPrimitive(pl3DPT_TRIANGLELIST, 0, 0, 6, 0, 2), pl3D_OK);
         },
         {"glBufferSubData", "glDrawElementsBaseVertex"}},
        {"EndScene",
         [&] {
             ASSERT_EQ(device->BeginScene(), pl3D_OK);
             EXPECT_EQ(device->EndScene(), pl3D_OK);
         },
         {"glFlush"}},
        {"a texture's upload and its use",
         [&] {
             pl3DLockedRect locked{};
             ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), pl3D_OK);
             // Pitch times four rows covers the whole 4 x 4 level, including any padding at the
             // row ends.
             std::memset(locked.bits, 0x80, size_t(locked.pitch) * 4);
             ASSERT_EQ(texture->UnlockRect(0), pl3D_OK);
             ASSERT_EQ(device->SetTexture(0, texture), pl3D_OK);
             // Drawing inside the same case catches the upload whether it happens at the unlock or
             // only when the texture is first used.
             DrawScreen(quad);
             // Unbound again so that the draws of the next round do not sample it.
             ASSERT_EQ(device->SetTexture(0, nullptr), pl3D_OK);
         },
         {"glTexSubImage2D", "glDrawArrays"}},
        {"StretchRect",
         [&] {
             pl3DSurface *from = nullptr, *to = nullptr;
             ASSERT_EQ(source->GetSurfaceLevel(0, &from), pl3D_OK);
             ASSERT_EQ(target->GetSurfaceLevel(0, &to), pl3D_OK);
             // Null rectangles on two 8 x 8 surfaces: the whole of one goes to the whole of the
             // other.
             EXPECT_EQ(device->StretchRect(from, nullptr, to, nullptr, pl3DTEXF_POINT), pl3D_OK);
             from->Release();
             to->Release();
         },
         {"glBlitFramebuffer"}},
        {"Present", [&] { EXPECT_EQ(device->Present(nullptr, nullptr, 0, nullptr), pl3D_OK); }, {"glBlitFramebuffer"}},
        {"a read of the back buffer", [&] { Read(); }, {"glFinish", "glReadPixels"}},
    };
    // The first run resolves every entry point, so that the wrappers replace the driver's functions.
    for (const Case& c : cases)
        c.run();
    // An epoxy pointer starts as a resolver that overwrites the pointer on its first call. Wrapped
    // any earlier, that write would replace the wrapper, and later calls would go uncounted.
    Wrap(true);
    m_wrapped = true;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        g_seen.clear();
        c.run();
        // A mark left set by one operation would make every later call look inside, and the checks
        // after it would pass for nothing.
        EXPECT_FALSE(pl3DDriverWork::s_IsInside());
        for (const char* name : c.reached)
            EXPECT_GT(g_seen[name].inside, 0) << name << " not reached inside the mark";
        // Goes over all that was recorded, not just the case's list, so an extra wrapped call, say
        // an unlisted glFlush, must be inside the mark too.
        for (const auto& [name, seen] : g_seen)
        {
            if (name != "glBindTexture")
            {
                EXPECT_EQ(seen.outside, 0) << name << " reached outside the mark";
            }
        }
    }
    // The state calls were seen, outside the mark: the mark is not simply always on.
    g_seen.clear();
    // The texture case, chosen because it binds a texture; inserting a case before it shifts this
    // index.
    cases[5].run();
    EXPECT_GT(g_seen["glBindTexture"].outside, 0);
    EXPECT_EQ(g_seen["glBindTexture"].inside, 0);
    // Unwrapped before the releases, so whatever GL calls they make go straight to the driver;
    // clearing the flag keeps TearDown from restoring again.
    Wrap(false);
    m_wrapped = false;
    vertices->Release();
    indices->Release();
    texture->Release();
    source->Release();
    target->Release();
}
