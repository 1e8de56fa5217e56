#pragma once
// The engine library's global block. Its one instance is built by a static initialiser that runs
// before every other static object of the program (init_priority 101, the first the compiler allows
// to user code) and is destroyed by the exit processing after all of them, so the error channels, the
// memory manager and the crash handler exist before any other object and outlive it. Its unit also
// defines the manager pointer kxGetMem() reads and kxGetErrorRegistry(), so that any program using
// either links it in.
//
// Start-up, in order: crash handler; 53-bit floating-point precision; error registry with the dialog
// handler as default and the library's channels; memory manager; local time; global object list;
// "ErrorLog.txt" deleted when larger than 204800 bytes; start banner on channel -3; CRC-32 table;
// data-path list, start-up directory, zip-file list.
// Shut-down, in order: global objects from the last registered to the first; the path and zip lists
// and the start-up directory; clocks; the object list; the memory manager, then the error registry;
// the crash handler.
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxGlobalObjectList.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVString.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

class kxMem;
class kxErrorRegistry;
class kxClock;
class kxChronoManager;
struct plSystemTime;

class kxGlobals
{
public:
    kxGlobals();
    ~kxGlobals();
    kxGlobals(const kxGlobals&) = delete;
    kxGlobals& operator=(const kxGlobals&) = delete;

    // Registers an engine singleton or long-lived manager, allocated through kxMem::Alloc as a single
    // object (kind 1); destroyed and freed at shut-down in reverse order of registration. Returns the
    // object (null when it could not be registered, after a report).
    kxGlobalObject* AddGlobalObject(kxGlobalObject* object);
    const kxGlobalObjectList& GetGlobalObjects() const { return m_objects; }

    // Creates the shared clock (a performance-counter clock) and the chrono manager when missing.
    void CreateClocks();
    kxClock* GetClock() const { return m_clock; }                        // null until CreateClocks
    kxChronoManager* GetChronoManager() const { return m_chronoManager; } // null until CreateClocks

    kxVString* GetDataPaths() const { return m_dataPaths; } // folders searched for data ("kxDataLibPath")
    kxString* GetStartDirectory() const { return m_startDirectory; } // working folder at start, '/' separators
    kxVString* GetZipFiles() const { return m_zipFiles; }   // archives named by "kxAddZipFile"

    // Start-up steps, callable on their own (the real start-up runs before main).
    static constexpr uint64_t ERROR_LOG_LIMIT = 204800;       // bytes "ErrorLog.txt" may keep at start
    static void RegisterLibraryChannels(kxErrorRegistry* registry); // dialog default + library channels
    static bool TrimErrorLog(const char* path);                     // true when the file was deleted
    static void ReportStartBanner(const plSystemTime& time);        // on channel -3
    static void SetDoublePrecision();                               // x87 precision control: 53 bits

private:
    kxGlobalObjectList m_objects;
    kxMem* m_mem;
    kxErrorRegistry* m_errors;
    kxVString* m_dataPaths;
    kxString* m_startDirectory;
    kxVString* m_zipFiles;
    kxClock* m_clock;
    kxChronoManager* m_chronoManager;
};

kxGlobals* kxGetGlobals(); // the library's global block; null before static start-up and after shut-down

// Publication of the process-wide manager and registry, used by their constructors and destructors:
// Publish makes the object global when none is (true), Withdraw clears the pointer only when it
// points to that object.
bool kxPublishMem(kxMem* mem);
void kxWithdrawMem(kxMem* mem);
bool kxPublishErrorRegistry(kxErrorRegistry* registry);
void kxWithdrawErrorRegistry(kxErrorRegistry* registry);

// Makes an engine singleton or long-lived manager: allocated on the heap as one object, constructed
// and registered in the global object list, so that shut-down destroys it in order. Null, with
// nothing left allocated, when the globals are not up, memory runs out or the list refuses it.
template <class T>
T* kxCreateGlobalObject(int32_t heap)
{
    kxGlobals* globals = kxGetGlobals();
    if (!globals)
        return nullptr; // before static start-up or after shut-down: nothing could own it
    void* block = kxGetMem()->Alloc(sizeof(T), 1, heap, kxMEM_OBJECT, __FILE__, __LINE__);
    if (!block)
        return nullptr;
    T* object = new (block) T;
    if (!globals->AddGlobalObject(object))
    {
        object->~T();
        kxGetMem()->Free(block, kxMEM_OBJECT, __FILE__, __LINE__);
        return nullptr;
    }
    return object;
}

// Tears down an owned object: its Release first (for objects that have one: managers, caches), then
// its destructor and its memory, through the delete of its own class (so a class that allocates on a
// heap of its own gives its block back there).
template <class T>
struct kxReleaseDelete
{
    void operator()(T* object) const
    {
        if constexpr (requires(T* t) { t->Release(); })
            object->Release();
        delete object;
    }
};

// The owner of a manager or another object with a Release. An owner that holds members in a
// documented teardown order resets them in that order.
template <class T>
using kxOwner = std::unique_ptr<T, kxReleaseDelete<T>>;

// A new T owned, made from the arguments.
template <class T, class... A>
kxOwner<T> kxMakeOwner(A&&... args)
{
    return kxOwner<T>(new T(std::forward<A>(args)...));
}

// Tears down an object made by kxMakeHeapOwner: its destructor, then its tracked block.
template <class T>
struct kxHeapDelete
{
    void operator()(T* object) const
    {
        object->~T();
        kxFREE(object, kxMEM_OBJECT);
    }
};

// The owner of an object of a class that has no heap of its own, kept in a tracked block of the
// engine's heaps (so the memory reports count it where the owner put it).
template <class T>
using kxHeapOwner = std::unique_ptr<T, kxHeapDelete<T>>;

// A new T in a tracked block of the heap, made from the arguments and owned; empty when memory
// runs out.
template <class T, class... A>
kxHeapOwner<T> kxMakeHeapOwner(int32_t heap, A&&... args)
{
    void* block = kxALLOC(static_cast<uint32_t>(sizeof(T)), 1, heap, kxMEM_OBJECT);
    return kxHeapOwner<T>(block ? new (block) T(std::forward<A>(args)...) : nullptr);
}
