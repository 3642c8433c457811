// RunTrace.h - the trace file of a whole run.
//
// A session or a chaos run writes its trace to an OutputFile and puts it in
// place only once the host has finished with it and all of it was written,
// so that a run that could not start, a write that failed and an
// interrupted run leave no trace file behind, an earlier one stays as it
// was, and a reader never sees half a one.

#pragma once

#include "session/OutputFile.h"

#include <optional>
#include <string>

namespace sim {

struct HostOptions;

class RunTrace {
  public:
    // When trace_path is not empty, opens the output and points
    // host_options at it. Made before the host, ended after it.
    RunTrace(const std::string& trace_path, HostOptions& host_options);
    RunTrace(const RunTrace&) = delete;
    RunTrace& operator=(const RunTrace&) = delete;

    // Why the trace could not be opened; empty when it was (or none was
    // asked for). The run does not start without its trace.
    const std::string& error() const { return error_; }

    // Once the host is gone: puts the trace in place, unless the run was
    // stopped before its end (keep false), which drops it. The run's own
    // fault stays the one reported; the trace's failure becomes the fault
    // only when the run had none. Whether a whole trace was put in place.
    bool Commit(std::string& fault, bool keep = true);

  private:
    std::optional<OutputFile> file_;
    std::string error_;
};

} // namespace sim
