#pragma once
// "CmdResupplyVehicle": a fire vehicle drives up to a supply source (a hydrant, a tanker) and parks
// on a free place near it, within the source's ResupplyRadius less 500 cm; the refill itself is the
// source's resupply scan. A vehicle already connected to the source ends at once with
// "VOCAL_VEHICLE_ALREADY_CONNECTED" (5), one whose agent differs from the source's with
// "VOCAL_WRONG_FIRE_AGENT" (12) (told the player when he gave the order), without moving; both
// without error, so their callbacks run. No
// free place near the source fails the command.
//
// Arguments: vehicle UID, source UID, feedback, -1.
#include "IA/IACommand/iacCommand.h"

class iacCommandResupplyVehicle : public iacCommand
{
public:
    static constexpr int32_t FEEDBACK_ALREADY_CONNECTED = 5;
    static constexpr int32_t FEEDBACK_WRONG_FIRE_AGENT = 12;
    static constexpr float APPROACH_MARGIN_CM = 500.0f;

    // Without the vehicle's unit set, position and path, or a source with a capacity and a
    // position: "iacCommandResupplyVehicle::Create - failed".
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
};
