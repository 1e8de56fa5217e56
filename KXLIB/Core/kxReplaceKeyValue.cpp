#include "KXLIB/Core/kxReplaceKeyValue.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsSpace(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

bool kxReplaceKeyValue(kxString& text, const char* key, const char* value)
{
    if (!key || !*key || !value)
        return false;
    std::string s(text.GetText(), static_cast<size_t>(text.GetLength()));
    const size_t keyLength = std::strlen(key);
    // The key is matched only at a line's start and as a whole word, not anywhere as a substring: a
    // plain search would rewrite the value after a commented-out key or after a longer key that
    // contains it ("snd2DVolume" inside "snd2DVolumeMusic"), and the player's setting would be lost.
    for (size_t line = 0; line < s.size();)
    {
        size_t at = line;
        while (at < s.size() && IsSpace(s[at]))
            ++at;
        const size_t lineEnd = s.find_first_of("\r\n", at);
        const size_t end = lineEnd == std::string::npos ? s.size() : lineEnd;
        if (s.compare(at, keyLength, key) == 0 && at + keyLength < end && IsSpace(s[at + keyLength]))
        {
            size_t word = at + keyLength;
            while (word < end && IsSpace(s[word]))
                ++word;
            if (word >= end)
                return false; // the key has no value word
            size_t wordEnd = word;
            while (wordEnd < s.size() && !IsBlank(s[wordEnd]))
                ++wordEnd;
            const size_t n = std::strlen(value), o = wordEnd - word;
            if (n > o)
                s.replace(word, o, value);
            else
            {
                s.replace(word, n, value);
                s.replace(word + n, o - n, o - n, ' ');
            }
            text = s.c_str();
            return true;
        }
        if (lineEnd == std::string::npos)
            break;
        line = lineEnd + 1;
    }
    return false;
}

bool kxReplaceKeyValueFloat(kxString& text, const char* key, float value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(value));
    return kxReplaceKeyValue(text, key, buffer);
}

bool kxReplaceKeyValueInt(kxString& text, const char* key, int32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%d", value);
    return kxReplaceKeyValue(text, key, buffer);
}
