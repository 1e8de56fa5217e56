#pragma once
// The simulation's hook table: where the simulation needs the interface or the display (voice
// messages, minimap pings, the move-to cursor) or lower layers need the simulation's picking services,
// it calls through a process-wide table of hooks, each a function pointer and a context passed back as
// the last argument, installed by the part that serves it. The thunks below forward to the hooks.
// The simulation never includes the display or the interface. Main thread only; not guarded.
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class sgINode;
class weEntity;

using sbHookLineOfSightFn = bool (*)(const mmPnt3<float>& a, const mmPnt3<float>& b, float thickness, bool staticOff,
                                     mmPnt3<float>* hit, sgINode** node, void* context);
using sbHookPickEntitiesFn = bool (*)(void* actorHolder, const mmPnt3<float>& a, const mmPnt3<float>& b,
                                      float ignored, bool testStatic, bool testActors, mmPnt3<float>* hit,
                                      sgINode** node, void* context);
using sbHookFindFreePositionFn = bool (*)(mmPnt3<float>* out, const mmPnt3<float>& point, float radiusCm,
                                          weEntity* entity, void* context);
using sbHookPickStaticFn = bool (*)(const mmPnt3<float>& a, const mmPnt3<float>& b, mmPnt3<float>* hit,
                                    void* context, sgINode** node);
using sbHookUnitFeedbackFn = void (*)(int32_t code, void* context);
using sbHookEntityMessageFn = void (*)(uint32_t entityId, void* context);
using sbHookVocalMessageFn = void (*)(const char* voiceKey, const char* textKey, const int32_t pair[2],
                                      void* context);
using sbHookShowMoveTargetFn = void (*)(bool valid, const mmPnt3<float>& point, void* context);
using sbHookMinimapPingFn = void (*)(const mmPnt3<float>& point, float value, void* context);
using sbHookMinimapPingOrderFn = int32_t (*)(const mmPnt3<float>& point, float value, void* context);
// The route graph changed: record names the changed link or strap (the path module's record).
using sbHookRouteGraphChangedFn = void (*)(const void* record, void* context);
// The simulation manager's action-cell test: whether a unit standing on the cell (x, y) can act on
// the target; the filter, called with the cell's point, decides last. The accepted point is written
// when given.
using sbActionCellFilterFn = bool (*)(weEntity* unit, int32_t x, int32_t y, const mmPnt3<float>& point, void* user);
using sbHookActionCellFn = bool (*)(weEntity* unit, int32_t x, int32_t y, const mmPnt3<float>& reference,
                                    float heightOffset, float range, const mmPnt3<float>& target,
                                    sbActionCellFilterFn filter, void* user, mmPnt3<float>* accepted, void* context);

// Whether the heat range (sbFREE_TEST_HEAT) or the life-damage range (sbFREE_TEST_LIFE) of a hot
// point entity, as the test bits ask, reaches the position (cm). Installed by the fire's hot points.
using sbHookHotPointReachesFn = bool (*)(const weEntity* hotPoint, const mmPnt3<float>& position, uint32_t testBits);

struct sbHookTable
{
    sbHookLineOfSightFn lineOfSight = nullptr;
    void* lineOfSightContext = nullptr;
    sbHookPickEntitiesFn pickEntities = nullptr;
    void* pickEntitiesContext = nullptr;
    sbHookFindFreePositionFn findFreePosition = nullptr;
    void* findFreePositionContext = nullptr;
    sbHookPickStaticFn pickStatic = nullptr;
    void* pickStaticContext = nullptr;
    sbHookUnitFeedbackFn unitFeedback = nullptr;
    sbHookEntityMessageFn killed = nullptr;
    sbHookEntityMessageFn injury = nullptr;
    sbHookEntityMessageFn civilianInjured = nullptr;
    sbHookEntityMessageFn civilianSaved = nullptr;
    sbHookVocalMessageFn vocalMessage = nullptr;
    void* messagesContext = nullptr; // the interface's messages manager, for the six hooks above
    sbHookShowMoveTargetFn showMoveTarget = nullptr;
    void* showMoveTargetContext = nullptr;
    sbHookMinimapPingFn minimapPing = nullptr;
    sbHookMinimapPingOrderFn minimapPingOrder = nullptr;
    void* minimapContext = nullptr; // the minimap panel, for both pings
    sbHookRouteGraphChangedFn routeGraphChanged = nullptr; // filled and cleared by the AI's navigation
    void* routeGraphChangedContext = nullptr;
    sbHookActionCellFn actionCell = nullptr; // installed by the simulation manager
    void* actionCellContext = nullptr;
    sbHookHotPointReachesFn hotPointReaches = nullptr; // installed by the first hot point made
};

sbHookTable& sbGetHooks(); // the one table; every entry null at start

// True at once when a and b are equal in x, y and z (nothing is called); else the line-of-sight hook.
bool sbHookLineOfSight(const mmPnt3<float>& a, const mmPnt3<float>& b, float thickness, bool staticOff,
                       mmPnt3<float>* hit, sgINode** node);
// The entity-picking hook; actorHolder is the actors subsystem's holder of the actors to test (null:
// none). True when the way is clear.
bool sbHookPickEntities(void* actorHolder, const mmPnt3<float>& a, const mmPnt3<float>& b, float ignored,
                        bool testStatic, bool testActors, mmPnt3<float>* hit, sgINode** node);
bool sbHookFindFreePosition(mmPnt3<float>* out, const mmPnt3<float>& point, float radiusCm, weEntity* entity);
bool sbHookPickStatic(const mmPnt3<float>& a, const mmPnt3<float>& b, mmPnt3<float>* hit, sgINode** node);
void sbHookUnitFeedback(int32_t code);
// The interface's injury and killed messages for an entity (its UID); nothing before they exist.
void sbHookInjuryMessage(uint32_t entityId);
void sbHookKilledMessage(uint32_t entityId);
void sbHookVocalMessage(const char* voiceKey, const char* textKey, const int32_t pair[2]);
void sbHookShowMoveTarget(bool valid, const mmPnt3<float>& point);
void sbHookMinimapPing(const mmPnt3<float>& point, float value);          // nothing before the minimap exists
int32_t sbHookMinimapPingOrder(const mmPnt3<float>& point, float value);  // 0 before the minimap exists
void sbHookRouteGraphChanged(const void* record); // nothing before the navigation installs it
// False (the hot point harms nobody) before a hot point installs the test.
bool sbHookHotPointReaches(const weEntity* hotPoint, const mmPnt3<float>& position, uint32_t testBits);
// False (no cell accepted) before the simulation manager installs its action-cell test.
bool sbHookActionCell(weEntity* unit, int32_t x, int32_t y, const mmPnt3<float>& reference, float heightOffset,
                      float range, const mmPnt3<float>& target, sbActionCellFilterFn filter, void* user,
                      mmPnt3<float>* accepted);
