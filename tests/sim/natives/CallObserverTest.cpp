// The call observer sees every call the trace records, in the same order,
// with the same arguments.

#include "support/HostFixture.h"

#include "engine/CallObserver.h"

#include <cstring>

namespace korva_test {
namespace {

struct Recorder : sim::CallObserver {
    std::vector<std::string> names;
    std::vector<json> args;
    std::vector<std::uint64_t> times;
    void OnCall(const sim::ObservedCall& c) override {
        names.push_back(c.fn);
        times.push_back(c.t_ms);
        json a = json::array();
        for (std::size_t i = 0; i < c.argc; ++i) {
            const sim::CallArg& v = c.args[i];
            switch (v.kind) {
            case sim::CallArg::Kind::U32:
                a.push_back(v.u32);
                break;
            case sim::CallArg::Kind::I32:
                a.push_back(v.i32);
                break;
            case sim::CallArg::Kind::F32:
                a.push_back(static_cast<double>(v.f32));
                break;
            case sim::CallArg::Kind::Str:
                a.push_back(v.str);
                break;
            }
        }
        args.push_back(a);
    }
};

TEST_F(HostTest, ObserverSeesEveryTracedCallWithItsArguments) {
    Recorder rec;
    host().SetCallObserver(&rec);
    // A slam, so that strings, floats, signed and unsigned values all pass.
    world().player_char().armour = 100;
    world().settings.fire_burn_ms = 0; // no fire step to hold the first frames
    host().timeline().At(kFirstFrameMs + 99, "press",
                         [](sim::World& w, std::uint64_t) { w.keys.Press(105); });
    host().timeline().At(kFirstFrameMs + 300, "release",
                         [](sim::World& w, std::uint64_t) { w.keys.Release(105); });
    RunUntil(kFirstFrameMs + 3000);
    std::vector<Call> calls = Calls();
    // The last Wait closes only when the script is resumed.
    ASSERT_EQ(rec.names.size() + 1, calls.size());
    for (std::size_t i = 0; i < rec.names.size(); ++i) {
        ASSERT_EQ(rec.names[i], calls[i].fn) << i;
        ASSERT_EQ(rec.times[i], calls[i].t) << i;
        ASSERT_EQ(rec.args[i].size(), calls[i].args.size()) << calls[i].line;
        for (std::size_t k = 0; k < rec.args[i].size(); ++k) {
            if (calls[i].args[k].is_number_float()) {
                EXPECT_FLOAT_EQ(rec.args[i][k].get<float>(), calls[i].args[k].get<float>())
                    << calls[i].line;
            } else {
                EXPECT_EQ(rec.args[i][k], calls[i].args[k]) << calls[i].line;
            }
        }
    }
    EXPECT_GT(Count(calls, "TaskPlayAnim"), 0u);
}

} // namespace
} // namespace korva_test
