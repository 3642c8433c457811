// LiveSession.h - a session played as it happens: the play page's.
//
// Index
//   LiveSession::Start   a scenario file's bytes (or a blank one) as the start
//   StepFrame            one frame of the host, watched by the session log
//   Input                what the player does, as a scenario event
//   ScenarioText         what was played, as a scenario file
//   TakeTrace            the call trace, when the session keeps it
//
// Every input is a scenario event ({"do": "press", "key": "NUMPAD5"}, ...)
// taken at the time of the next frame. It is checked as the scenario reader
// checks a file, with everything played before it and the file's events
// still to come, and its actions are the ones the reader makes of it, so
// that the scenario written when saving plays in korva-sim to the very
// trace this session would write. An input the reader would refuse is
// refused here, with the reader's reason in the page's words, and changes
// nothing.
//
// The session is kept as plain data (the file's Scenario and the inputs),
// and an input is checked incrementally: the checker's state after every
// step that can no longer change (those at or before the input's time) is
// kept, and only the steps still to come are tried on a copy of it. An
// input costs the same after ten thousand inputs as after ten; the file is
// written only when saved.
//
// The page's session does not keep its trace: the trace follows from the
// scenario, so the page saves it by playing the saved scenario again in a
// session of its own that keeps it (keep_trace) and hands it over in pieces.

#pragma once

#include "natives/Host.h"
#include "session/Scenario.h"
#include "session/ScenarioSteps.h"
#include "session/SessionLog.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class LiveSession {
  public:
    // Starts a session from a scenario file's bytes, refused as korva-sim
    // refuses the file (file names it in errors). nullptr, with the reader's
    // error (or the host's fault, at line 0), when the bytes are refused or
    // the module cannot be loaded. keep_trace: the trace is kept in memory
    // until taken (TakeTrace).
    static std::unique_ptr<LiveSession> Start(std::string_view bytes, const std::string& file,
                                              const std::string& module_path, bool keep_trace,
                                              ScenarioError* error, StoryMaker story = nullptr);
    ~LiveSession();
    LiveSession(const LiveSession&) = delete;
    LiveSession& operator=(const LiveSession&) = delete;

    // One frame. False once the run has a fault (the session stops there).
    bool StepFrame();

    struct Answer {
        std::string refused; // "" when the input is taken; otherwise why not
        // The input itself fits, but a later event of the opened file would
        // then be wrong: the player may take over (drop the file's events
        // after now) and give it again.
        bool file_in_the_way = false;
        bool taken() const { return refused.empty(); }
    };
    // Records one input, a JSON object without "at_ms", at the next frame's
    // time.
    Answer Input(std::string_view event_json);

    // The session so far as a scenario file: the starting file's members,
    // its events and the inputs up to the last frame played, in time order,
    // one event a line, and a duration that ends at the last frame (at
    // least 1 ms: korva-sim refuses a session of none).
    std::string ScenarioText() const;
    // The whole recording, to be watched again from its start: every event
    // of the file and every input, lasting to the file's end or to now,
    // whichever is later.
    std::string RecordingText() const;
    // What ScenarioText would hold at most, in bytes, were it written now
    // with every event of the file: an input that would take it past
    // kMaxScenarioBytes is refused, so the page never saves what korva-sim
    // refuses.
    std::size_t saved_bytes_bound() const { return saved_bytes_bound_; }

    // The trace lines written since the last take (keep_trace only).
    std::string TakeTrace() { return host_->trace().TakeText(); }

    const Scenario& scenario() const { return scenario_; }
    const SessionLog& log() const { return log_; }
    Host& host() { return *host_; }
    const Host& host() const { return *host_; }
    std::uint64_t now_ms() const { return host_->clock().now_ms(); }
    std::size_t inputs() const { return inputs_.size(); }

  private:
    LiveSession() = default;
    // The file's events and the inputs up to until_ms, by time, the file's
    // first at equal times, as a scenario file lasting duration_ms.
    std::string Text(std::uint64_t until_ms, std::uint64_t duration_ms) const;

    // One step of an event still to come, in the order the host applies
    // steps: by time, then as the saved file orders the events (by time,
    // the file's first at equal times, inputs as given), an event's own
    // steps in theirs.
    struct StepKey {
        std::uint64_t at_ms = 0;
        std::uint64_t event_at_ms = 0;
        int from_input = 0; // 0: the file's event
        std::size_t index = 0;
        std::size_t step = 0;
        auto operator<=>(const StepKey&) const = default;
    };
    struct StepRef {
        bool end = false;
    };
    const ScenarioEvent& EventOf(const StepKey& key) const;
    // How messages name an event: by what it does and when, and whose.
    std::string Where(const StepKey& key) const;
    static std::vector<std::pair<StepKey, StepRef>> KeysOf(const ScenarioEvent& event,
                                                           int from_input, std::size_t index);
    // The parts of Input, in its order.
    static std::optional<ScenarioEvent> TimedEvent(std::string_view event_json, std::uint64_t at_ms,
                                                   std::string* why);
    std::string RoomFault(std::uint64_t at_ms, std::size_t line_bytes) const;
    void TakeStepsUpTo(std::uint64_t at_ms);
    Answer TryWithStepsToCome(const std::vector<std::pair<StepKey, StepRef>>& own) const;

    Scenario scenario_; // as read: the file's events
    std::vector<ScenarioEvent> inputs_;
    // The checks: every step at or before the last input's time taken, and
    // the steps still to come.
    StepChecker checked_;
    std::map<StepKey, StepRef> to_come_;
    std::size_t saved_bytes_bound_ = 0;
    std::unique_ptr<Host> host_;
    SessionLog log_;
};

} // namespace sim
