/*
 * Saves and loads the grid file through one pair of routines, Write and Read, which work on any
 * stream; Save and Load only pick the caller's stream or a disk file and set its direction.
 * Nothing in the data labels its fields, so Write and Read must keep the same order, and a field
 * added later needs a version test in Read. Read checks signature, version and size before the
 * grid takes any data.
 */
#include "APPLI/AppliWorld/awdGridFile.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxHDFile.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "WORLD/WorldEntity/wmBaseManager.h"

#include <cstdio>

namespace
{
// A version text is 1 to 9 decimal digits, nothing else.
bool ParseVersion(const kxString& text, int32_t& out)
{
    // Nine digits at most keep the sum inside an int32: 999999999 is below 2147483647. "18" gives
    // 1, then 1 * 10 + 8 = 18. An empty text, a sign or a space is refused, and out then keeps its
    // former value.
    const int32_t n = text.GetLength();
    if (n < 1 || n > 9)
        return false;
    int32_t value = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}
} // namespace

bool awdGridFile::Save(const kxString& path, kxStreamIO* stream, sbGridManager& grid, wmBaseManager* pathManager,
                       const MutedNode& muted)
{
    if (stream)
    {
        stream->SetDirection(kxSTREAM_WRITE);
        return Write(*stream, grid, pathManager, muted);
    }
    // Written beside the old grid and moved over it only when whole: a failed save keeps the last
    // good grid.
    kxHDFile file;
    if (!file.OpenReplace(path))
        return false;
    file.SetDirection(kxSTREAM_WRITE);
    // Commit is reached only when Write returned true, so a short write never replaces the old
    // file.
    return Write(file, grid, pathManager, muted) && file.Commit();
}

bool awdGridFile::Write(kxStreamIO& stream, sbGridManager& grid, wmBaseManager* pathManager, const MutedNode& muted)
{
    kxString signature(SIGNATURE);
    kxString version;
    version.Format("%d", MAX_VERSION);
    kxString gameVersion(GAME_VERSION);
    uint16_t sizeX = grid.GetWidth();
    uint16_t sizeY = grid.GetHeight();
    bool ok = signature.Write(stream) && version.Write(stream) && gameVersion.Write(stream) && stream.Move(sizeX) &&
              stream.Move(sizeY) && grid.Serialize(stream, MAX_VERSION);
    if (ok && pathManager)
        ok = pathManager->Serialize(stream, MAX_VERSION);
    // Move serves both directions and so needs a variable it could fill; the const pair is copied
    // for it.
    MutedNode pair = muted;
    return ok && stream.Move(pair.a) && stream.Move(pair.b);
}

bool awdGridFile::Load(const kxString& path, kxStreamIO* stream, sbGridManager& grid, wmBaseManager* pathManager,
                       MutedNode* muted, bool* hasMuted)
{
    // Cleared before anything can fail, so a caller may test it after a failed load too.
    if (hasMuted)
        *hasMuted = false;
    if (stream)
    {
        stream->SetDirection(kxSTREAM_READ);
        return Read(*stream, grid, pathManager, muted, hasMuted);
    }
    kxFile file;
    if (!file.Open(path, "rb"))
    {
        kxERROR(kxERR_FAILED, "Load GRID Error.\nUnable to open file '%s'", path.GetText());
        return false;
    }
    file.SetDirection(kxSTREAM_READ);
    const bool ok = Read(file, grid, pathManager, muted, hasMuted);
    file.Close();
    return ok;
}

bool awdGridFile::Read(kxStreamIO& stream, sbGridManager& grid, wmBaseManager* pathManager, MutedNode* muted,
                       bool* hasMuted)
{
    kxString signature;
    if (!signature.Read(stream) || !signature.EqualsNoCase(SIGNATURE))
    {
        kxERROR(kxERR_FAILED, "Invalid grid file (#1)");
        return false;
    }
    kxString versionText;
    int32_t version = 0;
    if (!versionText.Read(stream) || !ParseVersion(versionText, version))
    {
        kxERROR(kxERR_FAILED, "Invalid grid file (#2)");
        return false;
    }
    if (version < MIN_VERSION)
    {
        kxERROR(kxERR_FAILED, "Unsupported save version (%d).\nMin version supported = %d", version, MIN_VERSION);
        return false;
    }
    if (version > MAX_VERSION)
    {
        kxERROR(kxERR_FAILED, "Unknown save version (%d).\nMax version supported = %d", version, MAX_VERSION);
        return false;
    }
    // A version 11 file goes straight from the version text to the sizes; reading a text there
    // would swallow them.
    if (version >= GAME_VERSION_SINCE)
    {
        kxString gameVersion; // not compared
        if (!gameVersion.Read(stream))
            return false;
    }
    uint16_t sizeX = 0;
    uint16_t sizeY = 0;
    if (!stream.Move(sizeX) || !stream.Move(sizeY))
        return false;
    if (sizeX != grid.GetWidth() || sizeY != grid.GetHeight())
    {
        kxERROR(kxERR_TRACE,
                "Warning : Unable to load grid file.\nGrid size is different (local=%d,%d  File=%d,%d)",
                grid.GetWidth(), grid.GetHeight(), sizeX, sizeY);
        return false;
    }
    if (!grid.Serialize(stream, static_cast<uint32_t>(version)))
        return false;
    // Comes after the grid's block, since the sector routes are rebuilt over the grid just read.
    if (pathManager && !pathManager->LevelSerialize(0, stream, static_cast<uint32_t>(version)))
        return false;
    // Read into a local pair first, so muted is never half filled. The two indices are consumed
    // even when the caller passes null pointers.
    if (version >= MUTED_NODE_SINCE)
    {
        MutedNode pair;
        if (!stream.Move(pair.a) || !stream.Move(pair.b))
            return false;
        if (muted)
            *muted = pair;
        if (hasMuted)
            *hasMuted = true;
    }
    return true;
}
