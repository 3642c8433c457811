// NullHost.h - running a module as a script against natives that do nothing.
//
// The null host's natives (NullHost.cpp) are exported from the benchmark
// executable itself, so a module loaded here resolves its imports to them,
// just as the shipped module resolves them to the real host. The script runs
// on a stack of its own through the stand-in host's switch; Wait switches
// back to whoever called Resume().

#pragma once

#include "engine/ScriptScheduler.h"

#include <string>
#include <vector>

namespace nullhost {

// The script that Wait switches away from.
void SetScript(sim::ScriptScheduler* script);

#if defined(KORVA_NULL_HOST_RECORD)
// Every native call from now on is appended to log as "Name(args)";
// nullptr stops recording.
void RecordInto(std::vector<std::string>* log);
#endif

// A module loaded by path and run as a script. Loading failures end the
// program: a benchmark of a module that is not there measures nothing.
class ModuleScript {
  public:
    explicit ModuleScript(const std::string& path);
    ~ModuleScript();
    ModuleScript(const ModuleScript&) = delete;
    ModuleScript& operator=(const ModuleScript&) = delete;

    // Runs the script until its next Wait.
    void Resume() {
        SetScript(&scheduler_);
        scheduler_.Resume();
    }
    // Runs frames until the script is in its steady frame loop.
    void WarmUp(int frames);

  private:
    void* handle_ = nullptr;
    sim::ScriptScheduler scheduler_;
};

} // namespace nullhost
