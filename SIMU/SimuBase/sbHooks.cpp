/*
 * Forwards calls from the simulation to functions installed in one shared table, so that callers
 * need not know who implements them. Each thunk fetches the table, passes its arguments on, in
 * nearly every case with a context pointer stored beside the hook, and has a fixed answer for an
 * empty slot.
 */
#include "SIMU/SimuBase/sbHooks.h"

// The picking and message hooks are installed at start-up, before anything calls them: a thunk whose
// hook is missing is a start-up fault, and it answers like a clear line or an empty search rather than
// jumping through a null pointer.

sbHookTable& sbGetHooks()
{
    // Being local to the function, the table is built on first use, so code running during static
    // initialisation can already install hooks. The reference returned is to the live table, and
    // changes apply from the next call.
    static sbHookTable table;
    return table;
}

bool sbHookLineOfSight(const mmPnt3<float>& a, const mmPnt3<float>& b, float thickness, bool staticOff,
                       mmPnt3<float>* hit, sgINode** node)
{
    // A segment of zero length counts as clear without asking the hook; hit and node are then left
    // unwritten, so callers must not read them.
    if (a.x == b.x && a.y == b.y && a.z == b.z)
        return true;
    const sbHookTable& h = sbGetHooks();
    // Without a hook the line is clear, and again neither output is written.
    return h.lineOfSight ? h.lineOfSight(a, b, thickness, staticOff, hit, node, h.lineOfSightContext) : true;
}

bool sbHookPickEntities(void* actorHolder, const mmPnt3<float>& a, const mmPnt3<float>& b, float ignored,
                        bool testStatic, bool testActors, mmPnt3<float>* hit, sgINode** node)
{
    const sbHookTable& h = sbGetHooks();
    // An empty slot answers true here but false in sbHookPickStatic, so the two results must not
    // be read alike.
    return h.pickEntities ? h.pickEntities(actorHolder, a, b, ignored, testStatic, testActors, hit, node,
                                           h.pickEntitiesContext)
                          : true;
}

bool sbHookFindFreePosition(mmPnt3<float>* out, const mmPnt3<float>& point, float radiusCm, weEntity* entity)
{
    const sbHookTable& h = sbGetHooks();
    // False leaves out untouched when no hook is set, so callers need their own fallback position.
    return h.findFreePosition ? h.findFreePosition(out, point, radiusCm, entity, h.findFreePositionContext) : false;
}

bool sbHookPickStatic(const mmPnt3<float>& a, const mmPnt3<float>& b, mmPnt3<float>* hit, sgINode** node)
{
    const sbHookTable& h = sbGetHooks();
    // The context comes before node in this hook's signature, not last as in the other hooks.
    return h.pickStatic ? h.pickStatic(a, b, hit, h.pickStaticContext, node) : false;
}

void sbHookUnitFeedback(int32_t code)
{
    const sbHookTable& h = sbGetHooks();
    // messagesContext is shared by the feedback, injury, killed and vocal hooks, so all four must
    // expect the same object behind it.
    if (h.unitFeedback)
        h.unitFeedback(code, h.messagesContext);
}

void sbHookInjuryMessage(uint32_t entityId)
{
    const sbHookTable& h = sbGetHooks();
    if (h.injury)
        h.injury(entityId, h.messagesContext);
}

void sbHookKilledMessage(uint32_t entityId)
{
    const sbHookTable& h = sbGetHooks();
    if (h.killed)
        h.killed(entityId, h.messagesContext);
}

void sbHookVocalMessage(const char* voiceKey, const char* textKey, const int32_t pair[2])
{
    const sbHookTable& h = sbGetHooks();
    if (h.vocalMessage)
        h.vocalMessage(voiceKey, textKey, pair, h.messagesContext);
}

void sbHookShowMoveTarget(bool valid, const mmPnt3<float>& point)
{
    const sbHookTable& h = sbGetHooks();
    if (h.showMoveTarget)
        h.showMoveTarget(valid, point, h.showMoveTargetContext);
}

void sbHookMinimapPing(const mmPnt3<float>& point, float value)
{
    const sbHookTable& h = sbGetHooks();
    // Both minimap hooks receive this same minimapContext.
    if (h.minimapPing)
        h.minimapPing(point, value, h.minimapContext);
}

int32_t sbHookMinimapPingOrder(const mmPnt3<float>& point, float value)
{
    const sbHookTable& h = sbGetHooks();
    // With no hook the result is 0, so a caller cannot tell that case from a hook that returns 0.
    return h.minimapPingOrder ? h.minimapPingOrder(point, value, h.minimapContext) : 0;
}

void sbHookRouteGraphChanged(const void* record)
{
    const sbHookTable& h = sbGetHooks();
    if (h.routeGraphChanged)
        h.routeGraphChanged(record, h.routeGraphChangedContext);
}

bool sbHookActionCell(weEntity* unit, int32_t x, int32_t y, const mmPnt3<float>& reference, float heightOffset,
                      float range, const mmPnt3<float>& target, sbActionCellFilterFn filter, void* user,
                      mmPnt3<float>* accepted)
{
    const sbHookTable& h = sbGetHooks();
    // The && makes an empty slot reject the cell, leaving accepted unwritten.
    return h.actionCell && h.actionCell(unit, x, y, reference, heightOffset, range, target, filter, user, accepted,
                                        h.actionCellContext);
}

bool sbHookHotPointReaches(const weEntity* hotPoint, const mmPnt3<float>& position, uint32_t testBits)
{
    const sbHookTable& h = sbGetHooks();
    // This hook gets no context pointer, so it has to work from its arguments or from state of its
    // own.
    return h.hotPointReaches && h.hotPointReaches(hotPoint, position, testBits);
}
