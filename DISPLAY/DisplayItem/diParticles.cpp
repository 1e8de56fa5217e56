/*
 * Runs one particle effect of an entity: it loads a scene file, hangs the scene under the entity's
 * pivot or a dummy, and starts, stops, scales and advances the particle nodes found in it. Setup
 * ties the settings to properties whose observers lead to Load, SetAttachPoint, SetPlayMode and
 * SetActive. Load needs the level graph, shared by all effects, and fills the node list the other
 * methods walk; before that, they have no particles to act on. Normally the attach node owns the
 * scene, so Unload merely forgets it while DeleteScene destroys it.
 */
#include "DISPLAY/DisplayItem/diParticles.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/SceneGraph/sgGraphBuilder.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgParticle.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <cstdio>

namespace
{
constexpr const char* GROUP = "PARTICLES";
constexpr uint8_t FLAGS = wpFLAG_KEPT;
constexpr uint32_t MAX_TEXT = 4096; // bytes of a stored name or path

sgGraphEngine* s_levelGraph = nullptr;

// Builds the property name from the effect's index, padded to two digits: index 1 with "Active"
// gives "01Active". Setup and RemoveObservers must build the same names, or an observer would stay
// registered.
kxString Key(int32_t index, const char* suffix)
{
    char key[64];
    std::snprintf(key, sizeof key, "%.2d%s", index, suffix);
    return kxString(key);
}

// An empty name means the pivot too, and the word is compared without regard to case.
bool IsPivot(const kxString& name) { return name.IsEmpty() || kxStrICmp(name.GetText(), "pivot") == 0; }
} // namespace

diParticles::diParticles(int32_t index) : m_index(index) {}

diParticles::~diParticles()
{
    // Observers go first, so that the property set cannot call back into a half-destroyed effect.
    RemoveObservers();
    Unload();
}

void diParticles::SetLevelGraph(sgGraphEngine* graph) { s_levelGraph = graph; }

sgGraphEngine* diParticles::GetLevelGraph() { return s_levelGraph; }

void diParticles::Setup(wpPropertySet* props, sbCoSimplePosition* position, sbCoCommunEntity* common)
{
    m_position = position;
    m_common = common;
    // Must run before m_props is replaced, because it unregisters from the set stored there. This
    // lets Setup be called again with another set or with null.
    RemoveObservers();
    m_props = props;
    if (!props)
        return;
    const kxString file = Key(m_index, "Particles_File");
    const kxString attach = Key(m_index, "AttachPoint");
    const kxString mode = Key(m_index, "PlayMode");
    const kxString active = Key(m_index, "Active");
    const kxString name = Key(m_index, "_Name");
    props->DeclareString(GROUP, file.GetText(), &m_particleFile, FLAGS, "The particle model file");
    props->DeclareString(GROUP, attach.GetText(), &m_attachPoint, FLAGS,
                         "The attach point. Can be \"pivot\" to attach to the pivot, or can be a dummy name");
    props->DeclareEnum(GROUP, mode.GetText(), &m_playMode, FLAGS, "The Playing Mode: once or loop");
    props->DeclareBool(GROUP, active.GetText(), &m_active, FLAGS, "The current activity");
    props->DeclareString(GROUP, name.GetText(), &m_name, FLAGS,
                         "The name of the particle. Set to \"explode\" for explosion particle. Set to "
                         "\"backdraft\" for backdraft particle (the backdraft explosion). Set to "
                         "\"backdraft_sleeping\" for backdraft sleeping particle (smoke under the door). Set "
                         "to \"extraction\" for smoke extraction");
    // Four of the five properties are observed. The name has no observer because changing it
    // alters nothing in the scene.
    props->AddObserver(GROUP, file.GetText(), &s_OnFileChanged, this);
    props->AddObserver(GROUP, attach.GetText(), &s_OnAttachPointChanged, this);
    props->AddObserver(GROUP, mode.GetText(), &s_OnPlayModeChanged, this);
    props->AddObserver(GROUP, active.GetText(), &s_OnActiveChanged, this);
}

void diParticles::RemoveObservers()
{
    if (!m_props)
        return;
    m_props->RemoveObserver(GROUP, Key(m_index, "Particles_File").GetText(), &s_OnFileChanged, this);
    m_props->RemoveObserver(GROUP, Key(m_index, "AttachPoint").GetText(), &s_OnAttachPointChanged, this);
    m_props->RemoveObserver(GROUP, Key(m_index, "PlayMode").GetText(), &s_OnPlayModeChanged, this);
    m_props->RemoveObserver(GROUP, Key(m_index, "Active").GetText(), &s_OnActiveChanged, this);
    // Null marks the observers as gone, so a second call returns at once.
    m_props = nullptr;
}

sgINode* diParticles::PivotNode() const { return m_position ? m_position->GetNode() : nullptr; }

// Returns the node to hang under and puts the name that really applies in attachName: the
// requested name when a dummy matches, otherwise "pivot". The result is null when the pivot is
// needed and there is no position component.
sgINode* diParticles::ResolveAttachNode(const kxString& name, kxString& attachName, bool report) const
{
    // Written before name is read, so the two arguments must not be the same string.
    attachName = "pivot";
    if (IsPivot(name))
        return PivotNode();
    if (!m_common)
    {
        if (report)
            kxERROR(kxERR_TRACE, "Unknown attach point : using pivot");
        return PivotNode();
    }
    for (uint32_t i = 0; i < m_common->GetDummyCount(); ++i)
    {
        const sbDummy* dummy = m_common->GetDummy(i);
        // A dummy without a node cannot carry the scene and is passed over; the first match wins.
        if (dummy && dummy->GetNode() && kxStrICmp(dummy->GetNodeName().GetText(), name.GetText()) == 0)
        {
            attachName = name;
            return dummy->GetNode();
        }
    }
    return PivotNode(); // a name that matches no dummy keeps the pivot without a word
}

sgINode* diParticles::GetAttachNode() const
{
    // The parent the scene really has takes precedence. Without one, the answer is where it would
    // be attached, looked up without reporting an error.
    if (m_scene && m_scene->GetParent())
        return m_scene->GetParent();
    kxString unused;
    return ResolveAttachNode(m_attachPoint, unused, false);
}

void diParticles::RebuildPivotChildMap() const
{
    sgINode* pivot = PivotNode();
    // The class id is checked first because the cast to sgActor is unchecked.
    if (pivot && pivot->GetClassId() == sgCLASS_ACTOR)
        static_cast<sgActor*>(pivot)->BuildChildMap();
}

void diParticles::DeleteScene()
{
    // The particle pointers lead into the scene, so the list is emptied before the scene is
    // deleted. Gravities were detached by Load and are not reached by that delete.
    m_particleNodes.clear();
    m_forceNodes.clear();
    delete m_scene; // leaves its parent on the way
    m_scene = nullptr;
}

// Returns false when the path is refused, when neither the file nor the placeholder exists, or
// when no level graph is set. All these tests come before DeleteScene, so a failed load leaves the
// running effect as it was.
bool diParticles::Load(const kxString& file)
{
    // 1. No file: the effect stops and forgets its scene.
    if (file.IsEmpty())
    {
        m_particleFile = "";
        DeleteScene();
        RebuildPivotChildMap();
        m_active = false;
        return true;
    }
    // 2. The scene, or the placeholder.
    kxString path;
    // The property holds a bare name: "smoke" becomes Data\gfx\effect\smoke.sg.
    path.Format("Data\\gfx\\effect\\%s.sg", file.GetText());
    // A name from data that climbs out of the data folder is refused (reported) and changes nothing.
    if (!kxCheckDataPath(path, false))
        return false;
    if (!kxFileExists(path, false))
    {
        // The placeholder replaces the path alone. m_particleFile still takes the requested name
        // below, so saving keeps the name that was asked for.
        path = "Data\\Gfx\\Placeable\\noitem.sg";
        if (!kxFileExists(path, false))
        {
            kxERROR(kxERR_TRACE, "File %s does not exist.", path.GetText());
            return false;
        }
    }
    sgGraphEngine* graph = s_levelGraph;
    if (!graph)
        return false;
    // 3 and 4.
    DeleteScene();
    sgBuildParams params;
    params.generalFlags[0] = 1;
    // Built without a parent; SetAttachPoint below hangs it under the pivot or the dummy.
    m_scene = new sgActor(path, graph, nullptr, &params);
    // 5.
    SetAttachPoint(m_attachPoint);
    m_particleFile = file;
    // 6. The gravities leave the scene and pull in world space.
    kxVector<sgINode*> found;
    // Picked after the attachment, so that the world matrices include the entity's placement.
    // Collecting first and detaching afterwards keeps the search apart from the changes to the
    // tree.
    graph->PickByClassID(sgCLASS_GRAVITY, &found, m_scene);
    for (sgINode* node : found)
    {
        node->UpdateWorldMatrix();
        // Has to be copied before the parent is cleared. For a node without a parent, local and
        // world are the same, so the copy keeps it in place: a gravity at x 10 under an unrotated,
        // unscaled node at x 500 ends with a local x of 510.
        const mmMatrix44 world = node->GetWorldMatrix();
        node->SetParent(nullptr);
        node->SetLocalMatrix(world);
        node->UpdateWorldMatrix();
        m_forceNodes.emplace_back(node);
    }
    // 7.
    RebuildPivotChildMap();
    // 8 and 9.
    found.clear();
    // The list was emptied first so that no gravity reaches the cast to sgParticle below. Both
    // particle classes then share one loop.
    graph->PickByClassID(sgCLASS_PCLOUD, &found, m_scene);
    graph->PickByClassID(sgCLASS_SUPER_SPRAY, &found, m_scene);
    for (sgINode* node : found)
    {
        auto* particle = static_cast<sgParticle*>(node);
        m_particleNodes.push_back(particle);
        particle->SetLoop(m_playMode != 0);
        // New nodes take over the stored activity, so SetActive may be called before any scene
        // exists and takes effect here.
        if (m_active)
            particle->Start(0);
        else
            particle->Stop();
        particle->SetAlwaysUpdate(1);
    }
    return true;
}

// Must run while the attach node still exists, since it asks the scene for its parent. The file
// name and other settings stay, so the effect can be loaded again later.
void diParticles::Unload()
{
    m_forceNodes.clear();
    m_particleNodes.clear();
    // The attach node owns the scene; one that never found a parent is ours to free.
    if (m_scene && !m_scene->GetParent())
        delete m_scene;
    m_scene = nullptr;
}

void diParticles::SetActive(bool active)
{
    m_active = active;
    // The loop flag is set on all nodes before any of them starts, so none starts with an outdated
    // play mode.
    for (sgParticle* particle : m_particleNodes)
        particle->SetLoop(m_playMode != 0);
    for (sgParticle* particle : m_particleNodes)
    {
        if (active)
            particle->Start(0);
        else
            particle->Stop();
    }
}

void diParticles::SetAttachPoint(const kxString& name)
{
    kxString attach;
    sgINode* parent = ResolveAttachNode(name, attach, true);
    // Stores the resolved name, not the requested one: a name that matches no dummy is kept as
    // "pivot".
    m_attachPoint = attach;
    // With no node to hang under, the scene stays where it is; a scene already under the right
    // node is not attached again.
    if (m_scene && parent && m_scene->GetParent() != parent)
        m_scene->SetParent(parent);
}

// The value is passed on without being stored, so it does not carry over to nodes made by a later
// Load.
void diParticles::SetScaleValue(float value)
{
    for (sgParticle* particle : m_particleNodes)
        particle->SetScaleValue(value);
}

void diParticles::SetPlayMode(uint32_t mode)
{
    m_playMode = mode;
    // Any mode other than 0 loops, whereas the restart in Serialize asks for exactly 1.
    for (sgParticle* particle : m_particleNodes)
        particle->SetLoop(mode != 0);
}

void diParticles::UpdateParticles(float elapsedMs, double nowMs)
{
    // A stopped effect is still advanced until its particles report that they are finished, so
    // those already in the air can play out.
    for (sgParticle* particle : m_particleNodes)
        if (m_active || !particle->IsFinished())
            particle->UpdateDeltaTime(elapsedMs, nowMs);
}

// Handles both directions with one field order: name, file, activity, play mode, attach point.
// That order is the stored format. A failed read can leave fields partly filled, so callers must
// discard them on false.
bool diParticles::SerializeFields(kxStreamIO& stream, Stored& fields)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    // The activity travels as one byte; on reading, any value other than 0 means active.
    uint8_t active = fields.active ? 1 : 0;
    if (!stream.MoveText(fields.name, MAX_TEXT, "particle name") ||
        !stream.MoveText(fields.file, MAX_TEXT, "particle file") || !stream.Move(active) ||
        !stream.Move(fields.playMode) || !stream.MoveText(fields.attach, MAX_TEXT, "particle attach point"))
        return false;
    fields.active = active != 0;
    return wbSerializeTag(stream, wbTAG_END);
}

bool diParticles::s_SkipBlock(kxStreamIO& stream)
{
    // The block is read into a throwaway record, which moves the stream past it without touching
    // any effect.
    Stored unused;
    return SerializeFields(stream, unused);
}

bool diParticles::Serialize(kxStreamIO& stream, uint32_t /*version*/)
{
    // Works on copies, so a read that fails halfway leaves the effect's own members unchanged.
    Stored fields{m_name, m_particleFile, m_attachPoint, m_active, m_playMode};
    if (stream.GetDirection() != kxSTREAM_READ)
        return SerializeFields(stream, fields);
    if (!SerializeFields(stream, fields))
        return false;
    m_name = fields.name;
    m_playMode = fields.playMode;
    m_attachPoint = fields.attach;
    // A looping effect is loaded stopped and started once its scene is in place.
    const bool restart = fields.active && fields.playMode == 1;
    m_active = fields.active && !restart;
    (void)Load(fields.file);
    if (fields.file.IsEmpty())
        m_active = false;
    else if (restart)
        SetActive(true);
    // True even when Load failed: an effect file that cannot be loaded does not make the whole
    // stream count as broken.
    return true;
}

// The outcome of Load is dropped and the observer returns true regardless, so a refused or missing
// file is not signalled through the return value.
bool diParticles::s_OnFileChanged(const kxString*, const kxString*, const void* proposed, void* user)
{
    if (user && proposed)
        (void)static_cast<diParticles*>(user)->Load(*static_cast<const kxString*>(proposed));
    return true;
}

bool diParticles::s_OnAttachPointChanged(const kxString*, const kxString*, const void* proposed, void* user)
{
    if (user && proposed)
        static_cast<diParticles*>(user)->SetAttachPoint(*static_cast<const kxString*>(proposed));
    return true;
}

bool diParticles::s_OnPlayModeChanged(const kxString*, const kxString*, const void* proposed, void* user)
{
    // The cast relies on the property having been declared as an enum over m_playMode, with a
    // 32-bit value; the types here and in Setup must change together.
    if (user && proposed)
        static_cast<diParticles*>(user)->SetPlayMode(*static_cast<const uint32_t*>(proposed));
    return true;
}

bool diParticles::s_OnActiveChanged(const kxString*, const kxString*, const void* proposed, void* user)
{
    if (user && proposed)
        static_cast<diParticles*>(user)->SetActive(*static_cast<const bool*>(proposed));
    return true;
}
