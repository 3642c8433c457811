/*
 * Opens a run's trace output, lends its file to the host through the options, then commits or
 * abandons it.
 */
#include "session/RunTrace.h"

#include "natives/Host.h"

namespace sim {

RunTrace::RunTrace(const std::string& trace_path, HostOptions& host_options) {
    if (trace_path.empty()) {
        return;
    }
    file_.emplace(trace_path);
    if (!file_->Open(&error_)) {
        // With the output dropped, a later Commit returns false at once and leaves the fault
        // alone.
        file_.reset();
        return;
    }
    host_options.trace_file = file_->file();
}

bool RunTrace::Commit(std::string& fault, bool keep) {
    if (!file_) {
        return false;
    }
    if (!keep) {
        file_->Abandon();
        return false;
    }
    std::string error;
    if (!file_->Commit(&error)) {
        if (fault.empty()) {
            fault = error;
        }
        return false;
    }
    return true;
}

} // namespace sim
