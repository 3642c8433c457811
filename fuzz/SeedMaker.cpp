// SeedMaker.cpp - writes the plug-in fuzzer's seed corpus.
//
//   korva_fuzz_seeds DIR
//
// Random bytes rarely play a whole session (seven summons and a dismissal
// take thousands of well-placed answers), so the corpus starts from
// sessions written down here: keys held over spans of game time, answers
// that differ from a quiet game's over others. The plug-in runs against
// them, and each question's answer is written as the byte that gives that
// answer back (FuzzAnswers decodes every byte the maker writes, so the two
// cannot drift apart). The invariants are checked while the seeds are made.
//
// Index
//   Spans of a session: keys, armour, other answers
//   The sessions
//   SeedAnswers: answering a session's way, byte by byte
//   main

#include "FuzzAnswers.h"
#include "FuzzInput.h"
#include "PluginInput.h"
#include "PluginInvariants.h"
#include "PluginState.h"

#include "plugin/Korva.h"
#include "natives/Host.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Over [from_ms, to_ms): a key held (what = "key"), the armour at value
// (what = "armour"), a bodyguard's weapon drawn as value (6 or 8) and so
// drawn again (what = "redraw"), or the native what answering the other way from a
// quiet game (IsPlayerDead true, IsCharShooting false ...).
struct Span {
    const char* what;
    int value;
    std::uint64_t from_ms;
    std::uint64_t to_ms;
};

struct Session {
    std::string name;
    std::uint8_t frame_byte; // the input's first byte: 0 is 33 ms frames (PluginInput.h)
    std::uint64_t end_ms;
    std::vector<Span> spans;
};

// Seconds into the frame loop (the first frame comes at about 10032 ms).
constexpr std::uint64_t T(double s) {
    return static_cast<std::uint64_t>(10100 + s * 1000.0);
}

Span Key(int vk, double from_s, double for_s) {
    return Span{"key", vk, T(from_s), T(from_s + for_s)};
}
Span Other(const char* fn, double from_s, double for_s) {
    return Span{fn, 0, T(from_s), T(from_s + for_s)};
}
Span Armour(int value, double from_s, double for_s) {
    return Span{"armour", value, T(from_s), T(from_s + for_s)};
}

constexpr int kAbilityKeys[7] = {101, 105, 104, 103, 102, 99, 98};

std::vector<Session> Sessions() {
    std::vector<Session> s;
    // A plain slam with every frame length; with the shortest frames only its
    // start, to keep the seed small (the rest plays on settled answers).
    for (std::uint8_t i = 0; i < fuzz::kFrameLengthsMs.size(); ++i) {
        std::uint32_t ms = fuzz::kFrameLengthsMs[i];
        s.push_back({"slam-" + std::to_string(ms) + "ms-frames",
                     i,
                     ms < 16 ? T(0.4) : T(1.5),
                     {Key(105, 0.1, 0.1)}});
    }
    s.push_back({"slam-aimed",
                 0,
                 T(3),
                 {Key(105, 0, 0.1), Other("IsPlayerTargettingAnything", -0.1, 0.5)}});
    // The hands stay up, so the ring widens to its largest.
    s.push_back({"ring-held", 0, T(4), {Key(101, 0, 2.5), Other("IsCharPlayingAnim", 0.4, 2.2)}});
    s.push_back({"ring-short-of-korva", 0, T(3), {Key(101, 0, 2), Armour(9, -0.1, 3)}});
    s.push_back({"trail-held", 0, T(5), {Key(104, 0, 4)}});
    s.push_back({"trail-short-of-korva", 0, T(4), {Key(104, 0, 3), Armour(12, -0.1, 4)}});
    s.push_back({"punch", 0, T(3), {Key(103, 0, 0.1)}});
    s.push_back({"punch-aimed",
                 0,
                 T(3),
                 {Key(103, 0, 0.1), Other("IsPlayerTargettingAnything", -0.1, 0.5)}});
    {
        Session squad{"squad-full-dismissed-again", 0, T(12), {}};
        for (int i = 0; i < 8; ++i) {
            squad.spans.push_back(Key(102, 0.8 * i, 0.1)); // the eighth meets the cap
        }
        squad.spans.push_back(Key(102, 7.0, 1.5)); // dismisses all seven
        squad.spans.push_back(Key(102, 9.5, 0.1)); // a first member again, in a new group
        squad.spans.push_back(Other("DoesGroupExist", 9.0, 2.0));
        squad.spans.push_back(Span{"redraw", 8, T(0), T(0.5)});
        squad.spans.push_back(Span{"redraw", 6, T(0.5), T(1.3)});
        s.push_back(squad);
    }
    s.push_back({"squad-hold-empty", 0, T(4), {Key(102, 0, 2.6)}});
    s.push_back({"squad-1000ms-frames", 5, T(16), {Key(102, 0, 0.5), Key(102, 3, 3)}});
    s.push_back({"shove", 0, T(4), {Key(99, 0, 0.1)}});
    s.push_back({"shove-never-fires", 0, T(8), {Key(99, 0, 0.1), Other("IsCharShooting", 0, 7)}});
    s.push_back({"shove-after-summon", 0, T(6), {Key(102, 0, 0.1), Key(99, 1, 0.1)}});
    s.push_back(
        {"wanted-above-five", 0, T(3), {Key(98, 0, 0.1), Other("IsWantedLevelGreater", -0.1, 1)}});
    s.push_back({"not-wanted", 0, T(2), {Key(98, 0, 0.1)}});
    {
        Session short_korva{"every-key-short-of-korva", 0, T(4), {Armour(1, -0.1, 4)}};
        for (int i = 0; i < 7; ++i) {
            short_korva.spans.push_back(Key(kAbilityKeys[i], 0.4 * i, 0.1));
        }
        short_korva.spans.push_back(Other("IsWantedLevelGreater", 2.3, 0.3));
        s.push_back(short_korva);
    }
    {
        Session all{"every-key-at-once", 0, T(8), {}};
        for (int vk : kAbilityKeys) {
            all.spans.push_back(Key(vk, 0, 0.2));
        }
        s.push_back(all);
    }
    s.push_back({"passive-roads",
                 0,
                 T(5),
                 {Span{"IsScreenFading", 0, 10000, 10300}, Span{"IsCharOnFire", 0, 10000, 10700},
                  Span{"IsCharInTaxi", 0, 10000, 10900}, Other("IsCharInAnyCar", 0.2, 0.5),
                  Other("IsPlayerDead", 0.9, 0.2), Other("IsPlayerBeingArrested", 1.3, 0.1),
                  Other("IsPlayerControlOn", 1.6, 0.3), Other("IsCharInAir", 2.1, 0.3),
                  Other("IsCharPlayingAnim", 2.1, 0.3), Other("IsCharInWater", 2.7, 0.3),
                  Other("PlayerHasChar", 3.2, 0.1), Other("IsPlayerPlaying", 3.4, 0.1)}});
    s.push_back({"jump", 0, T(3), {Other("IsCharPlayingAnim", 0.2, 0.5)}});
    return s;
}

// Answers a session's way, writing each answer as the byte that decodes to
// it; the answer returned is the decoder's own.
class SeedAnswers : public sim::AnswerSource {
  public:
    explicit SeedAnswers(const Session& session) : session_(session), decoder_(input_, 33) {}

    void Attach(sim::Host* host) { host_ = host; }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    fuzz::FuzzAnswers& decoder() { return decoder_; }

    bool Bool(const char* fn, bool settle) override {
        Put(Spanned(fn) ? 1 : 0);
        return decoder_.Bool(fn, settle);
    }
    std::int32_t PlayerIndex() override {
        Put(0);
        return decoder_.PlayerIndex();
    }
    std::uint32_t Handle(const char* fn) override {
        Put(0);
        return decoder_.Handle(fn);
    }
    std::uint32_t Armour() override {
        const Span* a = Find("armour", -1);
        // The decoder gives byte b the armour b - 1, and byte 0 the quiet 100.
        Put(a == nullptr ? 0 : static_cast<std::uint8_t>(a->value + 1));
        return decoder_.Armour();
    }
    std::int32_t MaxArmour() override {
        Put(0);
        return decoder_.MaxArmour();
    }
    std::uint16_t KeyState(int vk) override {
        Put(Find("key", vk) != nullptr ? 1 : 0); // 1: 0xFF80, held
        return decoder_.KeyState(vk);
    }
    std::uint32_t Timer(std::uint32_t real_ms) override {
        Put(0);
        return decoder_.Timer(real_ms);
    }
    std::int32_t Int(const char* fn, std::int32_t min, std::int32_t max) override {
        // Byte 2 decodes to min + 1, weapon 8; weapon 6 lies below the range
        // and takes a raw value. Either is drawn again, once per span.
        const Span* redraw = min == 7 ? Find("redraw", -1) : nullptr;
        if (redraw != nullptr && redraw != redrawn_) {
            redrawn_ = redraw;
            if (redraw->value == 8) {
                Put(2);
            } else {
                for (std::uint8_t b : {0xFF, redraw->value, 0, 0, 0}) {
                    Put(b);
                }
            }
        } else {
            Put(0);
        }
        return decoder_.Int(fn, min, max);
    }
    float Float(const char* fn, float min, float max) override {
        Put(0);
        return decoder_.Float(fn, min, max);
    }

  private:
    const Span* Find(const char* what, int value) const {
        std::uint64_t now = host_->clock().now_ms();
        for (const Span& s : session_.spans) {
            if (std::strcmp(s.what, what) == 0 && (value < 0 || s.value == value) &&
                now >= s.from_ms && now < s.to_ms) {
                return &s;
            }
        }
        return nullptr;
    }
    bool Spanned(const char* fn) const { return Find(fn, -1) != nullptr; }
    void Put(std::uint8_t b) {
        bytes_.push_back(b);
        input_.Extend(bytes_.data(), bytes_.size());
    }

    const Session& session_;
    sim::Host* host_ = nullptr;
    std::vector<std::uint8_t> bytes_;
    const Span* redrawn_ = nullptr;
    fuzz::FuzzInput input_{nullptr, 0};
    fuzz::FuzzAnswers decoder_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    std::filesystem::path dir(argv[1]);
    std::filesystem::create_directories(dir);
    for (const Session& session : Sessions()) {
        fuzz::ResetPluginState();
        SeedAnswers answers(session);
        fuzz::PluginInvariants invariants(answers.decoder());
        sim::HostOptions options;
        options.frame_ms = fuzz::FrameLengthMs(session.frame_byte);
        sim::Host host(options);
        answers.Attach(&host);
        host.SetAnswers(&answers);
        host.SetCallObserver(&invariants);
        host.UseEntry(KorvaMain);
        if (!host.RunUntil(session.end_ms)) {
            std::fprintf(stderr, "%s: %s\n", session.name.c_str(), host.fault().c_str());
            return 1;
        }
        std::ofstream out(dir / ("seed-" + session.name), std::ios::binary);
        out.put(static_cast<char>(session.frame_byte));
        out.write(reinterpret_cast<const char*>(answers.bytes().data()),
                  static_cast<std::streamsize>(answers.bytes().size()));
        std::printf("%-32s %7zu bytes %8llu calls\n", session.name.c_str(),
                    answers.bytes().size() + 1,
                    static_cast<unsigned long long>(invariants.calls()));
    }
    return 0;
}
