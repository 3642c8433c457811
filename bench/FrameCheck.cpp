// FrameCheck.cpp - proves that the frame benchmark times the frame it names.
//
// Built from the same null host as the benchmark, but with every native
// call written down. It runs both scripts to their steady frame and checks
// that one frame of the plug-in is the on-foot, on-the-ground, no-key frame
// (226 animation speeds among its calls, closed by one Wait(0)), that it is
// the same from frame to frame, and that the straight-line baseline makes
// exactly the same calls with the same arguments.

#include "NullHost.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWarmUpFrames = 16;
constexpr std::size_t kAnimSpeedCalls = 226;

std::vector<std::string> OneFrame(nullhost::ModuleScript& script) {
    std::vector<std::string> log;
    nullhost::RecordInto(&log);
    script.Resume();
    nullhost::RecordInto(nullptr);
    return log;
}

std::size_t CountPrefix(const std::vector<std::string>& calls, const std::string& prefix) {
    std::size_t n = 0;
    for (const std::string& c : calls) {
        n += c.rfind(prefix, 0) == 0;
    }
    return n;
}

bool Same(const std::vector<std::string>& a, const std::vector<std::string>& b, const char* what) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            std::printf("%s: call %zu differs: %s against %s\n", what, i, a[i].c_str(),
                        b[i].c_str());
            return false;
        }
    }
    if (a.size() != b.size()) {
        std::printf("%s: %zu calls against %zu\n", what, a.size(), b.size());
        return false;
    }
    return true;
}

} // namespace

int main() {
    nullhost::ModuleScript plugin(KORVA_PLUGIN_MODULE);
    nullhost::ModuleScript baseline(KORVA_BASELINE_MODULE);
    plugin.WarmUp(kWarmUpFrames);
    baseline.WarmUp(kWarmUpFrames);

    std::vector<std::string> p1 = OneFrame(plugin);
    std::vector<std::string> p2 = OneFrame(plugin);
    std::vector<std::string> b1 = OneFrame(baseline);

    int failed = 0;
    int passed = 0;
    auto check = [&](bool ok) { ok ? ++passed : ++failed; };

    check(Same(p1, p2, "plug-in frame against the next one"));
    check(Same(p1, b1, "plug-in frame against the baseline"));
    std::size_t speeds = CountPrefix(p1, "SetCharAnimSpeed(");
    if (speeds != kAnimSpeedCalls) {
        std::printf("the plug-in frame sets %zu animation speeds, not %zu\n", speeds,
                    kAnimSpeedCalls);
    }
    check(speeds == kAnimSpeedCalls);
    bool closes = !p1.empty() && p1.back() == "Wait(0)" && CountPrefix(p1, "Wait(") == 1;
    if (!closes) {
        std::printf("the plug-in frame does not end with its one Wait(0)\n");
    }
    check(closes);

    std::printf("frame: %zu native calls, %zu of them SetCharAnimSpeed\n", p1.size(), speeds);
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
