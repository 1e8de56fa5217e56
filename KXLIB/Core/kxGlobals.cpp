#include "KXLIB/Core/kxGlobals.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxChronoManager.h"
#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Core/kxCrashHandler.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobalObject.h"
#include "KXLIB/Core/kxPerformanceClock.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "PLATFORM/System/plFileSystem.h"
#include "PLATFORM/System/plLocalTime.h"

#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <type_traits>

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#endif

namespace
{
// Zero-initialised before any dynamic initialisation, so they read null until published.
kxErrorRegistry* s_errors = nullptr;
kxGlobals* s_globals = nullptr;

// Builds a kxMem-allocated object on heap 0 (kind 1); null when the memory manager refused.
template <class T, class... A>
T* NewOnDefaultHeap(A&&... args)
{
    void* p = kxALLOC(sizeof(T), 1, kxHEAP_DEFAULT, kxMEM_OBJECT);
    return p ? new (p) T(static_cast<A&&>(args)...) : nullptr;
}

template <class T>
void DeleteOnDefaultHeap(T*& object)
{
    if (!object)
        return;
    void* whole = object;
    if constexpr (std::is_polymorphic_v<T>)
        whole = dynamic_cast<void*>(object); // the allocation starts at the most-derived object
    object->~T();
    kxFREE(whole, kxMEM_OBJECT);
    object = nullptr;
}
} // namespace

// The memory manager read by kxGetMem(); zero-initialised before any dynamic initialisation, so it
// reads null until published.
kxMem* g_kxMem = nullptr;

// The library's global block: first of the program's static objects to be built, last destroyed.
static kxGlobals s_kxGlobals __attribute__((init_priority(101)));

kxErrorRegistry* kxGetErrorRegistry()
{
    return s_errors;
}

kxGlobals* kxGetGlobals()
{
    return s_globals;
}

bool kxPublishMem(kxMem* mem)
{
    if (g_kxMem)
        return false;
    g_kxMem = mem;
    return true;
}

void kxWithdrawMem(kxMem* mem)
{
    if (g_kxMem == mem)
        g_kxMem = nullptr;
}

bool kxPublishErrorRegistry(kxErrorRegistry* registry)
{
    if (s_errors)
        return false;
    s_errors = registry;
    return true;
}

void kxWithdrawErrorRegistry(kxErrorRegistry* registry)
{
    if (s_errors == registry)
        s_errors = nullptr;
}

// ---------------------------------------------------------------------------------------------

kxGlobals::kxGlobals()
    : m_mem(nullptr), m_errors(nullptr), m_dataPaths(nullptr), m_startDirectory(nullptr), m_zipFiles(nullptr),
      m_clock(nullptr), m_chronoManager(nullptr)
{
    // 1. No application callback yet.
    kxInstallCrashHandler(nullptr);
    // 2.
    SetDoublePrecision();
    // 3.
    m_errors = new kxErrorRegistry;
    RegisterLibraryChannels(m_errors);
    // 4.
    m_mem = new kxMem;
    // 5.
    plSystemTime now{};
    plGetLocalTime(&now);
    // 6. The object list was built with this block (32 empty slots, C heap).
    // 7.
    TrimErrorLog("ErrorLog.txt");
    // 8.
    ReportStartBanner(now);
    // 9.
    kxCrc32BuildTable(0xEDB88320u);
    // 10.
    m_dataPaths = NewOnDefaultHeap<kxVString>();
    std::string cwd;
    plGetCurrentDirectory(cwd);
    m_startDirectory = NewOnDefaultHeap<kxString>(cwd.c_str());
    m_zipFiles = NewOnDefaultHeap<kxVString>();
    s_globals = this;
}

kxGlobals::~kxGlobals()
{
    s_globals = nullptr;
    // 1.
    m_objects.DestroyAll();
    // 2.
    DeleteOnDefaultHeap(m_dataPaths);
    DeleteOnDefaultHeap(m_startDirectory);
    DeleteOnDefaultHeap(m_zipFiles);
    // 3.
    DeleteOnDefaultHeap(m_clock);
    DeleteOnDefaultHeap(m_chronoManager);
    // 4. The object list's array goes with this block; it is empty from here on.
    // 5.
    delete m_mem;
    m_mem = nullptr;
    delete m_errors;
    m_errors = nullptr;
    // 6.
    kxRemoveCrashHandler();
}

kxGlobalObject* kxGlobals::AddGlobalObject(kxGlobalObject* object)
{
    return m_objects.Add(object);
}

void kxGlobals::CreateClocks()
{
    if (!m_clock)
        m_clock = NewOnDefaultHeap<kxPerformanceClock>();
    if (!m_chronoManager)
        m_chronoManager = NewOnDefaultHeap<kxChronoManager>();
}

void kxGlobals::RegisterLibraryChannels(kxErrorRegistry* registry)
{
    registry->SetDefaultCallback(kxErrorHandlerDialog);
    registry->Register(static_cast<int32_t>(0x80000006), "Memory leak", kxErrorHandlerDebugLimited);
    registry->Register(kxERR_ASSERT, "Assert", kxErrorHandlerDialog);
    registry->Register(kxERR_WARNING_SILENT, "Warning", kxErrorHandlerSilent);
    registry->Register(kxERR_TRACE, "Trace", kxErrorHandlerDebug);
    registry->Register(kxERR_FAILED, "Failed", kxErrorHandlerDialog);
    registry->Register(kxERR_WARNING, "Warning", kxErrorHandlerDebug);
    for (uint32_t code : {0x80000021u, 0x80000022u, 0x80000024u, 0x80000025u, 0x80000026u})
        registry->Register(static_cast<int32_t>(code), "File Error", kxErrorHandlerDebug);
}

bool kxGlobals::TrimErrorLog(const char* path)
{
    // Plain standard-library calls: this runs before the file layer's own statics are built.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size <= ERROR_LOG_LIMIT)
        return false;
    return std::filesystem::remove(path, error);
}

void kxGlobals::ReportStartBanner(const plSystemTime& time)
{
    kxERROR(kxERR_WARNING_SILENT,
            "\n\n**************************************************\nStart : %s version %s , %02d/%02d "
            "%02d:%02d:%02d\n**************************************************",
            "RELEASE", "21Fev2002", time.day, time.month, time.hour, time.minute, time.second);
}

void kxGlobals::SetDoublePrecision()
{
#if defined(__i386__) || defined(__x86_64__)
    fpu_control_t cw;
    _FPU_GETCW(cw);
    cw = (cw & ~static_cast<fpu_control_t>(_FPU_EXTENDED)) | _FPU_DOUBLE;
    _FPU_SETCW(cw);
#endif
}
