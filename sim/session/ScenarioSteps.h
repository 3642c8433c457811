// ScenarioSteps.h - a scenario's events as the timed changes a run applies.
//
// One event may be more than one change to the world: a hold is its key
// going down and, for_ms later, up; a switch given a time is its change and
// its undoing; a walk is its setting out and its arrival. These are the
// event's steps. The host applies them in time order and, at one time, in
// the order of the events that made them, an event's own steps in theirs.
//
// A step's action is made afresh for each run from the plain event and
// holds nothing but copies of its values: what it changes is in the world
// it is given (a walk in progress is the world's own motion), so the same
// scenario plays the same in every session.

#pragma once

#include "session/Scenario.h"
#include "world/Timeline.h"
#include "world/World.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class Host;

struct ScenarioStep {
    std::uint64_t at_ms = 0;
    std::size_t event = 0; // index into Scenario::events
    // The event's second step: a held key let go, a switch undone, a walk's
    // arrival.
    bool end = false;
    std::string what; // what the timeline shows; "" for a walk's arrival
    Timeline::Action action;
};

// The steps of one event (index: its place in the scenario), in their order.
std::vector<ScenarioStep> StepsOf(const ScenarioEvent& event, std::size_t index);

// Every step of the scenario, in the order the host applies them.
std::vector<ScenarioStep> ScenarioSteps(const Scenario& scenario);

void ApplySettings(const SettingsChange& change, World& world);
void ApplyWorldStart(const WorldStart& start, World& world);

// Puts one event's steps on a timeline (index: its place in its scenario).
// Events put on in the scenario's order are applied as ApplyScenario's. A
// program that plays events as it makes them (a recorder) puts each on as
// it comes, with a time after the one the host has reached: the frame of
// that time has run, and an event at it would be applied a frame later
// than when the scenario is played again.
void ScheduleEvent(const ScenarioEvent& event, std::size_t index, Timeline& timeline);

// Sets the world up as the scenario says and puts its steps on the host's
// timeline. Call before the first frame.
void ApplyScenario(const Scenario& scenario, Host& host);

// What is wrong with a scenario's events: the first fault in the order the
// host would meet them. A time earlier than the event before or past the
// session's end, a key that a file cannot name, or events that contradict
// each other (a release of a key that is not held, two holds of one key at
// once, a respawn of a player who is alive, a second death, leaving a car
// one is not in, a jump from a car, a change of the player's index once the
// session has begun). The reader refuses a file with these;
// a program that builds a scenario event by event asks here.
struct EventFault {
    std::size_t event = 0; // index into Scenario::events
    bool in_time = false;  // the fault is the event's time
    std::string member;    // ... or this member of it; "": the event as a whole
    std::string message;
};
std::optional<EventFault> CheckScenario(const Scenario& scenario);

// The contradictions CheckScenario finds, checked one step at a time, for a
// program that checks events as it makes them (the live session) and may
// try a step on a copy first. A value: copying it copies what the steps so
// far have made of the player and the keys, a few small maps.
class StepChecker {
  public:
    // One step of an event (at at_ms; end: the event's second step) after
    // every step before it; "" when it fits, and then it is taken. where
    // names the event in the messages of later steps ("line 12").
    // member, when given, is set to the member the fault is in ("": the
    // event as a whole).
    std::string Check(const EventAction& does, std::uint64_t at_ms, bool end,
                      const std::string& where, std::string* member = nullptr);

    struct State {
        struct Held {
            std::string where;
            std::uint64_t since_ms = 0;
            std::optional<std::uint64_t> until_ms; // a hold's own end
        };
        std::map<int, Held> held;
        std::map<int, std::string> let_go_where;
        bool dead = false;
        bool arrested = false;
        std::string down_where;
        bool in_car = false;
        std::string car_where;
        std::int32_t player_index = PlayerState{}.index;
    };

  private:
    State state_;
};

// The fault in the time of an event at at_ms that follows `before` (the
// event at index before_index; nullptr for the first), in a session of
// duration_ms; "" when there is none.
std::string TimeFault(std::uint64_t at_ms, const ScenarioEvent* before, std::size_t before_index,
                      std::uint64_t duration_ms);

} // namespace sim
