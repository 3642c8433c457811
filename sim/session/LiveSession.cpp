#include "session/LiveSession.h"

#include "engine/Invariant.h"
#include "session/ScenarioWriter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace sim {

namespace {

using ojson = nlohmann::ordered_json;

// "50.000 s": a time as the page shows it.
std::string SecondsText(std::uint64_t ms) {
    std::string millis = std::to_string(ms % 1000);
    return std::to_string(ms / 1000) + "." + std::string(3 - millis.size(), '0') + millis + " s";
}

// Slack for what the bound on the saved file cannot know yet: the digits
// of its duration and the closing of the events' array.
constexpr std::size_t kSavedBytesSlack = 64;

} // namespace

std::unique_ptr<LiveSession> LiveSession::Start(std::string_view bytes, const std::string& file,
                                                const std::string& module_path, bool keep_trace,
                                                ScenarioError* error, StoryMaker story) {
    ScenarioRead read = ParseScenarioFileText(bytes, file);
    if (!read.scenario) {
        *error = read.error;
        return nullptr;
    }
    std::unique_ptr<LiveSession> s(new LiveSession());
    s->scenario_ = std::move(*read.scenario);
    for (std::size_t i = 0; i < s->scenario_.events.size(); ++i) {
        for (auto& [key, ref] : KeysOf(s->scenario_.events[i], 0, i)) {
            s->to_come_.emplace(key, ref);
        }
    }
    Scenario bare = s->scenario_;
    bare.events.clear();
    bare.duration_ms = kMaxDurationMs;
    s->saved_bytes_bound_ = WriteScenario(bare).size() + kSavedBytesSlack;
    for (const ScenarioEvent& e : s->scenario_.events) {
        s->saved_bytes_bound_ += WriteEventLine(e).size() + kEventLineExtraBytes;
    }

    HostOptions options;
    options.frame_ms = s->scenario_.frame_ms;
    options.seed = s->scenario_.seed;
    options.scenario_name = s->scenario_.name;
    options.trace_in_memory = keep_trace;
    s->host_ = std::make_unique<Host>(options);
    if (!s->host_->LoadModule(module_path)) {
        *error = ScenarioError{file, 0, 0, s->host_->fault()};
        return nullptr;
    }
    ApplyScenario(s->scenario_, *s->host_);
    s->log_.Begin(*s->host_, MakeStory(story));
    return s;
}

LiveSession::~LiveSession() {
    // The log watches the host's calls; the host outlives it here.
    if (host_) {
        host_->SetCallObserver(nullptr);
    }
}

bool LiveSession::StepFrame() {
    bool ran = host_->RunFrames(1);
    log_.AfterFrame();
    return ran;
}

const ScenarioEvent& LiveSession::EventOf(const StepKey& key) const {
    return key.from_input ? inputs_.at(key.index) : scenario_.events.at(key.index);
}

std::string LiveSession::Where(const StepKey& key) const {
    const ScenarioEvent& e = EventOf(key);
    return std::string(key.from_input ? "your " : "the file's ") + EventKind(e.does) + " at " +
           SecondsText(e.at_ms);
}

std::vector<std::pair<LiveSession::StepKey, LiveSession::StepRef>>
LiveSession::KeysOf(const ScenarioEvent& event, int from_input, std::size_t index) {
    std::vector<std::pair<StepKey, StepRef>> keys;
    std::vector<ScenarioStep> steps = StepsOf(event, index);
    for (std::size_t k = 0; k < steps.size(); ++k) {
        keys.push_back(
            {StepKey{steps[k].at_ms, event.at_ms, from_input, index, k}, StepRef{steps[k].end}});
    }
    return keys;
}

// The input as the event the file would hold: the given members after its
// time, parsed as the reader parses a line. nullopt, with why, when the
// reader would refuse it.
std::optional<ScenarioEvent> LiveSession::TimedEvent(std::string_view event_json,
                                                     std::uint64_t at_ms, std::string* why) {
    ojson given = ojson::parse(event_json, nullptr, false);
    if (!given.is_object() || given.contains("at_ms")) {
        *why = "an input is a scenario event without \"at_ms\"";
        return std::nullopt;
    }
    ojson timed = ojson::object();
    timed["at_ms"] = at_ms;
    for (auto it = given.begin(); it != given.end(); ++it) {
        timed[it.key()] = it.value();
    }
    return ParseEvent(timed.dump(), why);
}

// Why the saved file could not hold one more event line of line_bytes at
// at_ms: too late for korva-sim, or too big for it to read; "" when it can.
std::string LiveSession::RoomFault(std::uint64_t at_ms, std::size_t line_bytes) const {
    if (std::string late = TimeFault(at_ms, nullptr, 0, kMaxDurationMs); !late.empty()) {
        return late;
    }
    if (saved_bytes_bound_ + line_bytes > kMaxScenarioBytes) {
        return "the recording is full: its scenario file would pass " +
               std::to_string(kMaxScenarioBytes >> 20) +
               " MiB, the most korva-sim reads; save it and take over from its end";
    }
    return "";
}

// Every step at or before at_ms comes before any input from then on,
// whatever comes later, so its check is final: taken for good. Each was
// tried when its event was given, after the same steps.
void LiveSession::TakeStepsUpTo(std::uint64_t at_ms) {
    while (!to_come_.empty() && to_come_.begin()->first.at_ms <= at_ms) {
        const auto [key, ref] = *to_come_.begin();
        std::string problem = checked_.Check(EventOf(key).does, key.at_ms, ref.end, Where(key));
        KORVA_INVARIANT(problem.empty(), "a step taken by the live session was checked before");
        to_come_.erase(to_come_.begin());
    }
}

// The newest input's own steps (own) and every step still to come, in
// order, tried on a copy of the checks: the file's later events must still
// fit after it. The refusal when one does not, naming the event at fault
// when it is not the input itself.
LiveSession::Answer
LiveSession::TryWithStepsToCome(const std::vector<std::pair<StepKey, StepRef>>& own) const {
    const std::size_t index = inputs_.size() - 1;
    StepChecker trial = checked_;
    auto next_own = own.begin();
    auto next_to_come = to_come_.begin();
    while (next_own != own.end() || next_to_come != to_come_.end()) {
        bool take_own = next_to_come == to_come_.end() ||
                        (next_own != own.end() && next_own->first < next_to_come->first);
        const StepKey key = take_own ? next_own->first : next_to_come->first;
        const StepRef ref = take_own ? next_own->second : next_to_come->second;
        if (take_own) {
            ++next_own;
        } else {
            ++next_to_come;
        }
        std::string problem = trial.Check(EventOf(key).does, key.at_ms, ref.end, Where(key));
        if (!problem.empty()) {
            Answer refused{problem, false};
            if (!key.from_input || key.index != index) {
                refused.refused = Where(key) + " would then be wrong: " + problem;
                refused.file_in_the_way = !key.from_input;
            }
            return refused;
        }
    }
    return {};
}

LiveSession::Answer LiveSession::Input(std::string_view event_json) {
    const std::uint64_t at = now_ms() + host_->clock().frame_ms();
    std::string why;
    std::optional<ScenarioEvent> event = TimedEvent(event_json, at, &why);
    if (!event) {
        return {why, false};
    }
    const std::size_t line_bytes = WriteEventLine(*event).size() + kEventLineExtraBytes;
    if (std::string full = RoomFault(at, line_bytes); !full.empty()) {
        return {full, false};
    }
    TakeStepsUpTo(at);

    inputs_.push_back(std::move(*event));
    const std::size_t index = inputs_.size() - 1;
    std::vector<std::pair<StepKey, StepRef>> own = KeysOf(inputs_.back(), 1, index);
    if (Answer tried = TryWithStepsToCome(own); !tried.taken()) {
        inputs_.pop_back();
        return tried;
    }
    for (auto& [key, ref] : own) {
        to_come_.emplace(key, ref);
    }
    saved_bytes_bound_ += line_bytes;
    // Its steps as every run makes them, onto the host's timeline.
    ScheduleEvent(inputs_.back(), scenario_.events.size() + index, host_->timeline());
    return {};
}

std::string LiveSession::ScenarioText() const {
    return Text(now_ms(), std::max<std::uint64_t>(now_ms(), 1));
}

std::string LiveSession::RecordingText() const {
    return Text(kMaxDurationMs, std::max(scenario_.duration_ms, now_ms()));
}

std::string LiveSession::Text(std::uint64_t until_ms, std::uint64_t duration_ms) const {
    Scenario saved = scenario_;
    saved.events.clear();
    saved.duration_ms = duration_ms;
    // The file's events and the inputs, by time, the file's first at equal
    // times: the order the live session's checks and timeline gave them.
    auto f = scenario_.events.begin();
    auto i = inputs_.begin();
    while (f != scenario_.events.end() || i != inputs_.end()) {
        bool take_file =
            i == inputs_.end() || (f != scenario_.events.end() && f->at_ms <= i->at_ms);
        const ScenarioEvent& e = take_file ? *f++ : *i++;
        if (e.at_ms <= until_ms) {
            saved.events.push_back(e);
        }
    }
    return WriteScenario(saved);
}

} // namespace sim
