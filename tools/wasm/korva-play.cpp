// korva-play (WebAssembly) - the program of the play page (web/): one live
// session of the plug-in in the stand-in host, driven from JavaScript.
//
// Index
//   korva_play_start       a session from a scenario file's bytes
//   korva_play_step        frames of the host (switches to the script)
//   korva_play_step_until  frames up to a time, a bounded number at a call
//   korva_play_input       an input, as a scenario event
//   korva_play_view        what to draw after the frames (PlayView.h)
//   korva_play_catalogue   the abilities' names, keys and colours; limits
//   korva_play_scenario    what was played, as a scenario file
//   korva_play_recording   the whole recording, to be watched from a moment
//   korva_play_trace_take  the call trace written since the last take
//   korva_play_text        the text of the last call that returns one
//
// One instance of this program plays one session: the page makes a new
// instance for every session, which gives the plug-in a fresh load. The
// page's own session keeps no trace; to save one, the page plays the saved
// scenario again in a fresh instance that keeps it, taking it in pieces as
// it goes (web/bridge.js).

#include "PlayView.h"
#include "engine/PluginModule.h"
#include "korva/KorvaStory.h"
#include "session/LiveSession.h"

#include <emscripten/emscripten.h>

#include <memory>
#include <string>
#include <string_view>

namespace {

std::unique_ptr<sim::LiveSession> g_session;
std::string g_text; // what the last text-returning call returned

const char* Hand(std::string text) {
    g_text = std::move(text);
    return g_text.c_str();
}

} // namespace

extern "C" {

// 0 when the session has started; otherwise 1, and korva_play_text() says
// why as korva-sim would ("file:line:column: message"). bytes: the file's
// whole content, as korva-sim would read it (its size limit, no decoding).
EMSCRIPTEN_KEEPALIVE int korva_play_start(const char* bytes, int byte_count, const char* file,
                                          int keep_trace) {
    if (g_session) {
        Hand("this instance has played its session; a new one needs a new instance");
        return 1;
    }
    sim::ScenarioError error;
    g_session =
        sim::LiveSession::Start(std::string_view(bytes, static_cast<std::size_t>(byte_count)), file,
                                sim::PluginModule::LinkedModuleName(), keep_trace != 0, &error,
                                // The linked-in plug-in is Korva, told in its own words.
                                &sim::KorvaStory::Make);
    if (!g_session) {
        Hand(error.Text());
        return 1;
    }
    Hand("");
    return 0;
}

EMSCRIPTEN_KEEPALIVE void korva_play_step(int frames) {
    for (int i = 0; g_session && i < frames; ++i) {
        if (!g_session->StepFrame()) {
            break;
        }
    }
}

// Frames while the time is before until_ms, at most most_frames of them:
// 0 when there is more to play, 1 once until_ms is reached, 2 at a fault.
EMSCRIPTEN_KEEPALIVE int korva_play_step_until(double until_ms, int most_frames) {
    if (!g_session) {
        return 2;
    }
    for (int i = 0; i < most_frames; ++i) {
        if (static_cast<double>(g_session->now_ms()) >= until_ms) {
            return 1;
        }
        if (!g_session->StepFrame()) {
            return 2;
        }
    }
    return static_cast<double>(g_session->now_ms()) >= until_ms ? 1 : 0;
}

// 0 when taken; 1 when refused, with the reason in korva_play_text(); 2
// when refused because a later event of the opened file would then be
// wrong (the page offers to take over).
EMSCRIPTEN_KEEPALIVE int korva_play_input(const char* event_json) {
    if (!g_session) {
        Hand("no session");
        return 1;
    }
    sim::LiveSession::Answer answer = g_session->Input(event_json);
    Hand(answer.refused);
    return answer.taken() ? 0 : answer.file_in_the_way ? 2 : 1;
}

EMSCRIPTEN_KEEPALIVE const char* korva_play_view(int blasts_from, int lines_from) {
    if (!g_session) {
        return Hand("null");
    }
    return Hand(sim::PlayViewJson(*g_session, static_cast<std::size_t>(blasts_from),
                                  static_cast<std::size_t>(lines_from)));
}

EMSCRIPTEN_KEEPALIVE const char* korva_play_catalogue() {
    return Hand(sim::PlayCatalogueJson());
}

EMSCRIPTEN_KEEPALIVE const char* korva_play_scenario() {
    return Hand(g_session ? g_session->ScenarioText() : "");
}

EMSCRIPTEN_KEEPALIVE const char* korva_play_recording() {
    return Hand(g_session ? g_session->RecordingText() : "");
}

// The trace's lines since the last take (a session started with
// keep_trace); their length in bytes from korva_play_text_bytes().
EMSCRIPTEN_KEEPALIVE const char* korva_play_trace_take() {
    return Hand(g_session ? g_session->TakeTrace() : "");
}

EMSCRIPTEN_KEEPALIVE int korva_play_text_bytes() {
    return static_cast<int>(g_text.size());
}

EMSCRIPTEN_KEEPALIVE const char* korva_play_text() {
    return g_text.c_str();
}

} // extern "C"
