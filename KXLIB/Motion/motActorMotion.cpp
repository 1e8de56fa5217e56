/*
 * Builds a playable motion from file records and plays it by passing time and blending on to its
 * controllers. Load reads the image, and Build turns it into one flat controller list, a frame
 * range, node names and an event sequence. In play, SetTime and AddBlend come before Eval, because
 * Eval works from the time and sources each controller holds; RunSequence handles events
 * separately for a span of time. The const views evaluate at a given frame and leave the stored
 * time alone.
 */
#include "KXLIB/Motion/motActorMotion.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/proBase.h"
#include "KXLIB/Motion/motFloatController.h"
#include "KXLIB/Motion/motFourChannelController.h"
#include "KXLIB/Motion/motMotionData.h"
#include "KXLIB/Motion/motMovieController.h"
#include "KXLIB/Motion/motMultiFloatController.h"
#include "KXLIB/Motion/motNodeController.h"
#include "KXLIB/Motion/motSeqManager.h"
#include "KXLIB/Motion/motSequence.h"
#include "KXLIB/Motion/motUVXForm.h"
#include "KXLIB/Motion/motVisibilityController.h"

#include <algorithm>

motActorMotion::motActorMotion() = default;
motActorMotion::~motActorMotion()
{
    // Blend entries hold their sources; a motion blended with itself (or two with each other) would
    // keep its controllers alive for ever.
    ClearBlend();
}

bool motActorMotion::Load(const kxString& path)
{
    kxFile file;
    if (!file.Open(path, kxString("rb")))
    {
        kxERROR(kxERR_ASSERT, "motion file<%s> not found", path.GetText());
        return false;
    }
    file.SetDirection(kxSTREAM_READ);
    motMotionData data;
    (void)data.Serialize(file);
    file.Close();
    // Set before Build, which puts the name into its error report.
    kxGetFileTitle(m_name, path);
    Build(data);
    return true;
}

bool motActorMotion::Build(const motMotionData& data)
{
    m_controllers.clear();
    m_sequence.reset();
    // A motion loaded again takes the file's names in place of the old ones, as it does the
    // controllers and the sequence: kept, they would double every link name of the motion.
    m_nodeNames.clear();
    // The loops below append kind by kind in this order, so an index for GetController depends on
    // the counts of the kinds before it.
    m_controllers.reserve(data.nodeRecords.size() + data.floatRecordsType1.size() + data.floatRecordsType2.size() +
                          data.fourChannelRecords.size() + data.multiFloatRecords.size() +
                          data.uvXFormRecords.size() + data.floatRecordsType6.size() + data.movieRecords.size());
    bool rangesInside = true;
    // Files give each key to one node; a few sharing is fine, but copies of the whole pool into every
    // node of a damaged file would grow with the square of its size.
    uint64_t budget =
        4 * (uint64_t(data.positionKeys.size()) + data.rotationKeys.size() + data.scaleKeys.size()) + 65536;
    // For 1000 position, 1000 rotation and 500 scale keys the budget is 4 * 2500 + 65536 = 75536.
    for (const motNodeRecord& record : data.nodeRecords)
    {
        auto c = kxMakeHeapShared<motNodeController>(kxHEAP_DEFAULT);
        // The &= still calls Fill for the records after a bad one, so every node gets its
        // controller and the report comes once.
        rangesInside &= c->Fill(record, data, budget);
        m_controllers.push_back(c);
    }
    if (!rangesInside)
        kxERROR(kxERR_STREAM, "motion <%s>: node key ranges leave their key pools or hold unusable keys; cut", m_name.GetText());
    for (const motFloatRecord& record : data.floatRecordsType1)
    {
        // Type 1 and type 2 records share a class; the kind given here tells them apart.
        auto c = kxMakeHeapShared<motFloatController>(kxHEAP_DEFAULT, motCONTROLLER_FLOAT1);
        c->Fill(record);
        m_controllers.push_back(c);
    }
    for (const motFloatRecord& record : data.floatRecordsType2)
    {
        auto c = kxMakeHeapShared<motFloatController>(kxHEAP_DEFAULT, motCONTROLLER_FLOAT2);
        c->Fill(record);
        m_controllers.push_back(c);
    }
    for (const motFourChannelRecord& record : data.fourChannelRecords)
    {
        auto c = kxMakeHeapShared<motFourChannelController>(kxHEAP_DEFAULT);
        c->Fill(record);
        m_controllers.push_back(c);
    }
    for (const motMultiFloatRecord& record : data.multiFloatRecords)
    {
        auto c = kxMakeHeapShared<motMultiFloatController>(kxHEAP_DEFAULT);
        c->Fill(record);
        m_controllers.push_back(c);
    }
    for (const motUVXFormRecord& record : data.uvXFormRecords)
    {
        auto c = kxMakeHeapShared<motUVXForm>(kxHEAP_DEFAULT);
        c->Fill(record);
        m_controllers.push_back(c);
    }
    for (const motFloatRecord& record : data.floatRecordsType6)
    {
        auto c = kxMakeHeapShared<motVisibilityController>(kxHEAP_DEFAULT);
        c->Fill(record);
        m_controllers.push_back(c);
    }
    for (const motMovieRecord& record : data.movieRecords)
    {
        auto c = kxMakeHeapShared<motMovieController>(kxHEAP_DEFAULT);
        c->Fill(record);
        m_controllers.push_back(c);
    }

    if (m_controllers.empty())
    {
        m_startFrame = 0.0f;
        m_endFrame = motMAX_FLOAT;
    }
    else
    {
        // Starts from the first controller, not from 0 or a former build's values. Ranges 10 to 40
        // and 20 to 95 give 10 to 95, and GetEndMs at 30 frames a second is then about 3167.
        m_startFrame = m_controllers[0]->GetStartFrame();
        m_endFrame = m_controllers[0]->GetEndFrame();
        for (const auto& c : m_controllers)
        {
            m_startFrame = std::min(m_startFrame, c->GetStartFrame());
            m_endFrame = std::max(m_endFrame, c->GetEndFrame());
        }
    }

    motSeqManager* manager = motSeqManager::s_Get();
    // Without a manager the controllers and the range are complete, while the names stay empty and
    // m_sequence null.
    if (!manager)
        return true;
    for (const kxString& name : data.nodeNames)
        m_nodeNames.push_back(name.IsEmpty() ? kxString("ROOT") : name);
    if (data.linkConstraintRecords.empty() && data.eventRecords.empty())
        return true;
    m_sequence = kxMakeHeapOwner<motSequence>(kxHEAP_DEFAULT);
    const kxString linkName(motSeqManager::LINK_CONSTRAINT);
    for (const motLinkConstraintRecord& record : data.linkConstraintRecords)
    {
        motSeqTrack* track = manager->CreateTrack(linkName);
        if (!track)
            continue; // no link-constraint handler: the keys go with the track
        m_sequence->AddTrack(track);
        for (const motLinkTarget& stored : record.targets)
        {
            // Changes a copy because data is const. An empty parent gets the same "ROOT" that
            // empty node names got above, so the two still match.
            motLinkTarget target = stored;
            target.ownerName = record.name;
            if (target.parentName.IsEmpty())
                target.parentName = "ROOT";
            // The payload's type goes with the handler name: a motLinkTarget here, the item's text
            // for event channels.
            track->AddKey(manager->CreateKey(linkName, target.time, &target));
        }
    }
    for (const motEventRecord& record : data.eventRecords)
        for (const motEventChannel& channel : record.channels)
        {
            motSeqTrack* track = manager->CreateTrack(channel.handlerName);
            if (!track)
                continue; // nobody handles this channel: dropped
            m_sequence->AddTrack(track);
            for (const motEventItem& item : channel.items)
                track->AddKey(manager->CreateKey(channel.handlerName, item.time, &item.text));
        }
    return true;
}

void motActorMotion::Eval()
{
    proBase::s_Begin("motActorMotion::Eval");
    for (const auto& c : m_controllers)
        c->Eval(true);
    proBase::s_End();
}

int32_t motActorMotion::SetTime(float ms)
{
    // At rate 30, 500 ms is frame 15; at rate 60 it is frame 30. A later SetFrameRate does not
    // move the controllers until the next SetTime.
    m_currentFrame = m_rate * ms * 0.001f;
    for (const auto& c : m_controllers)
        c->SetTime(m_currentFrame);
    return static_cast<int32_t>(m_controllers.size());
}

// The mode is not stored in the motion, so it must be set again after a Build, which makes new
// controllers.
void motActorMotion::SetLoopMode(int32_t mode)
{
    for (const auto& c : m_controllers)
        c->SetLoopMode(mode);
}

// The reference points into the list and holds until the next Build; the fallback is a member so
// that it, too, outlives the call.
const std::shared_ptr<motController>& motActorMotion::GetController(uint32_t index) const
{
    if (index < m_controllers.size())
        return m_controllers[index];
    kxERROR(kxERR_ASSERT, "motion <%s> has no controller %u", m_name.GetText(), index);
    return m_null;
}

const kxString& motActorMotion::GetNodeName(uint32_t index) const
{
    if (index < m_nodeNames.size())
        return m_nodeNames[index];
    kxERROR(kxERR_ASSERT, "motion <%s> has no node name %u", m_name.GetText(), index);
    return m_emptyName;
}

void motActorMotion::ClearBlend()
{
    for (const auto& c : m_controllers)
        c->ClearBlend();
}

void motActorMotion::AddBlend(const motActorMotion& other, float otherMs, float weight)
{
    // Uses other's rate, not this motion's: 250 ms at rate 60 is frame 15, whatever m_rate is
    // here.
    const float frame = other.m_rate * otherMs * 0.001f;
    for (const auto& c : m_controllers)
        for (const auto& source : other.m_controllers)
            if (source->GetKind() == c->GetKind() && motSameName(source->GetName(), c->GetName()))
            {
                c->AddBlend(source, frame, weight);
                // One source per controller and call; a controller without a partner in other gets
                // none.
                break;
            }
}

// Passing the last toMs as the next fromMs runs no event twice, since the start is excluded and
// the end included.
void motActorMotion::RunSequence(sgActor* actor, float fromMs, float toMs)
{
    if (m_sequence)
        m_sequence->Eval(actor, m_rate * fromMs * 0.001f, m_rate * toMs * 0.001f);
}

motNodeController* motActorMotion::FindNode(const char* node) const
{
    const kxString name(node);
    // The static_cast rests on the kind test, which also passes over controllers of other kinds
    // with the same name.
    for (const auto& c : m_controllers)
        if (c->GetKind() == motCONTROLLER_TRANSFORM && motSameName(c->GetName(), name))
            return static_cast<motNodeController*>(c.get());
    return nullptr;
}

void motActorMotion::EvalNode(mmMatrix44& out, const char* node, float ms)
{
    out.SetIdentity();
    motNodeController* c = FindNode(node);
    if (!c)
        return;
    // Re-times only this controller; m_currentFrame and the other controllers stay, so call
    // SetTime again before the next Eval of the whole motion.
    c->SetTime(m_rate * ms * 0.001f);
    c->Eval(true);
    c->EvalTransform(out);
}

void motActorMotion::EvalNodeAtFrame(mmMatrix44& out, const char* node, float frame) const
{
    out.SetIdentity();
    if (const motNodeController* c = FindNode(node))
    {
        motNodeTransform transform;
        c->EvalClamped(transform, frame);
        // Compose gets a unit rotation whatever the tracks yield.
        transform.rotation.Normalize();
        transform.Compose(out);
    }
}

mmPnt3<float> motActorMotion::GetRootTranslationAtFrame(float frame) const
{
    motNodeTransform transform;
    // Without a root bone the result is the position of a default motNodeTransform.
    if (const motNodeController* c = FindNode(ROOT_BONE))
        c->EvalClamped(transform, frame);
    return transform.position;
}
