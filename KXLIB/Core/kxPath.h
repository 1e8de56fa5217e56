#pragma once
// Path, file and directory utilities over kxString. Paths are in the engine's form: '/' and '\'
// both separate on input, the canonical key form is '\'-separated and lower case (kxNormalizePath),
// and the real files are found by the platform's file layer under any letter case. Where a file may
// live in a pak archive the pak registry is asked as well as the disk.
//
// Paths that come from data stay below the data root, which is the working folder: a relative path
// whose ".." climbs above it is refused with a report (channel 0x80000021) by every function here
// that touches the disk, and by the file streams.
#include "KXLIB/Core/kxDateTime.h"
#include "KXLIB/Core/kxStringBasic.h"

class kxVString;

// Splitting. The last separator is the later of the last '/' and the last '\'; an extension's dot
// counts only after it.
void kxGetDirectory(kxString& out, const kxString& path);    // before the last separator; "." without one
void kxGetFileName(kxString& out, const kxString& path);     // after the last separator; the whole path without one
void kxGetFileTitle(kxString& out, const kxString& path);    // file name without its extension
void kxRemoveExtension(kxString& out, const kxString& path); // without the dot and extension
void kxGetExtension(kxString& out, const kxString& path);    // without the dot; empty when none
// In place: the path without its extension, then "." and extension (just "." for an empty one).
void kxChangeExtension(kxString& path, const kxString& extension);
// The C library's split: drive ("C:"), directory (with its trailing separator), name, extension
// (with its dot). Nothing is written for an empty path.
void kxSplitPath(kxString& drive, kxString& directory, kxString& name, kxString& extension, const kxString& path);
int32_t kxFindLastSeparator(const kxString& path); // index of the last '/' or '\', -1 when none

// Normalising.
void kxNormalizeSeparators(kxString& path); // all-upper-case becomes lower case, then '/' -> '\'
void kxCanonicalizePath(kxString& path);    // "." and "name\.." resolved; leading ".." kept
void kxNormalizePath(kxString& out, const kxString& path); // separators, canonical, lower case
void kxNormalizePathInPlace(kxString& path);
void kxNormalizeDirectory(kxString& path); // separators, then a trailing '\' when missing
void kxAppendPath(kxString& path, const kxString& more); // platform append (canonical); empty more ignored
void kxGetCommonPrefix(kxString& out, const kxString& a, const kxString& b); // out untouched when a or b is empty
// Relative path from one path to another; each counts as a folder when it resolves to an existing
// directory, else as a file. out untouched when either is empty or they share nothing.
void kxGetRelativePath(kxString& out, const kxString& from, const kxString& to);
bool kxMatchSpec(const kxString& name, const kxString& pattern); // '*', '?'; "*.*" matches all; false when either is empty

// The data-root rule. False (reported on 0x80000021) for a relative path that climbs above the
// working folder, and, unless allowAbsolute, for an absolute path ("/x", "\x", "C:x").
bool kxCheckDataPath(const kxString& path, bool allowAbsolute);

// The data overlay: one folder that stands in front of the data folder "Data" whenever something is
// read, so that the chosen language's files replace the game's own without touching them. A file or
// folder asked for as "Data\X" (any case, either separator, after any leading ".\") is read from
// overlay + "\X" when that exists on disk or in the paks, else from "Data\X" as before. Listings of a
// folder below "Data" show the entries of both. Writing, deleting and creating never go to the
// overlay. Set on the main thread before loading starts; read from any thread.
void kxSetDataOverlay(const kxString& folder); // engine path of the folder; "" removes the overlay
void kxGetDataOverlay(kxString& out);          // "" when none
// The one decision: out = the overlay's path of path when path lies below "Data" and the overlay has
// it (true); otherwise out = path unchanged (false). The cache folder is the second overlay, behind
// the language's and in front of "Data".
bool kxOverlayDataPath(kxString& out, const kxString& path);

// The cache: what the game derives from its data while it runs (texture caches, prepared level
// files) is written below "Cache" in the working folder at the path the data names, never below
// "Data" ("Data\Gfx\X" is kept as "Cache\Gfx\X"), and read back through the file layer in front of
// "Data". out = the cache's path of a path below "Data" (true); otherwise out = path (false).
bool kxCachePath(kxString& out, const kxString& path);

// Finding and testing files. Each of these reads through the data overlay.
// The overlay's path when it has path; else path itself when it exists on disk or in the paks; else
// the first folder of the library's data-path list (kxGlobals, "kxDataLibPath") under which folder +
// "/" + path exists; else path.
void kxResolveDataPath(kxString& out, const kxString& path);
bool kxFileExists(const kxString& path, bool resolve);       // disk (resolved when asked), else paks; false for ""
bool kxFileExistsOnDisk(const kxString& path, bool resolve); // the disk alone; a folder is not a file
bool kxIsDirectory(const kxString& path);                    // the resolved path is an existing folder
uint32_t kxGetFileSize(const kxString& path);                // pak entry's size, else the disk's, else 0
// The pak entry's date, else the file's last write in local time (UTC when utc), else the null date.
void kxGetFileDate(kxDateTime& out, const kxString& path, bool utc);
void kxGetFileDate(kxDateTime& out, const kxString& path);
void kxGetCurrentDirectory(kxString& out); // the working folder (at most 511 characters)

// Changing files and folders. All refuse paths that leave the data root.
bool kxDeleteFile(const kxString& path);
// Copies over an existing destination; a read-only destination is made writable and tried again.
bool kxCopyFile(const kxString& destination, const kxString& source);
bool kxSetFileWritable(const kxString& path, bool writable); // false when the file is missing
// An existing path: true only when it is a folder. Otherwise creates one level (parents must exist).
bool kxCreateDirectory(const kxString& path);
// Copies every file and folder below source to the same place below destination. False when the
// source cannot be listed, or a folder or a file could not be made (the rest is still copied).
bool kxCopyDirectory(const kxString& destination, const kxString& source);
// Counter-numbered variant of a name: "tex.dds" -> "tex<1>dds", then "tex<2>dds" (one process-wide
// counter).
void kxMakeUniqueName(kxString& name);

// Listing: out is emptied, then filled with the full paths of the matching files and folders of the
// disk and of the paks, sorted without regard to case and without duplicates.
void kxListFiles(kxVString& out, const kxString& directory, const kxString& pattern);
void kxListFilesRecursive(kxVString& out, const kxString& directory, const kxString& pattern);
// The search behind both: appends to list; the paks are asked when list was empty on entry.
void kxSearchFiles(kxVString& list, const kxString& directory, const kxString& pattern, bool recursive, bool sort);
