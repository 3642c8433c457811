// RunTrace.h - the trace file of a whole run.
//
// A session or a chaos run writes its trace under a temporary name and puts
// it in place only once the host has closed it, so that a run that could not
// start leaves no trace file behind and a reader never sees half a one.

#pragma once

#include "session/OutputFile.h"

#include <optional>
#include <string>

namespace sim {

struct HostOptions;

class RunTrace {
  public:
    // When trace_path is not empty, points host_options at the temporary
    // file. Made before the host, ended after it.
    RunTrace(const std::string& trace_path, HostOptions& host_options);
    RunTrace(const RunTrace&) = delete;
    RunTrace& operator=(const RunTrace&) = delete;

    // Once the host is gone: puts the trace in place. The run's own fault
    // stays the one reported; the trace's failure becomes the fault only
    // when the run had none.
    void Commit(std::string& fault);

  private:
    std::optional<OutputFile> file_;
};

} // namespace sim
