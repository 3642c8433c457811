/*
 * Turns one call, the running ability and the keyboard into a step, keeping no state; the caller
 * applies an end before a begin.
 */
#include "korva/KorvaCalls.h"

#include <cstring>

namespace sim {

UseStep StepOf(const ObservedCall& call, std::optional<Ability> running, const Keyboard& keys) {
    UseStep step;
    if (std::strcmp(call.fn, "GetPlayerId") == 0) {
        step.ends = running.has_value();
        step.at_frame_top = step.ends;
        return step;
    }
    if (std::strcmp(call.fn, "GetKeyState") != 0 || call.argc != 1) {
        return step;
    }
    const int virtual_key = call.args[0].i32;
    if (running) {
        // Up or down is not asked, so the query that finds the key released still extends the use.
        if (InfoOf(*running).key == virtual_key) {
            step.runs_on = true;
            return step;
        }
        // No return here: the same query may also begin the next use.
        step.ends = true;
    }
    const AbilityInfo* info = AbilityOnKey(virtual_key);
    if (info != nullptr && keys.IsDownKey(virtual_key)) {
        step.begins = info;
    }
    return step;
}

} // namespace sim
