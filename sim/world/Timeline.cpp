#include "world/Timeline.h"
#include "engine/Invariant.h"

#include <algorithm>
#include <cassert>

namespace sim {

void Timeline::At(std::uint64_t at_ms, std::string what, Action action) {
    KORVA_INVARIANT(static_cast<bool>(action), "a timeline event does something");
    events_.push_back(Event{at_ms, added_++, std::move(what), std::move(action)});
    sorted_ = false;
    next_due_ms_ = 0;
}

void Timeline::Sort() {
    // Events already applied stay where they are; only the rest is ordered.
    std::stable_sort(events_.begin() + static_cast<std::ptrdiff_t>(next_), events_.end(),
                     [](const Event& a, const Event& b) {
                         return a.at_ms != b.at_ms ? a.at_ms < b.at_ms : a.order < b.order;
                     });
    sorted_ = true;
}

void Timeline::ApplyDueEvents(World& world, std::uint64_t now_ms) {
    if (!sorted_) {
        Sort();
    }
    while (next_ < events_.size() && events_[next_].at_ms <= now_ms) {
        // Copy out first: an action may add events, which can move the vector.
        Action action = events_[next_].action;
        std::uint64_t at_ms = events_[next_].at_ms;
        ++next_;
        world.CatchUpWalk(at_ms, now_ms);
        action(world, now_ms);
        if (!sorted_) {
            Sort();
        }
    }
    next_due_ms_ = next_ < events_.size() ? events_[next_].at_ms : UINT64_MAX;
}

} // namespace sim
