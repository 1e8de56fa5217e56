#pragma once
// The file system behind the engine's file layer. Every function takes a path in the engine's form
// ('\' or '/' separators, any letter case) and finds the real file: separators become '/', and
// each component that does not exist as written is matched without regard to case (ASCII) against
// its folder's listing. Listings are cached per folder and re-read when the folder's modification
// time changes, so files created by others are seen. All functions are thread-safe.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Finds the operating-system path of an engine path. True when the whole path exists; otherwise
// osPath holds the components that exist in their real spelling followed by the rest as written
// (the name to create a new file under). Empty path: false and an empty osPath.
bool plResolvePath(std::string_view path, std::string& osPath);

struct plFileInfo
{
    uint64_t size = 0;       // bytes (0 for a folder)
    bool isDirectory = false;
    bool readOnly = false;   // no write permission bit at all
    int64_t writeTime = 0;   // last modification, seconds since 1970-01-01 UTC
};

// Size, kind, permission and date of a file or folder; false when it does not exist.
bool plGetFileInfo(std::string_view path, plFileInfo& info);

// fopen of the resolved path. The mode is the C library's; a 't' (text) is accepted and ignored:
// text translation is the caller's. Null on failure (errno set).
FILE* plOpenFile(std::string_view path, const char* mode);

struct plDirEntry
{
    std::string name; // real spelling
    bool isDirectory = false;
};

// Entries of a folder other than "." and "..", in the order the system gives them; false when the
// folder cannot be read (out emptied).
bool plListDirectory(std::string_view path, std::vector<plDirEntry>& out);

bool plCreateDirectory(std::string_view path); // one level; false when it exists or cannot be made
bool plDeleteFile(std::string_view path);      // false when missing or not removable
// Moves source over destination in one step (rename(2): a reader sees the old file or the new one,
// never a part). Both in the same folder tree; false when source is missing or the move failed.
bool plReplaceFile(std::string_view destination, std::string_view source);
// Writes a file's buffered data through to the disk (fflush and fsync). False on any failure.
bool plSyncFile(FILE* file);
// Copies source over destination, permission bits included. A read-only destination is not
// overwritten (false): clear its read-only state first.
bool plCopyFile(std::string_view destination, std::string_view source);
bool plSetFileReadOnly(std::string_view path, bool readOnly); // false when the file is missing

bool plGetCurrentDirectory(std::string& out); // absolute, '/' separators
bool plIsAbsolutePath(std::string_view path); // leading '/' or '\', or a drive letter and ':'

void plFlushDirectoryCache(); // forgets every cached listing

// Hints that a large buffer about to be filled (an extracted archive entry, a whole file) be backed
// by huge pages where the system offers them, so that filling it takes far fewer page faults. Only
// whole 2 MiB pages inside the block are affected; small blocks and failures are ignored.
void plAdviseLargeBuffer(void* data, size_t bytes);
