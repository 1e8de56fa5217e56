#pragma once
// The engine's statistics text, drawn in the top-left corner at the end of every frame while the
// engine shows statistics: frame rate, primitives and draw calls, video memory, bank sizes, the heap
// and pool tables of the tracked allocator and the resource-manager figures, by flag (0x1 frame rate,
// 0x2 triangles, 0x4 draw calls, 0x8 video memory, 0x10 banks, 0x20 heaps, 0x40 pools, 0x80-0x2000
// one resource type each). Figures the device cannot give (its queries) stay as they were.
// "EngineStats.log" is appended with the pending log text, when there is one, as the object goes.
// Main thread only.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>
#include <memory>

class pl3DQuery;

// A device query of one type, issued at the end of a frame and read without flush.
class mgQuery
{
public:
    explicit mgQuery(uint32_t type, uint32_t size) : m_type(type), m_size(size) {}
    virtual ~mgQuery();
    void Create();  // null when the device does not answer this type
    void Release();
    // Issues (once until read) and reads into data; true when data was read.
    bool Read(void* data);
    bool IsCreated() const { return m_query != nullptr; }

private:
    uint32_t m_type, m_size;
    pl3DQuery* m_query = nullptr;
    bool m_issued = false;
};

class mgVertexStatsQuery : public mgQuery
{
public:
    mgVertexStatsQuery() : mgQuery(6, 8) {}
    uint32_t figures[2] = {0, 0}; // rendered triangles, extra clipping triangles
};

class mgResourceManagerQuery : public mgQuery
{
public:
    mgResourceManagerQuery() : mgQuery(5, 352) {}
    uint32_t figures[8][11] = {}; // per resource type: eleven figures
};

class mgStats
{
public:
    mgStats();  // every flag set
    ~mgStats(); // "EngineStats.log" appended with the pending text when there is some

    void SetFlag(uint32_t bits, bool on);
    uint32_t GetFlags() const { return m_flags; }
    // Builds the main text (flags 0x1-0x10) and the table text (0x20 and up) from the engine.
    void BuildText();
    const kxString& GetText() const { return m_text; }
    const kxString& GetTableText() const { return m_table; }
    // Reads the queries, builds the text and draws it with the debug font, each line shadowed.
    void Draw();
    void OnLostDevice();  // the queries go
    void OnResetDevice(); // the queries are made again
    kxString& GetPendingLog() { return m_pendingLog; }
    // Appends the pending text to the log file and clears it; false when nothing was pending or the
    // file cannot be opened.
    bool FlushLog(const char* path = "EngineStats.log");

    // The banks counted by flag 0x10. They live in the modules above this one: each tells its entry
    // count through a counter that it sets when it is made (the per-device banks answer 0 while no
    // device has them); a bank never made counts 0.
    enum Bank : int32_t
    {
        SHADER_BANK,
        MESH_BANK,
        LIGHT_BANK,
        TRI_MESH_BANK,
        MORPH_BANK,
        PIXEL_SHADER_BANK,
        FR_SHADER_BANK,
        FX_BANK,
        BANK_COUNT
    };
    using BankCounter = uint32_t (*)();
    static void s_SetBankCounter(Bank bank, BankCounter counter); // null: the bank counts 0 again
    static uint32_t s_GetBankCount(Bank bank);

private:
    uint32_t m_flags = 0xFFFFFFFFu;
    kxString m_text, m_table, m_work;
    kxString m_pendingLog;
    std::shared_ptr<mgVertexStatsQuery> m_vertexQuery;
    std::shared_ptr<mgResourceManagerQuery> m_resourceQuery;
};
