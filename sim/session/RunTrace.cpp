#include "session/RunTrace.h"

#include "natives/Host.h"

namespace sim {

RunTrace::RunTrace(const std::string& trace_path, HostOptions& host_options) {
    if (!trace_path.empty()) {
        file_.emplace(trace_path);
        host_options.trace_path = file_->temp_path();
    }
}

void RunTrace::Commit(std::string& fault) {
    if (!file_) {
        return;
    }
    std::string error;
    if (!file_->Commit(&error) && fault.empty()) {
        fault = error;
    }
}

} // namespace sim
