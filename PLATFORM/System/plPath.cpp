/*
 * Edits and compares backslash-separated paths purely as text, without looking at the disk. Most
 * functions split a path into a root and its non-empty components, work on that list and join it
 * again with single separators. The component views point into the caller's text, which must
 * outlive them. Names compare without regard to case for A-Z only. Wildcard matching stands apart
 * and treats the name as plain characters.
 */
#include "PLATFORM/System/plPath.h"

#include <vector>

namespace
{
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// Length of the root at the front of a path: "X:\" (3), "X:" (2), "\\server\share\" (up to the
// share's end, its separator included), "\" (1); 0 for a relative path.
size_t RootLength(std::string_view p)
{
    // The drive form without a separator has root length 2, so "C:a" splits into "C:" and "a".
    if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')))
        return (p.size() >= 3 && p[2] == '\\') ? 3 : 2;
    // For "\\server\share\dir" the root is "\\server\share\", 15 characters; a path that ends
    // before the share's closing separator is all root.
    if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\')
    {
        size_t server = p.find('\\', 2);
        if (server == std::string_view::npos)
            return p.size();
        size_t share = p.find('\\', server + 1);
        return share == std::string_view::npos ? p.size() : share + 1;
    }
    if (!p.empty() && p[0] == '\\')
        return 1;
    return 0;
}

// Non-empty components after the root.
std::vector<std::string_view> Components(std::string_view p)
{
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i < p.size())
    {
        size_t j = p.find('\\', i);
        if (j == std::string_view::npos)
            j = p.size();
        // Skipping empty pieces makes doubled, leading and trailing separators vanish: "a\\b\"
        // gives "a" and "b".
        if (j > i)
            parts.push_back(p.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}
} // namespace

// Lowers a path that has no lowercase letter and returns true; otherwise leaves it unchanged and
// returns false. "README.TXT" becomes "readme.txt", while "Readme.txt" stays.
bool plPathMakePretty(std::string& path)
{
    for (char c : path)
        if (c >= 'a' && c <= 'z')
            return false; // mixed case is the user's choice
    for (char& c : path)
        c = Lower(c);
    return true;
}

std::string plPathCanonicalize(std::string_view path)
{
    size_t rootLen = RootLength(path);
    std::string_view root = path.substr(0, rootLen);
    std::vector<std::string_view> kept;
    size_t leadingUps = 0; // ".." kept at the front of a relative path
    for (std::string_view c : Components(path.substr(rootLen)))
    {
        if (c == ".")
            continue;
        if (c == "..")
        {
            // Only real names may be popped, never a ".." kept earlier. For "..\a\..\..\b" the
            // second ".." removes "a", the third is kept beside the first, and the result is
            // "..\..\b".
            if (kept.size() > leadingUps)
                kept.pop_back();
            else if (rootLen == 0)
            {
                kept.push_back(c);
                ++leadingUps;
            }
            // under a root, a ".." with nothing to climb is dropped
            continue;
        }
        kept.push_back(c);
    }
    std::string out(root);
    for (size_t i = 0; i < kept.size(); ++i)
    {
        if (i > 0)
            out += '\\';
        out += kept[i];
    }
    // A closing separator survives only when it lies beyond the root, since the root already
    // carries its own.
    bool trailing = !path.empty() && path.back() == '\\' && path.size() > rootLen;
    if (trailing && !kept.empty())
        out += '\\';
    // A relative path that cancels out, such as "a\..", and an empty path both become "\".
    if (out.empty())
        out = "\\";
    return out;
}

std::string plPathAppend(std::string_view path, std::string_view more)
{
    // Without its leading separators, more always lands below path instead of starting at a root.
    while (!more.empty() && more.front() == '\\')
        more.remove_prefix(1);
    // With nothing to add, path comes back as given, not canonicalized.
    if (more.empty())
        return std::string(path);
    std::string joined(path);
    if (!joined.empty() && joined.back() != '\\')
        joined += '\\';
    joined += more;
    // Canonicalizing the joined text lets more climb: "C:\a" with "..\b" gives "C:\b".
    return plPathCanonicalize(joined);
}

std::string plPathAddBackslash(std::string_view path)
{
    std::string out(path);
    // An empty path stays empty, since a lone separator would turn it into a root.
    if (!out.empty() && out.back() != '\\')
        out += '\\';
    return out;
}

// Compares whole components, so "C:\abc" and "C:\abd" share only "C:\". The result keeps the
// spelling of a and has no separator after its last component.
std::string plPathCommonPrefix(std::string_view a, std::string_view b)
{
    size_t rootA = RootLength(a), rootB = RootLength(b);
    if (!EqualNoCase(a.substr(0, rootA), b.substr(0, rootB)))
        return std::string();
    std::vector<std::string_view> ca = Components(a.substr(rootA));
    std::vector<std::string_view> cb = Components(b.substr(rootB));
    size_t n = 0;
    while (n < ca.size() && n < cb.size() && EqualNoCase(ca[n], cb[n]))
        ++n;
    std::string out(a.substr(0, rootA));
    for (size_t i = 0; i < n; ++i)
    {
        if (i > 0)
            out += '\\';
        out += ca[i];
    }
    return out;
}

bool plPathRelativePathTo(std::string& out, std::string_view from, bool fromIsDirectory, std::string_view to,
                          bool toIsDirectory)
{
    (void)toIsDirectory; // the target keeps its last component either way
    size_t rootFrom = RootLength(from), rootTo = RootLength(to);
    // No relative path leads from one root to another; out is left untouched on this and the other
    // failure.
    if (!EqualNoCase(from.substr(0, rootFrom), to.substr(0, rootTo)))
        return false;
    std::vector<std::string_view> cf = Components(from.substr(rootFrom));
    std::vector<std::string_view> ct = Components(to.substr(rootTo));
    if (!fromIsDirectory && !cf.empty())
        cf.pop_back(); // a file stands for its folder
    size_t n = 0;
    while (n < cf.size() && n < ct.size() && EqualNoCase(cf[n], ct[n]))
        ++n;
    if (n == 0 && rootFrom == 0)
        return false; // two relative paths with nothing in common
    std::string rel;
    // When the target lies at or below the starting folder there is nothing to climb, so the
    // result starts with ".": from folder "C:\a" to "C:\a\c" gives ".\c".
    if (n == cf.size())
        rel = ".";
    // One ".." for each folder left behind: from folder "C:\a\b" to "C:\a\c\d" gives "..\c\d".
    for (size_t i = n; i < cf.size(); ++i)
    {
        if (!rel.empty())
            rel += '\\';
        rel += "..";
    }
    for (size_t i = n; i < ct.size(); ++i)
    {
        // rel already holds "." or at least one ".." here, so the separator never comes first.
        rel += '\\';
        rel += ct[i];
    }
    out = rel;
    return true;
}

namespace
{
// One pattern (up to ';' or its end) against the whole name.
bool MatchOne(std::string_view name, std::string_view mask)
{
    size_t n = 0, m = 0;
    // Remembers the latest '*' and where its match began, so a mismatch can resume there. With
    // "*ab" on "aab", 'b' fails on the second 'a', the star takes the first 'a', and the rest
    // matches.
    size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size())
    {
        if (m < mask.size() && mask[m] == '*')
        {
            starMask = m++;
            starName = n;
        }
        else if (m < mask.size() && (mask[m] == '?' || Lower(mask[m]) == Lower(name[n])))
        {
            ++m;
            ++n;
        }
        else if (starMask != std::string_view::npos)
        {
            m = starMask + 1; // let the last '*' swallow one more character
            n = ++starName;
        }
        else
            return false;
    }
    // The name is used up, and stars left in the mask can match nothing.
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}
} // namespace

bool plPathMatchSpec(std::string_view name, std::string_view spec)
{
    if (name.empty() || spec.empty())
        return false;
    // Applies only when it is the whole spec; as one pattern in a list, "*.*" goes through
    // MatchOne and needs a dot.
    if (spec == "*.*")
        return true; // every name, with or without a dot
    size_t i = 0;
    while (i <= spec.size())
    {
        // Spaces are skipped only before a pattern; those before a ';' belong to it and must
        // match.
        while (i < spec.size() && spec[i] == ' ')
            ++i;
        size_t j = spec.find(';', i);
        if (j == std::string_view::npos)
            j = spec.size();
        // Empty patterns, as in "a;;b", are passed over.
        if (j > i && MatchOne(name, spec.substr(i, j - i)))
            return true;
        i = j + 1;
    }
    return false;
}
