/*
 * Picks a switch item by camera distance, using thresholds copied from the bank's shared instance.
 */
#include "KXLIB/SceneObject/sgLod.h"

#include "KXLIB/SceneObject/sgLodBank.h"

#include <algorithm>

sgLod::sgLod(const kxString& lodFile)
{
    const std::shared_ptr<sgLodInstance> instance = sgLodBank::GetInstance()->GetLod(lodFile);
    m_thresholds = instance->thresholds;
    m_levelNames = instance->levelNames;
}

void sgLod::SelectLevel(const mmPnt3<float>& cameraPosition, float squaredScale)
{
    const int32_t n = GetItemCount();
    if (n > 0)
    {
        // Both sides stay squared, which saves a root: distance 30 with scale 2 gives 900 x 4 =
        // 3600, which a threshold of 60 just reaches.
        const float d = (cameraPosition - GetWorldPosition()).SquaredLength() * squaredScale;
        // An item without a threshold of its own is never chosen by distance.
        const int32_t levels = std::min(n, static_cast<int32_t>(m_thresholds.size()));
        for (int32_t i = 0; i < levels; ++i)
        {
            const float threshold = m_thresholds[static_cast<size_t>(i)];
            if (d <= threshold * threshold)
            {
                SetActive(i);
                return;
            }
        }
    }
    SetActive(n - 1);
}
