// korva-play (WebAssembly) - the program of the play page (web/): one live
// session of the plug-in in the stand-in host, driven from JavaScript.
//
// Index
//   korva_play_start     a session from a scenario file's text
//   korva_play_step      frames of the host (switches to the script)
//   korva_play_input     an input, as a scenario event
//   korva_play_view      what to draw after the frames
//   korva_play_scenario  what was played, as a scenario file
//   korva_play_trace     the call trace so far
//   korva_play_text      the message of the last call that has one
//
// One instance of this program plays one session: the page makes a new
// instance for every session, which gives the plug-in a fresh load.
// korva_play_step returns nothing: the page reads what it needs through the
// other calls.

#include "engine/PluginModule.h"
#include "session/LiveSession.h"

#include <emscripten/emscripten.h>

#include <memory>
#include <string>

namespace {

std::unique_ptr<sim::LiveSession> g_session;
std::string g_text; // what the last string-returning call returned

const char* Hand(std::string text) {
    g_text = std::move(text);
    return g_text.c_str();
}

} // namespace

extern "C" {

// 0 when the session has started; otherwise 1, and korva_play_text() says
// why as korva-sim would ("file:line:column: message").
EMSCRIPTEN_KEEPALIVE int korva_play_start(const char* text, const char* file) {
    if (g_session) {
        Hand("this instance has played its session; a new one needs a new instance");
        return 1;
    }
    sim::ScenarioError error;
    g_session =
        sim::LiveSession::Start(text, file, sim::PluginModule::kLinkedModuleName, &error);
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

// 0 when taken; 1 when refused, with the reason in korva_play_text().
EMSCRIPTEN_KEEPALIVE int korva_play_input(const char* event_json) {
    if (!g_session) {
        Hand("no session");
        return 1;
    }
    std::string why = g_session->Input(event_json);
    Hand(why);
    return why.empty() ? 0 : 1;
}

EMSCRIPTEN_KEEPALIVE const char* korva_play_view(int blasts_from, int lines_from) {
    if (!g_session) {
        return Hand("null");
    }
    return Hand(g_session->ViewJson(static_cast<std::size_t>(blasts_from),
                                    static_cast<std::size_t>(lines_from)));
}

EMSCRIPTEN_KEEPALIVE const char* korva_play_scenario() {
    return Hand(g_session ? g_session->ScenarioText() : "");
}

// The trace stays where the host keeps it; its length in bytes from
// korva_play_trace_bytes().
EMSCRIPTEN_KEEPALIVE const char* korva_play_trace() {
    return g_session ? g_session->Trace().data() : "";
}

EMSCRIPTEN_KEEPALIVE int korva_play_trace_bytes() {
    return g_session ? static_cast<int>(g_session->Trace().size()) : 0;
}

EMSCRIPTEN_KEEPALIVE const char* korva_play_text() {
    return g_text.c_str();
}

} // extern "C"
