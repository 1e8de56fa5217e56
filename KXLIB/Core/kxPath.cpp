/*
 * Splits, normalises, checks, resolves, changes and lists engine paths. A lookup tries the overlay
 * folder that stands in for "Data", then the "Cache" folder, then the path itself on disk or in a
 * pak, and last the data folders of the globals. kxOverlayDataPath does the first two steps,
 * ResolveBesideOverlay the others, and kxResolveDataPath joins them for the tests and queries.
 * Deleting, copying and creating go through kxCheckDataPath and work on the path the caller names,
 * without that search. The state shared between calls is the overlay folder, guarded by a mutex,
 * and an atomic counter for unique names.
 */
#include "KXLIB/Core/kxPath.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxPakRegistry.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/kxVString.h"
#include "PLATFORM/System/plFileSystem.h"
#include "PLATFORM/System/plPath.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <string>

namespace
{
// The view borrows the string's buffer, so it must not be used after the string changes or dies.
std::string_view View(const kxString& s)
{
    return std::string_view(s.GetText(), static_cast<size_t>(s.GetLength()));
}

void Set(kxString& out, std::string_view text)
{
    std::string copy(text); // text may lie in out
    out = copy.c_str();
}

// ASCII letters only and independent of the locale; bytes of accented characters pass unchanged.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Index of the extension's dot, or -1 when the file name has none.
int32_t ExtensionDot(const kxString& path)
{
    // The scan stops at the last separator so that a dot in a folder name does not count: in
    // maps.v2\readme the separator is at 7 and no dot follows, which gives -1.
    int32_t sep = kxFindLastSeparator(path);
    for (int32_t i = path.GetLength() - 1; i > sep; --i)
        if (path[i] == '.')
            return i;
    return -1;
}

std::atomic<int32_t> s_uniqueCounter{0};

// Engine path of a disk folder's entry: the folder with separators normalised and a '\' appended.
kxString EntryPath(const kxString& directory, const std::string& name)
{
    kxString full = directory;
    kxNormalizeDirectory(full);
    full += name.c_str();
    return full;
}

int CompareNoCase(const kxString& a, const kxString& b)
{
    return kxStrICmp(a.GetText(), b.GetText());
}

// Declared ahead because SearchDisk needs them and they are defined further down, beside the
// overlay state. The default argument may stand in one declaration only, so the definition leaves
// it out.
void ResolveBesideOverlay(kxString& out, const kxString& path);
bool OverlayFolderOf(const kxString& directory, kxString& out, std::string* below = nullptr);

// Appends matching files and folders, depth first. The names are built on the directory as the
// caller wrote it, not on the place where the entry was found, so they have to be resolved again
// before opening.
void SearchDisk(kxVString& list, const kxString& directory, const kxString& pattern, bool recursive)
{
    std::vector<plDirEntry> entries;
    kxString dir;
    // Resolved without the overlay on purpose: otherwise an existing overlay folder would be
    // returned here and the entries of the folder it covers would be lost.
    ResolveBesideOverlay(dir, directory);
    bool listed = plListDirectory(dir.GetText(), entries);
    // The overlay's entries join the folder's under the folder's own name.
    kxString overlay;
    std::vector<plDirEntry> more;
    if (OverlayFolderOf(directory, overlay) && plListDirectory(overlay.GetText(), more))
    {
        entries.insert(entries.end(), more.begin(), more.end());
        listed = true;
    }
    if (!listed)
        return;
    // Names that differ only in case must lie side by side for the unique step. The exact
    // comparison then fixes which one stays: of "Maps" and "maps" it is "Maps".
    std::sort(entries.begin(), entries.end(), [](const plDirEntry& a, const plDirEntry& b) {
        const int c = kxStrICmp(a.name.c_str(), b.name.c_str());
        return c != 0 ? c < 0 : a.name < b.name;
    });
    // A name both have is listed (and searched) once.
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const plDirEntry& a, const plDirEntry& b) {
                                  return kxStrICmp(a.name.c_str(), b.name.c_str()) == 0;
                              }),
                  entries.end());
    for (const plDirEntry& e : entries)
    {
        kxString full = EntryPath(directory, e.name);
        if (kxMatchSpec(kxString(e.name.c_str()), pattern))
            list.push_back(full);
        // A subfolder is entered even when its own name does not match the pattern.
        if (recursive && e.isDirectory)
            SearchDisk(list, full, pattern, true);
    }
}

// Of paths equal but for case the one added first stays, because the sort is stable. kxSearchFiles
// adds disk entries before pak entries, so for a list that started empty the disk's spelling
// survives.
void SortUnique(kxVString& list)
{
    std::stable_sort(list.begin(), list.end(), [](const kxString& a, const kxString& b) { return CompareNoCase(a, b) < 0; });
    auto end = std::unique(list.begin(), list.end(),
                           [](const kxString& a, const kxString& b) { return CompareNoCase(a, b) == 0; });
    list.erase(end, list.end());
}
} // namespace

// ---- splitting ------------------------------------------------------------------------------------

int32_t kxFindLastSeparator(const kxString& path)
{
    // The later of the two positions, so mixed separators work; negative when the path has
    // neither.
    return std::max(path.FindLast('/'), path.FindLast('\\'));
}

void kxGetDirectory(kxString& out, const kxString& path)
{
    int32_t sep = kxFindLastSeparator(path);
    // The result has no trailing separator: data\a.txt gives "data", while \a.txt gives an empty
    // text, not ".".
    if (sep < 0)
        out = ".";
    else
        Set(out, View(path).substr(0, static_cast<size_t>(sep)));
}

void kxGetFileName(kxString& out, const kxString& path)
{
    int32_t sep = kxFindLastSeparator(path);
    // Without a separator sep is -1, so the cut starts at 0 and the whole path is the name. A path
    // that ends in a separator gives an empty name.
    Set(out, View(path).substr(static_cast<size_t>(sep + 1)));
}

void kxGetFileTitle(kxString& out, const kxString& path)
{
    // The last dot alone is cut: gfx\sky.old.tga gives "sky.old".
    kxString name;
    kxGetFileName(name, path);
    kxRemoveExtension(out, name);
}

void kxRemoveExtension(kxString& out, const kxString& path)
{
    int32_t dot = ExtensionDot(path);
    Set(out, dot < 0 ? View(path) : View(path).substr(0, static_cast<size_t>(dot)));
}

void kxGetExtension(kxString& out, const kxString& path)
{
    int32_t dot = ExtensionDot(path);
    // The dot is not part of the result, unlike in kxSplitPath. No extension and a trailing dot
    // both give an empty text.
    Set(out, dot < 0 ? std::string_view() : View(path).substr(static_cast<size_t>(dot + 1)));
}

void kxChangeExtension(kxString& path, const kxString& extension)
{
    // The extension is passed without its dot: a.b.tga with "dds" becomes a.b.dds.
    kxString base;
    kxRemoveExtension(base, path);
    base += ".";
    base.Append(extension);
    path = base;
}

// C:\data\a.tga gives "C:", "\data\", "a" and ".tga", so the four parts joined make the path
// again. An empty path leaves the outputs as they were. No output may be the path object itself,
// because p is a view of it and is still read after the first output is written.
void kxSplitPath(kxString& drive, kxString& directory, kxString& name, kxString& extension, const kxString& path)
{
    if (path.IsEmpty())
        return;
    std::string_view p = View(path);
    size_t start = 0;
    if (p.size() >= 2 && p[1] == ':')
        start = 2;
    Set(drive, p.substr(0, start));
    int32_t sep = kxFindLastSeparator(path);
    size_t nameStart = sep < 0 ? start : static_cast<size_t>(sep + 1);
    // Reached when a separator stands before the colon, as in "/:a": nameStart is 1 and start is
    // 2. Without the correction the subtraction below would wrap around.
    if (nameStart < start)
        nameStart = start;
    Set(directory, p.substr(start, nameStart - start));
    std::string_view file = p.substr(nameStart);
    size_t dot = file.rfind('.');
    Set(name, dot == std::string_view::npos ? file : file.substr(0, dot));
    Set(extension, dot == std::string_view::npos ? std::string_view() : file.substr(dot));
}

// ---- normalising ----------------------------------------------------------------------------------

void kxNormalizeSeparators(kxString& path)
{
    std::string p(View(path));
    plPathMakePretty(p);
    std::replace(p.begin(), p.end(), '/', '\\');
    if (path.GetBuffer())
        path = p.c_str();
}

void kxCanonicalizePath(kxString& path)
{
    Set(path, plPathCanonicalize(View(path)));
}

// Makes the form used as registry key: Data/./GFX/../a.txt becomes data\a.txt. The work is done on
// a copy, so out and path may be the same object, which kxNormalizePathInPlace relies on.
void kxNormalizePath(kxString& out, const kxString& path)
{
    std::string p(View(path));
    for (char& c : p)
        c = c == '/' ? '\\' : Lower(c); // lower case makes the prettifying step moot
    p = plPathCanonicalize(p);
    out = p.c_str();
}

void kxNormalizePathInPlace(kxString& path)
{
    kxNormalizePath(path, path);
}

void kxNormalizeDirectory(kxString& path)
{
    kxNormalizeSeparators(path);
    // An empty path becomes a lone "\", which kxPakRegistry takes as the working folder.
    if (path.IsEmpty() || path[path.GetLength() - 1] != '\\')
        path += "\\";
}

void kxAppendPath(kxString& path, const kxString& more)
{
    if (more.IsEmpty())
        return;
    Set(path, plPathAppend(View(path), View(more)));
}

void kxGetCommonPrefix(kxString& out, const kxString& a, const kxString& b)
{
    // out keeps its old content when either path is empty.
    if (a.IsEmpty() || b.IsEmpty())
        return;
    Set(out, plPathCommonPrefix(View(a), View(b)));
}

void kxGetRelativePath(kxString& out, const kxString& from, const kxString& to)
{
    if (from.IsEmpty() || to.IsEmpty())
        return;
    kxString f = from, t = to;
    kxNormalizeSeparators(f);
    kxNormalizeSeparators(t);
    std::string rel;
    // Whether an end counts as a folder is asked of the disk through kxIsDirectory, so the answer
    // depends on what exists; a missing path is treated as a file. When there is no relative path,
    // out is not touched.
    if (plPathRelativePathTo(rel, View(f), kxIsDirectory(from), View(t), kxIsDirectory(to)))
        out = rel.c_str();
}

bool kxMatchSpec(const kxString& name, const kxString& pattern)
{
    return plPathMatchSpec(View(name), View(pattern));
}

bool kxCheckDataPath(const kxString& path, bool allowAbsolute)
{
    std::string_view p = View(path);
    if (plIsAbsolutePath(p))
    {
        if (allowAbsolute)
            return true;
        kxERROR(kxERR_FILE, "Absolute path refused: <%s>", path.GetText());
        return false;
    }
    kxString canonical;
    kxNormalizePath(canonical, path);
    std::string_view c = View(canonical);
    // A ".." that stays inside is resolved by now: a\..\b has become b. One still at the front
    // climbs out. The separator belongs to the test so that a file named "..notes" passes.
    if (c == ".." || c.substr(0, 3) == "..\\")
    {
        kxERROR(kxERR_FILE, "Path leaves the data folder, refused: <%s>", path.GetText());
        return false;
    }
    return true;
}

// ---- the data overlay ------------------------------------------------------------------------------

namespace
{
std::mutex s_overlayLock;
std::string s_overlay; // engine path of the overlay folder without a trailing separator; "" for none

// Folders count as well as files. The path is tested as it stands, so the resolving functions can
// call this without running into themselves.
bool ExistsOnDisk(const kxString& path)
{
    plFileInfo info;
    return !path.IsEmpty() && plGetFileInfo(path.GetText(), info);
}

// Returns a copy made under the lock, so the caller can work on it while another thread sets a new
// overlay.
std::string Overlay()
{
    std::lock_guard<std::mutex> guard(s_overlayLock);
    return s_overlay;
}

// The part of a path after its "Data" component, '\'-separated and canonical ("x\y" for
// "./DATA/x/y"); empty for "Data" itself. False when the path does not lie in "Data" or climbs out.
bool PartBelowData(const kxString& path, std::string& rest)
{
    std::string p(View(path));
    std::replace(p.begin(), p.end(), '/', '\\');
    if (p.empty() || plIsAbsolutePath(p))
        return false;
    p = plPathCanonicalize(p);
    while (p.size() >= 2 && p[0] == '.' && p[1] == '\\')
        p.erase(0, 2);
    // "Data" must be a whole component: "Database\x" fails because index 4 holds 'b', while "data"
    // alone passes with length 4.
    if (p.size() < 4 || Lower(p[0]) != 'd' || Lower(p[1]) != 'a' || Lower(p[2]) != 't' || Lower(p[3]) != 'a' ||
        (p.size() > 4 && p[4] != '\\'))
        return false;
    // Five characters cover "data\": data\x\y leaves x\y, and "data\" itself leaves nothing.
    rest = p.size() > 5 ? p.substr(5) : std::string();
    while (!rest.empty() && rest.back() == '\\')
        rest.pop_back();
    return true; // canonical: a ".." could only have come first, before "Data"
}

// The overlay's folder that stands for a folder of "Data" (also "Data" itself), whether it exists
// or not; false when there is no overlay or the folder does not lie in "Data". below, when given,
// receives the part of the path below "Data".
bool OverlayFolderOf(const kxString& directory, kxString& out, std::string* below)
{
    std::string folder = Overlay();
    if (folder.empty())
        return false; // no overlay: the path is not even looked at
    std::string rest;
    if (!PartBelowData(directory, rest))
        return false;
    if (below)
        *below = rest;
    // With the overlay mods\a the folder Data/maps becomes mods\a\maps, and "Data" itself becomes
    // mods\a.
    if (!rest.empty())
        folder += "\\" + rest;
    out = folder.c_str();
    return true;
}

// kxResolveDataPath without the overlay.
void ResolveBesideOverlay(kxString& out, const kxString& path)
{
    // The path as given wins over the data folders.
    if (!path.IsEmpty() && (ExistsOnDisk(path) || kxPakRegistry::s_FileExists(path)))
    {
        out = path;
        return;
    }
    kxGlobals* globals = kxGetGlobals();
    const kxVString* folders = globals ? globals->GetDataPaths() : nullptr;
    // Before the globals or their folder list exist there is nowhere else to search, so the path
    // is passed through.
    if (!folders)
    {
        out = path;
        return;
    }
    // The folders are tried in list order and the first hit ends the search.
    for (const kxString& folder : *folders)
    {
        kxString candidate = folder;
        candidate += "/";
        candidate.Append(path);
        if (ExistsOnDisk(candidate) || kxPakRegistry::s_FileExists(candidate))
        {
            out = candidate;
            return;
        }
    }
    // Nothing found: the path comes back unchanged and without a failure result, so a caller that
    // needs the file must test for it.
    out = path;
}
} // namespace

void kxSetDataOverlay(const kxString& folder)
{
    std::string f(View(folder));
    std::replace(f.begin(), f.end(), '/', '\\');
    // OverlayFolderOf adds its own separator, so trailing ones are removed here. An empty text, or
    // one made of separators alone, switches the overlay off.
    while (!f.empty() && f.back() == '\\')
        f.pop_back();
    std::lock_guard<std::mutex> guard(s_overlayLock);
    s_overlay = f;
}

void kxGetDataOverlay(kxString& out)
{
    out = Overlay().c_str();
}

// Data\gfx\a.tga becomes Cache\gfx\a.tga. This is a rewriting of names: nothing is looked up, and
// true just means that the path lay in "Data".
bool kxCachePath(kxString& out, const kxString& path)
{
    std::string rest;
    if (!PartBelowData(path, rest))
    {
        if (&out != &path)
            out = path;
        return false;
    }
    std::string cached = rest.empty() ? std::string("Cache") : "Cache\\" + rest;
    // A path written with forward slashes only keeps them, so that callers building names on it see
    // one style.
    const std::string original(View(path));
    // data/gfx/a gives Cache/gfx/a; a path with both kinds of separator, or with none, gets the
    // '\' form.
    if (original.find('\\') == std::string::npos && original.find('/') != std::string::npos)
        std::replace(cached.begin(), cached.end(), '\\', '/');
    out = cached.c_str();
    return true;
}

bool kxOverlayDataPath(kxString& out, const kxString& path)
{
    std::string rest;
    kxString candidate;
    // The overlay is tried first, on disk and in paks. This step is skipped for "Data" itself,
    // where rest is empty.
    if (OverlayFolderOf(path, candidate, &rest) && !rest.empty() &&
        (ExistsOnDisk(candidate) || kxPakRegistry::s_FileExists(candidate)))
    {
        out = candidate;
        return true;
    }
    // The Cache copy counts only as something on disk; paks are not asked for it.
    if (kxCachePath(candidate, path) && ExistsOnDisk(candidate))
    {
        out = candidate;
        return true;
    }
    if (&out != &path)
        out = path;
    return false;
}

// ---- finding and testing --------------------------------------------------------------------------

void kxResolveDataPath(kxString& out, const kxString& path)
{
    kxString overlaid;
    if (kxOverlayDataPath(overlaid, path))
    {
        out = overlaid;
        return;
    }
    ResolveBesideOverlay(out, path);
}

bool kxFileExistsOnDisk(const kxString& path, bool resolve)
{
    if (path.IsEmpty())
        return false;
    // Without resolve the data folders are left out, but the overlay and Cache still apply. A path
    // that resolves to a pak entry alone has nothing on disk and gives false.
    kxString p;
    if (resolve)
        kxResolveDataPath(p, path);
    else
        kxOverlayDataPath(p, path);
    plFileInfo info;
    return plGetFileInfo(p.GetText(), info) && !info.isDirectory;
}

bool kxFileExists(const kxString& path, bool resolve)
{
    if (path.IsEmpty())
        return false;
    kxString p;
    // The overlay is applied here because the pak test, unlike the disk test, does not do it
    // itself.
    kxOverlayDataPath(p, path);
    return kxFileExistsOnDisk(p, resolve) || kxPakRegistry::s_FileExists(p);
}

bool kxIsDirectory(const kxString& path)
{
    if (path.IsEmpty())
        return false;
    kxString p;
    // A folder known only from pak entries is not a directory here, since the registry keeps files
    // and skips folder records.
    kxResolveDataPath(p, path);
    plFileInfo info;
    return plGetFileInfo(p.GetText(), info) && info.isDirectory;
}

uint32_t kxGetFileSize(const kxString& path)
{
    if (path.IsEmpty())
        return 0;
    kxString p;
    kxResolveDataPath(p, path);
    kxPakRegistry* paks = kxPakRegistry::s_GetInstance();
    // The pak is asked before the disk, so for a path that both have the entry's uncompressed size
    // is returned.
    if (paks && paks->Exists(p))
        return paks->GetFileSize(p);
    plFileInfo info;
    if (!plGetFileInfo(p.GetText(), info) || info.isDirectory)
        return 0;
    // The size is clamped, not wrapped: a file of 5368709120 bytes is reported as 4294967295. A
    // missing file and a folder both give 0.
    return info.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(info.size);
}

void kxGetFileDate(kxDateTime& out, const kxString& path, bool utc)
{
    out = kxDateTime();
    if (path.IsEmpty())
        return;
    kxString p;
    kxResolveDataPath(p, path);
    // A pak entry's date is returned as stored; utc has no effect on it.
    if (kxPakRegistry::s_GetFileDate(p, out))
        return;
    out = kxDateTime();
    plFileInfo info;
    if (!plGetFileInfo(p.GetText(), info))
        return;
    time_t t = static_cast<time_t>(info.writeTime);
    struct tm parts;
    // The _r functions fill the local struct instead of a shared buffer, so concurrent calls do
    // not disturb one another. If the conversion fails, out keeps its default value.
    if (!(utc ? gmtime_r(&t, &parts) : localtime_r(&t, &parts)))
        return;
    // struct tm counts years from 1900 and months from 0: 100 and 0 become 2000 and 1.
    out.Set(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

void kxGetFileDate(kxDateTime& out, const kxString& path)
{
    kxGetFileDate(out, path, false);
}

void kxGetCurrentDirectory(kxString& out)
{
    std::string cwd;
    if (!plGetCurrentDirectory(cwd))
        cwd.clear();
    // At most 511 bytes are returned; a failed query gives an empty text.
    if (cwd.size() > 511)
        cwd.resize(511);
    out = cwd.c_str();
}

// ---- changing files and folders -------------------------------------------------------------------

bool kxDeleteFile(const kxString& path)
{
    // Absolute paths are allowed, but a relative one that climbs out is refused. The overlay and
    // the data folders are not searched, so the path deleted is the one named.
    return !path.IsEmpty() && kxCheckDataPath(path, true) && plDeleteFile(path.GetText());
}

bool kxCopyFile(const kxString& destination, const kxString& source)
{
    if (destination.IsEmpty() || source.IsEmpty() || !kxCheckDataPath(destination, true) ||
        !kxCheckDataPath(source, true))
        return false;
    if (plCopyFile(destination.GetText(), source.GetText()))
        return true;
    plFileInfo info;
    // A read-only destination is the one failure that gets a second try. The flag is cleared for
    // it and stays cleared, even if the second copy fails too.
    if (plGetFileInfo(destination.GetText(), info) && info.readOnly)
    {
        plSetFileReadOnly(destination.GetText(), false);
        return plCopyFile(destination.GetText(), source.GetText());
    }
    return false;
}

bool kxSetFileWritable(const kxString& path, bool writable)
{
    return !path.IsEmpty() && kxCheckDataPath(path, true) && plSetFileReadOnly(path.GetText(), !writable);
}

bool kxCreateDirectory(const kxString& path)
{
    if (path.IsEmpty() || !kxCheckDataPath(path, true))
        return false;
    plFileInfo info;
    // If something of that name exists, the answer is whether it is a folder, so repeated calls
    // succeed and a file in the way gives false.
    if (plGetFileInfo(path.GetText(), info))
        return kxIsDirectory(path);
    kxString p = path;
    kxNormalizeSeparators(p);
    kxCanonicalizePath(p);
    return plCreateDirectory(p.GetText());
}

bool kxCopyDirectory(const kxString& destination, const kxString& source)
{
    // A copy that did not happen, or happened only in part, answers false: "always true" would report
    // lost files as copied. Everything that can be copied still is.
    if (destination.IsEmpty() || source.IsEmpty() || !kxIsDirectory(source))
        return false;
    // The disk's files only: pak entries are not files that can be copied.
    kxVString list;
    SearchDisk(list, source, kxString("*.*"), true);
    // Sorting also puts a folder before its contents, since a path sorts ahead of longer ones that
    // begin with it; the first loop below therefore creates parents before children.
    SortUnique(list);
    kxString srcPrefix = source, dstPrefix = destination;
    kxNormalizeDirectory(srcPrefix);
    kxNormalizeDirectory(dstPrefix);
    bool ok = kxCreateDirectory(destination);
    auto target = [&](const kxString& p) {
        kxString t = dstPrefix;
        Set(t, std::string(View(dstPrefix)) + std::string(View(p).substr(static_cast<size_t>(srcPrefix.GetLength()))));
        return t;
    };
    // Folders are handled in a pass of their own, so the attempt to create them is over before the
    // first file is copied. A failure clears ok and the loop goes on.
    for (const kxString& p : list)
        if (kxIsDirectory(p) && !kxCreateDirectory(target(p)))
            ok = false;
    for (const kxString& p : list)
        if (!kxIsDirectory(p) && !kxCopyFile(target(p), p))
            ok = false;
    return ok;
}

void kxMakeUniqueName(kxString& name)
{
    // The atomic increment gives concurrent callers different numbers. The first is 1, and
    // counting starts again with the process.
    int32_t n = ++s_uniqueCounter;
    kxString base, extension;
    kxRemoveExtension(base, name);
    kxGetExtension(extension, name);
    name.Format("%s<%d>%s", base.GetText(), n, extension.GetText());
}

// ---- listing --------------------------------------------------------------------------------------

void kxSearchFiles(kxVString& list, const kxString& directory, const kxString& pattern, bool recursive, bool sort)
{
    // Must be noted before SearchDisk fills the list: pak entries are added only when the list
    // arrives empty.
    bool outermost = list.empty();
    SearchDisk(list, directory, pattern, recursive);
    kxPakRegistry* paks = kxPakRegistry::s_GetInstance();
    if (outermost && paks)
        paks->ListFiles(list, directory, pattern, recursive);
    // Sorting also removes duplicates; without it a path present both on disk and in a pak can
    // appear twice.
    if (sort)
        SortUnique(list);
}

void kxListFiles(kxVString& out, const kxString& directory, const kxString& pattern)
{
    // Clearing does more than drop old names: kxSearchFiles asks the paks only for an empty list.
    out.clear();
    kxSearchFiles(out, directory, pattern, false, true);
}

void kxListFilesRecursive(kxVString& out, const kxString& directory, const kxString& pattern)
{
    out.clear();
    // Matching folders found on disk are in the list as well, so a caller that wants files has to
    // test the names.
    kxSearchFiles(out, directory, pattern, true, true);
}
