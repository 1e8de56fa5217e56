/*
 * Turns engine paths into operating-system paths and carries out file operations on the result.
 * Operations that take a file or folder path first pass it through plResolvePath, which tidies the
 * text with Lexical, tries it as written and only then walks its components, asking FindNoCase for
 * those that are missing. FindNoCase answers from the folder listings in s_cache, which all
 * threads share under s_cacheLock. An operation that adds or removes a name calls Forget
 * afterwards, so that the next lookup reads that folder again.
 */
#include "PLATFORM/System/plFileSystem.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace
{
// Folds only A to Z, independent of the locale; other bytes, UTF-8 sequences included, pass
// unchanged and must match exactly.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerCopy(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = Lower(c);
    return out;
}

// One folder's listing: lower-cased name -> real name (the first in byte order when several
// spellings exist, so the choice does not depend on the order of the listing).
struct Listing
{
    struct timespec mtime {};
    ino_t inode = 0;
    std::unordered_map<std::string, std::string> names;
};

// Guards s_cache and the listings in it. It stays locked while a folder is read, because the
// reference FindNoCase holds into the map must not be erased by another thread.
std::mutex s_cacheLock;
std::unordered_map<std::string, Listing> s_cache; // by the folder's operating-system path

// Fills the names anew and returns false, with the listing untouched, when the folder cannot be
// opened. The caller sets the time and inode. An empty dir means the current folder.
bool ReadListing(const std::string& dir, Listing& listing)
{
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return false;
    listing.names.clear();
    while (dirent* e = ::readdir(d))
    {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        std::string real(e->d_name);
        // With "Readme" and "README" in one folder both have the key "readme"; "README" is kept,
        // since 'E' sorts before 'e'.
        auto [it, inserted] = listing.names.emplace(LowerCopy(real), real);
        if (!inserted && real < it->second)
            it->second = real;
    }
    ::closedir(d);
    return true;
}

// Real spelling of name in the folder dir, matched without regard to case.
bool FindNoCase(const std::string& dir, std::string_view name, std::string& real)
{
    struct stat st;
    if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    std::lock_guard<std::mutex> guard(s_cacheLock);
    Listing& listing = s_cache[dir];
    // A new entry has inode 0 and so gets read at once. The inode also catches a path that now
    // leads to another folder, for example a relative one after the working directory changed.
    if (listing.inode != st.st_ino || listing.mtime.tv_sec != st.st_mtim.tv_sec ||
        listing.mtime.tv_nsec != st.st_mtim.tv_nsec)
    {
        if (!ReadListing(dir, listing))
        {
            // Without this, the empty entry made by the lookup above would stay in the cache for a
            // folder that cannot be read.
            s_cache.erase(dir);
            return false;
        }
        // This time was taken before the folder was read, not after, so that a change during the
        // reading can still show as a newer time at the next lookup.
        listing.mtime = st.st_mtim;
        listing.inode = st.st_ino;
    }
    auto it = listing.names.find(LowerCopy(name));
    if (it == listing.names.end())
        return false;
    real = it->second;
    return true;
}

// Drops the listing of the folder that holds osPath, without relying on its time stamp having
// moved. "data/x.txt" drops "data", "/x.txt" drops "/" and "x.txt" drops the empty key, the same
// spellings under which plResolvePath has folders looked up.
void Forget(const std::string& osPath)
{
    size_t slash = osPath.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : osPath.substr(0, slash == 0 ? 1 : slash);
    std::lock_guard<std::mutex> guard(s_cacheLock);
    s_cache.erase(dir);
}

std::string Join(const std::string& dir, std::string_view name)
{
    if (dir.empty())
        return std::string(name);
    std::string out = dir;
    if (out.back() != '/')
        out += '/';
    out += name;
    return out;
}
// '/' separators, and "." and "name/.." resolved on the text alone (a ".." then never needs "name"
// to exist). Leading ".." of a relative path stay; ".." at the root
// is dropped. Repeated separators collapse.
std::string Lexical(std::string_view path)
{
    // The path must not be empty, as its first character is read here; plResolvePath rejects empty
    // paths beforehand.
    bool absolute = path[0] == '/' || path[0] == '\\';
    std::vector<std::string_view> kept;
    size_t ups = 0, i = 0;
    while (i <= path.size())
    {
        size_t j = path.find_first_of("/\\", i);
        if (j == std::string_view::npos)
            j = path.size();
        std::string_view c = path.substr(i, j - i);
        i = j + 1;
        if (c.empty() || c == ".")
            continue;
        if (c == "..")
        {
            // ups counts the leading ".." entries in kept, which must not be popped. "a/./b/../c"
            // gives "a/c", while "../x/../.." pops only "x" and ends as "../..".
            if (kept.size() > ups)
                kept.pop_back();
            else if (!absolute)
            {
                kept.push_back(c);
                ++ups;
            }
            continue;
        }
        kept.push_back(c);
    }
    std::string out = absolute ? "/" : "";
    for (size_t k = 0; k < kept.size(); ++k)
    {
        if (k > 0)
            out += '/';
        out += kept[k];
    }
    // A relative path that cancels out, such as "a/..", means the current folder.
    if (out.empty())
        out = ".";
    return out;
}
} // namespace

bool plResolvePath(std::string_view path, std::string& osPath)
{
    osPath.clear();
    if (path.empty())
        return false;
    std::string p = Lexical(path);
    struct stat st;
    // A path that exists as written needs no walk and never touches the cache.
    if (::stat(p.c_str(), &st) == 0)
    {
        osPath = std::move(p);
        return true;
    }
    // Walk the components, fixing the case of those that do not exist as written.
    std::string cur = (p[0] == '/') ? "/" : "";
    size_t i = 0;
    bool exists = true;
    // With "data/maps" on disk, "Data/Maps/New.txt" becomes "data/maps/New.txt" and the result is
    // false: the first two components are found in the listings, the last is kept as written.
    // After the first component without a match the rest is only appended, as there is no folder
    // left to search.
    while (i < p.size())
    {
        size_t j = p.find('/', i);
        if (j == std::string::npos)
            j = p.size();
        std::string_view comp(p.data() + i, j - i);
        i = j + 1;
        if (comp.empty())
            continue;
        if (!exists || comp == "." || comp == "..")
        {
            cur = Join(cur, comp);
            continue;
        }
        std::string candidate = Join(cur, comp);
        // An exact spelling wins over other spellings of the name. lstat also accepts a link whose
        // target is missing; the stat at the end then decides whether the path exists.
        if (::lstat(candidate.c_str(), &st) == 0)
        {
            cur = std::move(candidate);
            continue;
        }
        std::string real;
        if (FindNoCase(cur, comp, real))
            cur = Join(cur, real);
        else
        {
            exists = false;
            cur = std::move(candidate);
        }
    }
    osPath = std::move(cur);
    return exists && ::stat(osPath.c_str(), &st) == 0;
}

bool plGetFileInfo(std::string_view path, plFileInfo& info)
{
    std::string os;
    if (!plResolvePath(path, os))
        return false;
    struct stat st;
    if (::stat(os.c_str(), &st) != 0)
        return false;
    info.isDirectory = S_ISDIR(st.st_mode);
    info.size = info.isDirectory ? 0 : static_cast<uint64_t>(st.st_size);
    // Looks at the permission bits alone, not at whether this process may write. plSetFileReadOnly
    // clears the same three bits.
    info.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    info.writeTime = static_cast<int64_t>(st.st_mtim.tv_sec);
    return true;
}

FILE* plOpenFile(std::string_view path, const char* mode)
{
    if (!mode)
    {
        errno = EINVAL;
        return nullptr;
    }
    char m[16];
    size_t n = 0;
    // Copies the mode without its 't', so "rt" becomes "r" and "w+t" becomes "w+". At most 15
    // characters are kept, leaving room for the terminator.
    for (const char* c = mode; *c && n + 1 < sizeof(m); ++c)
        if (*c != 't')
            m[n++] = *c;
    m[n] = 0;
    std::string os;
    bool exists = plResolvePath(path, os);
    if (os.empty())
    {
        errno = ENOENT;
        return nullptr;
    }
    FILE* f = std::fopen(os.c_str(), m);
    if (f && !exists)
        Forget(os); // a new name in its folder
    return f;
}

bool plListDirectory(std::string_view path, std::vector<plDirEntry>& out)
{
    out.clear();
    std::string os;
    if (!plResolvePath(path, os))
        return false;
    DIR* d = ::opendir(os.c_str());
    if (!d)
        return false;
    while (dirent* e = ::readdir(d))
    {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        plDirEntry entry;
        entry.name = e->d_name;
        // Some file systems report no type, and a link only says that it is one, so both need a
        // stat. It follows the link: a link to a folder counts as a folder, a broken one does not.
        if (e->d_type == DT_DIR)
            entry.isDirectory = true;
        else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK)
        {
            struct stat st;
            entry.isDirectory = ::stat(Join(os, entry.name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        out.push_back(std::move(entry));
    }
    ::closedir(d);
    return true;
}

bool plCreateDirectory(std::string_view path)
{
    std::string os;
    // A folder or file whose name differs only in case also counts as existing. If a parent is
    // missing, mkdir itself fails.
    if (plResolvePath(path, os) || os.empty())
        return false;
    if (::mkdir(os.c_str(), 0777) != 0)
        return false;
    Forget(os);
    return true;
}

bool plDeleteFile(std::string_view path)
{
    std::string os;
    if (!plResolvePath(path, os))
        return false;
    struct stat st;
    if (::stat(os.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || ::unlink(os.c_str()) != 0)
        return false;
    Forget(os);
    return true;
}

bool plReplaceFile(std::string_view destination, std::string_view source)
{
    std::string src, dst;
    if (!plResolvePath(source, src))
        return false;
    // An existing destination is replaced under its spelling on disk, whatever case the caller
    // used. No name is added then, so only a new destination needs its folder forgotten.
    const bool dstExists = plResolvePath(destination, dst);
    if (dst.empty() || ::rename(src.c_str(), dst.c_str()) != 0)
        return false;
    Forget(src);
    if (!dstExists)
        Forget(dst);
    return true;
}

bool plSyncFile(FILE* file)
{
    // The C library's buffer has to reach the system before fsync can push it to the disk. ferror
    // also reports a write that failed earlier on this stream.
    if (!file || std::fflush(file) != 0 || std::ferror(file))
        return false;
    return ::fsync(::fileno(file)) == 0;
}

bool plCopyFile(std::string_view destination, std::string_view source)
{
    std::string src, dst;
    if (!plResolvePath(source, src))
        return false;
    struct stat srcStat;
    if (::stat(src.c_str(), &srcStat) != 0 || S_ISDIR(srcStat.st_mode))
        return false;
    bool dstExists = plResolvePath(destination, dst);
    if (dst.empty())
        return false;
    if (dstExists)
    {
        struct stat dstStat;
        if (::stat(dst.c_str(), &dstStat) != 0 || S_ISDIR(dstStat.st_mode))
            return false;
        if ((dstStat.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return false; // read-only: the caller clears it first
        // This has to come before the open below, whose O_TRUNC would empty the source as well.
        // Comparing device and inode also recognizes hard links and links to the same file.
        if (dstStat.st_dev == srcStat.st_dev && dstStat.st_ino == srcStat.st_ino)
            return true; // a file over itself
    }
    int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // 0600 applies only to a newly created file and keeps it private to the owner until the
    // source's permission bits are set after the copying.
    int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
    {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;)
    {
        ssize_t n = ::read(in, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; done < n;)
        {
            // A write may take fewer bytes than asked, so done advances by what was taken until
            // the whole block is out.
            ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
            {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    ::close(in);
    if (::fchmod(out, srcStat.st_mode & 07777) != 0)
        ok = false;
    // Some file systems report a failed write only at close, so its result counts too.
    if (::close(out) != 0)
        ok = false;
    if (!dstExists)
        Forget(dst);
    return ok;
}

bool plSetFileReadOnly(std::string_view path, bool readOnly)
{
    std::string os;
    if (!plResolvePath(path, os))
        return false;
    struct stat st;
    if (::stat(os.c_str(), &st) != 0)
        return false;
    mode_t mode = st.st_mode & 07777;
    // Making a file writable does not restore its earlier bits: 0644 becomes 0444 when set
    // read-only and 0664 when cleared. The group gets write permission only if it may read, and
    // others never get it.
    if (readOnly)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR | ((mode & S_IRGRP) ? S_IWGRP : 0);
    return ::chmod(os.c_str(), mode) == 0;
}

bool plGetCurrentDirectory(std::string& out)
{
    char buffer[4096];
    if (!::getcwd(buffer, sizeof(buffer)))
        return false;
    out = buffer;
    return true;
}

bool plIsAbsolutePath(std::string_view path)
{
    if (path.empty())
        return false;
    if (path[0] == '/' || path[0] == '\\')
        return true;
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

void plFlushDirectoryCache()
{
    std::lock_guard<std::mutex> guard(s_cacheLock);
    s_cache.clear();
}

void plAdviseLargeBuffer(void* data, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    // The start is rounded up and the end down to 2 MiB, so memory outside the buffer is not
    // touched. A 6 MiB buffer at address 3 MiB spans 3 to 9 MiB and gets the hint for 4 to 8 MiB;
    // a block without a whole huge page gives end <= begin and is skipped.
    uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (data && end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}
