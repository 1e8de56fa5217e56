#pragma once
// One text description file: keys mapped to UTF-16 texts, read from a UTF-16 file.
//
// File format: UTF-16 code units, little-endian, or big-endian after the byte-order mark FE FF
// (FF FE marks little-endian; without a mark the file is little-endian). One entry a line (lines end
// with LF; a CR is a blank): blanks, the key (up to the next space, tab, CR or LF), then the text
// between the next two double quotes of the same line. Blank lines are ignored. Keys are narrow:
// each code unit of the key keeps its low 8 bits. A later line with the same key replaces the
// earlier text.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxStringHashMap.h"

#include <cstdint>

class kxUniDescFile
{
public:
    static constexpr uint32_t BUCKETS = 193;

    kxUniDescFile(const kxString& name, const kxString& folder);
    ~kxUniDescFile();
    kxUniDescFile(const kxUniDescFile&) = delete;
    kxUniDescFile& operator=(const kxUniDescFile&) = delete;

    // Reads the file at path into the map. False, after "Can't read %s" on channel -1, when it cannot
    // be opened or when path leaves the data root (then reported by the path check).
    [[nodiscard]] bool Load(const kxString& path);
    // Reads the entries of a text of code units, split at LF (the part after the last LF included).
    void ReadText(const char16_t* text, uint32_t length);
    // Reads one line (without its LF). A line with a key but without both quotes reports
    // "kxUniDesc::ReadLine -> Key without unicode string" on channel -1 and adds nothing.
    void ReadLine(const char16_t* line, uint32_t length);

    const kxWString* GetText(const kxString& key) const; // null when the key is absent
    uint32_t GetCount() const { return m_texts.Size(); }
    const kxString& GetName() const { return m_name; }
    const kxString& GetFolder() const { return m_folder; }

private:
    kxString m_name;
    kxString m_folder;
    kxStringHashMap<kxWString> m_texts;
};
