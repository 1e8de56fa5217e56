/*
 * Turns the text of a tree file into a plTreeParams record. plParseTreeParams starts from the
 * defaults, cuts the text into lines, checks the header and passes the words of a line to
 * ParseLine, which picks a case by the first word and reads the values through a LineReader. A
 * case with several values fills a copy or a local first and stores it once the whole line has
 * passed. When ParseLine refuses a line, the parse stops and the record goes back to its defaults.
 */
#include "PLATFORM/Tree/plTreeParams.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

plTreeParams::plTreeParams()
{
    // Plain white lit material: diffuse and ambient 1, no specular or emission, shininess 5.
    for (auto& m : materials)
    {
        const float defaults[13] = {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 5};
        std::memcpy(m, defaults, sizeof(defaults));
    }
    // The values are count, angle, length ratio and radius ratio. Levels 2 and 3 have a count of
    // 0, so a file without a "branches" line gets six first-level branches and none below them.
    branches[0] = {6, 60.0f, 0.45f, 0.45f};
    branches[1] = {0, 45.0f, 0.5f, 0.5f};
    branches[2] = {0, 40.0f, 0.5f, 0.5f};
}

namespace
{
// The words are views into the line, so the text must outlive them. A blank line gives an empty
// list.
std::vector<std::string_view> SplitWords(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        // Blanks at the end of a line would otherwise add an empty word and upset the count of
        // values.
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The whole word must be used up, so "1.5x" fails. isfinite refuses "inf" and "nan", which
// from_chars accepts; a NaN would pass both range comparisons in LineReader::Float.
bool ParseFloat(std::string_view word, float& value)
{
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, value);
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

bool ParseInt(std::string_view word, int32_t& value)
{
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// One line's values, checked against their ranges; the first failure is kept as the message.
struct LineReader
{
    const std::vector<std::string_view>& words;
    std::string problem;

    // Must succeed before Float or Int is called, since they index words without a check.
    bool Count(size_t n)
    {
        if (words.size() != n + 1)
        {
            problem = "\"" + std::string(words[0]) + "\" takes " + std::to_string(n) + " values, not " +
                      std::to_string(words.size() - 1);
            return false;
        }
        return true;
    }
    // Both bounds are allowed unless openLow is set, which shuts out lo itself: a trunk height of
    // 0 is refused, a taper of 0 is accepted. out is written only on success.
    bool Float(size_t i, float lo, float hi, float& out, bool openLow = false)
    {
        float v = 0;
        if (!ParseFloat(words[i], v))
        {
            problem = "\"" + std::string(words[i]) + "\" is not a number";
            return false;
        }
        if (v < lo || v > hi || (openLow && v == lo))
        {
            problem = "value " + std::string(words[i]) + " is out of range";
            return false;
        }
        out = v;
        return true;
    }
    bool Int(size_t i, int32_t lo, int32_t hi, int32_t& out)
    {
        int32_t v = 0;
        if (!ParseInt(words[i], v))
        {
            problem = "\"" + std::string(words[i]) + "\" is not a whole number";
            return false;
        }
        if (v < lo || v > hi)
        {
            problem = "value " + std::string(words[i]) + " is out of range";
            return false;
        }
        out = v;
        return true;
    }
};

// A texture name stays below the tree's folder: no absolute path, drive or ".." component.
bool IsSafeTextureName(std::string_view name)
{
    if (name.empty() || name.size() > 255 || name[0] == '/' || name[0] == '\\' ||
        name.find(':') != std::string_view::npos)
        return false;
    size_t start = 0;
    // Checks one component at a time, split at either kind of slash. "a/../b" is refused at its
    // second component, while "a..b" passes because only a whole component equal to ".." counts.
    while (start <= name.size())
    {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    // The cast keeps bytes above 127 from counting as negative where char is signed, so UTF-8
    // names pass.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 32)
            return false;
    return true;
}

bool ParseLine(const std::vector<std::string_view>& words, plTreeParams& s, std::string& problem)
{
    LineReader r{words, {}};
    const std::string_view key = words[0];
    bool ok = false;
    constexpr float kBig = 100000.0f;
    if (key == "trunk")
    {
        plTreeParams t = s;
        // The && chain stops at the first failure, so no missing word is indexed and the message
        // names the leftmost bad value.
        ok = r.Count(5) && r.Float(1, 0, kBig, t.trunkHeight, true) && r.Float(2, 0, kBig, t.trunkRadius, true) &&
             r.Float(3, 0, 1, t.trunkTaper) && r.Int(4, 3, 32, t.sides) && r.Int(5, 1, 64, t.sections);
        if (ok)
            s = t;
    }
    else if (key == "branches")
    {
        int32_t level = 0;
        plTreeParams::BranchLevel b;
        ok = r.Count(5) && r.Int(1, 1, 3, level) && r.Int(2, 0, 64, b.count) && r.Float(3, 0, 180, b.angle) &&
             r.Float(4, 0, 2, b.lengthRatio, true) && r.Float(5, 0, 1, b.radiusRatio, true);
        if (ok)
            s.branches[level - 1] = b;
    }
    else if (key == "fronds")
    {
        plTreeParams t = s;
        // Length and width must be above 0 even when the count is 0: "fronds 0 0 0" is refused.
        ok = r.Count(3) && r.Int(1, 0, 20000, t.frondCount) && r.Float(2, 0, kBig, t.frondLength, true) &&
             r.Float(3, 0, kBig, t.frondWidth, true);
        if (ok)
            s = t;
    }
    else if (key == "leaves")
    {
        plTreeParams t = s;
        ok = r.Count(4) && r.Int(1, 0, 20000, t.leafCount) && r.Int(2, 1, 12, t.leafClusters) &&
             r.Float(3, 0, kBig, t.leafSize, true) && r.Float(4, 0, kBig, t.leafSpread);
        if (ok)
            s = t;
    }
    else if (key == "texture")
    {
        ok = r.Count(1);
        if (ok && !IsSafeTextureName(words[1]))
        {
            r.problem = "texture name \"" + std::string(words[1]) + "\" must stay below the tree's folder";
            ok = false;
        }
        if (ok)
            s.branchTexture = std::string(words[1]);
    }
    else if (key == "cell")
    {
        plTreeParams::Cell c;
        ok = r.Count(5) && r.Float(2, 0, 1, c.u0) && r.Float(3, 0, 1, c.v0) && r.Float(4, 0, 1, c.u1) &&
             r.Float(5, 0, 1, c.v1);
        if (ok)
        {
            if (words[1] == "frond")
                s.frondCell = c;
            else if (words[1] == "leaf")
                s.leafCell = c;
            else if (words[1] == "billboard")
                s.billboardCell = c;
            else if (words[1] == "top")
                s.topCell = c;
            else
            {
                r.problem = "unknown cell \"" + std::string(words[1]) + "\"";
                ok = false;
            }
        }
    }
    else if (key == "lods")
    {
        plTreeParams t = s;
        ok = r.Count(3) && r.Int(1, 1, 8, t.branchLods) && r.Int(2, 1, 8, t.frondLods) && r.Int(3, 1, 8, t.leafLods);
        if (ok)
            s = t;
    }
    else if (key == "material")
    {
        float m[13];
        ok = r.Count(14);
        // Value 1 is the material's name, so the floats are words 2 to 14. The last, shininess,
        // runs from 0 to 1000, the other twelve from -16 to 16.
        for (size_t i = 0; ok && i < 13; ++i)
            ok = r.Float(i + 2, i == 12 ? 0.0f : -16.0f, i == 12 ? 1000.0f : 16.0f, m[i]);
        int which = -1;
        if (ok)
        {
            which = words[1] == "branch" ? 0 : words[1] == "frond" ? 1 : words[1] == "leaf" ? 2 : -1;
            if (which < 0)
            {
                r.problem = "unknown material \"" + std::string(words[1]) + "\"";
                ok = false;
            }
        }
        if (ok)
            std::memcpy(s.materials[which], m, sizeof(m));
    }
    else if (key == "leaflighting")
        ok = r.Count(1) && r.Float(1, 0, 1, s.leafLighting);
    else if (key == "wind")
    {
        plTreeParams t = s;
        ok = r.Count(2) && r.Float(1, 0, 10, t.windWeight) && r.Float(2, 0.1f, 8, t.windExponent);
        if (ok)
            s = t;
    }
    else
        r.problem = "unknown key \"" + std::string(key) + "\"";
    problem = r.problem;
    return ok;
}
} // namespace

bool plParseTreeParams(const char* text, size_t size, plTreeParams& params, std::string& error)
{
    params = plTreeParams();
    error.clear();
    std::string_view all(text, size);
    size_t pos = 0;
    int32_t lineNumber = 0;
    bool sawHeader = false;
    // The second condition lets an empty text enter the loop once, so that it fails for want of a
    // header instead of passing as a tree of defaults.
    while (pos < all.size() || !sawHeader)
    {
        size_t end = all.find('\n', pos);
        if (end == std::string_view::npos)
            end = all.size();
        std::string_view line = all.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        // With Windows line ends the last word would keep the '\r', and a number there would not
        // parse.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.find('\0') != std::string_view::npos)
        {
            error = "line " + std::to_string(lineNumber) + ": a zero byte in the text";
            return false;
        }
        const auto words = SplitWords(line);
        if (!sawHeader)
        {
            if (words.size() != 2 || words[0] != "BrigadeTree" || words[1] != "1")
            {
                error = "line 1: not a tree file (the first line must be \"BrigadeTree 1\")";
                return false;
            }
            sawHeader = true;
            continue;
        }
        // Only a '#' that starts the first word makes a comment. In "lods 3 3 3 # low" the last
        // two words count as values, and the line is refused.
        if (words.empty() || words[0][0] == '#')
            continue;
        std::string problem;
        if (!ParseLine(words, params, problem))
        {
            error = "line " + std::to_string(lineNumber) + ": " + problem;
            params = plTreeParams();
            return false;
        }
    }
    return true;
}
