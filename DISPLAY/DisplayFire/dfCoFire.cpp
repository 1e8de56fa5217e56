/*
 * Runs the particle effects of a hot point or smoke point entity: one emitter per category hangs
 * from a shared geFire node and follows the radius and intensity of the entity's simulation point.
 * Setup finds that point, declares the editable properties and builds the emitters from the model
 * names; Update then drives them, while UpdateFading lets them die out. Property observers and
 * Serialize write straight into the members and mark emitters for resizing, which Update carries
 * out when the emitter is next visible. If no effect could be loaded there are no emitters, and
 * the per-frame methods return early. Release drops the emitters before the node they hang from.
 */
#include "DISPLAY/DisplayFire/dfCoFire.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "GRAPHIC/GraphicElement/geFire.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/Particle/sysSystemMdl.h"
#include "KXLIB/SceneGraph/sgGraphBuilder.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/Graph3D/Particle/sysForceMdl.h"
#include "KXLIB/SceneObject/sgForceField.h"
#include "KXLIB/SceneObject/sgParticle.h"
#include "KXLIB/math/mmMatrix44.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiCoSmokePoint.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <strings.h>

// Indexed by category, so the order must match the category constants. The names serve both as
// property groups and, in s_OnSizeChanged, as the way back from a group name to its category;
// Serialize stores its per-category values in the same order.
const char* const dfCoFire::s_groups[CATEGORY_COUNT] = {"DISPLAY_FIRE1", "DISPLAY_FIRE2", "DISPLAY_SMOKE",
                                                        "DISPLAY_ASHES", "DISPLAY_EMBER", "DISPLAY_HEAT"};

// The pointers are raw and the struct has no destructor: ReleaseEmitters is where the actors and
// force nodes are deleted, before the struct itself goes.
struct dfCoFire::Emitters
{
    sgActor* actor[CATEGORY_COUNT] = {};     // owned; parented to the geFire node
    sgGravity* gravity[CATEGORY_COUNT] = {}; // owned; detached from the scene
    bool windAttached = false;
};

namespace
{
constexpr const char* COMMON = "DISPLAY_COMMON";
constexpr const char* CLIPPING = "CLIPPING_PLANE";
constexpr uint8_t KEPT = wpFLAG_KEPT;

// Parallel to s_groups: entry i describes the Model property of category i.
const char* const kModelDescriptions[dfCoFire::CATEGORY_COUNT] = {
    "model to display for main fire", "model to display for second fire", "model to display for smoke",
    "model to display for ashes",     "model to display for ember",       "model to display for heat"};

// The particle node of an emitter: its first child when that is a cloud or a spray.
sgParticle* ParticleOf(const sgActor* actor)
{
    if (!actor || actor->GetChildCount() == 0)
        return nullptr;
    // Only child 0 is looked at, so a particle node behind another child is not found.
    // BuildEmitters therefore takes the force node out of the actor before it asks for the
    // particle node.
    sgINode* child = actor->GetChild(0);
    if (!child || !(child->IsKindOf(sgCLASS_PCLOUD) || child->IsKindOf(sgCLASS_SUPER_SPRAY)))
        return nullptr;
    return static_cast<sgParticle*>(child);
}

// Live particles of a system.
uint32_t LiveParticles(const sgParticle& particle)
{
    const auto& system = particle.GetSystem();
    if (!system)
        return 0;
    uint32_t live = 0;
    for (const sysParticle& p : system->GetParticles())
        if (!p.IsDead())
            ++live;
    return live;
}

// The particle clock for a frame record: the game clock in milliseconds.
double FrameNow(const cglSFrameInfo* frame)
{
    // A simulatedTime of 2.5 gives 2500; a missing frame counts as time 0.
    return frame ? double(frame->simulatedTime) * 1000.0 : 0.0;
}

// A stored plane count read and dropped: each plane is 4 floats; refused past the bytes left.
bool SkipPlanes(kxStreamIO& stream, uint32_t count)
{
    // The check has to come before the multiplication, which wraps in 32 bits: a count of
    // 0x10000000 times 16 would be 0, and the skip would pass over nothing.
    if (!stream.CanRead(16, count, "fire clipping planes"))
        return false;
    return stream.Skip(count * 16u);
}
} // namespace

// Every category starts with a resize pending, and with -1 in m_fixedApplied, which equals neither
// 0 nor 1, so the first visible Update pushes the size and the fixed-position state whatever they
// are. Category 0 is the one that does not randomize by default.
dfCoFire::dfCoFire()
{
    for (int i = 0; i < CATEGORY_COUNT; ++i)
    {
        m_particleDensity[i] = 2.0f;
        m_appliedRadius[i] = 0.0f;
        m_minParticleRadius[i] = 10.0f;
        m_maxParticleRadius[i] = 100.0f;
        m_randomize[i] = i != 0;
        m_heightOffset[i] = 0.0f;
        m_resizePending[i] = true;
        m_fixedApplied[i] = -1;
    }
}

// Covers an owner that never called Release, and also a node or emitters still held although the
// state already says released.
dfCoFire::~dfCoFire()
{
    if (m_state != weCOMPONENT_RELEASED || m_fireNode || m_emitters)
        Release();
}

// A hot point has all the categories, any other entity just SMOKE. Without an entity the answer is
// true for all, so nothing is filtered out before Setup. DeclareProperties, BuildEmitters and
// StopObserving all go by this test and rely on m_entity staying the same between them.
bool dfCoFire::HasCategory(int category) const
{
    if (!m_entity)
        return true;
    return m_entity->GetType() == sbENTITY_HOTPOINT || category == SMOKE;
}

bool dfCoFire::IsSmokePoint() const
{
    return m_point && !m_point->IsHot();
}

// IsHot decides which concrete type m_point is cast to, so it must agree with the component that
// Setup fetched. Without a point the radius is 0.
float dfCoFire::GetPointRadius() const
{
    if (!m_point)
        return 0.0f;
    if (m_point->IsHot())
        return static_cast<const sfiCoHotPoint*>(m_point)->GetLifeDamageRange();
    return static_cast<const sfiCoSmokePoint*>(m_point)->GetHeatRange();
}

// A maximum of 0 gives 0 instead of a division by zero. The result is not clamped: an intensity
// above its maximum gives more than 1, and the blends in Update then go past their end values.
float dfCoFire::GetNormalisedIntensity() const
{
    if (!m_point || m_point->GetIntensityMax() == 0.0f)
        return 0.0f;
    return m_point->GetIntensity() / m_point->GetIntensityMax();
}

// The node built by Setup has priority over m_foreignNode. The cast gives both arms of the
// conditional the same pointer type.
sgINode* dfCoFire::GetNode() const
{
    return m_fireNode ? static_cast<sgINode*>(m_fireNode.get()) : m_foreignNode;
}

// Null for an index out of range as well as for a category without an actor. An actor whose file
// held no usable particle node is still returned here, whereas GetParticleNode gives null for it.
sgActor* dfCoFire::GetEmitter(int category) const
{
    return m_emitters && category >= 0 && category < CATEGORY_COUNT ? m_emitters->actor[category] : nullptr;
}

sgParticle* dfCoFire::GetParticleNode(int category) const
{
    return ParticleOf(GetEmitter(category));
}

sgGravity* dfCoFire::GetGravity(int category) const
{
    return m_emitters && category >= 0 && category < CATEGORY_COUNT ? m_emitters->gravity[category] : nullptr;
}

bool dfCoFire::IsWindAttached() const
{
    return m_emitters && m_emitters->windAttached;
}

// m_entity must be set before DeclareProperties and BuildEmitters, since both ask HasCategory. A
// missing point is logged but does not stop the setup: the node is still made, the radius is 0,
// and Update returns at once.
void dfCoFire::Setup(weEntity* entity, swSimuManager* simu, sgGraphEngine* graph, wpPropertySet* props,
                     uint16_t typeId)
{
    weComponent::Init(entity, props, typeId);
    m_entity = entity;
    m_simu = simu;
    m_graph = graph;
    if (entity && entity->GetType() == sbENTITY_HOTPOINT)
        m_point = static_cast<sfiCoPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT));
    else if (entity && entity->GetType() == sbENTITY_SMOKEPOINT)
        m_point = static_cast<sfiCoPoint*>(entity->GetComponent(weCOMP_SFI_SMOKE_POINT));
    if (!m_point)
        kxERROR(kxERR_FAILED, "Invalid entity : not a Hotpoint nor a Smokepoint");

    m_fireNode = std::make_unique<geFire>(reinterpret_cast<uintptr_t>(entity));
    DeclareProperties(props);

    const float radius = GetPointRadius();
    // Stored after DeclareProperties, which resets m_selectedRadius to 0. Update compares against
    // this value and calls SetRadius again when the point's radius differs.
    m_selectedRadius = radius;
    m_fireNode->SetRadius(radius);
    BuildEmitters();
}

// Binds the properties to the addresses of this component's members and registers the observers
// with this as user data, so StopObserving has to undo both before the component goes away.
// Without a property set nothing is declared and m_observing is left as it was.
void dfCoFire::DeclareProperties(wpPropertySet* props)
{
    if (!props)
        return;
    props->DeclareEnum(COMMON, "LimitsShape", &m_limitsShape, KEPT, "Defines the shape of the particles drawing zone");
    props->DeclareF32(COMMON, "CoefStartSize_XY", &m_coefStartSizeXY, KEPT,
                      "Coefficient applied to the damage zone (red) to compute the size of the particles drawing "
                      "zone when fire is at minimum intensity");
    props->DeclareF32(COMMON, "CoefStartSize_Z", &m_coefStartSizeZ, KEPT,
                      "Height coefficient of the particles drawing zone at minimum intensity");
    props->DeclareF32(COMMON, "CoefSize_XY", &m_coefSizeXY, KEPT,
                      "Coefficient applied to the damage zone (red) to compute the size of the particles drawing "
                      "zone is at maximum intensity");
    props->DeclareF32(COMMON, "CoefSize_Z", &m_coefSizeZ, KEPT,
                      "Height coefficient of the particles drawing zone at maximum intensity");
    props->DeclareF32(COMMON, "MinOpacity", &m_minOpacity, KEPT,
                      "Minimum opacity of particles system (0=transparent / 1=opaque)");
    props->DeclareU32(COMMON, "Nb_Max_Particles", &m_maxParticles, wpFLAG_LABEL,
                      "Number maximum of particles in system");
    props->DeclareU32(COMMON, "Nb_Rendered_Particles", &m_renderedParticles, wpFLAG_LABEL,
                      "Number of particles rendered in system. Do not go over 30 for a fire (40 - 50 with smoke)");
    props->AddObserver(COMMON, "CoefSize_XY", &s_OnSizeChanged, this);
    props->AddObserver(COMMON, "CoefSize_Z", &s_OnSizeChanged, this);
    // Kept so that its observer hears the property editor.
    props->DeclareU32(CLIPPING, "NbMaxClippingPlane", &m_nbMaxClippingPlane, KEPT,
                      "Max number of particle clipping plane (to preven fire to go through walls). Set \"0\" for "
                      "hotpoint far from any wall");
    props->AddObserver(CLIPPING, "NbMaxClippingPlane", &s_OnClippingChanged, this);

    for (int i = 0; i < CATEGORY_COUNT; ++i)
    {
        if (!HasCategory(i))
            continue;
        const char* group = s_groups[i];
        // Declared ahead of the empty test, so a category without a model still shows its Model
        // property, while its other settings appear once a model is named.
        props->DeclareString(group, "Model", &m_model[i], wpFLAG_LABEL | KEPT, kModelDescriptions[i]);
        if (m_model[i].IsEmpty())
            continue;
        // The observed two are kept so that their observers hear the property editor.
        props->DeclareF32(group, "ParticleDensity", &m_particleDensity[i], KEPT,
                          "Particle density expressed particle per square meters");
        props->DeclareF32(group, "MaxParticleRadius", &m_maxParticleRadius[i], KEPT,
                          "Defines the maximum size of particles (in cm)");
        props->DeclareF32(group, "MinParticleRadius", &m_minParticleRadius[i], wpFLAG_NONE,
                          "Defines the minimum size of particles (in cm)");
        props->DeclareBool(group, "Randomize", &m_randomize[i], wpFLAG_NONE, "Randomize particle generation");
        props->DeclareF32(group, "HeightOffset", &m_heightOffset[i], wpFLAG_NONE,
                          "Height Offset (in cm) between ground (or wall for wall HP) and fire particles");
        props->AddObserver(group, "ParticleDensity", &s_OnSizeChanged, this);
        props->AddObserver(group, "MaxParticleRadius", &s_OnSizeChanged, this);
    }
    m_selectedRadius = 0.0f;
    props->DeclareF32("DISPLAY_DEBUG", "SelectedRadius", &m_selectedRadius, wpFLAG_HIDDEN, "Selected Radius");
    m_observing = true;
}

// Without this the property set would keep pointers into a deleted component. m_observing makes a
// second call do nothing. m_props and m_entity must still be usable here, the latter because
// HasCategory reads it.
void dfCoFire::StopObserving()
{
    if (!m_observing || !m_props)
        return;
    m_observing = false;
    m_props->RemoveObserver(COMMON, "CoefSize_XY", &s_OnSizeChanged, this);
    m_props->RemoveObserver(COMMON, "CoefSize_Z", &s_OnSizeChanged, this);
    m_props->RemoveObserver(CLIPPING, "NbMaxClippingPlane", &s_OnClippingChanged, this);
    // The kept properties bound to this component's members go with it.
    for (const char* key : {"LimitsShape", "CoefStartSize_XY", "CoefStartSize_Z", "CoefSize_XY", "CoefSize_Z",
                            "MinOpacity", "Nb_Max_Particles", "Nb_Rendered_Particles"})
        m_props->RemoveProperty(COMMON, key);
    m_props->RemoveProperty(CLIPPING, "NbMaxClippingPlane");
    // Goes by HasCategory and not by the model name, since Serialize can have changed m_model
    // after the properties were declared.
    for (int i = 0; i < CATEGORY_COUNT; ++i)
    {
        if (!HasCategory(i))
            continue;
        m_props->RemoveObserver(s_groups[i], "ParticleDensity", &s_OnSizeChanged, this);
        m_props->RemoveObserver(s_groups[i], "MaxParticleRadius", &s_OnSizeChanged, this);
        for (const char* key : {"Model", "ParticleDensity", "MaxParticleRadius"})
            m_props->RemoveProperty(s_groups[i], key);
    }
}

// Loads one effect file per named category. A category whose file is missing is logged and left
// without an actor; one whose file lacks a cloud or spray keeps its actor, hidden. The names are
// read here alone, so a model changed later has no effect until this runs again.
void dfCoFire::BuildEmitters()
{
    m_emitters = std::make_unique<Emitters>();
    bool any = false;
    for (int i = 0; i < CATEGORY_COUNT; ++i)
    {
        if (m_model[i].IsEmpty() || !HasCategory(i))
            continue;
        char path[1100];
        std::snprintf(path, sizeof(path), "Data/Gfx/Effect/%s.sg", m_model[i].GetText());
        if (!m_graph)
            continue;
        if (!kxFileExists(kxString(path), false))
        {
            kxERROR(kxERR_FAILED, "Invalid object '%s' (should be PCLOUD or SUPER_SPRAY only)\nin file '%s'", "", path);
            continue;
        }
        sgBuildParams params;
        auto* actor = new sgActor(kxString(path), m_graph, m_fireNode.get(), &params);
        m_emitters->actor[i] = actor;
        // The effect's first force node (a gravity or a wind) leaves the scene and is kept here.
        for (int32_t k = 0; k < actor->GetChildCount(); ++k)
        {
            sgINode* node = actor->GetChild(k);
            if (!node || !node->IsKindOf(sgCLASS_GRAVITY))
                continue;
            // Taking the child out shifts the children after it, which is harmless because the
            // loop breaks right after. It also moves a particle node that stood behind the force
            // node up to index 0, where ParticleOf looks.
            node->SetParent(nullptr);
            node->UpdateWorldMatrix();
            m_emitters->gravity[i] = static_cast<sgGravity*>(node);
            break;
        }
        sgParticle* particle = ParticleOf(actor);
        if (!particle)
        {
            const char* child = actor->GetChildCount() > 0 && actor->GetChild(0)
                                    ? actor->GetChild(0)->GetName().GetText()
                                    : "";
            kxERROR(kxERR_FAILED, "Invalid object '%s' (should be PCLOUD or SUPER_SPRAY only)\nin file '%s'", child,
                    path);
            actor->Hide();
            continue;
        }
        any = true;
        // A zero scale and a stopped system keep the new emitter from showing at full size before
        // the first Update, which sets the real matrix and starts the system.
        mmMatrix44 zero;
        zero.SetScaling(0.0f, 0.0f, 0.0f);
        particle->SetLocalMatrix(zero);
        particle->Stop();
        actor->SetParent(m_fireNode.get());
        if (m_graph)
            m_fireNode->CollectParticles(*m_graph);
    }
    // With m_emitters null, Update, UpdateFading, Restart and the getters take their no-emitter
    // path instead of testing each category.
    if (!any)
    {
        kxERROR(kxERR_FAILED, "No particle system created in entity. Class %s, UID(%d)",
                m_entity ? m_entity->GetClassFile().GetText() : "", m_entity ? int(m_entity->GetUID()) : 0);
        m_emitters.reset();
    }
}

// Does nothing when there are no emitters, so it may be called twice. Each node is unlinked from
// its parent before it is deleted.
void dfCoFire::ReleaseEmitters()
{
    if (!m_emitters)
        return;
    for (int i = 0; i < CATEGORY_COUNT; ++i)
    {
        if (sgActor* actor = m_emitters->actor[i])
        {
            actor->SetParent(nullptr);
            delete actor;
        }
        // Deleted separately, because BuildEmitters took the force node out of its actor and
        // deleting the actor does not reach it.
        if (sgGravity* gravity = m_emitters->gravity[i])
        {
            gravity->SetParent(nullptr);
            delete gravity;
        }
    }
    m_emitters.reset();
    // Runs after the deletions, as it does after each emitter is added, so that the fire node does
    // not go on working with particle nodes that are gone.
    if (m_fireNode && m_graph)
        m_fireNode->CollectParticles(*m_graph);
}

// The order matters. The emitters hang from m_fireNode, and ReleaseEmitters still calls it, so the
// node goes last; StopObserving needs m_props and m_entity, so it comes before the base class
// release.
void dfCoFire::Release()
{
    ReleaseEmitters();
    StopObserving();
    m_point = nullptr;
    weComponent::Release();
    if (m_fireNode)
    {
        m_fireNode->SetParent(nullptr);
        m_fireNode.reset();
    }
}

// Brings each visible emitter in line with the point's radius and intensity. Hidden emitters are
// passed over before the resize step, so a pending resize waits until they are shown, and their
// particles are not in the two counters.
void dfCoFire::Update(const cglSFrameInfo* /*frame*/, bool smoke, const bool* categories, bool alphaRef,
                      bool previousAlphaRef, sgWind* wind)
{
    if (!m_point)
        return;
    const float radius = GetPointRadius();
    if (m_fireNode && radius != m_selectedRadius)
    {
        m_selectedRadius = radius;
        m_fireNode->SetRadius(radius);
    }
    // Reset before the emitter test, so that both counters read 0 when there are no emitters.
    m_renderedParticles = 0;
    m_maxParticles = 0;
    if (!m_emitters)
        return;

    const float intensity = GetNormalisedIntensity();
    // The cloud's extent is set for full intensity, so the scale is relative to it: it runs from
    // start/size at intensity 0 to 1 at intensity 1. With a start coefficient of 0.5 and a size
    // coefficient of 1, intensity 0.5 gives 0.5 + 0.5 * 0.5 = 0.75. A size coefficient of 0 or
    // less gives a constant scale of 1.
    const float gXY = m_coefSizeXY > 0.0f ? m_coefStartSizeXY / m_coefSizeXY : 1.0f;
    const float gZ = m_coefSizeZ > 0.0f ? m_coefStartSizeZ / m_coefSizeZ : 1.0f;
    const float sXY = gXY + (1.0f - gXY) * intensity;
    const float sZ = gZ + (1.0f - gZ) * intensity;
    const float opacity = m_minOpacity + (1.0f - m_minOpacity) * intensity;
    const bool hot = m_point->IsHot();

    for (int i = 0; i < CATEGORY_COUNT; ++i)
    {
        sgActor* actor = m_emitters->actor[i];
        if (!actor)
            continue;
        actor->Show();
        // A hot point shows the categories switched on in the array, and none when the array is
        // null. A smoke point ignores the array and shows its SMOKE emitter when smoke is set.
        const bool visible = hot ? (categories && categories[i]) : (smoke && i == SMOKE);
        if (!visible)
        {
            actor->Hide();
            continue;
        }
        sgParticle* p = ParticleOf(actor);
        if (!p)
        {
            actor->Hide();
            continue;
        }
        auto* cloud = p->IsKindOf(sgCLASS_PCLOUD) ? static_cast<sgPCloud*>(p) : nullptr;
        // A system that has run out is started again, so Update must not be called on a fire that
        // UpdateFading is letting die, or it would come back.
        if (p->IsFinished())
            p->Start(0);

        // Wind: each emitter follows its own want (under wind and randomized) against its force list.
        if (wind)
        {
            const bool want = m_point->IsUnderWindInfluence() && m_randomize[i];
            if (want && !p->HasForce(wind))
                p->AddForce(wind);
            else if (!want && p->HasForce(wind))
                p->RemoveForce(wind);
            m_emitters->windAttached = want;
        }

        // Changing the birth total and the extent is limited to a new radius or a pending request,
        // set by the observers and by loading.
        if (m_appliedRadius[i] != radius || m_resizePending[i])
        {
            // The full width is in centimetres and the density per square metre, hence the 0.01.
            // Radius 150, coefficient 1 and density 2 give a width of 300, a side of 3 and ceil(2
            // * 3 * 3) = 18 particles.
            const double sx = std::max(0.0, 2.0 * double(radius) * double(m_coefSizeXY));
            const double sz = std::max(0.0, 2.0 * double(radius) * double(m_coefSizeZ));
            const double side = sx * 0.01;
            double count = std::ceil(double(m_particleDensity[i]) * side * side);
            // Written as a negated test so that a NaN count also becomes 1. With the upper limit
            // below, the value is in range before the cast to uint32_t, which would be undefined
            // for a value that does not fit.
            if (!(count >= 1.0))
                count = 1.0;
            count = std::min(count, double(sysSystemMdl::kMAX_PARTICLES));
            p->SetBirthTotal(uint32_t(count));
            if (cloud)
                cloud->SetExtent(float(sx), float(sx), float(sz));
            m_appliedRadius[i] = radius;
            m_resizePending[i] = false;
        }

        m_maxParticles += p->GetParticleCount();
        m_renderedParticles += LiveParticles(*p);

        if (p->GetShape() != int32_t(m_limitsShape))
            p->SetShape(int32_t(m_limitsShape));
        // SetFixedPositions is called for clouds when the wanted state differs from the last one
        // applied; sprays have no such setting here.
        const int8_t fixed = m_randomize[i] ? 0 : 1;
        if (cloud && m_fixedApplied[i] != fixed)
        {
            cloud->SetFixedPositions(fixed != 0);
            m_fixedApplied[i] = fixed;
        }

        // A cloud is raised by half its scaled height so that its base, not its centre, sits at
        // the offset. With a height of 200, a scale of 0.5 and an offset of 10, h is 10 + 0.5 *
        // 200 * 0.5 = 60. A spray gets the offset alone.
        float h = m_heightOffset[i];
        if (cloud)
            h += sZ * cloud->GetExtent().z * 0.5f;
        mmMatrix44 local;
        local.SetScaling(sXY, sXY, sZ);
        local.SetTranslation(mmPnt3<float>(0.0f, 0.0f, h));
        p->SetLocalMatrix(local);

        p->SetAlpha(opacity);
        // The caller keeps the previous value; passing two equal values makes no call.
        if (alphaRef != previousAlphaRef)
            p->SetAlphaTest(alphaRef);
        // Blends from the minimum to the maximum size: 10 and 100 at intensity 0.5 give 55.
        p->SetSize(m_minParticleRadius[i] + (m_maxParticleRadius[i] - m_minParticleRadius[i]) * intensity);
    }
}

// Meant to be called repeatedly until it returns true, which means that all systems have finished
// or that there are none. It does not need m_point, unlike Update.
bool dfCoFire::UpdateFading(const cglSFrameInfo* /*frame*/)
{
    bool done = true;
    if (!m_emitters)
        return done;
    for (sgActor* actor : m_emitters->actor)
    {
        sgParticle* p = ParticleOf(actor);
        if (!p)
            continue;
        p->Stop();
        if (p->IsFinished())
            continue;
        const uint32_t slots = p->GetParticleCount();
        // Opacity falls with the share of particles still alive: a minimum of 0.4 with 10 live out
        // of 40 gives 0.1. It starts from m_minOpacity, which is also what Update applies at
        // intensity 0, so a fire that has burned down does not jump in opacity. Zero slots give 0
        // instead of a division by zero.
        p->SetAlpha(slots ? m_minOpacity * float(LiveParticles(*p)) / float(slots) : 0.0f);
        done = false;
    }
    return done;
}

// Starts the systems of hidden emitters too, and hands each a step of zero length at the current
// game clock so that no time passes in the restart itself.
void dfCoFire::Restart(const cglSFrameInfo* frame)
{
    if (!m_emitters)
        return;
    const double now = FrameNow(frame);
    for (sgActor* actor : m_emitters->actor)
        if (sgParticle* p = ParticleOf(actor))
        {
            p->Start(0);
            p->UpdateDeltaTime(0.0f, now);
        }
}

void dfCoFire::SetClippingPlanes(uint32_t count)
{
    // Stored even when there is no node or graph yet, so the count is not lost.
    m_nbMaxClippingPlane = count;
    if (!m_fireNode || !m_graph)
        return;
    kxVector<sgINode*> particles;
    m_graph->PickByClassID(sgCLASS_SUPER_SPRAY, &particles, m_fireNode.get());
    m_graph->PickByClassID(sgCLASS_PCLOUD, &particles, m_fireNode.get());
    // The planes come from the level's static collision nodes (the building display hands them to the
    // simulation manager): nothing fills a separate level mesh list, and the collision nodes are the
    // walls a flame must not pass through.
    static const kxVector<sgINode*> noMeshes;
    const kxVector<sgINode*>& meshes = m_simu ? m_simu->GetStaticSceneNodes() : noMeshes;
    for (sgINode* node : particles)
    {
        auto* particle = static_cast<sgParticle*>(node);
        kxVector<sgINode*> near;
        // With a count of 0 the list of nearby meshes stays empty, but BuildCollisionPlanes is
        // still called below with that 0.
        if (count > 0)
        {
            const mmSphere bounds = particle->GetWorldBoundingSphere();
            for (sgINode* mesh : meshes)
            {
                if (!mesh || !mesh->IsKindOf(sgCLASS_GRAPHIC))
                    continue;
                const mmSphere sphere = static_cast<sgGraphic*>(mesh)->GetWorldBoundingSphere();
                // A sphere test that may let in meshes lying a little too far away: with radii of
                // 100 and 50, a mesh is taken when the centres are within 150 plus CLIPPING_RANGE.
                if ((sphere.centre - bounds.centre).Length() <= sphere.radius + bounds.radius + CLIPPING_RANGE)
                    near.push_back(mesh);
            }
        }
        particle->BuildCollisionPlanes(count, near, 500, true);
    }
}

// The proposed value is read as uint32_t, so this may be registered only on a U32 property. The
// planes are rebuilt at once, not on the next Update.
bool dfCoFire::s_OnClippingChanged(const kxString*, const kxString*, const void* proposed, void* user)
{
    auto* fire = static_cast<dfCoFire*>(user);
    if (!fire || !proposed)
        return false;
    fire->SetClippingPlanes(*static_cast<const uint32_t*>(proposed));
    return true;
}

// The first report goes out as kxERR_FAILED and later ones as kxERR_TRACE, whichever category or
// key they concern.
void dfCoFire::ReportZero(int category, const char* key) const
{
    const int32_t channel = s_reported ? kxERR_TRACE : kxERR_FAILED;
    s_reported = true;
    kxERROR(channel, "[%s].%s cannot be 0 in Entity %s (%d)", s_groups[category], key,
            m_entity ? m_entity->GetName().GetText() : "", m_entity ? int(m_entity->GetUID()) : 0);
}

// Shared by all the observed size properties, and valid only for F32 ones, since the proposed
// value is read as a float. The member is written here so that the next Update already works with
// the new value.
bool dfCoFire::s_OnSizeChanged(const kxString* group, const kxString* name, const void* proposed, void* user)
{
    auto* fire = static_cast<dfCoFire*>(user);
    if (!fire || !group || !name || !proposed)
        return false;
    const float value = *static_cast<const float*>(proposed);
    int category = -1;
    for (int i = 0; i < CATEGORY_COUNT; ++i)
        if (strcasecmp(group->GetText(), s_groups[i]) == 0)
            category = i;
    // The common group matches no category name. Its coefficients apply to all emitters, so all
    // are marked for resizing; a change in a category's own group marks that one alone.
    if (category < 0)
    {
        if (strcasecmp(name->GetText(), "CoefSize_XY") == 0)
            fire->m_coefSizeXY = value;
        else if (strcasecmp(name->GetText(), "CoefSize_Z") == 0)
            fire->m_coefSizeZ = value;
        for (bool& pending : fire->m_resizePending)
            pending = true;
        return true;
    }
    if (strcasecmp(name->GetText(), "MaxParticleRadius") == 0)
    {
        fire->m_maxParticleRadius[category] = value;
        if (value < EPSILON && !fire->m_model[category].IsEmpty())
            fire->ReportZero(category, "MaxParticleRadius");
    }
    else if (strcasecmp(name->GetText(), "ParticleDensity") == 0)
    {
        fire->m_particleDensity[category] = value;
        if (value < EPSILON)
            fire->ReportZero(category, "ParticleDensity");
    }
    fire->m_resizePending[category] = true;
    return true;
}

// Reports without correcting anything. Negative values count as 0 here too, and a density of 0
// still yields one particle through the lower limit in Update. The radius matters only where a
// model is named, but the density is checked for all categories.
void dfCoFire::CheckSizes()
{
    for (int i = 0; i < CATEGORY_COUNT; ++i)
    {
        if (m_particleDensity[i] < EPSILON)
            ReportZero(i, "ParticleDensity");
        if (m_maxParticleRadius[i] < EPSILON && !m_model[i].IsEmpty())
            ReportZero(i, "MaxParticleRadius");
    }
}

// One code path for both directions: Move writes or fills its argument depending on the stream. On
// reading, planes go straight into the existing particle nodes, so those of a fire whose emitters
// are not built are dropped.
bool dfCoFire::SerializeClipping(kxStreamIO& stream)
{
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint8_t stored = CLIPPING_VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, CLIPPING_VERSION, &stored))
        return false;
    if (stored == 1)
    {
        if (!stream.Move(m_nbMaxClippingPlane))
            return false;
        uint32_t entries = CLIPPING_ENTRIES;
        if (!stream.Move(entries))
            return false;
        for (uint32_t i = 0; i < entries; ++i)
        {
            // The entry count comes from the stream and may exceed CLIPPING_ENTRIES; the extra
            // entries have no emitter, but must still be read through to keep the position right.
            const bool own = i < CLIPPING_ENTRIES;
            sgActor* actor = own ? GetEmitter(int(i)) : nullptr;
            // On writing this says whether the emitter exists; on reading the stored value
            // replaces it. A stored 0 leaves the planes of an emitter present here untouched, and
            // a stored 1 may meet no emitter at all.
            uint8_t present = actor ? 1 : 0;
            if (!stream.Move(present))
                return false;
            if (!present)
                continue;
            sgINode* child = actor && actor->GetChildCount() > 0 ? actor->GetChild(0) : nullptr;
            kxVector<mmPlane>* planes = child && child->IsKindOf(sgCLASS_PARTICLE)
                                            ? static_cast<sgParticle*>(child)->GetCollisionPlanes()
                                            : nullptr;
            uint32_t count = planes ? uint32_t(planes->size()) : 0;
            if (!stream.Move(count))
                return false;
            if (!reading)
            {
                // An emitter without a particle node (a hidden effect of the wrong kind) has no planes:
                // its entry holds the count 0.
                if (!planes)
                    continue;
                for (mmPlane& plane : *planes)
                    if (!stream.Move(plane.normal.x) || !stream.Move(plane.normal.y) || !stream.Move(plane.normal.z) ||
                        !stream.Move(plane.distance))
                        return false;
                continue;
            }
            // Planes of an entry this fire has no particle node for (or past the six) are read and dropped.
            if (!planes)
            {
                if (!SkipPlanes(stream, count))
                    return false;
                continue;
            }
            // Tested before the clear, so a count larger than the remaining data is refused while
            // the old planes are still in place.
            if (!stream.CanRead(16, count, "fire clipping planes"))
                return false;
            planes->clear();
            for (uint32_t k = 0; k < count; ++k)
            {
                mmPlane plane;
                if (!stream.Move(plane.normal.x) || !stream.Move(plane.normal.y) || !stream.Move(plane.normal.z) ||
                    !stream.Move(plane.distance))
                    return false;
                planes->push_back(plane);
            }
        }
    }
    return wbSerializeTag(stream, wbTAG_END);
}

// The version passed in belongs to the enclosing data: below 6 there is no block of this class to
// read. The block then carries its own version, which selects the layout. Loading does not call
// BuildEmitters, so model names read here do not replace emitters already built.
bool dfCoFire::Serialize(kxStreamIO& stream, uint32_t version)
{
    if (!weComponent::Serialize(stream, version))
        return false;
    if (version < 6)
        return true;
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    // The older layout describes a single fire, so its values go to category 0 and the other
    // categories keep theirs. Fields were added at the end: version 2 has the name, opacity, radii
    // and offset, but no start coefficients, which keep their current values.
    if (stored <= 3)
    {
        if (!stream.Move(m_particleDensity[0]) || !stream.Move(m_coefSizeXY) || !stream.Move(m_coefSizeZ) ||
            !stream.Move(m_limitsShape))
            return false;
        if (stored >= 1)
        {
            // The name has to be read to reach the fields after it, but m_model[0] is left alone.
            kxString dropped;
            if (!stream.MoveText(dropped, 4096, "fire model name"))
                return false;
        }
        if (stored >= 2 && (!stream.Move(m_minOpacity) || !stream.Move(m_minParticleRadius[0]) ||
                            !stream.Move(m_maxParticleRadius[0]) || !stream.Move(m_heightOffset[0])))
            return false;
        if (stored >= 3 && (!stream.Move(m_coefStartSizeXY) || !stream.Move(m_coefStartSizeZ)))
            return false;
    }
    else
    {
        // Unlike the older layout, additions stand in front here: version 7 begins with the
        // clipping block, then come the offsets (from 6), the randomize flags (from 5) and the
        // part shared with version 4.
        if (stored >= 7 && !SerializeClipping(stream))
            return false;
        if (stored >= 6)
            for (float& offset : m_heightOffset)
                if (!stream.Move(offset))
                    return false;
        if (stored >= 5)
            for (bool& randomize : m_randomize)
                if (!stream.MoveBool(randomize))
                    return false;
        for (int i = 0; i < CATEGORY_COUNT; ++i)
            if (!stream.MoveText(m_model[i], 4096, "fire model name") || !stream.Move(m_particleDensity[i]) ||
                !stream.Move(m_minParticleRadius[i]) || !stream.Move(m_maxParticleRadius[i]))
                return false;
        // m_heightOffset[0] is stored here as well as in the array that versions from 6 on carry,
        // and this later value is the one that stays. For versions 4 and 5 it is the only offset
        // stored.
        if (!stream.Move(m_coefStartSizeXY) || !stream.Move(m_coefStartSizeZ) || !stream.Move(m_minOpacity) ||
            !stream.Move(m_heightOffset[0]) || !stream.Move(m_coefSizeXY) || !stream.Move(m_coefSizeZ) ||
            !stream.Move(m_limitsShape))
            return false;
    }
    if (!wbSerializeTag(stream, wbTAG_END))
        return false;
    // The members were filled directly, without the observers, so the resize marks they would have
    // set are set here. Writing changes nothing and needs neither step.
    if (reading)
    {
        for (bool& pending : m_resizePending)
            pending = true;
        CheckSizes();
    }
    return true;
}
