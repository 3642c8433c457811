// ScenarioSteps.cpp - a scenario's events as timed changes to the world.
//
// Index
//   Settings and the world's start
//   The steps of each kind of event (their words and their actions)
//   The whole scenario, in the host's order; applying it
//   Checks: times, key names, events that contradict each other

#include "session/ScenarioSteps.h"

#include "natives/Host.h"
#include "world/KeyNames.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

namespace sim {

//-----------------------------------------------------------------------------
// Settings and the world's start
//-----------------------------------------------------------------------------

void ApplySettings(const SettingsChange& c, World& w) {
    // Each member read here is optional, and one that is absent leaves the world's value as it
    // stands. The same function can therefore serve the world's start and a settings event in the
    // middle of a session.
    WorldSettings& s = w.settings;
    if (c.fire_burn_ms) {
        s.fire_burn_ms = *c.fire_burn_ms;
    }
    if (c.anim_load_delay_ms) {
        s.anim_load_delay_ms = *c.anim_load_delay_ms;
    }
    if (c.anim_load_delay_by_group) {
        // Merged group by group: a group the change does not name keeps the delay it had. With 1
        // -> 50 and 2 -> 80 set, a change of 2 -> 10 leaves 1 at 50. The durations per animation
        // below merge the same way.
        for (const auto& [group, ms] : *c.anim_load_delay_by_group) {
            s.anim_load_delay_by_group[group] = ms;
        }
    }
    if (c.anim_duration_ms) {
        for (const auto& [anim, ms] : *c.anim_duration_ms) {
            s.anim_duration[anim] = ms;
        }
    }
    if (c.anim_default_duration_ms) {
        s.anim_default_duration_ms = *c.anim_default_duration_ms;
    }
    if (c.shooter_delay_ms) {
        s.shooter_delay_ms = *c.shooter_delay_ms;
    }
    if (c.shooting_ms) {
        s.shooting_ms = *c.shooting_ms;
    }
    if (c.ground_z) {
        s.ground_z = *c.ground_z;
    }
    if (c.ground_areas) {
        // Unlike the maps above, the areas are replaced as a whole, so a change has to give the
        // full list, and an empty one that is present clears them.
        s.ground_areas = *c.ground_areas;
    }
    if (c.water_areas) {
        s.water_areas = *c.water_areas;
    }
    s.gravity = c.gravity.value_or(s.gravity);
    s.running_speed = c.running_speed.value_or(s.running_speed);
    s.running_jump_vz = c.running_jump_vz.value_or(s.running_jump_vz);
    s.standing_jump_vz = c.standing_jump_vz.value_or(s.standing_jump_vz);
    s.running_jump_anim_ms = c.running_jump_anim_ms.value_or(s.running_jump_anim_ms);
    s.standing_jump_anim_ms = c.standing_jump_anim_ms.value_or(s.standing_jump_anim_ms);
}

// Writes straight into the world and puts nothing on the timeline. What the start leaves out keeps
// the value the world was built with.
void ApplyWorldStart(const WorldStart& start, World& w) {
    ApplySettings(start.settings, w);
    Character& me = w.player_char();
    me.armour = start.armour.value_or(me.armour);
    w.player.max_armour = start.max_armour.value_or(w.player.max_armour);
    w.player.wanted_level = start.wanted_level.value_or(w.player.wanted_level);
    me.pos = start.position.value_or(me.pos);
    me.heading_deg = start.heading.value_or(me.heading_deg);
    w.player.targetting = start.aiming.value_or(w.player.targetting);
}

//-----------------------------------------------------------------------------
// The steps of each kind of event
//-----------------------------------------------------------------------------

namespace {

std::string MsText(std::uint64_t ms) {
    return std::to_string(ms) + " ms";
}

// Collects one event's steps.
class StepMaker {
  public:
    // out is borrowed and has to outlive the maker. index goes into each step, which is how a
    // check finds its way from a step back to the event.
    StepMaker(std::uint64_t at_ms, std::size_t index, int line, std::vector<ScenarioStep>* out)
        : at_ms_(at_ms), index_(index), line_(line), out_(out) {}

    std::uint64_t at_ms() const { return at_ms_; }
    int line() const { return line_; } // the event's line in its file; 0: none

    // The event's own change, at its time.
    void Now(std::string what, Timeline::Action action) {
        out_->push_back(ScenarioStep{at_ms_, index_, false, std::move(what), std::move(action)});
    }
    // Its end, later.
    void Later(std::uint64_t after_ms, std::string what, Timeline::Action action) {
        // An event at 1000 ms with after_ms 300 gives a step at 1300 ms. The true marks it as the
        // second step; StepCheck is handed the same event for both steps and tells them apart by
        // this flag.
        out_->push_back(
            ScenarioStep{at_ms_ + after_ms, index_, true, std::move(what), std::move(action)});
    }

  private:
    std::uint64_t at_ms_;
    std::size_t index_;
    int line_;
    std::vector<ScenarioStep>* out_;
};

// The key code is captured by value because the action runs long after the event was read. The
// unnamed argument is the time the action runs at, which a key change does not need.
Timeline::Action PressKey(int vk) {
    return [vk](World& w, std::uint64_t) { w.keys.Press(vk); };
}
Timeline::Action ReleaseKey(int vk) {
    return [vk](World& w, std::uint64_t) { w.keys.Release(vk); };
}

// The Steps overloads are chosen by type in StepsOf's visit, so a kind of event that has no
// overload here does not compile.
void Steps(const events::Press& e, StepMaker& m) {
    m.Now(KeyName(e.key) + " down", PressKey(e.key));
}

void Steps(const events::Release& e, StepMaker& m) {
    m.Now(KeyName(e.key) + " up", ReleaseKey(e.key));
}

// Shared by taps and holds, which differ in nothing here. For 200 ms from 1000 ms the key goes
// down at 1000 and up at 1200; with for_ms 0 both steps fall at one time and keep this order.
void HoldSteps(int vk, std::uint64_t for_ms, StepMaker& m) {
    m.Now(KeyName(vk) + " down (held " + MsText(for_ms) + ")", PressKey(vk));
    m.Later(for_ms, KeyName(vk) + " up", ReleaseKey(vk));
}
void Steps(const events::Tap& e, StepMaker& m) {
    HoldSteps(e.key, e.for_ms, m);
}
void Steps(const events::Hold& e, StepMaker& m) {
    HoldSteps(e.key, e.for_ms, m);
}

void Steps(const events::KeyState& e, StepMaker& m) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(e.state));
    // The raw value goes to the keyboard as given, without passing through Press or Release.
    // StepCheck asks Keyboard::IsDown whether it counts as held.
    m.Now(KeyName(e.key) + " state 0x" + hex,
          [vk = e.key, raw = e.state](World& w, std::uint64_t) { w.keys.SetRaw(vk, raw); });
}

// set: a plain function, so that the actions made from it hold no state.
void SwitchSteps(const events::Switch& e, const char* on_text, const char* off_text,
                 void (*set)(World&, bool), StepMaker& m) {
    // Copied out so that the actions capture a bool and a function pointer and do not refer to e,
    // which may be gone when they run.
    bool on = e.on;
    m.Now(on ? on_text : off_text, [set, on](World& w, std::uint64_t) { set(w, on); });
    if (e.for_ms) {
        // The second step sets the opposite of on, whatever the value was before the event, and
        // swaps the texts to match. Control off for 500 ms reads "loses control", then 500 ms
        // later "regains control" and sets true.
        m.Later(*e.for_ms, on ? off_text : on_text,
                [set, on](World& w, std::uint64_t) { set(w, !on); });
    }
}
void Steps(const events::Aim& e, StepMaker& m) {
    // The lambda captures nothing, which is what lets it convert to the plain function pointer
    // SwitchSteps takes. A capture added here would not compile.
    SwitchSteps(
        e, "the player aims at something", "the player stops aiming",
        [](World& w, bool on) { w.player.targetting = on; }, m);
}
void Steps(const events::Control& e, StepMaker& m) {
    SwitchSteps(
        e, "the player regains control", "the player loses control",
        [](World& w, bool on) { w.player.control = on; }, m);
}
void Steps(const events::Fade& e, StepMaker& m) {
    SwitchSteps(
        e, "the screen starts fading", "the screen stops fading",
        [](World& w, bool on) { w.screen_fading = on; }, m);
}
void Steps(const events::Water& e, StepMaker& m) {
    SwitchSteps(
        e, "the player goes into the water", "the player climbs out of the water",
        [](World& w, bool in) {
            if (in) {
                w.EnterWater();
            } else {
                w.LeaveWater();
            }
        },
        m);
}

void Steps(const events::Die&, StepMaker& m) {
    m.Now("the player dies", [](World& w, std::uint64_t) { w.KillPlayer(); });
}

void Steps(const events::Arrest&, StepMaker& m) {
    m.Now("the player is being arrested",
          [](World& w, std::uint64_t) { w.player.arrested = true; });
}

void Steps(const events::Respawn&, StepMaker& m) {
    m.Now("the player respawns", [](World& w, std::uint64_t) { w.RespawnPlayer(); });
}

void Steps(const events::EnterCar& e, StepMaker& m) {
    m.Now(e.taxi ? "the player takes a taxi" : "the player gets into a car",
          [taxi = e.taxi](World& w, std::uint64_t) { w.EnterCar(taxi); });
}

void Steps(const events::LeaveCar&, StepMaker& m) {
    m.Now("the player leaves the car", [](World& w, std::uint64_t) { w.LeaveCar(); });
}

void Steps(const events::Jump& e, StepMaker& m) {
    // Filled in while the steps are made, then copied into the action. The one value left for the
    // run is now_ms, the time the jump really starts.
    JumpStart start;
    start.kind = e.kind;
    start.left_foot = e.left_foot;
    start.speed = e.speed;
    start.anim_ms = e.anim_ms;
    // The take-off delay is the one member given a default here; speed and anim_ms are passed on
    // as the event has them.
    start.takeoff_delay_ms = e.takeoff_delay_ms.value_or(0);
    m.Now(std::string(e.kind == JumpKind::Running ? "running" : "standing") + " jump",
          [start](World& w, std::uint64_t now_ms) { w.StartJump(start, now_ms); });
}

void Steps(const events::Fall& e, StepMaker& m) {
    std::ostringstream what;
    what << "the player falls from " << e.height_m << " m";
    m.Now(what.str(), [height = e.height_m](World& w, std::uint64_t) {
        Character& me = w.player_char();
        // Car and water are cleared first, since a player still marked as in either would not be
        // simply falling.
        me.car = 0;
        me.in_water = false;
        // The height counts from the ground under the player's present x and y, not from the
        // present z: over ground at 10, a fall of 5 m starts at z 15.
        me.pos.z = w.GroundZ(me.pos.x, me.pos.y) + height;
        // Any speed from an earlier motion is dropped, so the fall starts from rest.
        me.velocity = Vec3{};
        me.in_air = true;
    });
}

void Steps(const events::Wanted& e, StepMaker& m) {
    m.Now("the wanted level becomes " + std::to_string(e.level),
          [level = e.level](World& w, std::uint64_t) { w.player.wanted_level = level; });
}

void Steps(const events::Armour& e, StepMaker& m) {
    m.Now("the armour is set to " + std::to_string(e.value),
          [v = e.value](World& w, std::uint64_t) { w.player_char().armour = v; });
}

void Steps(const events::MaxArmour& e, StepMaker& m) {
    m.Now("the maximum armour is set to " + std::to_string(e.value),
          [v = e.value](World& w, std::uint64_t) { w.player.max_armour = v; });
}

void Steps(const events::Move& e, StepMaker& m) {
    std::ostringstream what;
    what << "the player is moved";
    if (e.x || e.y) {
        what << " to (" << e.x.value_or(0) << ", " << e.y.value_or(0) << ")";
    }
    if (e.heading) {
        what << " facing " << *e.heading << " degrees";
    }
    m.Now(what.str(), [e](World& w, std::uint64_t) {
        Character& me = w.player_char();
        // Read when the step runs, not when it is made, so a coordinate left out keeps whatever
        // the player has by then.
        me.pos.x = e.x.value_or(me.pos.x);
        me.pos.y = e.y.value_or(me.pos.y);
        me.pos.z = e.z.value_or(me.pos.z);
        me.heading_deg = e.heading.value_or(me.heading_deg);
        // A move that gives just a height or a heading skips this. The flag tells the world
        // whether the event set z itself.
        if (e.x || e.y) {
            w.FollowWater(me, e.z.has_value());
        }
    });
}

// The world walks; the arrival is a step of its own so that it keeps its
// place among the events of its frame.
void Steps(const events::Walk& e, StepMaker& m) {
    std::ostringstream what;
    what << "the player walks to (" << e.x << ", " << e.y << ") in " << e.for_ms << " ms";
    // Two times go to the world: due_ms, when the scenario says the walk begins, and now_ms, when
    // the action is run, which may be later.
    m.Now(what.str(), [e, due_ms = m.at_ms()](World& w, std::uint64_t now_ms) {
        w.StartWalk(e.x, e.y, e.for_ms, due_ms, now_ms);
    });
    // The arrival carries no target or position of its own and just hands the world the time. Its
    // text is empty because the setting out has already announced the walk.
    m.Later(e.for_ms, "", [](World& w, std::uint64_t now_ms) { w.ArriveIfDue(now_ms); });
}

void Steps(const events::Go& e, StepMaker& m) {
    std::ostringstream what;
    what << "the player walks on facing " << e.heading << " degrees at " << e.speed << " m/s";
    m.Now(what.str(), [e](World& w, std::uint64_t) { w.Go(e.heading, e.speed); });
}

void Steps(const events::Stop&, StepMaker& m) {
    m.Now("the player stops", [](World& w, std::uint64_t) { w.Stop(); });
}

void Steps(const events::RemoveMember& e, StepMaker& m) {
    m.Now(std::string("the game ") + (e.kill ? "kills" : "removes") + " squad member " +
              std::to_string(e.member),
          [n = e.member, kill = e.kill](World& w, std::uint64_t now_ms) {
              // The squad as the game sees it: the living characters in the
              // player's group, oldest first.
              std::uint32_t seen = 0;
              // Members count from 1. With a dead member followed by two living ones, n = 2 picks
              // the last of the three. An n of 0, or one above the number of living members,
              // matches nobody and the step does nothing.
              for (const Character& c : w.chars) {
                  // ++seen stands last so that it counts characters that passed the other tests
                  // and no others. Group 0 is excluded by itself: without that test, characters
                  // with no group would match a player whose group is 0.
                  if (!c.is_player && c.exists && !c.dead && c.group != 0 &&
                      c.group == w.player.group && ++seen == n) {
                      // The loop has to end with this call: c refers into w.chars, which a removal
                      // may change.
                      w.RemoveCharByGame(c.handle, kill, now_ms);
                      return;
                  }
              }
          });
}

void Steps(const events::Settings& e, StepMaker& m) {
    std::string names;
    for (const std::string& name : e.change.Names()) {
        names += (names.empty() ? "" : ", ") + name;
    }
    // The whole change is copied into the action and applied by ApplySettings, so settings it does
    // not name stay as they are at that moment.
    m.Now("settings change: " + names,
          [change = e.change](World& w, std::uint64_t) { ApplySettings(change, w); });
}

void Steps(const events::Player& e, StepMaker& m) {
    // The text grows by the members that are given: index 2 with playing false reads "the player:
    // index 2 not playing". The action below likewise leaves the others alone.
    std::string what = "the player:";
    if (e.index) {
        what += " index " + std::to_string(*e.index);
    }
    if (e.playing) {
        what += *e.playing ? " playing" : " not playing";
    }
    if (e.has_char) {
        what += *e.has_char ? " with a character" : " without a character";
    }
    m.Now(what, [e](World& w, std::uint64_t) {
        w.player.index = e.index.value_or(w.player.index);
        w.player.playing = e.playing.value_or(w.player.playing);
        w.player.has_char = e.has_char.value_or(w.player.has_char);
    });
}

void Steps(const events::Draws& e, StepMaker& m) {
    std::ostringstream what;
    std::size_t n = e.values.size();
    what << "the next "
         << (n == 1 ? "random draw answers " : std::to_string(n) + " random draws answer ");
    // The first few, enough to recognise them by.
    constexpr std::size_t kShown = 8;
    for (std::size_t i = 0; i < n && i < kShown; ++i) {
        // The values 4, 5, 6 read "4, 5 and 6". The first value is tested first, so a single one
        // gets no "and". Past kShown values the last is not reached, and the commas run on to the
        // dots.
        what << (i == 0 ? "" : i + 1 == n ? " and " : ", ") << e.values[i];
    }
    if (n > kShown) {
        what << " ...";
    }
    // The line is captured now because the maker is gone by the time the action runs. It goes
    // along with the values so that the queue can tell which event they came from.
    m.Now(what.str(), [values = e.values, line = m.line()](World& w, std::uint64_t) {
        w.QueueDraws(values, line);
    });
}

} // namespace

std::vector<ScenarioStep> StepsOf(const ScenarioEvent& event, std::size_t index) {
    std::vector<ScenarioStep> steps;
    // m writes into the local vector through a pointer, so it must not be used after the return.
    // An event yields its own change first and at most one later step.
    StepMaker m(event.at_ms, index, event.line, &steps);
    std::visit([&m](const auto& e) { Steps(e, m); }, event.does);
    return steps;
}

//-----------------------------------------------------------------------------
// The whole scenario
//-----------------------------------------------------------------------------

std::vector<ScenarioStep> ScenarioSteps(const Scenario& scenario) {
    std::vector<ScenarioStep> steps;
    for (std::size_t i = 0; i < scenario.events.size(); ++i) {
        std::vector<ScenarioStep> mine = StepsOf(scenario.events[i], i);
        // mine is discarded after this, so its texts and actions can be moved instead of copied.
        std::move(mine.begin(), mine.end(), std::back_inserter(steps));
    }
    // Made in the order of the events: a stable sort by time keeps that
    // order at equal times.
    std::stable_sort(steps.begin(), steps.end(), [](const ScenarioStep& a, const ScenarioStep& b) {
        // Sorting is needed because a later step can fall after the next event: a hold at 100 ms
        // for 200 ms ends at 300, behind an event at 250. If the next event presses the same key
        // at 300, the release still comes first, as it was made first, and the two do not overlap.
        return a.at_ms < b.at_ms;
    });
    return steps;
}

void ScheduleEvent(const ScenarioEvent& event, std::size_t index, Timeline& timeline) {
    for (ScenarioStep& step : StepsOf(event, index)) {
        // The timeline takes the time, text and action. The event's index and the end flag stay
        // behind; they serve the checks.
        timeline.At(step.at_ms, std::move(step.what), std::move(step.action));
    }
}

void ApplyScenario(const Scenario& scenario, Host& host) {
    // The start is written at once, so it is in place before any step can run, even one at 0 ms.
    ApplyWorldStart(scenario.world, host.world());
    // The timeline keeps the order steps are put on in at equal times: the
    // order of ScenarioSteps.
    for (std::size_t i = 0; i < scenario.events.size(); ++i) {
        ScheduleEvent(scenario.events[i], i, host.timeline());
    }
}

//-----------------------------------------------------------------------------
// Checks
//-----------------------------------------------------------------------------

namespace {

// How a message names another event: by its line in the file, or by its
// place among the events when it was not read from one.
std::string Where(const ScenarioEvent& e, std::size_t index) {
    // The index counts from 0 and the message from 1: index 0 without a line reads "event 1".
    return e.line > 0 ? "line " + std::to_string(e.line) : "event " + std::to_string(index + 1);
}

// One step, checked against the state and added to it; "" when it fits.
class StepCheck {
  public:
    using CheckState = StepChecker::State;
    // Made for one step and dropped. A step that is refused must return before it touches s_, so
    // that the state still describes the steps that fitted; a new operator has to keep to that.
    StepCheck(CheckState& s, std::uint64_t at_ms, bool end, const std::string& where)
        : s_(s), at_ms_(at_ms), end_(end), where_(where) {}

    std::string operator()(const events::Press& e) { return Press(e.key, std::nullopt); }
    std::string operator()(const events::Release& e) { return Release(e.key); }
    std::string operator()(const events::Tap& e) { return Hold(e.key, e.for_ms); }
    std::string operator()(const events::Hold& e) { return Hold(e.key, e.for_ms); }
    std::string operator()(const events::KeyState& e) {
        // A raw state is never refused. Down replaces any entry for the key, including a running
        // hold's. Up during a hold removes the entry, so the hold's own end is then reported as
        // releasing a key this event let go.
        if (Keyboard::IsDown(e.state)) {
            s_.held[e.key] = CheckState::Held{where_, at_ms_, std::nullopt};
        } else if (s_.held.erase(e.key) > 0) {
            s_.let_go_where[e.key] = where_;
        }
        return "";
    }
    std::string operator()(const events::Die&) {
        if (s_.dead) {
            return "the player dies while dead already (since " + s_.down_where +
                   "); a respawn comes between deaths";
        }
        // Dying while being arrested is allowed and leaves both flags set; down_where then names
        // the death, the later of the two.
        s_.dead = true;
        s_.down_where = where_;
        return "";
    }
    std::string operator()(const events::Arrest&) {
        if (s_.dead || s_.arrested) {
            return std::string("an arrest of a player who is ") +
                   (s_.dead ? "dead" : "being arrested already") + " (since " + s_.down_where + ")";
        }
        s_.arrested = true;
        s_.down_where = where_;
        return "";
    }
    std::string operator()(const events::Respawn&) {
        // Either flag is enough for a respawn, and both are cleared because a death during an
        // arrest leaves both set.
        if (!s_.dead && !s_.arrested) {
            return "a respawn of a player who is neither dead nor being arrested";
        }
        s_.dead = false;
        s_.arrested = false;
        s_.in_car = false; // the game puts the player back on foot
        return "";
    }
    std::string operator()(const events::EnterCar&) {
        if (s_.in_car) {
            return "the player gets into a car while in one (since " + s_.car_where +
                   "); leave_car comes first";
        }
        s_.in_car = true;
        s_.car_where = where_;
        return "";
    }
    std::string operator()(const events::LeaveCar&) {
        if (!s_.in_car) {
            return "the player leaves a car without being in one";
        }
        s_.in_car = false;
        return "";
    }
    std::string operator()(const events::Water& e) {
        if (!end_ && e.on) {
            s_.in_car = false; // into the water leaves any car behind
        }
        return "";
    }
    std::string operator()(const events::Jump&) {
        if (s_.in_car) {
            return "a jump from inside a car; leave_car comes first";
        }
        return "";
    }
    // The plug-in reads the player's index at the top of a frame and keeps
    // it through the waits of whatever it does next, passing it back to the
    // game: an index that changes under it is one the game never gave, a
    // fault of the host. The index is set before the session begins, or not
    // at all.
    std::string operator()(const events::Player& e) {
        // An event that leaves the index out, or repeats the present one, fits at any time. With
        // index 0, a change to 2 passes at 0 ms and is refused at 1000 ms.
        if (!e.index || *e.index == s_.player_index) {
            return "";
        }
        if (at_ms_ > 0) {
            member_ = "index";
            return "the player's index changes from " + std::to_string(s_.player_index) + " to " +
                   std::to_string(*e.index) + " at " + MsText(at_ms_) +
                   ", while the session runs; the game gives a player one index for a session: "
                   "set it by an event at 0 ms";
        }
        s_.player_index = *e.index;
        return "";
    }
    // The rest contradicts nothing.
    template <typename Other> std::string operator()(const Other&) { return ""; }

    // The member the fault is in; "": the event as a whole.
    const std::string& member() const { return member_; }

  private:
    std::string Hold(int vk, std::uint64_t for_ms) {
        // Both steps of a hold arrive with the same values. The first presses with the planned end
        // noted, say 1000 + 300 = 1300; the second comes with at_ms_ already 1300 and releases.
        if (!end_) {
            return Press(vk, at_ms_ + for_ms);
        }
        return Release(vk);
    }
    std::string Press(int vk, std::optional<std::uint64_t> until_ms) {
        auto it = s_.held.find(vk);
        if (it != s_.held.end()) {
            std::string by = it->second.where + " holds it from " + MsText(it->second.since_ms);
            // A hold knows its end, a plain press does not, so the message reads "from 1000 ms to
            // 1300 ms" for the one and "from 1000 ms" for the other.
            if (it->second.until_ms) {
                by += " to " + MsText(*it->second.until_ms);
            }
            return KeyName(vk) + " is pressed at " + MsText(at_ms_) + " while it is still held (" +
                   by + "): holds of one key cannot overlap";
        }
        s_.held[vk] = CheckState::Held{where_, at_ms_, until_ms};
        return "";
    }
    std::string Release(int vk) {
        auto it = s_.held.find(vk);
        if (it == s_.held.end()) {
            // Kept for this message alone: it tells a key that some event let go from one that was
            // not down at any step so far.
            auto before = s_.let_go_where.find(vk);
            std::string why = before == s_.let_go_where.end() ? "it was never pressed"
                                                              : before->second + " let it go";
            return "release of " + KeyName(vk) + " at " + MsText(at_ms_) + ", which is not held (" +
                   why + ")";
        }
        s_.held.erase(it);
        s_.let_go_where[vk] = where_;
        return "";
    }

    CheckState& s_;
    std::uint64_t at_ms_;
    bool end_;
    // Refers to the caller's string, which has to last through the check; the state stores its own
    // copies.
    const std::string& where_;
    std::string member_;
};

// The key an event names, if it names one.
std::optional<int> KeyOf(const EventAction& action) {
    return std::visit(
        [](const auto& e) -> std::optional<int> {
            // Selects by the presence of a member called key, so a new kind of event that has one
            // is covered without a change here.
            if constexpr (requires { e.key; }) {
                return e.key;
            } else {
                return std::nullopt;
            }
        },
        action);
}

} // namespace

std::string StepChecker::Check(const EventAction& does, std::uint64_t at_ms, bool end,
                               const std::string& where, std::string* member) {
    StepCheck check(state_, at_ms, end, where);
    // check is passed as an lvalue, so the visit works on this very object and member_ can be read
    // from it afterwards.
    std::string problem = std::visit(check, does);
    if (member != nullptr) {
        *member = check.member();
    }
    return problem;
}

std::string TimeFault(std::uint64_t at_ms, const ScenarioEvent* before, std::size_t before_index,
                      std::uint64_t duration_ms) {
    // Equal times pass, since events at one time are applied in their own order.
    if (before != nullptr && at_ms < before->at_ms) {
        return "events must come in time order: this one at " + MsText(at_ms) + " follows one at " +
               MsText(before->at_ms) + " (" + Where(*before, before_index) + ")";
    }
    // The end itself still counts: with duration_ms 5000 an event at 5000 passes and one at 5001
    // does not. The event's own time is what is tested, not that of its second step.
    if (at_ms > duration_ms) {
        return "this event at " + MsText(at_ms) + " comes after the session's end (" +
               "duration_ms " + std::to_string(duration_ms) + ")";
    }
    return "";
}

std::optional<EventFault> CheckScenario(const Scenario& scenario) {
    const std::vector<ScenarioEvent>& events = scenario.events;
    for (std::size_t i = 0; i < events.size(); ++i) {
        // For the first event i - 1 wraps round, which does no harm: TimeFault reads the index
        // just when before is not null.
        std::string fault = TimeFault(events[i].at_ms, i > 0 ? &events[i - 1] : nullptr, i - 1,
                                      scenario.duration_ms);
        if (!fault.empty()) {
            return EventFault{i, true, "", fault};
        }
        if (std::optional<int> vk = KeyOf(events[i].does)) {
            // The code is turned into a name and back. It passes if the name gives the same code
            // again; a name that is unknown, or that belongs to another code, would not bring the
            // event back from a file.
            std::optional<int> named = KeyCodeFromName(KeyName(*vk));
            if (!named || *named != *vk) {
                return EventFault{i, false, "",
                                  "key code " + std::to_string(*vk) +
                                      " has no name that a scenario file could give"};
            }
        }
    }
    StepChecker checker;
    // The steps are made for their times, order and end flags; their actions are not run, so the
    // check needs no world. One checker goes through them all, as each step is judged by what the
    // earlier ones left.
    for (const ScenarioStep& step : ScenarioSteps(scenario)) {
        const ScenarioEvent& e = events[step.event];
        std::string member;
        std::string problem =
            checker.Check(e.does, step.at_ms, step.end, Where(e, step.event), &member);
        if (!problem.empty()) {
            // step.event leads to the event that made the step, so a fault in a hold's release is
            // reported against the hold.
            return EventFault{step.event, false, member, problem};
        }
    }
    return std::nullopt;
}

} // namespace sim
