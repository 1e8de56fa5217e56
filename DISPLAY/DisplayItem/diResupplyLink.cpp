/*
 * Feeds one animated marker each frame from a record kept by its owner. The constructor chooses
 * the marker's parent, and Update goes by that parent later: a marker under the owner moves with
 * it, any other has the owner's position copied. The link keeps plain pointers to record and
 * owner, so both must outlive its updates.
 */
#include "DISPLAY/DisplayItem/diResupplyLink.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "GRAPHIC/GraphicElement/geResupplyLink.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgRoot.h"

diResupplyLink::diResupplyLink(const diResupplyRecord* record, sgINode* owner, sgGraphEngine* graph,
                               bool reversed, bool attached)
    : m_owner(owner), m_marker(std::make_unique<geResupplyLink>()), m_record(record)
{
    if (attached && owner)
    {
        m_marker->SetParent(owner);
        m_marker->SetInView(true);
    }
    else if (graph && graph->GetRoot())
    {
        m_marker->SetParent(graph->GetRoot());
    }
    m_marker->SetReversed(reversed);
    m_marker->SetTrim(record ? record->trimLength : 0.0f);
}

diResupplyLink::~diResupplyLink()
{
    // The marker is detached while it still exists, so its parent keeps no pointer to a deleted
    // node.
    if (m_marker)
        m_marker->SetParent(nullptr);
}

void diResupplyLink::Update(const cglSFrameInfo* frame)
{
    if (m_owner && m_marker->GetParent() != m_owner)
        m_marker->SetLocalPosition(m_owner->GetWorldPosition());
    m_marker->AdvancePhase(frame ? frame->dt : 0.0f);
    static const kxVector<sgINode*> noTargets;
    m_marker->SetTargets(m_record && m_record->targets ? *m_record->targets : noTargets);
    kxVector<bool> flags;
    if (m_record && m_record->flags)
        for (uint8_t flag : *m_record->flags)
            flags.push_back(flag != 0);
    m_marker->SetActiveFlags(flags);
}
