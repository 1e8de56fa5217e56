/*
 * Rewrites chosen values in the player's start-up file through one routine, WriteKeys. The three
 * Save functions format their values into small key records and hand them over; WriteKeys picks
 * the source file, replaces the values in memory, then replaces the file on disk. A failure to
 * read the source or to find a key returns before anything is created or written. The write
 * counter, the only state kept between calls, moves after a successful commit.
 */
#include "SOUND/SoundWorld/snwUtils.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxHDFile.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxReplaceKeyValue.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "SOUND/SoundWorld/snwSoundListener.h"

#include <cstdio>
#include <string>

namespace
{
uint32_t g_writes = 0;

// The whole file as bytes; false when it cannot be opened or read whole.
bool ReadWhole(const char* path, std::string& out)
{
    kxHDFile file;
    if (!file.OpenFile(kxString(path), kxString("rb")))
        return false;
    const uint32_t size = file.GetSize();
    out.assign(size, '\0');
    // An empty file counts as read whole; a short read fails, so that a partial text does not
    // become the player's file.
    const bool whole = size == 0 || file.Read(out.data(), 1, size) == size;
    file.Close();
    return whole;
}

struct KeyValue
{
    // Not owned: the callers point it at string literals. The value is held in the record itself,
    // 31 characters at most plus the terminator.
    const char* key;
    char value[32];
};

bool WriteKeys(KeyValue* keys, int count)
{
    const char* target = snwUtils::USER_START_FILE;
    const bool own = kxFileExistsOnDisk(kxString(target), false);
    const char* source = own ? target : snwUtils::SHIPPED_START_FILE;
    std::string bytes;
    if (!ReadWhole(source, bytes))
    {
        kxERROR(kxERR_FAILED, "Can't open '%s'.", source);
        return false;
    }
    // The kxString below is built from c_str(), which ends at the first zero byte, so the text
    // behind one would be lost in the rewrite.
    if (bytes.find('\0') != std::string::npos)
    {
        // Text that the replacement cannot carry whole: the file is left as it is.
        kxERROR(kxERR_FAILED, "Can't read data in '%s'.", source);
        return false;
    }
    kxString text(bytes.c_str());
    int replaced = 0;
    for (int i = 0; i < count; ++i)
    {
        // One key found is enough for the write: a missing key is reported and the others are
        // still saved.
        if (kxReplaceKeyValue(text, keys[i].key, keys[i].value))
            ++replaced;
        else
            kxERROR(kxERR_FAILED, "Can't read data in '%s'.", source);
    }
    if (replaced == 0)
        return false; // nothing to change: the file keeps its text
    kxCreateDirectory(kxString("Save"));
    kxCreateDirectory(kxString("Save/Config"));
    kxHDFile file;
    const uint32_t length = static_cast<uint32_t>(text.GetLength());
    bool saved = file.OpenReplace(kxString(target));
    if (saved)
    {
        saved = length == 0 || file.Write(text.GetText(), 1, length) == length;
        saved = file.Commit() && saved;
    }
    if (!saved)
    {
        kxERROR(kxERR_FAILED, "Can't open '%s' for saving.", target);
        return false;
    }
    ++g_writes;
    return true;
}
} // namespace

bool snwUtils::SaveVolumes(int32_t master, int32_t stream, int32_t volume2D, int32_t volume3D)
{
    KeyValue keys[4] = {{"sndStreamVolume", {}}, {"snd2DVolume", {}}, {"snd3DVolume", {}}, {"sndMasterVolume", {}}};
    // Same order as the keys above, not as the parameters: master comes first in the call and last
    // here.
    const int32_t values[4] = {stream, volume2D, volume3D, master};
    for (int i = 0; i < 4; ++i)
        std::snprintf(keys[i].value, sizeof keys[i].value, "%d", values[i]);
    return WriteKeys(keys, 4);
}

bool snwUtils::SaveCountry(const char* suffix)
{
    KeyValue keys[1] = {{"Country", {}}};
    std::snprintf(keys[0].value, sizeof keys[0].value, "%s", suffix ? suffix : "");
    return WriteKeys(keys, 1);
}

bool snwUtils::SaveListenerSettings(const snwSoundListener& listener)
{
    KeyValue keys[3] = {{"sndListenerCoeff", {}}, {"sndDopplerFactor", {}}, {"sndRolloffFactor", {}}};
    const float values[3] = {listener.GetCoeff(), listener.GetDopplerFactor(), listener.GetRolloffFactor()};
    for (int i = 0; i < 3; ++i)
        std::snprintf(keys[i].value, sizeof keys[i].value, "%f", static_cast<double>(values[i]));
    return WriteKeys(keys, 3);
}

uint32_t snwUtils::GetWriteCount() { return g_writes; }
