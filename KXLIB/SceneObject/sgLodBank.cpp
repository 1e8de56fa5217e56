#include "KXLIB/SceneObject/sgLodBank.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t MAX_NAME_BYTES = 1024; // node names

struct Level
{
    kxString name;
    float distance;
};
} // namespace

void sgLodInstance::Load(const kxString& path)
{
    kxFile file(path, "rb");
    if (!file.IsOpen())
    {
        kxERROR(kxERR_STREAM, "failed to open file <%s>", path.GetText());
        return;
    }
    (void)Serialize(file);
    file.Close();
}

bool sgLodInstance::Serialize(kxStreamIO& stream)
{
    uint32_t version = VERSION;
    uint32_t count = static_cast<uint32_t>(thresholds.size());
    if (!stream.Move(version) || !stream.Move(count))
        return false;
    if (stream.GetDirection() != kxSTREAM_READ)
    {
        bool ok = true;
        for (uint32_t i = 0; i < count && ok; ++i)
            ok = stream.MoveText(levelNames[i], MAX_NAME_BYTES, "level name") && stream.Move(thresholds[i]);
        return ok;
    }
    // The count comes from the file: records are kept as they are read, so a count larger than the
    // file reserves nothing and ends at the first record that is not there.
    std::vector<Level> levels;
    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i)
    {
        Level level{kxString(), 0.0f};
        ok = stream.MoveText(level.name, MAX_NAME_BYTES, "level name") && stream.Move(level.distance);
        if (ok)
            levels.push_back(level);
    }
    // A distance that is not a number sorts last, so that the order stays well defined.
    const auto key = [](float d) { return std::isnan(d) ? INFINITY : d; };
    std::stable_sort(levels.begin(), levels.end(),
                     [&key](const Level& a, const Level& b) { return key(a.distance) < key(b.distance); });
    for (const Level& level : levels)
    {
        levelNames.push_back(level.name);
        thresholds.push_back(level.distance);
    }
    return ok;
}

sgLodBank* sgLodBank::GetInstance()
{
    static sgLodBank bank;
    return &bank;
}

std::shared_ptr<sgLodInstance> sgLodBank::GetLod(const kxString& path)
{
    kxString key;
    kxGetFileTitle(key, path);
    key.MakeLower();
    auto it = m_map.Find(key);
    if (it != m_map.end())
        return it->value;
    auto instance = kxMakeHeapShared<sgLodInstance>(mgHEAP_GRAPH);
    instance->Load(path);
    m_map.Insert(key, instance);
    return m_map.Find(key)->value;
}
