// Timeline.h - changes to the world scripted over game time.
//
// Tests and scenario files say what happens when: at 12000 ms the player
// dies, at 15000 ms keypad 9 goes down. The host applies every event whose
// time has come at the start of each frame, in time order and, for equal
// times, in the order they were added, before the world's own step and
// before the script runs in that frame. A walk's steps fall among them by
// their own times: before each event, the walk catches up to the event's
// time, so that a jump scripted mid-walk leaves from where the walk had put
// the walker by then (World::CatchUpWalk).

#pragma once

#include "world/World.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim {

class Timeline {
  public:
    using Action = std::function<void(World&, std::uint64_t now_ms)>;

    struct Event {
        std::uint64_t at_ms = 0;
        std::uint64_t order = 0;
        std::string what; // a short description, for reports and errors
        Action action;
    };

    void At(std::uint64_t at_ms, std::string what, Action action);

    // Applies every event due at or before now_ms that has not run yet.
    // Inline: in most frames nothing is due, and that is one comparison.
    void ApplyDue(World& world, std::uint64_t now_ms) {
        if (now_ms < next_due_ms_) {
            return;
        }
        ApplyDueEvents(world, now_ms);
    }

    const std::vector<Event>& events() const { return events_; }
    bool Pending() const { return next_ < events_.size(); }

  private:
    void ApplyDueEvents(World& world, std::uint64_t now_ms);
    void Sort();
    std::vector<Event> events_;
    std::size_t next_ = 0;
    std::uint64_t added_ = 0;
    bool sorted_ = true;
    // The time of the next event to apply (none: the largest time); 0 once
    // events were added, so that the next ApplyDue sorts them.
    std::uint64_t next_due_ms_ = UINT64_MAX;
};

} // namespace sim
