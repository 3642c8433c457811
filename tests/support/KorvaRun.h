// KorvaRun.h - the options of a session or chaos run of the Korva module as
// built for the tests, told in Korva's story.

#pragma once

#include "korva/KorvaStory.h"
#include "session/ChaosRun.h"
#include "session/SessionRun.h"

namespace korva_test {

inline sim::RunOptions KorvaRunOptions() {
    sim::RunOptions options;
    options.story = &sim::KorvaStory::Make;
    options.module_path = KORVA_MODULE_PATH;
    return options;
}

inline sim::ChaosOptions KorvaChaosOptions() {
    sim::ChaosOptions options;
    options.story = &sim::KorvaStory::Make;
    options.module_path = KORVA_MODULE_PATH;
    return options;
}

} // namespace korva_test
