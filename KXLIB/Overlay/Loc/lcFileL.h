#pragma once
// One localisation table: the texts of a ".loc" file (UTF-16, either byte order, versions 2 and 3)
// by field name. Field names compare without regard to ASCII case (stored lower-cased after
// narrowing each unit). Version 3 files may include other files of their own folder, whose fields
// join the same table. Every read failure is reported on the failure channel with the file and line.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct lcField
{
    kxString name;      // as written
    kxWString text;
    kxWString timeCode; // version 2 only
};

class lcFileL
{
public:
    static constexpr int32_t MAX_INCLUDE_DEPTH = 8;

    lcFileL(const char* name, const char* extension, const char* directory);

    bool Read();                     // the file of the table's own path
    bool ReadFile(const char* path); // a file into this table (also for included files)

    const kxString& GetPath() const { return m_path; }
    int32_t GetVersion() const { return m_version; }
    lcField* FindField(const char* name);             // null when the table has none
    lcField& AddField(const char* name);              // created, or emptied when it exists
    const std::vector<std::string>& GetOrder() const { return m_order; } // lower-cased names, first-seen order
    size_t GetFieldCount() const { return m_fields.size(); }

    // Splits a path into directory, name (without extension) and extension.
    static void s_SplitPath(const char* path, kxString& directory, kxString& name, kxString& extension);

private:
    bool ReadFile(const char* path, int32_t depth);
    bool ReadVersion2(const std::u16string& data, size_t pos, const char* path);
    bool ReadVersion3(const std::u16string& data, size_t pos, const char* path, int32_t depth);
    static std::string Key(const char* name);

    std::unordered_map<std::string, lcField> m_fields;
    std::vector<std::string> m_order;
    kxString m_extension, m_name, m_directory;
    kxString m_path;
    int32_t m_version = 0;
    std::vector<std::string> m_reading; // files being read (include cycles)
};
