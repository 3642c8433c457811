// The script's own stack: hosts made one after another, each dropped with
// its script suspended in the middle of the plug-in, must leave nothing of
// that stack behind for the next one (under the sanitizers, a dropped stack
// whose guard zones were left marked gave false reports in the next host
// that got the same memory).

#include "support/HostFixture.h"

namespace korva_test {
namespace {

TEST(ScriptScheduler, HostAfterHostWithSuspendedScripts) {
    for (int i = 0; i < 200; ++i) {
        sim::HostOptions options;
        options.seed = static_cast<std::uint64_t>(i) + 1;
        sim::Host host(options);
        ASSERT_TRUE(host.LoadModule(KORVA_MODULE_PATH)) << host.fault();
        // Keypad 6 held: the script is left inside the squad's hold loop,
        // deep in the plug-in, with its locals on the script stack.
        host.world().keys.Press(102);
        host.world().player_char().armour = 100;
        ASSERT_TRUE(host.RunUntil(kFirstFrameMs + 33u * static_cast<unsigned>(i % 40)))
            << host.fault();
    }
}

TEST(ScriptScheduler, HostDroppedBeforeTheScriptRan) {
    for (int i = 0; i < 20; ++i) {
        sim::Host host;
        ASSERT_TRUE(host.LoadModule(KORVA_MODULE_PATH)) << host.fault();
    }
}

} // namespace
} // namespace korva_test
