/*
 * Gathers engine figures into two strings and paints them over the frame. Draw reads the two
 * device queries, has BuildText rewrite both strings from the flags, then draws the table text
 * below the main text. Query results come when the device has them, so the text shows the last
 * figures read. The queries exist only between OnResetDevice and OnLostDevice. Bank sizes come
 * through a process-wide table of callbacks, and the pending log is a separate string that reaches
 * the disk in FlushLog.
 */
#include "KXLIB/Graph3D/LowLevel/mgStats.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Motion/motActorMotionBank.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DQuery.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Constant-initialised, so that a bank made during static initialisation finds it ready.
mgStats::BankCounter s_bankCounters[mgStats::BANK_COUNT] = {};

void Appendf(kxString& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Text past 1023 characters of one call is cut, since vsnprintf keeps to the buffer and ends it
// with a null.
void Appendf(kxString& text, const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    text += buffer;
}

// Counts above 2147483647 are shown as that number because the formatter takes 32 bits: 3000000000
// bytes print as the limit.
std::string Thousands(int64_t n)
{
    char out[16] = {};
    kxFormatThousands(out, int32_t(n > 0x7FFFFFFF ? 0x7FFFFFFF : n));
    return out;
}

// Read by the type loop of BuildText with the same index as the rows of figures, so the order and
// the count of 7 must match that loop.
const char* const kResourceNames[] = {"D3DRTYPE_SURFACE",       "D3DRTYPE_VOLUME",       "D3DRTYPE_TEXTURE",
                                      "D3DRTYPE_VOLUMETEXTURE", "D3DRTYPE_CUBETEXTURE", "D3DRTYPE_VERTEXBUFFER",
                                      "D3DRTYPE_INDEXBUFFER"};
} // namespace

mgQuery::~mgQuery()
{
    Release();
}

// Lets go of an earlier query first, so a second call does not leak one. Without an engine or
// device, or when the device refuses the type, the query stays null and Read answers false.
void mgQuery::Create()
{
    Release();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = engine ? engine->GetDevice() : nullptr;
    if (device && device->CreateQuery(m_type, &m_query) != pl3D_OK)
        m_query = nullptr;
}

void mgQuery::Release()
{
    if (m_query)
        m_query->Release();
    m_query = nullptr;
    m_issued = false;
}

// The query is issued once and stays pending over the calls until its data arrives; a failed issue
// is tried again at the next call. The buffer must have room for m_size bytes.
bool mgQuery::Read(void* data)
{
    if (!m_query)
        return false;
    if (!m_issued)
        m_issued = m_query->Issue(1) == pl3D_OK; // D3DISSUE_END
    // Flag 0 asks without a flush, so the frame does not wait for the device; a "not ready" answer
    // differs from pl3D_OK and leaves m_issued set.
    if (m_issued && m_query->GetData(data, m_size, 0) == pl3D_OK)
    {
        m_issued = false;
        return true;
    }
    return false;
}

mgStats::mgStats()
    : m_text("")
    , m_table("")
    , m_work("")
    , m_pendingLog("")
    , m_vertexQuery(kxMakeHeapShared<mgVertexStatsQuery>(mgHEAP_GRAPH))
    , m_resourceQuery(kxMakeHeapShared<mgResourceManagerQuery>(mgHEAP_GRAPH))
{
}

mgStats::~mgStats()
{
    FlushLog();
}

bool mgStats::FlushLog(const char* path)
{
    if (m_pendingLog.IsEmpty())
        return false;
    FILE* file = std::fopen(path, "a");
    // The text is kept when the file cannot be opened, so a later call can still write it.
    if (!file)
        return false;
    std::fprintf(file, "%s\n", m_pendingLog.GetText());
    std::fclose(file);
    m_pendingLog = "";
    return true;
}

// With flags 0x3F, turning 0x8 off gives 0x37; the other bits keep their state.
void mgStats::SetFlag(uint32_t bits, bool on)
{
    m_flags = on ? (m_flags | bits) : (m_flags & ~bits);
}

// The queries belong to the device and are released before it is reset; until OnResetDevice, Read
// answers false and the figures keep their last values.
void mgStats::OnLostDevice()
{
    m_vertexQuery->Release();
    m_resourceQuery->Release();
}

void mgStats::OnResetDevice()
{
    m_vertexQuery->Create();
    m_resourceQuery->Create();
}

// Both strings start empty on each call, and without an engine the figures taken from it are 0.
// The query figures are those that Draw read last.
void mgStats::BuildText()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    m_text = "";
    m_table = "";
    const float fps = engine ? engine->GetFramesPerSecond() : 0.0f;
    if (m_flags & 0x1)
        Appendf(m_text, "%4.1f fps   %4.2f ms\n", fps, engine ? engine->GetMillisecondsPerFrame() : 0.0f);
    const uint32_t primitives = engine ? engine->GetPrimitiveCount() : 0;
    // Example: 50000 triangles at 60 fps give 60 × 50000 × 0.000001 = 3.00 MTri/sec.
    if (m_flags & 0x2)
        Appendf(m_text, "nTri  = %5d (%.2f MTri/sec)\n", int32_t(primitives), fps * float(primitives) * 0.000001f);
    if (m_flags & 0x4)
        Appendf(m_text, "nPrim = %5d\n", int32_t(engine ? engine->GetDrawCount() : 0));
    if (m_flags & 0x8)
    {
        const uint32_t used = engine ? engine->GetUsedTextureMem() : 0, free = engine ? engine->GetAvailableTextureMem() : 0;
        const auto& r = m_resourceQuery->figures;
        // Figures 9 and 10 of a type: working-set bytes and total managed bytes.
        const double texVideo = double(r[2][8]) + r[3][8] + r[4][8], texSystem = double(r[2][10]) + r[3][10] + r[4][10];
        // Casting the first term makes the whole sum double, so large byte counts do not wrap at
        // 32 bits.
        const double bufVideo = double(r[5][8]) + r[6][8], bufSystem = double(r[5][10]) + r[6][10];
        const double mib = 1.0 / 1048576.0;
        // The shift gives whole mebibytes and drops the rest: 1572864 bytes show as 1.
        Appendf(m_text,
                "Used VideoMem = %3d Mo  Free VideoMem = %3d Mo\nTexture in video  = %3.1f Mo Buffers in video  = "
                "%3.1f Mo\nTexture in system = %3.1f Mo Buffers in system = %3.1f Mo\n\n",
                int32_t(used >> 20), int32_t(free >> 20), texVideo * mib, bufVideo * mib, texSystem * mib, bufSystem * mib);
    }
    if (m_flags & 0x10)
    {
        // The shader, pixel-shader and effect banks come with the device; the others are one per
        // process and are counted with or without it.
        const int32_t shaders = int32_t(s_GetBankCount(SHADER_BANK));
        const int32_t pixelShaders = int32_t(s_GetBankCount(PIXEL_SHADER_BANK));
        const int32_t effects = int32_t(s_GetBankCount(FX_BANK));
        const int32_t textures = engine && engine->GetTextureCtrl() ? int32_t(engine->GetTextureCtrl()->GetTextureCount()) : 0;
        const int32_t buffers = engine && engine->GetVBCtrl() ? int32_t(engine->GetVBCtrl()->GetBuffers().size()) : 0;
        const int32_t meshes = int32_t(s_GetBankCount(MESH_BANK));
        const int32_t lights = int32_t(s_GetBankCount(LIGHT_BANK));
        const int32_t actors = int32_t(motActorMotionBank::s_GetEngine().GetCount());
        const int32_t triMeshes = int32_t(s_GetBankCount(TRI_MESH_BANK));
        const int32_t morphs = int32_t(s_GetBankCount(MORPH_BANK));
        const int32_t frShaders = int32_t(s_GetBankCount(FR_SHADER_BANK));
        Appendf(m_text,
                "nShader  = %4d nMesh  = %4d nLight = %4d\nnTextures= %4d nVB    = %4d nActor = %4d\nnTriMesh = %4d "
                "nMorph = %4d nPShad = %4d\nnFRShad  = %4d nFX    = %4d",
                shaders, meshes, lights, textures, buffers, actors, triMeshes, morphs, pixelShaders, frShaders, effects);
    }
    if (m_flags & 0x20)
    {
        // In %-16.16s the first number pads and the second cuts, so the column stays 16 wide
        // whatever the text.
        Appendf(m_table, " _%-16.16s___%-10.10s___%-10.10s___%-10.10s___%-10.10s_ \n", "________________", "__________",
                "__________", "__________", "__________");
        Appendf(m_table, "|_%-16.16s_|_%-10.10s_|_%-10.10s_|_%-10.10s_|_%-10.10s_|\n", "Allocator_NAME__", "___Bytes__",
                "_Nb_Alloc_", "___Real___", "Peak__Real");
        Appendf(m_table, "| %-16.16s | %-10.10s | %-10.10s | %-10.10s | %-10.10s |\n", "", "", "", "", "");
        // Set to 0 once, outside the loop, because every heap's call gets the same four variables
        // and the Total line prints what they hold at the end.
        uint64_t allocations = 0;
        uint32_t bytes = 0, real = 0, peak = 0;
        for (int32_t heap = 0; heap < kxHEAP_COUNT; ++heap)
        {
            char row[512] = {};
            if (kxGetMem()->DumpHeapUsage(row, heap, &allocations, &bytes, &real, &peak))
                m_table += row;
        }
        Appendf(m_table, "|_%-16.16s_|_%-10.10s_|_%10.10s_|_%10.10s_|_%10.10s_|\n", "________________", "__________",
                "__________", "__________", "__________");
        Appendf(m_table, "  %-16.16s : %10s", "Total", Thousands(int64_t(bytes)).c_str());
        Appendf(m_table, "%s   %10s", "", Thousands(int64_t(allocations)).c_str());
        Appendf(m_table, "%s   %10s", "", Thousands(int64_t(real)).c_str());
        Appendf(m_table, "%s   %10s\n\n", "", Thousands(int64_t(peak)).c_str());
    }
    if (m_flags & 0x40)
    {
        const char* u = "_________";
        Appendf(m_table,
                " _%-16.16s___%-9.9s___%-9.9s___%-9.9s___%-9.9s___%-9.9s___%-9.9s___%-9.9s___%-9.9s___%-9.9s_ \n",
                "________________", u, u, u, u, u, u, u, u, u);
        Appendf(m_table, "|_%-16.16s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|\n",
                "Allocator_NAME__", "_Blocks__", "_Refill__", "__Hits___", "Hits_1/2_", "Hits_1/4_", "__Miss___",
                "Miss_1.5_", "Miss_2.0_", "AvgMissSz");
        Appendf(m_table, "| %-16.16s | %-9.9s | %-9.9s | %-9.9s | %-9.9s | %-9.9s | %-9.9s | %-9.9s | %-9.9s | %-9.9s |\n",
                "", "", "", "", "", "", "", "", "", "");
        for (int32_t heap = 0; heap < kxHEAP_COUNT; ++heap)
        {
            char row[512] = {};
            if (kxGetMem()->DumpHeapFit(row, heap))
                m_table += row;
        }
        Appendf(m_table,
                "|_%-16.16s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|\n\n\n",
                "________________", u, u, u, u, u, u, u, u, u);
    }
    for (uint32_t type = 0; type < 7; ++type)
    {
        // Each type has its own bit: type 2 has 0x80 << 2 = 0x200, and type 6 has 0x2000.
        if (!(m_flags & (0x80u << type)))
            continue;
        // The figures of a type: thrashing, bytes downloaded, evicted, created, used, used in video
        // memory, working set and its bytes, total managed and its bytes.
        const uint32_t* f = m_resourceQuery->figures[type];
        Appendf(m_table,
                "Type : %s\nBytesDownloaded : %s bytes\nNumUsed         : %d\nNumUsedInVidMem : %d\nWorkingSet      : "
                "%d (%s bytes)\nTotalManaged    : %d (%s bytes)\n\n",
                kResourceNames[type], Thousands(f[1]).c_str(), int32_t(f[5]), int32_t(f[6]), int32_t(f[7]),
                Thousands(f[8]).c_str(), int32_t(f[9]), Thousands(f[10]).c_str());
    }
}

// The queries are read before the text is built, so that fresh results show in the same frame.
// Without a debug font the strings are still rebuilt for GetText and GetTableText.
void mgStats::Draw()
{
    m_vertexQuery->Read(m_vertexQuery->figures);
    m_resourceQuery->Read(m_resourceQuery->figures);
    BuildText();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgFontDx* font = engine ? engine->GetDebugFont() : nullptr;
    if (!font)
        return;
    int32_t extent[2] = {0, 0};
    font->GetTextExtentA(m_text.GetText(), extent, 0);
    const mgColor black(0, 0, 0, 255), white(255, 255, 255, 255);
    float y = float(extent[1]);
    // A height of 0 falls back to the cell height; with 0 the lines would be drawn on top of each
    // other.
    const float lineHeight = float(font->GetHeight(0) ? font->GetHeight(0) : font->GetCellHeight());
    const char* line = m_table.GetText();
    std::string text;
    // Cuts the table at each newline. An empty line still moves y down, and a last part without a
    // newline ends the loop through the null pointer.
    while (line && *line)
    {
        const char* end = std::strchr(line, '\n');
        text.assign(line, end ? size_t(end - line) : std::strlen(line));
        // Black goes first, one pixel right and down, so that the white copy lies over it.
        font->DrawTextA(6, y + 1, 0, &black, text.c_str(), 0);
        font->DrawTextA(5, y, 0, &white, text.c_str(), 0);
        y += lineHeight;
        line = end ? end + 1 : nullptr;
    }
    font->DrawTextA(6, 1, 0, &black, m_text.GetText(), 0);
    font->DrawTextA(5, 0, 0, &white, m_text.GetText(), 0);
}

void mgStats::s_SetBankCounter(Bank bank, BankCounter counter)
{
    if (bank >= 0 && bank < BANK_COUNT)
        s_bankCounters[bank] = counter;
}

// The callback runs at each request, so the count is current.
uint32_t mgStats::s_GetBankCount(Bank bank)
{
    return bank >= 0 && bank < BANK_COUNT && s_bankCounters[bank] ? s_bankCounters[bank]() : 0;
}
