#pragma once
// The subtitles of one movie: timed text lines read from a subtitle file, asked for the text to show
// at the movie's current time. A subtitle file is 8-bit text, one entry per non-empty line:
// start <tab> end <tab> text, times in milliseconds of movie time. A first entry ending at 0 asks
// for the entries to be spread evenly over the movie. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"

#include <cstddef>
#include <cstdint>

class mvSubtitleEntry
{
  public:
    // Reads one line (without its line feed): the start field up to the first tab, the end field up
    // to the second, the text after it; a field without a number gives 0, a line with fewer than two
    // tabs an empty text.
    void Parse(const char* line, size_t length, int32_t index);

    kxString m_text;
    int32_t m_index = 0;
    float m_start = 0.0f; // milliseconds
    float m_end = 0.0f;
};

class mvSubtitle
{
  public:
    mvSubtitle() = default;
    ~mvSubtitle();
    mvSubtitle(const mvSubtitle&) = delete;
    mvSubtitle& operator=(const mvSubtitle&) = delete;

    // Reads the file (from a pak archive or the disk) for a movie of lengthMs. False, with a report on
    // the "Failed" channel, for a name that is not a plain name below "Data/Video" or a file that does
    // not open ("Can't load %s"); false without a report for a file with no entry.
    bool Load(const char* name, float lengthMs);
    // The text at movie time t: the first entry whose end is at or after t gives its text when t is
    // not before its start; otherwise no text. The text before the call becomes the previous text.
    void Update(float timeMs);
    void Clear();
    // Entry i ends at (i + 1) x L / N - 1 and entry i + 1 starts at (i + 1) x L / N; the last ends at L.
    void SpreadEvenly(float lengthMs);

    uint32_t GetEntryCount() const { return m_entryCount; }
    const mvSubtitleEntry* GetEntry(uint32_t i) const { return i < m_entryCount ? m_entries[i] : nullptr; }
    const kxString& GetPreviousText() const { return m_previousText; }
    const kxString& GetCurrentText() const { return m_currentText; }

    // True when name is a relative name below "Data/Video" (either separator, any case) without "."
    // or ".." parts, a drive or an empty part: the only names movies and subtitles are read from.
    static bool s_IsMovieFolderName(const char* name);

  private:
    kxVector<mvSubtitleEntry*> m_entries;
    uint32_t m_entryCount = 0;
    kxString m_previousText;
    kxString m_currentText;
};
