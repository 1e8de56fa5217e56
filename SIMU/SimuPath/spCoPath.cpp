/*
 * Holds what path finding and motion need to know about one entity: layer costs for each move
 * mode, strap costs, the current request, the vehicle's motion state with its predicted states,
 * and the trail it leaves. InitPath binds the tunable values to the property set and builds the
 * cost sets. SetRequest then turns a pose and a goal into path heading, path position and cells,
 * and RefreshPose repeats this from the entity's current pose. Path headings lie a quarter turn
 * behind pose headings, so each exchange with the position component has to convert between them.
 */
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spPathManager.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/SceneGraph/sgTraverser.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "SIMU/SimuBase/sbActionFindByRootName.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr float kTwoPi = 6.28318530717958647692f;
// Indexed by move mode; each name is the first half of a property key such as "Attack_FIRE", so
// order and spelling must match the modes and the stored properties.
constexpr const char* kModeNames[spMOVE_MODE_COUNT] = {"Classic", "ForceMode", "Attack", "Move", "Carry"};

struct LayerEntry
{
    uint32_t flag;
    const char* suffix;
};
// The six layers of every cost set, in entry order; the last is "_CONFORT" for fire vehicles.
constexpr LayerEntry kLayers[6] = {{sbCELL_BLOCKED, "_ITEM"},      {sbCELL_OCCUPATION_2, "_VEHICLE"},
                                   {sbCELL_OCCUPATION_1, "_HUMAN"}, {sbCELL_FIRE_ZONE_1, "_FIRE"},
                                   {sbCELL_FIRE_ZONE_2, "_HEAT"},  {sbCELL_FIRE_ZONE_4, "_SMOKE"}};

struct StrapProperty
{
    const char* name;
    uint32_t bit; // cost index: the bit number of the strap kind
};
constexpr StrapProperty kStraps[6] = {{"STRAP_CLOSED_DOOR", 5}, {"STRAP_OPEN_DOOR", 3},  {"STRAP_AERIAL_LADDER", 1},
                                      {"STRAP_STATIC_LADDER", 0}, {"STRAP_TELEPORT", 4}, {"STRAP_GRAPPLIN", 2}};
} // namespace

void spCostSet::RefreshForbidden()
{
    // The list holds pointers into costs, so it has to be rebuilt whenever entries are added,
    // removed or given another cost. CLASS_FORBIDDEN is first turned into FORBIDDEN, which leaves
    // a single value to test for.
    forbidden.clear();
    for (spCost& entry : costs)
    {
        if (entry.cost == CLASS_FORBIDDEN)
            entry.cost = FORBIDDEN;
        if (entry.cost == FORBIDDEN)
            forbidden.push_back(&entry);
    }
}

uint32_t spCostSet::GetForbiddenLayers() const
{
    // Reads the list made by the last RefreshForbidden; a cost changed since then does not show
    // here.
    uint32_t layers = 0;
    for (const spCost* entry : forbidden)
        layers |= entry->layer;
    return layers;
}

float spCostSet::GetLayerCost(uint32_t layer) const
{
    // The layer is compared as a whole, not bit by bit, so a mask that combines several entries'
    // flags finds none of them and gives 0.
    for (const spCost& entry : costs)
        if (entry.layer == layer)
            return entry.cost;
    return 0.0f;
}

spCoPath::spCoPath()
{
    for (spCostSet& set : m_costSets)
    {
        set.costs.reserve(10);
        set.strapCosts = m_strapCosts;
    }
}

spCoPath::~spCoPath() = default;

void spCoPath::InitPath(weEntity* entity, wpPropertySet* props, uint16_t typeId, spPathManager* manager)
{
    weComponent::Init(entity, props, weCOMP_SP_PATH);
    m_owner = manager;
    m_entity = entity;
    m_positionComponent =
        entity ? dynamic_cast<sbCoEntityPosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
    // With type id 0 the component keeps its owner, entity and position component, but no property
    // is declared and the cost sets stay unfilled.
    if (typeId == 0)
        return;
    const bool vehicle = m_entityType == sbENTITY_FIREVEHICLE;
    if (props)
        for (const StrapProperty& strap : kStraps)
            props->DeclareF32("PATH", strap.name, &m_strapCosts[strap.bit], 0, "");
    for (uint32_t mode = 0; mode < spMOVE_MODE_COUNT; ++mode)
    {
        spCostSet& set = m_costSets[mode];
        set.strapCosts = m_strapCosts;
        set.costs.clear();
        // All six entries are in place before the loop below passes out the addresses of their
        // costs. Adding entries later could move the storage and leave those addresses dangling.
        for (const LayerEntry& layer : kLayers)
            set.costs.push_back(spCost{layer.flag, 0.0f});
        if (props)
            for (size_t i = 0; i < set.costs.size(); ++i)
            {
                // For a fire vehicle the sixth layer is read under another key: "Classic_CONFORT"
                // instead of "Classic_SMOKE". The layer flag stays the same.
                const char* suffix = (i == 5 && vehicle) ? "_CONFORT" : kLayers[i].suffix;
                char key[64];
                std::snprintf(key, sizeof key, "%s%s", kModeNames[mode], suffix);
                props->DeclareF32("PATH", key, &set.costs[i].cost, 0, "");
            }
        // This fixes the forbidden layers from the costs as they stand now; after a later change
        // of a cost RefreshCosts has to run.
        set.RefreshForbidden();
    }
    if (props)
        props->DeclareF32("PATH", "SectorCostMultiplier", &m_sectorCostMultiplier, 0,
                          "Multiplier applied to computed cost for sectors");
    SetMoveMode(spMOVE_CLASSIC);
    if (!props)
        return;
    if (vehicle)
        DeclareVehicle(props);
    else
    {
        props->DeclareF32("MOVING", "WalkSpeed", &m_walkSpeed, 0, "Walk Speed, in meter/sec");
        props->DeclareF32("MOVING", "RunSpeed", &m_runSpeed, 0, "Run Speed, in meter/sec");
    }
}

void spCoPath::DeclareVehicle(wpPropertySet* props)
{
    const char* S = "STEERING";
    props->DeclareF32(S, "BackwardMultiplierCost", &m_backwardMultiplierCost, 0,
                      "Backward multiplier\n(Ex: 1.5 <=> 1 meter forward=1.5 meter backward)");
    props->DeclareF32(S, "ChangeDirCost", &m_changeDirCost, 0, "Change dir cost, in meter");
    props->DeclareF32(S, "CollisionCost", &m_collisionCost, 0, "Collision cost, in meter");
    props->DeclareF32(S, "TurningRadius", &m_turningRadius, 0, "Turning radius of the vehicle");
    props->DeclareF32(S, "ThinMoveRadius", &m_thinMoveRadius, 0, "Radius in which vehicle moves do not change direction");
    props->DeclareF32(S, "WheelToFrontOffset", &m_wheelToFront, 0, "Offset in cm between front wheels and the front bumper");
    props->DeclareF32(S, "WheelToBackOffset", &m_wheelToBack, 0, "Offset in cm between back wheels and the back bumper");
    props->DeclareU32(S, "CellWidth", &m_cellWidth, 0, "Width of the vehicles in cell");
    props->DeclareU32(S, "CellLength", &m_cellLength, 0, "Length of the vehicles in cell");
    const char* M = "MOVING";
    // Vehicles share the speed members with persons: the run speed holds the forward speed and the
    // walk speed the backward speed.
    props->DeclareF32(M, "ForwardSpeed", &m_runSpeed, 0, "Forward Speed, in meter/sec");
    props->DeclareF32(M, "BackwardSpeed", &m_walkSpeed, 0, "Backward Speed, in meter/sec");
    props->DeclareF32(M, "TurnSpeed", &m_turnSpeed, 0, "Max Speed while turning, in meter/sec");
    props->DeclareF32(M, "AcceleratePower", &m_acceleratePower, 0, "Acceleration, in meter/sec^2");
    props->DeclareF32(M, "DeceleratePower", &m_deceleratePower, 0, "Deceleration (brake power), in meter/sec^2");
    // The current speed is in cm/s while the speeds and powers above are in metres, hence the
    // factor 100 in GetStopTicks.
    props->DeclareF32(M, "CurrentSpeed", &m_currentSpeed, 8, "Current vehicle speed (cm/sec)");
    props->DeclareBool(M, "EmergencyStop", &m_emergencyStop, 8, "Wether the vehicle is in emergency stop mode");
    props->DeclareF32(M, "CinematicAngleLimit", &m_cinematicAngleLimit, 0,
                      "Limit of angle to detect turn in cinematic computation");
    props->DeclareF32(M, "CollNearEndRadius", &m_collNearEndRadius, 8, "");
    props->DeclareU32(M, "NbFrametoWatchBeforeRestarting", &m_framesToWatch, 8, "");
    props->DeclareBool(M, "NoGroundContact", &m_noGroundContact, 0, "Enable/disable ground contact");
    props->DeclareBool(M, "IsStopping", &m_isStopping, 9, "");
    props->DeclareBool(M, "WaitingForPath", &m_waitingForPath, 9, "");
    props->DeclareU32("PATH", "ASTAR_NbIterationPerFrame", &m_searchBudget, 8, "");
}

void spCoPath::Release()
{
    // The manager is told to forget this component before the base class releases it.
    if (m_owner)
        m_owner->Forget(this);
    weComponent::Release();
}

void spCoPath::RefreshCosts()
{
    for (spCostSet& set : m_costSets)
        set.RefreshForbidden();
}

void spCoPath::SetMoveMode(uint32_t mode)
{
    // A mode out of range is ignored and the current one stays, so m_mode can be used as an index
    // into the cost sets.
    if (mode < spMOVE_MODE_COUNT)
        m_mode = mode;
}

void spCoPath::SelectAlternativeCosts(bool alternative)
{
    // The mode in use before is not remembered: Attack becomes ForceMode when switched on and
    // Classic when switched off. Switching off in any mode but ForceMode changes nothing.
    if (alternative)
        m_mode = spMOVE_FORCE;
    else if (m_mode == spMOVE_FORCE)
        m_mode = spMOVE_CLASSIC;
}

void spCoPath::SetRequest(const sbSPosition& pose, const mmPnt3<float>& goal, float requestedSpeed)
{
    // A path heading is the pose heading minus a quarter turn, wrapped into 0 to 2 pi. A pose
    // heading of 0 gives -pi/2 and, after the wrap, 3 pi/2.
    float heading = std::fmod(pose.heading - kTwoPi / 4.0f, kTwoPi);
    if (heading < 0.0f)
        heading += kTwoPi;
    // Adding a full turn to a tiny negative angle can round to exactly 2 pi, so values at either
    // end become 0 and the heading stays below a full turn.
    if (std::fabs(heading) < 1e-8f || std::fabs(heading - kTwoPi) < 1e-8f || heading >= kTwoPi)
        heading = 0.0f;
    m_heading = heading;
    if (m_entityType == sbENTITY_FIREVEHICLE)
    {
        m_position = pose.position;
        m_startPosition = pose.position;
        // A vehicle's path runs through its back wheels, m_backWheel behind the position along the
        // heading. With a distance of 300 and heading 0, position (1000, 500) gives path position
        // (700, 500).
        m_pathPosition = mmPnt3<float>(pose.position.x - m_backWheel * std::cos(heading),
                                       pose.position.y - m_backWheel * std::sin(heading), pose.position.z);
    }
    else
        m_pathPosition = pose.position;
    // The cast cuts towards zero, so 1250 gives cell 12, and a coordinate between -100 and 0 also
    // gives cell 0.
    m_pathCell[0] = static_cast<int32_t>(m_pathPosition.x / 100.0f);
    m_pathCell[1] = static_cast<int32_t>(m_pathPosition.y / 100.0f);
    m_goalCell[0] = static_cast<int32_t>(goal.x / 100.0f);
    m_goalCell[1] = static_cast<int32_t>(goal.y / 100.0f);
    m_goal = goal;
    m_requestedSpeed = requestedSpeed;
}

void spCoPath::RefreshPose()
{
    if (!m_positionComponent)
        return;
    sbSPosition pose;
    m_positionComponent->GetPosition(pose);
    // Goal and speed are passed back unchanged; only the values derived from the pose change.
    SetRequest(pose, m_goal, m_requestedSpeed);
}

void spCoPath::SetStopping(bool stopping)
{
    m_isStopping = stopping;
    // When the stop ends, the path values are taken afresh from the pose the entity has now.
    if (!stopping)
        RefreshPose();
}

void spCoPath::PlaceEntity()
{
    if (m_entityType != sbENTITY_FIREVEHICLE || !m_positionComponent)
        return;
    sbSPosition pose;
    // The present pose is read first so that the fields not set below, such as the height, keep
    // their values.
    m_positionComponent->GetPosition(pose);
    pose.position.x = m_position.x;
    pose.position.y = m_position.y;
    pose.x = m_position.x;
    pose.y = m_position.y;
    // Undoes the quarter turn taken off in SetRequest. The sum is not wrapped: a path heading of 3
    // pi/2 gives 2 pi.
    pose.rotation.z = m_heading + kTwoPi / 4.0f;
    pose.heading = pose.rotation.z;
    m_positionComponent->Move(pose, false);
}

void spCoPath::SetGrapnelCells(int32_t ax, int32_t ay, int32_t bx, int32_t by)
{
    m_grapnelCells[0] = ax;
    m_grapnelCells[1] = ay;
    m_grapnelCells[2] = bx;
    m_grapnelCells[3] = by;
}

float spCoPath::GetStepSpeed(bool diagonal) const
{
    // A requested speed of 0 means that none was asked for, and the walk speed applies.
    const float speed = m_requestedSpeed != 0.0f ? m_requestedSpeed : m_walkSpeed;
    return diagonal ? speed * DIAGONAL_SPEED : speed;
}

int32_t spCoPath::GetMotionStatus() const
{
    // The emergency flag counts only while there are manoeuvres left or a path is awaited;
    // otherwise the entity is idle even with the flag set.
    if (!m_manoeuvres.empty() || m_waitingForPath)
        return m_emergencyStop ? spMOTION_EMERGENCY : spMOTION_MOVING;
    return spMOTION_IDLE;
}

bool spCoPath::PopPrediction(spMotionState& out)
{
    // With nothing predicted, out is left untouched.
    if (m_predicted.empty())
        return false;
    out = m_predicted.front();
    m_predicted.pop_front();
    return true;
}

void spCoPath::SaveMotionState(spMotionState& out) const
{
    out.speed = m_currentSpeed;
    out.forward = m_forward;
    out.position = m_position;
    out.heading = m_heading;
    out.speedStatus = m_speedStatus;
    out.progress = m_progress;
    out.leftover = m_leftover;
    // Only the scalar motion values are saved. The manoeuvre pointer is set to null and
    // LoadMotionState does not read it, so a save and a load leave the manoeuvre list as it is.
    out.manoeuvres = nullptr;
    out.emergencyStop = m_emergencyStop ? 1 : 0;
}

void spCoPath::LoadMotionState(const spMotionState& state)
{
    m_currentSpeed = state.speed;
    m_forward = state.forward;
    m_position = state.position;
    m_heading = state.heading;
    m_speedStatus = state.speedStatus;
    m_progress = state.progress;
    m_leftover = state.leftover;
    m_emergencyStop = state.emergencyStop != 0;
}

void spCoPath::SetEmergencyStop(uint8_t flag, spCoPath* yieldTo)
{
    m_emergencyStop = flag != 0;
    m_watchCounter = 0;
    // States predicted under the former flag no longer apply and are dropped. The yield target is
    // replaced as well, even when the flag is 0.
    ClearPrediction();
    m_yieldTarget = yieldTo;
}

int32_t spCoPath::GetStopTicks(float step) const
{
    if (m_currentSpeed == 0.0f)
        return 0;
    // Speed lost per tick in cm/s. At 450 cm/s, with a step of 0.5 s and a brake power of 2 m/s^2,
    // each tick takes off 100 and the result is 4.
    const float divisor = step * m_deceleratePower * 100.0f;
    // A moving vehicle gets at least one tick, also when the step or the brake power is 0; this
    // test keeps the division below from a zero divisor.
    if (divisor <= 0.0f)
        return 1;
    const int32_t ticks = static_cast<int32_t>(m_currentSpeed / divisor);
    return ticks > 1 ? ticks : 1;
}

int32_t spCoPath::GetWatchTicks(float step) const
{
    const float divisor = step * m_deceleratePower;
    // The ticks needed to brake from half the run speed, both in metres here, so without the
    // factor 100. A run speed of 10 with a step of 0.5 and a brake power of 2 gives 5. The result
    // is never below GetStopTicks.
    const int32_t watch = divisor > 0.0f ? static_cast<int32_t>(m_runSpeed * 0.5f / divisor) : 0;
    const int32_t stop = GetStopTicks(step);
    return watch > stop ? watch : stop;
}

namespace
{
// Scales [low, high] about 0 to the given extent; a flat span is centred on 0 instead.
void ScaleSpan(float& low, float& high, float extent)
{
    const float span = high - low;
    if (span > 0.0f)
    {
        // Scaling about 0 keeps an off-centre box off centre in proportion: -100 to 300 with an
        // extent of 200 becomes -50 to 150.
        const float scale = extent / span;
        low *= scale;
        high *= scale;
    }
    else
    {
        // Also taken when high lies below low, where a scale would be negative. An extent of 200
        // gives -100 to 100.
        low = -extent * 0.5f;
        high = extent * 0.5f;
    }
}
} // namespace

bool spCoPath::GetPredictedBox(uint32_t step, mmAABB& box, geTransform& transform) const
{
    spMotionState state;
    // Step 0, an empty prediction or a finished path gives the present pose, and the result is
    // then false.
    const bool predicted = !m_predicted.empty() && m_pathState != spPATH_FINISHED && step != 0;
    // Steps count from 1, so step 1 is the front of the queue. A step past the end uses the last
    // state: step 9 with 5 states reads index 4.
    if (predicted)
        state = m_predicted[std::min<size_t>(step, m_predicted.size()) - 1];
    else
    {
        // Without a position component the motion state saved here is used as it stands; with one,
        // position and heading are replaced by those of the entity's pose.
        SaveMotionState(state);
        if (m_positionComponent)
        {
            // The current pose, in the path's own heading like the predicted states (pose heading
            // - pi/2): adding pi/2 instead would turn the current box half round against them.
            sbSPosition pose;
            m_positionComponent->GetPosition(pose);
            state.position = pose.position;
            state.heading = pose.heading - kTwoPi / 4.0f;
        }
    }
    box = m_positionComponent ? m_positionComponent->GetNodeBoundingBox() : mmAABB();
    const uint16_t cellsX = m_positionComponent ? m_positionComponent->GetRectSizeX() : 0;
    const uint16_t cellsY = m_positionComponent ? m_positionComponent->GetRectSizeY() : 0;
    // Half a cell narrower than the cells the entity occupies, so that neighbours on adjacent cells
    // do not collide; no size at all gives a flat box rather than a turned-over one.
    ScaleSpan(box.min.x, box.max.x, cellsX ? float(cellsX) * 100.0f - 50.0f : 0.0f);
    // A side of 3 cells becomes 250 units long.
    ScaleSpan(box.min.y, box.max.y, cellsY ? float(cellsY) * 100.0f - 50.0f : 0.0f);
    transform.position = state.position;
    transform.reference = state.position;
    // The box is in the node's own axes, so the path heading is turned back into a pose heading
    // before it is applied.
    transform.angles = mmPnt3<float>(0.0f, 0.0f, state.heading + kTwoPi / 4.0f);
    return predicted;
}

bool spCoPath::IsNearGoal() const
{
    if (!m_positionComponent)
        return false;
    sbSPosition pose;
    m_positionComponent->GetPosition(pose);
    const float dx = pose.position.x - m_goal.x;
    const float dy = pose.position.y - m_goal.y;
    // Squares are compared, which saves the root. Height plays no part, and with a radius of 0 the
    // answer is false even on the goal itself.
    return m_collNearEndRadius * m_collNearEndRadius > dx * dx + dy * dy;
}

bool spCoPath::IsManoeuvreEndNearGoal() const
{
    if (m_manoeuvres.empty())
        return false;
    // The test of IsNearGoal, applied to where the planned manoeuvres end instead of where the
    // entity stands now.
    const mmPnt3<float> end = m_manoeuvres.back().EndPoint();
    const float dx = end.x - m_goal.x;
    const float dy = end.y - m_goal.y;
    return m_collNearEndRadius * m_collNearEndRadius > dx * dx + dy * dy;
}

bool spCoPath::HasSameDestination(const spCoPath& other) const
{
    // Without approach points on either side the goals decide, by exact comparison: goals a
    // fraction of a unit apart count as different.
    if (m_approachPoints.empty() && other.m_approachPoints.empty())
        return m_goalOffset == other.m_goalOffset && m_goal.x == other.m_goal.x && m_goal.y == other.m_goal.y;
    // Once either side has approach points, the goals are left out and the lists must agree in
    // length and order. A list against none fails here.
    if (m_approachPoints.size() != other.m_approachPoints.size())
        return false;
    for (size_t i = 0; i < m_approachPoints.size(); ++i)
    {
        const auto& a = m_approachPoints[i];
        const auto& b = other.m_approachPoints[i];
        if (a.x != b.x || a.y != b.y)
            return false;
    }
    return true;
}

void spCoPath::LocateWheels()
{
    if (m_entityType != sbENTITY_FIREVEHICLE || !m_positionComponent || !m_positionComponent->GetNode())
        return;
    sbActionFindByRootName finder("wheel");
    sgTraverser traverser;
    traverser.Traverse(finder, *m_positionComponent->GetNode());
    const kxVector<sgINode*>& found = finder.GetFound();
    // The loop below reads the first and the third wheel found, so fewer than three leave both
    // distances as they were.
    if (found.size() < 3)
        return;
    for (size_t i : {size_t(0), size_t(2)})
    {
        const kxString& name = found[i]->GetName();
        const size_t length = std::strlen(name.GetText());
        const float distance = std::fabs(found[i]->GetLocalMatrix().m[3][1]);
        // The letter before the last tells the axle: a name ending in "FL" sets the front
        // distance, one ending in "BL" the back distance. SetRequest uses the back distance, so
        // this has to run before a request that relies on it.
        if (length >= 2 && name.GetText()[length - 2] == 'F')
            m_frontWheel = distance;
        else
            m_backWheel = distance;
    }
}

void spCoPath::ReleaseReservedCells()
{
    sbGridManager* grid = m_positionComponent ? m_positionComponent->GetGrid() : nullptr;
    if (grid)
        for (const auto& cell : m_reservedCells)
            grid->UnsetCellFlag(cell.x, cell.y, sbCELL_WALKER, m_entity);
    // The list is emptied even without a grid, so the same cells are not released a second time.
    m_reservedCells.clear();
}

spAStarRecord& spCoPath::MakeAStarRecord()
{
    // The record is created on the first call and owned by the component; later calls return the
    // same one.
    if (!m_aStarRecord)
        m_aStarRecord = std::make_unique<spAStarRecord>();
    return *m_aStarRecord;
}

bool spCoPath::AddTrail(float x, float y, float heading)
{
    // The newest entry is at the front, and a new one is stored once the vehicle is more than 100
    // units from it in x or y. After (500, 500), the point (580, 590) is skipped and (610, 500) is
    // kept.
    if (!m_trail.empty() && std::fabs(m_trail.front().x - x) <= 100.0f && std::fabs(m_trail.front().y - y) <= 100.0f)
        return false;
    m_trail.push_front(TrailEntry{x, y, heading});
    ++m_trailCount;
    // At the limit the oldest entry, at the back, makes room for the new one.
    if (m_trailCount > TRAIL_MAX)
    {
        m_trail.pop_back();
        m_trailCount = TRAIL_MAX;
    }
    return true;
}

bool spCoPath::Serialize(kxStreamIO& stream, uint32_t version)
{
    if (!weComponent::Serialize(stream, version))
        return false;
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    // The order of the calls below is the stored format, for reading and writing alike. Each block
    // depends on the version in v, so a new field needs a higher version and its own test before
    // the end tag.
    uint8_t v = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &v))
        return false;
    if (v >= 2 && !stream.Move(m_strapMask))
        return false;
    // The stream carries no mark for this block, so the entity type has to be the same when
    // reading as when writing.
    if (v >= 3 && m_entityType == sbENTITY_FIREVEHICLE)
    {
        uint32_t count = static_cast<uint32_t>(m_trail.size());
        if (!stream.Move(count))
            return false;
        if (reading)
        {
            // Each entry takes 12 bytes: a count beyond the trail's size or the bytes left can only come
            // from a damaged file, and is refused rather than read into a trail of that size.
            if (count > TRAIL_MAX || !stream.CanRead(12, count, "path trail"))
            {
                kxERROR(kxERR_FAILED, "Path trail of %u entries refused (at most %u)", count, TRAIL_MAX);
                return false;
            }
            // The trail gets its size before the loop, so that one loop can both write the entries
            // and read into them.
            m_trail.resize(count);
        }
        for (TrailEntry& entry : m_trail)
            if (!stream.Move(entry.x) || !stream.Move(entry.y) || !stream.Move(entry.heading))
                return false;
        // This second count belongs to the stored format and has to be read to reach the end tag,
        // though its value is not used.
        uint32_t trailCount = m_trailCount;
        if (!stream.Move(trailCount))
            return false;
        if (reading)
            m_trailCount = static_cast<uint32_t>(m_trail.size()); // the entries read are what counts
    }
    return wbSerializeTag(stream, wbTAG_END);
}
