// LiveSession.h - a session played as it happens: the play page's.
//
// Index
//   LiveSession::Start   a scenario file's text (or a blank one) as the start
//   StepFrame            one frame of the host, watched by the session log
//   Input                what the player does, as a scenario event
//   ScenarioText         what was played, as a scenario file
//   ViewJson             what the page draws after a frame
//
// Every input is a scenario event ({"do": "press", "key": "NUMPAD5"}, ...)
// taken at the time of the next frame. It is checked with everything played
// before it, as the scenario reader checks a file, and its actions are the
// ones the reader makes of it, so that the scenario written at the end plays
// in korva-sim to the very trace this session wrote. An input the reader
// would refuse is refused here, with the reader's reason, and changes
// nothing.

#pragma once

#include "natives/Host.h"
#include "session/Scenario.h"
#include "session/SessionLog.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class LiveSession {
  public:
    // Starts a session from a scenario file's text (file names it in
    // errors). nullptr, with the reader's error (or the host's fault, at
    // line 0), when the text is refused or the module cannot be loaded.
    static std::unique_ptr<LiveSession> Start(std::string_view text, const std::string& file,
                                              const std::string& module_path, ScenarioError* error);
    ~LiveSession();
    LiveSession(const LiveSession&) = delete;
    LiveSession& operator=(const LiveSession&) = delete;

    // One frame. False once the run has a fault (the session stops there).
    bool StepFrame();

    // Records one input, a JSON object without "at_ms", at the next frame's
    // time; "" when taken, otherwise why it is refused.
    std::string Input(std::string_view event_json);

    // The session so far as a scenario file: the starting file's members,
    // its events and the inputs up to the last frame played, in time order,
    // one event a line, and a duration that ends at the last frame.
    std::string ScenarioText() const;

    // The call trace so far.
    std::string_view Trace() const { return host_->trace().text(); }

    // The world after the last frame, for drawing: the player, korva, the
    // wanted level, texts on screen, the squad and the shooter, cars, the
    // ground and water, the blasts from index blasts_from on and the
    // timeline lines from lines_from on (as korva-sim run prints them).
    std::string ViewJson(std::size_t blasts_from, std::size_t lines_from) const;

    const Scenario& scenario() const { return scenario_; }
    const SessionLog& log() const { return log_; }
    Host& host() { return *host_; }
    std::uint64_t now_ms() const { return host_->clock().now_ms(); }

  private:
    LiveSession() = default;
    // The file as given, with these events, lasting duration_ms; line_of
    // (when given) receives the line of each event in the text.
    std::string Text(const std::vector<nlohmann::ordered_json>& events, std::uint64_t duration_ms,
                     std::vector<int>* line_of) const;
    // Every event of the file and the inputs, in the order the file gets
    // them: by time, the file's first at equal times.
    std::vector<nlohmann::ordered_json> Events(std::uint64_t until_ms) const;

    nlohmann::ordered_json base_; // the starting file, its events aside
    std::vector<nlohmann::ordered_json> base_events_;
    std::vector<nlohmann::ordered_json> inputs_;
    std::string file_;
    Scenario scenario_;
    std::unique_ptr<Host> host_;
    SessionLog log_;
};

} // namespace sim
