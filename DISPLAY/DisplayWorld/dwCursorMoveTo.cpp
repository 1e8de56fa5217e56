#include "DISPLAY/DisplayWorld/dwCursorMoveTo.h"

#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/Shader/shdModifyPlugin.h"
#include "KXLIB/Motion/motActorMotionBank.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/math/mmMatrix44.h"
#include "SIMU/SimuBase/sbHooks.h"

#include <cctype>
#include <string>

namespace
{
constexpr int32_t MESH_CLASS = 5;
constexpr uint32_t TEXTURE_FACTOR = 60;

// The bank's key of a motion file: the file-name part of the upper-cased path.
kxString MotionKey(const std::string& upper)
{
    const size_t slash = upper.find_last_of("/\\");
    return kxString(slash == std::string::npos ? upper.c_str() : upper.c_str() + slash + 1);
}

std::string Upper(const char* text)
{
    std::string out(text);
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

constexpr int32_t PLAY_ONCE = 0;

// The marker's motion from its start, played once: a marker's motion ends with the marker shrunk to
// nothing, and the actor keeps that last pose until the next order restarts it (looped, the marker
// would come back at every turn of the motion and seem to stay on the ground).
void Restart(sgActor* marker, const std::shared_ptr<motActorMotion>& motion)
{
    if (!marker)
        return;
    marker->StopMotion(0, 0.0f);
    if (motion)
        marker->PlayMotion(0, motion, 0.0f, PLAY_ONCE);
}
} // namespace

dwCursorMoveTo::~dwCursorMoveTo() { Release(); }

void dwCursorMoveTo::Release()
{
    sbHookTable& hooks = sbGetHooks();
    if (hooks.showMoveTarget == &dwCursorMoveTo::s_ShowTarget && hooks.showMoveTargetContext == this)
    {
        hooks.showMoveTarget = nullptr;
        hooks.showMoveTargetContext = nullptr;
    }
    m_meshes.clear();
    delete m_valid;
    delete m_refused;
    m_valid = m_refused = nullptr;
    m_validMotion.reset();
    m_refusedMotion.reset();
}

sgActor* dwCursorMoveTo::MakeMarker(const char* scene, const char* motionFile, std::shared_ptr<motActorMotion>& motion)
{
    motActorMotionBank& bank = motActorMotionBank::s_GetEngine();
    const std::string upper = Upper(motionFile);
    const kxString key = MotionKey(upper);
    motion = bank.Find(key);
    if (!motion)
        motion = bank.Load(kxString(upper.c_str()), key);
    auto* marker = new sgActor(kxString(scene), m_graph, nullptr, nullptr);
    marker->SetParent(nullptr); // a free actor: the cursor owns it, the level scene does not
    const size_t first = m_meshes.size();
    if (m_graph)
        m_graph->PickByClassID(MESH_CLASS, &m_meshes, marker);
    // Outside the level scene no culling sees them: they count as in view, drawn while shown.
    for (size_t i = first; i < m_meshes.size(); ++i)
        static_cast<sgGraphic*>(m_meshes[i])->SetInView(true);
    Restart(marker, motion);
    return marker;
}

void dwCursorMoveTo::Init(sgGraphEngine* graph, sgINode* root)
{
    Release();
    dwCursor::Init(graph, root);
    sbHookTable& hooks = sbGetHooks();
    hooks.showMoveTarget = &dwCursorMoveTo::s_ShowTarget;
    hooks.showMoveTargetContext = this;
    m_elapsed = 0.0f;
    m_valid = MakeMarker(VALID_SCENE, VALID_MOTION, m_validMotion);
    const size_t firstRefused = m_meshes.size();
    m_refused = MakeMarker(REFUSED_SCENE, REFUSED_MOTION, m_refusedMotion);
    shdModifyRenderStatePlugin red;
    red.m_states = {{0, TEXTURE_FACTOR, REFUSED_COLOUR}, {1, TEXTURE_FACTOR, REFUSED_COLOUR}};
    for (size_t i = firstRefused; i < m_meshes.size(); ++i)
        static_cast<sgGraphic*>(m_meshes[i])->SetShaderParameter(red);
    // Nothing shows until the first order.
    m_valid->Hide();
    m_refused->Hide();
}

void dwCursorMoveTo::ShowTarget(bool valid, const mmPnt3<float>& position)
{
    sgActor* shown = valid ? m_valid : m_refused;
    sgActor* hidden = valid ? m_refused : m_valid;
    if (!shown)
        return;
    shown->Show();
    if (hidden)
        hidden->Hide();
    m_elapsed = 0.0f;
    Restart(shown, valid ? m_validMotion : m_refusedMotion);
    mmMatrix44 place;
    place.SetTranslationMatrix(position);
    shown->SetLocalMatrix(place);
}

void dwCursorMoveTo::Update(const float* seconds)
{
    m_elapsed += seconds ? *seconds : 0.0f;
    for (sgActor* marker : {m_valid, m_refused})
        if (marker)
        {
            marker->SetTime(m_elapsed * 1000.0f);
            marker->Eval(true);
        }
}

void dwCursorMoveTo::s_ShowTarget(bool valid, const mmPnt3<float>& position, void* context)
{
    if (auto* cursor = static_cast<dwCursorMoveTo*>(context))
        cursor->ShowTarget(valid, position);
}
