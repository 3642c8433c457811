// Soak.cpp - millions of frames of play, to show that the stand-in host's
// and the plug-in's memory stays flat and that the script holds no more
// characters, blips and cars than the squad's seven and the one car.
//
//   korva_soak --mode mixed|chaos [--frames N] [--seed S] [--records keep|drop]
//              [--module PATH]
//
// mixed  the plug-in in the stand-in host's world, the player driven by a
//        seeded schedule: every ability key tapped or held, jumps of both
//        kinds, deaths, arrests, loss of control, cars and taxis, water,
//        fades, aiming, the wanted level, the game taking squad members
//        away, and armour topped up so that the abilities keep running.
// chaos  the plug-in against a host whose every answer is drawn at random
//        (ChaosAnswers).
//
// The world keeps its logs and old records (--records keep, as korva-sim
// does for its reports) or keeps counts only and drops records done with
// (--records drop, the default: nothing here reads them).
//
// At one million frames and at the end it prints the peak and current
// resident memory (VmHWM, VmRSS) and the world's counts, then the growth of
// the peak between the two. Not a test: scripts/soak.sh runs it in Release
// and HARDENING.md keeps the figures. Exits 1 on a host fault or when the
// script holds more than it may: seven bodyguards and a shooter, seven
// blips, and one car (a car the player goes down in is released then too).
//
// Index
//   What the script may hold; reading the process's memory
//   The mixed session's schedule
//   Counting what the world holds; the report
//   main

#include "engine/Random.h"
#include "korva/KorvaBoundaries.h"
#include "natives/ChaosAnswers.h"
#include "natives/Host.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kFirstReportFrames = 1000000;
constexpr std::uint64_t kDefaultFrames = 10000000;
// The most the script may hold at any time: seven bodyguards and the shove's
// shooter, their seven blips, one car.
constexpr std::size_t kMaxHeldChars = 8;
constexpr std::size_t kMaxLiveBlips = 7;
constexpr std::size_t kMaxHeldCars = 1;

struct Memory {
    long hwm_kb = -1;
    long rss_kb = -1;
};

Memory ReadMemory() {
    Memory m;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            m.hwm_kb = std::atol(line.c_str() + 6);
        } else if (line.rfind("VmRSS:", 0) == 0) {
            m.rss_kb = std::atol(line.c_str() + 6);
        }
    }
    return m;
}

constexpr int kKeys[7] = {101, 105, 104, 103, 102, 99, 98};

// The mixed session's schedule: one change every few seconds of game time,
// and what undoes it some frames later (a key let go, a respawn).
class Schedule {
  public:
    explicit Schedule(std::uint64_t seed) : random_(seed) {}

    // Deaths and arrests while in a car: each must release that car.
    std::uint64_t downs_in_car() const { return downs_in_car_; }

    void Frame(sim::World& w, std::uint64_t frame, std::uint64_t now_ms) {
        for (std::size_t i = 0; i < undo_.size();) {
            if (undo_[i].frame <= frame) {
                undo_[i].action(w, now_ms);
                undo_[i] = undo_.back();
                undo_.pop_back();
            } else {
                ++i;
            }
        }
        if (frame < next_frame_) {
            return;
        }
        next_frame_ = frame + 20 + random_.Next32() % 200;
        Start(w, frame, now_ms);
    }

  private:
    struct Undo {
        std::uint64_t frame;
        void (*action)(sim::World&, std::uint64_t);
    };
    void Later(std::uint64_t frame, void (*action)(sim::World&, std::uint64_t)) {
        undo_.push_back(Undo{frame, action});
    }
    std::uint64_t For(std::uint64_t frame, std::uint32_t min, std::uint32_t span) {
        return frame + min + random_.Next32() % span;
    }

    void Start(sim::World& w, std::uint64_t frame, std::uint64_t now_ms) {
        // Keep korva up, so that most presses do something.
        w.player_char().armour = 100;
        switch (random_.Next32() % 16) {
        case 0:
        case 1:
        case 2:
        case 3: { // a tap of an ability key
            int vk = kKeys[random_.Next32() % 7];
            Tap(w, vk, For(frame, 2, 4));
            break;
        }
        case 4:
        case 5: { // a hold: the ring, the trail, the squad's dismissal
            int vk = kKeys[random_.Next32() % 3 == 0 ? 4 : random_.Next32() % 3];
            Tap(w, vk, For(frame, 20, 120));
            break;
        }
        case 6:
            w.StartJump(random_.Next32() % 2 ? sim::JumpKind::Running : sim::JumpKind::Standing,
                        now_ms);
            break;
        case 7:
            downs_in_car_ += w.player_char().car != 0;
            w.KillPlayer();
            Later(For(frame, 30, 90),
                  [](sim::World& world, std::uint64_t) { world.RespawnPlayer(); });
            break;
        case 8:
            downs_in_car_ += w.player_char().car != 0;
            w.player.arrested = true;
            Later(For(frame, 10, 40),
                  [](sim::World& world, std::uint64_t) { world.RespawnPlayer(); });
            break;
        case 9:
            w.player.control = false;
            Later(For(frame, 10, 60),
                  [](sim::World& world, std::uint64_t) { world.player.control = true; });
            break;
        case 10:
            w.EnterCar(random_.Next32() % 4 == 0);
            Later(For(frame, 60, 300), [](sim::World& world, std::uint64_t) { world.LeaveCar(); });
            break;
        case 11:
            w.EnterWater();
            Later(For(frame, 20, 80), [](sim::World& world, std::uint64_t) { world.LeaveWater(); });
            break;
        case 12: { // the game takes away a character the script holds
            std::vector<std::uint32_t> held;
            for (const sim::Character& c : w.chars) {
                if (!c.is_player && c.exists && c.script_holds) {
                    held.push_back(c.handle);
                }
            }
            if (!held.empty()) {
                w.RemoveCharByGame(held[random_.Next32() % held.size()], random_.Next32() % 2,
                                   now_ms);
            }
            break;
        }
        case 13:
            w.player.wanted_level = static_cast<std::int32_t>(random_.Next32() % 7);
            break;
        case 14:
            w.player.targetting = !w.player.targetting;
            break;
        case 15:
            w.screen_fading = true;
            Later(For(frame, 2, 20),
                  [](sim::World& world, std::uint64_t) { world.screen_fading = false; });
            break;
        }
    }

    void Tap(sim::World& w, int vk, std::uint64_t release_frame) {
        w.keys.Press(vk);
        // Undo actions are plain functions; the key rides in a table.
        switch (vk) {
#define KORVA_SOAK_RELEASE(code)                                                                   \
    case code:                                                                                     \
        Later(release_frame, [](sim::World& world, std::uint64_t) { world.keys.Release(code); });  \
        break;
            KORVA_SOAK_RELEASE(101)
            KORVA_SOAK_RELEASE(105)
            KORVA_SOAK_RELEASE(104)
            KORVA_SOAK_RELEASE(103)
            KORVA_SOAK_RELEASE(102)
            KORVA_SOAK_RELEASE(99)
            KORVA_SOAK_RELEASE(98)
#undef KORVA_SOAK_RELEASE
        }
    }

    sim::Random random_;
    std::uint64_t next_frame_ = 400; // after the start-up
    std::uint64_t downs_in_car_ = 0;
    std::vector<Undo> undo_;
};

struct Counts {
    std::size_t held_chars = 0;
    std::size_t live_blips = 0;
    std::size_t held_cars = 0;
    std::size_t char_records = 0;
    std::size_t blip_records = 0;
    std::size_t car_records = 0;
    std::size_t blasts = 0;
    std::size_t shots = 0;
    std::size_t texts = 0;
    std::size_t armour_changes = 0;
    std::uint64_t made_blasts = 0;
    std::uint64_t made_armour_changes = 0;
    std::uint64_t dropped = 0;
    std::uint64_t slimmed = 0;
};

Counts Count(const sim::World& w) {
    Counts c;
    c.held_chars = w.HeldChars();
    c.live_blips = w.LiveBlips();
    c.held_cars = w.HeldCars();
    c.char_records = w.chars.size();
    c.blip_records = w.blips.size();
    c.car_records = w.cars.size();
    // The entries the logs hold now; the made counts below are all of them.
    c.blasts = static_cast<std::size_t>(w.blasts.size() - w.blasts.first());
    c.shots = w.shots.size();
    c.texts = w.texts.size();
    c.armour_changes = static_cast<std::size_t>(w.armour_changes.size() - w.armour_changes.first());
    c.made_blasts = w.made.blasts;
    c.made_armour_changes = w.made.armour_changes;
    c.dropped = w.dropped_records();
    c.slimmed = w.slimmed_records();
    return c;
}

void Report(const char* mode, sim::Host& host, double wall_s, const Memory& m, const Counts& c) {
    std::printf("%s: %llu frames (%.1f h of game time) in %.1f s: VmHWM %ld kB, VmRSS %ld kB; "
                "held: %zu characters, %zu blips, %zu cars; records: %zu characters, %zu blips, "
                "%zu cars, %zu blasts, %zu shots, %zu texts, %zu armour changes; made: %llu "
                "blasts, %llu armour changes; %llu records dropped, %llu slimmed\n",
                mode, static_cast<unsigned long long>(host.clock().frames()),
                host.clock().now_ms() / 3.6e6, wall_s, m.hwm_kb, m.rss_kb, c.held_chars,
                c.live_blips, c.held_cars, c.char_records, c.blip_records, c.car_records, c.blasts,
                c.shots, c.texts, c.armour_changes, static_cast<unsigned long long>(c.made_blasts),
                static_cast<unsigned long long>(c.made_armour_changes),
                static_cast<unsigned long long>(c.dropped),
                static_cast<unsigned long long>(c.slimmed));
    std::fflush(stdout);
}

int Usage(const char* argv0) {
    std::fprintf(stderr,
                 "usage: %s --mode mixed|chaos [--frames N] [--seed S] [--records keep|drop] "
                 "[--module PATH]\n",
                 argv0);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string mode;
    std::uint64_t frames = kDefaultFrames;
    std::uint64_t seed = 1;
    std::string module = KORVA_PLUGIN_MODULE;
    std::string records = "drop";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) {
            return Usage(argv[0]);
        }
        std::string v = argv[++i];
        if (a == "--mode") {
            mode = v;
        } else if (a == "--frames") {
            frames = std::strtoull(v.c_str(), nullptr, 10);
        } else if (a == "--seed") {
            seed = std::strtoull(v.c_str(), nullptr, 10);
        } else if (a == "--records") {
            records = v;
        } else if (a == "--module") {
            module = v;
        } else {
            return Usage(argv[0]);
        }
    }
    if ((mode != "mixed" && mode != "chaos") || (records != "keep" && records != "drop") ||
        frames == 0) {
        return Usage(argv[0]);
    }

    sim::HostOptions options;
    options.seed = seed;
    options.scenario_name = "soak-" + mode;
    sim::Host host(options);
    host.world().settings.keep_records = records == "keep";
    if (!host.LoadModule(module)) {
        std::fprintf(stderr, "%s\n", host.fault().c_str());
        return 1;
    }
    sim::ChaosAnswers chaos(seed, sim::KorvaBoundaries());
    if (mode == "chaos") {
        host.SetAnswers(&chaos);
    }
    Schedule schedule(seed);

    auto start = std::chrono::steady_clock::now();
    Memory at_first{};
    Counts most{};
    bool over_limit = false;
    for (std::uint64_t frame = 1; frame <= frames; ++frame) {
        if (mode == "mixed") {
            schedule.Frame(host.world(), frame, host.clock().now_ms());
        }
        if (!host.RunFrames(1)) {
            std::fprintf(stderr, "%s: host fault at frame %llu: %s\n", mode.c_str(),
                         static_cast<unsigned long long>(frame), host.fault().c_str());
            return 1;
        }
        if (frame % 1024 == 0 || frame == frames) {
            const sim::World& w = host.world();
            std::size_t chars = w.HeldChars();
            std::size_t blips = w.LiveBlips();
            std::size_t cars = w.HeldCars();
            most.held_chars = std::max(most.held_chars, chars);
            most.live_blips = std::max(most.live_blips, blips);
            most.held_cars = std::max(most.held_cars, cars);
            over_limit =
                over_limit || chars > kMaxHeldChars || blips > kMaxLiveBlips || cars > kMaxHeldCars;
        }
        if (frame == kFirstReportFrames || frame == frames) {
            double wall_s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            Memory m = ReadMemory();
            if (frame == kFirstReportFrames) {
                at_first = m;
            }
            Report(mode.c_str(), host, wall_s, m, Count(host.world()));
        }
    }
    Memory at_end = ReadMemory();
    if (frames >= kFirstReportFrames) {
        std::printf("%s: VmHWM at 1M frames %ld kB, at %lluM frames %ld kB: %+ld kB\n",
                    mode.c_str(), at_first.hwm_kb,
                    static_cast<unsigned long long>(frames / 1000000), at_end.hwm_kb,
                    at_end.hwm_kb - at_first.hwm_kb);
    }
    std::printf("%s: most held at once (sampled every 1024 frames): %zu characters, %zu blips, "
                "%zu cars; deaths and arrests in a car: %llu\n",
                mode.c_str(), most.held_chars, most.live_blips, most.held_cars,
                static_cast<unsigned long long>(schedule.downs_in_car()));
    if (over_limit) {
        std::fprintf(stderr,
                     "%s: the script held more than seven members and a shooter, seven blips, "
                     "or one car and one for each death or arrest in a car\n",
                     mode.c_str());
        return 1;
    }
    return 0;
}
