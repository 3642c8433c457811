// AbilityFixture.h - driving the keypad abilities from a test: keys, aiming
// and korva scripted over game time, and the calls of one use of an ability
// picked out of the trace.

#pragma once

#include "support/HostFixture.h"
#include "support/Scripting.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korva_test {

constexpr std::uint64_t kFrameMs = 33;
// A frame a little into the frame loop, when the one-time steps (with the
// fire put out at once, see AbilityTest) and the first regeneration tick are
// behind.
constexpr std::uint64_t kPressMs = kFirstFrameMs + 3 * kFrameMs;
// The player's character.
constexpr std::uint32_t kPlayerChar = 4097;

// Keypad keys as the platform numbers them.
constexpr int kKeypad5 = 101;
constexpr int kKeypad9 = 105;
constexpr int kKeypad8 = 104;
constexpr int kKeypad7 = 103;
constexpr int kKeypad6 = 102;
constexpr int kKeypad3 = 99;
constexpr int kKeypad2 = 98;
// The order in which the dispatch tests them.
inline const std::vector<int> kAbilityKeys = {kKeypad5, kKeypad9, kKeypad8, kKeypad7,
                                              kKeypad6, kKeypad3, kKeypad2};

// The frame in which a Wait(ms) begun at t_ms returns: the first frame at
// least ms later, the next one for 0.
inline std::uint64_t WakeMs(std::uint64_t t_ms, std::uint64_t ms) {
    return ms == 0 ? FrameAfter(t_ms) : FrameAt(t_ms + ms);
}

// A call in one short line: name, arguments, "=" result, "->" output cells.
inline std::string Show(const Call& c) {
    std::string s = c.fn + c.args.dump();
    if (!c.ret.is_null()) {
        s += "=" + c.ret.dump();
    }
    if (!c.out.is_null()) {
        s += "->" + c.out.dump();
    }
    return s;
}

inline std::vector<std::string> Shows(const std::vector<Call>& calls) {
    std::vector<std::string> lines;
    for (const Call& c : calls) {
        lines.push_back(Show(c));
    }
    return lines;
}

// The call with its arguments: the fixture reads the animation boost's
// SetCharAnimSpeed calls without them (see Trace()); an ability's own
// SetCharAnimSpeed calls are worth looking into.
inline Call WithArgs(const Call& c) {
    if (!c.args.is_null()) {
        return c;
    }
    Call full = c;
    full.args = json::parse(c.line)["args"];
    return full;
}

// A GetKeyState call that found its key down.
inline bool FoundHeld(const Call& c) {
    if (c.fn != "GetKeyState" || !c.ret.is_number_integer()) {
        return false;
    }
    auto state = static_cast<std::uint16_t>(c.ret.get<std::int32_t>());
    return (state >> 8) == 255;
}

inline bool Is(const Call& c, const std::string& fn, int key) {
    return c.fn == fn && !c.args.empty() && c.args[0] == key;
}

// One use of an ability, as the trace shows it.
struct AbilityRun {
    bool found = false;    // the dispatch found the key held and ran it
    bool returned = false; // the ability returned within the trace
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;  // time of its last call
    std::vector<Call> calls;   // its own calls, the dispatch's key test left out
    std::size_t first_seq = 0; // seq of its first call
};

// Korva as the ability left it: the value its last spend set (a spend
// empties the meter, then adds the new value), or what it read first when it
// spent nothing. Read from the trace because the regeneration tick may add
// to the armour in the very next frame.
inline std::uint32_t KorvaLeft(const AbilityRun& run) {
    for (auto it = run.calls.rbegin(); it != run.calls.rend(); ++it) {
        if (it->fn == "AddArmourToChar") {
            return it->args[1].get<std::uint32_t>();
        }
    }
    for (const Call& c : run.calls) {
        if (c.fn == "GetCharArmour") {
            return c.out[0].get<std::uint32_t>();
        }
    }
    return 0;
}

class AbilityTest : public HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        // The fire step holds the frame loop until the fire is out; here it
        // goes out in the next frame, so that the abilities can be pressed
        // early.
        world().settings.fire_burn_ms = 0;
    }

    // A fresh host (and module) with other options, a frame length or a seed,
    // set up as SetUp does; what was read of the old trace is dropped.
    void MakeAbilityHost(sim::HostOptions options) {
        MakeHost(options);
        world().settings.fire_burn_ms = 0;
        trace_.clear();
        parsed_to_ = 0;
    }

    // Korva at the press, with the maximum there too, so that no
    // regeneration tick changes it before the ability reads it.
    void SetKorva(std::uint32_t korva) { SetKorva(korva, static_cast<std::int32_t>(korva)); }
    void SetKorva(std::uint32_t korva, std::int32_t max) {
        world().player.max_armour = max;
        world().player_char().armour = korva;
    }

    // Facing -x (a heading of 90 turns "ahead" onto -x and "right" onto +y),
    // ten above a ground at 3.0: an offset that is not turned, or a height
    // taken from the ground where it should come from the offsets (or the
    // other way round), lands somewhere else and shows.
    void FaceMinusXAboveGround() {
        world().player_char().pos = sim::Vec3{100.0f, 200.0f, 10.0f};
        world().player_char().heading_deg = 90.0f;
        world().settings.ground_z = 3.0f;
    }

    // The use's calls, each with its time relative to the press.
    static std::vector<std::string> Timed(const AbilityRun& run) {
        std::vector<std::string> lines;
        for (const Call& c : run.calls) {
            lines.push_back("+" + std::to_string(c.t - run.start_ms) + " " + Show(WithArgs(c)));
        }
        return lines;
    }

    sim::Timeline& timeline() { return host().timeline(); }
    // The key held from from_ms until until_ms (Scripting.h's HoldKey).
    void HoldKey(int vk, std::uint64_t from_ms, std::uint64_t until_ms) {
        korva_test::HoldKey(timeline(), vk, from_ms, until_ms);
    }

    // The n-th use (0-based) of the ability on key vk that the dispatch
    // started at or after from_ms: from the call after the key test that
    // found the key held up to the ability's return, which is the last call
    // before the dispatch tests another key, the jump boost asks about its
    // animations or a new frame begins.
    AbilityRun RunOf(int vk, std::uint64_t from_ms = 0, int n = 0) {
        const std::vector<Call>& calls = Trace();
        AbilityRun run;
        std::size_t i = 0;
        for (; i < calls.size(); ++i) {
            const Call& c = calls[i];
            if (c.t < from_ms || !Is(c, "GetKeyState", vk) || !FoundHeld(c) || i == 0) {
                continue;
            }
            // Only the dispatch's own test: the call before it is the key
            // test of the row above (the dispatch's, or the last one of that
            // row's ability, which ends on its key being up), or the grounded
            // animation boost for the first row.
            if (!AfterRowAbove(calls[i - 1], vk)) {
                continue;
            }
            if (n-- == 0) {
                break;
            }
        }
        if (i >= calls.size()) {
            return run;
        }
        run.found = true;
        run.start_ms = calls[i].t;
        run.first_seq = calls[i].seq + 1;
        for (std::size_t j = i + 1; j < calls.size(); ++j) {
            const Call& c = calls[j];
            bool other_key = c.fn == "GetKeyState" && c.args[0] != vk;
            bool jump_boost = c.fn == "IsCharPlayingAnim" && c.args[1] == "JUMP_STD";
            if (other_key || jump_boost || c.fn == "GetPlayerId") {
                run.returned = true;
                break;
            }
            run.end_ms = c.t;
            run.calls.push_back(c);
        }
        if (run.calls.empty()) {
            // The key was down but nothing ran: the plug-in did not take
            // the state for held.
            return AbilityRun{};
        }
        return run;
    }

    // Every call so far. The trace of a few seconds holds tens of thousands
    // of calls (the animation boost alone makes over two hundred a frame), so
    // it is parsed once, and only what was added since is parsed again.
    const std::vector<Call>& Trace() {
        std::string_view text = host().trace().text();
        while (parsed_to_ < text.size()) {
            std::size_t end = text.find('\n', parsed_to_);
            if (end == std::string_view::npos) {
                break;
            }
            std::string_view line = text.substr(parsed_to_, end - parsed_to_);
            parsed_to_ = end + 1;
            if (line.find(R"("fn":"SetCharAnimSpeed")") != std::string_view::npos) {
                trace_.push_back(QuickCall(line, "SetCharAnimSpeed"));
                continue;
            }
            if (std::optional<Call> c = ParseCall(line)) {
                trace_.push_back(std::move(*c));
            }
        }
        return trace_;
    }

    // The calls made at or after from_ms, and before to_ms.
    std::vector<Call> Between(std::uint64_t from_ms, std::uint64_t to_ms) {
        std::vector<Call> out;
        for (const Call& c : Trace()) {
            if (c.t >= from_ms && c.t < to_ms) {
                out.push_back(c);
            }
        }
        return out;
    }

    // Blasts set off at or after from_ms.
    std::vector<sim::Blast> BlastsFrom(std::uint64_t from_ms) {
        std::vector<sim::Blast> out;
        for (const sim::Blast& b : world().blasts) {
            if (b.t_ms >= from_ms) {
                out.push_back(b);
            }
        }
        return out;
    }

    std::size_t TextsSaying(const std::string& text) {
        std::size_t n = 0;
        for (const sim::TextShown& t : world().texts) {
            n += t.text == text;
        }
        return n;
    }

  private:
    // seq and t of a line read without a JSON parser; args, ret and out are
    // left empty. Only for the animation boost's calls, which no test here
    // looks into and which make most of the trace.
    static Call QuickCall(std::string_view line, const char* fn) {
        Call c;
        c.fn = fn;
        c.line = line;
        c.seq = std::strtoull(c.line.c_str() + c.line.find(':') + 1, nullptr, 10);
        c.t = std::strtoull(c.line.c_str() + c.line.find("\"t\":") + 4, nullptr, 10);
        return c;
    }

    static bool AfterRowAbove(const Call& before, int vk) {
        if (vk == kAbilityKeys[0]) {
            return before.fn == "SetCharAnimSpeed";
        }
        for (std::size_t r = 1; r < kAbilityKeys.size(); ++r) {
            if (kAbilityKeys[r] == vk) {
                return Is(before, "GetKeyState", kAbilityKeys[r - 1]);
            }
        }
        return false;
    }

    std::vector<Call> trace_;
    std::size_t parsed_to_ = 0;
};

inline const std::string kShortOfKorva = "You do not have enough korva!";
inline const std::string kNotNeeded = "You do not need use that at this moment!";

} // namespace korva_test
