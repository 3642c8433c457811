#include "session/SessionLog.h"

#include "world/KeyNames.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace sim {

namespace {

constexpr const char* kShortOfKorva = "You do not have enough korva!";
constexpr const char* kSquadFull = "You cannot create more members!";
constexpr const char* kNotWanted = "You do not need use that at this moment!";

std::string Fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

std::string Seconds(std::uint64_t ms) {
    return Fixed(static_cast<double>(ms) / 1000.0, 2) + " s";
}

std::string KindList(const std::map<std::int32_t, std::uint32_t>& kinds) {
    std::string out;
    for (const auto& [kind, n] : kinds) {
        out += (out.empty() ? "" : ", ") + std::string("kind ") + std::to_string(kind);
        if (n > 1) {
            out += " x" + std::to_string(n);
        }
    }
    return out;
}

bool IsHeld(std::uint16_t state) {
    return (state >> 8) == 0xFF;
}

} // namespace

const std::array<AbilityInfo, kAbilityCount>& Abilities() {
    static const std::array<AbilityInfo, kAbilityCount> table = {{
        {Ability::ExplosionRing, "explosion ring", 101, "PED", "HANDSUP", 2, 0},
        {Ability::GroundSlam, "ground slam", 105, "MELEE_PLAYER_GROUND", "GROUND_ATTACK_C", 25, 50},
        {Ability::ShockTrail, "shock trail", 104, "MELEE_PLAYER_GROUND", "GROUND_ATTACK_D", 5, 0},
        {Ability::StunPunchBlast, "stun-punch blast", 103, "MELEE_UNARMED_BASE", "STUN_PUNCH", 15,
         30},
        {Ability::BodyguardSquad, "bodyguard squad", 102, "", "", 30, 0},
        {Ability::HiddenRocketShove, "hidden rocket shove", 99, "MELEE_PED_UNARMED", "SHOVE", 20,
         0},
        {Ability::WantedLevelReduction, "wanted-level reduction", 98, "PED", "FUCK_U", 100, 0},
    }};
    return table;
}

const AbilityInfo& InfoOf(Ability a) {
    return Abilities()[static_cast<std::size_t>(a)];
}

namespace {

// What one use did in the frame just seen, gathered first and written as
// one line at the end of the frame.
struct FrameNotes {
    int use = -1;
    bool opened = false;
    std::vector<std::string> parts;
    std::uint32_t spent = 0;
    std::uint32_t korva_from = 0;
    std::uint32_t korva_to = 0;
    std::uint32_t blasts = 0;
    std::map<std::int32_t, std::uint32_t> kinds;
};

} // namespace

void SessionLog::Add(std::uint64_t t_ms, std::string tag, std::string text) {
    entries_.push_back(LogEntry{t_ms, std::move(tag), std::move(text)});
}

void SessionLog::AddUse(const AbilityUse& u, std::string text) {
    Add(last_ms_, KeyName(InfoOf(u.ability).key), std::move(text));
}

AbilityUse* SessionLog::Open(Ability a) {
    int i = open_[static_cast<std::size_t>(a)];
    return i == 0 ? nullptr : &uses_[static_cast<std::size_t>(i - 1)];
}

std::string SessionLog::KorvaText(std::uint32_t before, std::uint32_t after) const {
    return std::to_string(before) + " -> " + std::to_string(after);
}

int SessionLog::SquadSize(const World& w) const {
    int n = 0;
    for (const Character& c : w.chars) {
        n += !c.is_player && c.exists && !c.dead && c.group != 0 && c.group == w.player.group &&
             c.blip != 0;
    }
    return n;
}

void SessionLog::Close(AbilityUse& u, std::uint64_t now_ms) {
    if (!u.open) {
        return;
    }
    u.open = false;
    u.end_ms = now_ms;
    open_[static_cast<std::size_t>(u.ability)] = 0;
    bool runs = u.ability == Ability::ExplosionRing || u.ability == Ability::ShockTrail;
    if (runs && !u.Refused()) {
        std::string text = std::string(InfoOf(u.ability).name) + " over after " +
                           Seconds(now_ms - u.start_ms) + ": " + std::to_string(u.blasts) +
                           (u.blasts == 1 ? " blast" : " blasts");
        if (u.ability == Ability::ExplosionRing) {
            text += " in " + std::to_string(u.blast_frames) +
                    (u.blast_frames == 1 ? " pass" : " passes");
        }
        if (u.blasts == 0) {
            text = std::string(InfoOf(u.ability).name) + " over after " +
                   Seconds(now_ms - u.start_ms) + ": let go before the first blast";
        } else {
            text += ", " + std::to_string(u.spent) + " korva (" +
                    KorvaText(u.korva_before, u.korva_after) + ")";
        }
        if (u.ran_out) {
            text += ", stopped short of korva";
        }
        Add(now_ms, KeyName(InfoOf(u.ability).key), text);
        last_shown_korva_ = u.korva_after;
    }
    if (u.ability == Ability::HiddenRocketShove && !u.Refused() && !u.fired) {
        Add(now_ms, KeyName(InfoOf(u.ability).key),
            "hidden rocket shove over after " + Seconds(now_ms - u.start_ms) +
                ": the shooter never fired");
    }
}

void SessionLog::CloseAll(std::uint64_t now_ms, bool only_older) {
    for (AbilityUse& u : uses_) {
        if (u.open && (!only_older || u.start_ms < now_ms)) {
            Close(u, now_ms);
        }
    }
}

AbilityUse& SessionLog::Use(Ability a, std::uint64_t now_ms, const World& w) {
    if (AbilityUse* u = Open(a)) {
        return *u;
    }
    // Abilities run one at a time: a new one means the others are over.
    CloseAll(now_ms, false);
    AbilityUse u;
    u.ability = a;
    u.start_ms = now_ms;
    u.korva_before = armour_;
    u.korva_after = armour_;
    u.wanted_before = w.player.wanted_level;
    uses_.push_back(u);
    open_[static_cast<std::size_t>(a)] = static_cast<int>(uses_.size());
    return uses_.back();
}

void SessionLog::Begin(const World& w) {
    armour_ = w.player_char().armour;
    max_ = w.player.max_armour;
    wanted_level_ = w.player.wanted_level;
    totals_.korva_start = armour_;
    korva_.push_back(TimeValue{0, armour_});
    max_armour_.push_back(TimeValue{0, max_});
    wanted_.push_back(TimeValue{0, wanted_level_});
    path_.push_back(TimePos{0, w.player_char().pos.x, w.player_char().pos.y});
    chars_seen_ = w.chars.size();
    on_fire_ = w.player_char().on_fire;
    invincible_sets_ = w.player.invincible_sets;
    for (int k = 0; k < 256; ++k) {
        key_states_[k] = w.keys.Get(k);
    }
    last_shown_korva_ = armour_;
}

void SessionLog::ScenarioEvents(const Timeline& tl, std::uint64_t now_ms) {
    const auto& events = tl.events();
    while (next_event_ < events.size() && events[next_event_].at_ms <= now_ms) {
        const Timeline::Event& e = events[next_event_++];
        if (!e.what.empty()) {
            Add(e.at_ms == 0 ? 0 : now_ms, "scenario", e.what);
        }
    }
}

void SessionLog::AfterFrame(const World& w, const Timeline& tl, const Clock& clock) {
    const std::uint64_t now = clock.now_ms();
    last_ms_ = now;
    totals_.frames = clock.frames();
    totals_.end_ms = now;
    ScenarioEvents(tl, now);

    // The frame loop sets the on-foot animation speeds, or ticks korva, in
    // every frame it runs, and never while an ability holds the script: a
    // use begun before this frame is over.
    const AnimSpeedTable::Entry* boost =
        w.player_char().anim_speeds.Find("JUMP_STD", "JUMP_LAND_R");
    std::uint64_t sets = boost ? boost->sets : 0;
    bool loop_ran = sets != boost_sets_ || clock.TimerB() == 0;
    boost_sets_ = sets;
    if (loop_ran) {
        CloseAll(now, true);
    }

    Passives(w, now);
    Texts(w, now);

    // The rest concerns the abilities; what each use did in this frame is
    // gathered in notes and written out at the end, one line per use.
    const std::uint32_t frame_start_armour = armour_;
    std::vector<FrameNotes> notes;
    auto note = [&](Ability a) -> FrameNotes& {
        bool was_open = Open(a) != nullptr;
        AbilityUse& u = Use(a, now, w);
        if (!was_open) {
            u.korva_before = frame_start_armour;
            u.korva_after = frame_start_armour;
        }
        int index = static_cast<int>(&u - uses_.data());
        for (FrameNotes& n : notes) {
            if (n.use == index) {
                return n;
            }
        }
        FrameNotes n;
        n.use = index;
        n.opened = !was_open;
        notes.push_back(n);
        return notes.back();
    };
    auto use_of = [&](const FrameNotes& n) -> AbilityUse& {
        return uses_[static_cast<std::size_t>(n.use)];
    };

    // Spends and grants: the meter sets a value by emptying the armour and
    // adding the new value, so the journal comes in pairs.
    struct Spend {
        std::uint32_t cost, before, after;
    };
    std::vector<Spend> spends;
    const auto& journal = w.armour_changes;
    while (armour_seen_ < journal.size()) {
        const ArmourChange& first = journal[armour_seen_];
        if (first.before != armour_) {
            // Changed by the scenario, not by the plug-in.
            totals_.korva_set_by_scenario +=
                first.before > armour_ ? first.before - armour_ : armour_ - first.before;
            armour_ = first.before;
        }
        std::uint32_t after = first.after;
        if (first.delta < 0 && armour_seen_ + 1 < journal.size() &&
            journal[armour_seen_ + 1].delta >= 0) {
            after = journal[armour_seen_ + 1].after;
            armour_seen_ += 2;
        } else {
            armour_seen_ += 1;
        }
        if (after < armour_) {
            spends.push_back(Spend{armour_ - after, armour_, after});
            totals_.korva_spent += armour_ - after;
        } else {
            totals_.korva_regained += after - armour_;
        }
        armour_ = after;
    }
    std::uint32_t now_armour = w.player_char().armour;
    if (now_armour != armour_) {
        totals_.korva_set_by_scenario +=
            now_armour > armour_ ? now_armour - armour_ : armour_ - now_armour;
        armour_ = now_armour;
    }

    // Animations the plug-in started on the player this frame.
    for (const PlayingAnim& a : w.player_char().anims) {
        if (!a.from_task || a.started_ms != now || now == 0) {
            continue;
        }
        for (const AbilityInfo& info : Abilities()) {
            if (*info.anim != '\0' && a.group == info.group && a.name == info.anim) {
                FrameNotes& n = note(info.ability);
                if (info.ability == Ability::ExplosionRing) {
                    n.parts.push_back("hands up");
                } else if (info.ability == Ability::ShockTrail) {
                    n.parts.push_back("ground attack");
                }
            }
        }
    }

    // Messages that end an ability before it does anything.
    for (std::size_t i = texts_seen_; i < w.texts.size(); ++i) {
        const std::string& text = w.texts[i].text;
        if (text == kSquadFull) {
            FrameNotes& n = note(Ability::BodyguardSquad);
            use_of(n).outcome = "squad full";
            use_of(n).variant = "summon";
            n.parts.push_back("the squad is full, nothing spent");
        } else if (text == kNotWanted) {
            FrameNotes& n = note(Ability::WantedLevelReduction);
            use_of(n).outcome = "not wanted";
            n.parts.push_back("not wanted, nothing spent");
        } else if (text == kShortOfKorva) {
            // A ring or trail under way stops for want of korva; otherwise the
            // first ability key held, in the dispatch's order, was refused.
            AbilityUse* running = nullptr;
            for (Ability a : {Ability::ExplosionRing, Ability::ShockTrail}) {
                AbilityUse* u = Open(a);
                int key = InfoOf(a).key;
                if (u && !u->Refused() && !u->ran_out &&
                    (IsHeld(w.keys.Get(key)) || IsHeld(key_states_[key]))) {
                    running = u;
                }
            }
            if (running) {
                running->ran_out = true;
                FrameNotes& n = note(running->ability);
                n.parts.push_back("out of korva");
                continue;
            }
            for (const AbilityInfo& info : Abilities()) {
                if (!IsHeld(w.keys.Get(info.key))) {
                    continue;
                }
                FrameNotes& n = note(info.ability);
                AbilityUse& u = use_of(n);
                std::uint32_t cost = info.cost;
                if (info.aimed_cost != 0) {
                    bool aimed = w.player.targetting;
                    u.variant = aimed ? "aimed" : "plain";
                    cost = aimed ? info.aimed_cost : info.cost;
                }
                u.outcome = "not enough korva";
                n.parts.push_back("not enough korva (" + std::to_string(armour_) + " of " +
                                  std::to_string(cost) + ")");
                break;
            }
        }
    }
    texts_seen_ = w.texts.size();

    // Blasts, by the kind each ability sets off.
    bool squad_blast = false;
    blast_owner_.resize(w.blasts.size());
    for (std::size_t i = blasts_seen_; i < w.blasts.size(); ++i) {
        const Blast& b = w.blasts[i];
        std::optional<Ability> owner;
        switch (b.kind) {
        case 0:
            owner = Ability::StunPunchBlast;
            break;
        case 1:
            owner = Ability::ShockTrail;
            break;
        case 2:
            owner =
                Open(Ability::StunPunchBlast) ? Ability::StunPunchBlast : Ability::ExplosionRing;
            break;
        case 3:
        case 6:
        case 13:
            owner = Ability::GroundSlam;
            break;
        case 7:
            owner = Ability::BodyguardSquad;
            squad_blast = true;
            break;
        default:
            break;
        }
        blast_owner_[i] = owner;
        if (owner) {
            FrameNotes& n = note(*owner);
            ++n.blasts;
            ++n.kinds[b.kind];
            AbilityUse& u = use_of(n);
            ++u.blasts;
            ++u.blast_kinds[b.kind];
        }
    }
    blasts_seen_ = w.blasts.size();

    // Characters made, squad members let go.
    for (std::size_t i = chars_seen_; i < w.chars.size(); ++i) {
        const Character& c = w.chars[i];
        if (c.is_player) {
            continue;
        }
        if (c.blip != 0) {
            FrameNotes& n = note(Ability::BodyguardSquad);
            AbilityUse& u = use_of(n);
            u.variant = "summon";
            ++u.members_changed;
            ++totals_.squad_summoned;
            ++roster_;
            std::string weapon = c.weapons.empty()
                                     ? "no weapon"
                                     : "weapon " + std::to_string(c.weapons.back().weapon);
            n.parts.push_back("a member joins (" + weapon + ")");
        } else if (!c.visible) {
            FrameNotes& n = note(Ability::HiddenRocketShove);
            n.parts.push_back("an invisible shooter stands beside the character");
        }
    }
    chars_seen_ = w.chars.size();
    blip_live_.resize(w.blips.size(), true);
    int let_go = 0;
    for (std::size_t i = 0; i < w.blips.size(); ++i) {
        if (blip_live_[i] && !w.blips[i].exists) {
            ++let_go;
        }
        blip_live_[i] = w.blips[i].exists;
    }
    if (let_go > 0) {
        FrameNotes& n = note(Ability::BodyguardSquad);
        AbilityUse& u = use_of(n);
        u.variant = "dismissal";
        u.members_changed += let_go;
        totals_.squad_dismissed += static_cast<std::uint32_t>(let_go);
        roster_ = 0;
        n.parts.push_back(std::to_string(let_go) + (let_go == 1 ? " member" : " members") +
                          " dismissed");
    }

    // The rocket.
    for (std::size_t i = shots_seen_; i < w.shots.size(); ++i) {
        const Shot& s = w.shots[i];
        FrameNotes& n = note(Ability::HiddenRocketShove);
        use_of(n).fired = true;
        double heading = std::atan2(-(s.to.x - s.from.x), s.to.y - s.from.y) * 180.0 / M_PI;
        heading = std::fmod(std::round(heading) + 360.0, 360.0) + 0.0; // 0 to 359, never -0
        n.parts.push_back("the shooter fires a rocket, heading " + Fixed(heading, 0) + " degrees");
    }
    shots_seen_ = w.shots.size();

    // Spends, by their price; 30 is the squad's when it set off its blast.
    for (const Spend& s : spends) {
        std::optional<Ability> owner;
        switch (s.cost) {
        case 2:
            owner = Ability::ExplosionRing;
            break;
        case 5:
            owner = Ability::ShockTrail;
            break;
        case 15:
            owner = Ability::StunPunchBlast;
            break;
        case 20:
            owner = Ability::HiddenRocketShove;
            break;
        case 25:
        case 50:
            owner = Ability::GroundSlam;
            break;
        case 30:
            owner = squad_blast || Open(Ability::BodyguardSquad) ? Ability::BodyguardSquad
                                                                 : Ability::StunPunchBlast;
            break;
        case 100:
            owner = Ability::WantedLevelReduction;
            break;
        default:
            break;
        }
        if (!owner) {
            Add(now, "korva",
                std::to_string(s.cost) + " korva spent (" + KorvaText(s.before, s.after) + ")");
            continue;
        }
        FrameNotes& n = note(*owner);
        AbilityUse& u = use_of(n);
        if (u.spent == 0) {
            u.korva_before = s.before;
        }
        if (n.spent == 0) {
            n.korva_from = s.before;
        }
        n.spent += s.cost;
        n.korva_to = s.after;
        u.spent += s.cost;
        u.korva_after = s.after;
        const AbilityInfo& info = InfoOf(*owner);
        if (info.aimed_cost != 0) {
            u.variant = s.cost == info.aimed_cost ? "aimed" : "plain";
        }
    }

    // The wanted level.
    if (w.player.wanted_level != wanted_level_) {
        if (AbilityUse* u = Open(Ability::WantedLevelReduction)) {
            FrameNotes& n = note(Ability::WantedLevelReduction);
            n.parts.push_back("wanted level " + std::to_string(wanted_level_) + " -> " +
                              std::to_string(w.player.wanted_level));
            u->wanted_after = w.player.wanted_level;
        }
        wanted_level_ = w.player.wanted_level;
        wanted_.push_back(TimeValue{now, wanted_level_});
        totals_.wanted_most = std::max(totals_.wanted_most, wanted_level_);
    }

    // One line per use for this frame.
    for (FrameNotes& n : notes) {
        AbilityUse& u = use_of(n);
        const AbilityInfo& info = InfoOf(u.ability);
        std::vector<std::string> parts;
        bool runs = u.ability == Ability::ExplosionRing || u.ability == Ability::ShockTrail;
        if (n.spent > 0 && !(u.ability == Ability::ExplosionRing)) {
            std::string price =
                std::to_string(n.spent) + " korva (" + KorvaText(n.korva_from, n.korva_to) + ")";
            if (u.ability == Ability::BodyguardSquad) {
                price = "summon for " + price;
            }
            parts.push_back(price);
        }
        if (n.blasts > 0) {
            ++u.blast_frames;
            if (u.ability == Ability::ExplosionRing) {
                if (n.blasts != u.last_blasts_per_frame) {
                    parts.push_back(u.last_blasts_per_frame == 0
                                        ? "blasts begin, " + std::to_string(n.blasts) + " a frame"
                                        : std::to_string(n.blasts) + " blasts a frame");
                }
            } else if (u.ability == Ability::ShockTrail) {
                parts.push_back(u.blasts == n.blasts ? "first blast at the character's feet"
                                                     : "trail blast " + std::to_string(u.blasts));
            } else if (u.ability == Ability::BodyguardSquad) {
                parts.push_back("a blast where the member will stand");
            } else if (u.ability == Ability::GroundSlam && n.kinds.size() > 1) {
                std::uint32_t small = n.kinds.count(3) ? n.kinds[3] : 0;
                parts.push_back(std::to_string(n.blasts) + " blasts: the main one (" +
                                KindList({{n.kinds.begin()->first == 3 ? n.kinds.rbegin()->first
                                                                       : n.kinds.begin()->first,
                                           1}}) +
                                ") and " + std::to_string(small) + " small (kind 3)");
            } else {
                parts.push_back(std::to_string(n.blasts) +
                                (n.blasts == 1 ? " blast (" : " blasts (") + KindList(n.kinds) +
                                ")");
            }
            u.last_blasts_per_frame = n.blasts;
        }
        // What ended the use comes last.
        std::vector<std::string> ending;
        for (const std::string& p : n.parts) {
            (p == "out of korva" ? ending : parts).push_back(p);
        }
        std::rotate(parts.begin(),
                    parts.end() - static_cast<std::ptrdiff_t>(n.parts.size() - ending.size()),
                    parts.end());
        parts.insert(parts.end(), ending.begin(), ending.end());
        if (parts.empty()) {
            if (!n.opened || runs) {
                continue; // a ring pass like the one before
            }
        }
        std::string head = info.name;
        if (n.opened && !u.variant.empty() && u.variant != "summon" && u.variant != "dismissal") {
            head += ", " + u.variant;
        }
        std::string text = head;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            text += (i == 0 ? ": " : "; ") + parts[i];
        }
        if (u.ability == Ability::BodyguardSquad &&
            (u.members_changed > 0 || u.variant == "dismissal")) {
            bool joined_now = false;
            for (const std::string& p : n.parts) {
                joined_now = joined_now || p.find("joins") != std::string::npos ||
                             p.find("dismissed") != std::string::npos;
            }
            if (joined_now) {
                // The plug-in counts every member since the last dismissal,
                // also those the game has taken away since.
                int alive = SquadSize(w);
                u.squad_after = roster_;
                text += "; squad of " + std::to_string(roster_);
                if (alive != roster_) {
                    text += ", " + std::to_string(alive) + " of them still there";
                }
            }
        }
        AddUse(u, text);
        if (n.spent > 0) {
            last_shown_korva_ = n.korva_to;
        }
    }

    Korva(w, now);
    Meter(w, now, false);

    for (int k = 0; k < 256; ++k) {
        key_states_[k] = w.keys.Get(k);
    }
}

void SessionLog::Korva(const World& w, std::uint64_t now_ms) {
    if (korva_.empty() || korva_.back().value != armour_) {
        korva_.push_back(TimeValue{now_ms, armour_});
    }
    if (w.player.max_armour != max_) {
        max_ = w.player.max_armour;
        max_armour_.push_back(TimeValue{now_ms, max_});
    }
    const Vec3& p = w.player_char().pos;
    const TimePos& last = path_.back();
    if (std::fabs(p.x - last.x) > 0.05f || std::fabs(p.y - last.y) > 0.05f) {
        path_.push_back(TimePos{now_ms, p.x, p.y});
    }
    int squad = SquadSize(w);
    totals_.squad_most =
        std::max<std::uint32_t>(totals_.squad_most, static_cast<std::uint32_t>(squad));
}

void SessionLog::Meter(const World& w, std::uint64_t now_ms, bool force) {
    bool due = now_ms >= last_meter_ms_ + kMeterEveryMs;
    // An ability under way shows its own korva; the meter waits for its end.
    bool busy = std::any_of(uses_.begin(), uses_.end(), [](const AbilityUse& u) { return u.open; });
    if (!force && (!due || busy || (last_shown_korva_ && *last_shown_korva_ == armour_))) {
        return;
    }
    std::int32_t max = w.player.max_armour;
    std::string text;
    if (max > 0) {
        constexpr int kWidth = 20;
        double f = std::min(1.0, static_cast<double>(armour_) / static_cast<double>(max));
        int full = static_cast<int>(std::lround(f * kWidth));
        text = "[" + std::string(static_cast<std::size_t>(full), '#') +
               std::string(static_cast<std::size_t>(kWidth - full), '.') + "] ";
    }
    text += std::to_string(armour_) + " of " + std::to_string(max);
    Add(now_ms, "korva", text);
    last_meter_ms_ = now_ms;
    last_shown_korva_ = armour_;
}

void SessionLog::Texts(const World& w, std::uint64_t) {
    for (std::size_t i = texts_seen_; i < w.texts.size(); ++i) {
        const TextShown& t = w.texts[i];
        Add(t.t_ms, "text", "\"" + t.text + "\" for " + Fixed(t.duration_ms / 1000.0, 1) + " s");
        ++totals_.texts;
    }
    // texts_seen_ moves on after the abilities have read the new ones.
}

void SessionLog::Passives(const World& w, std::uint64_t now_ms) {
    const Character& me = w.player_char();
    if (me.on_fire != on_fire_) {
        on_fire_ = me.on_fire;
        if (on_fire_) {
            ++totals_.fires;
        }
        Add(now_ms, "fire", on_fire_ ? "the character is set on fire" : "the fire is out");
    }
    if (w.player.invincible_sets != invincible_sets_) {
        invincible_sets_ = w.player.invincible_sets;
        ++totals_.invincible_sets;
        Add(now_ms, "player",
            w.player.invincible ? "the player is made invincible"
                                : "the player's invincibility is taken off");
    }
    car_protected_.resize(w.cars.size(), false);
    car_held_.resize(w.cars.size(), false);
    for (std::size_t i = 0; i < w.cars.size(); ++i) {
        const CarState& car = w.cars[i];
        bool proof = !car.can_burst_tyres && !car.can_be_damaged && !car.can_be_visibly_damaged;
        if (proof && !car_protected_[i]) {
            ++totals_.cars_protected;
            Add(now_ms, "car",
                std::string(car.is_taxi ? "the taxi" : "the car") +
                    " is made proof against damage and burst tyres");
        }
        if (car_held_[i] && !car.script_holds) {
            Add(now_ms, "car",
                std::string(car.is_taxi ? "the taxi" : "the car") + " is handed back to the game");
        }
        car_protected_[i] = proof;
        car_held_[i] = car.script_holds;
    }
    if (!anims_reported_) {
        std::uint32_t boosted = 0;
        for (const AnimSpeedTable::Entry& e : me.anim_speeds.entries()) {
            boosted += e.speed == 2.0f;
        }
        if (boosted > 0) {
            anims_reported_ = true;
            totals_.boosted_anims = boosted;
            Add(now_ms, "anims", std::to_string(boosted) + " animations run at double rate");
        }
    }
    while (jumps_seen_ < me.jumps.size()) {
        const Jump& j = me.jumps[jumps_seen_++];
        ++totals_.jumps;
        bool boosted = j.velocity_sets > 0;
        totals_.jumps_boosted += boosted;
        double height = static_cast<double>(j.peak_z) - static_cast<double>(j.start_z);
        double vz =
            j.kind == JumpKind::Running ? w.settings.running_jump_vz : w.settings.standing_jump_vz;
        double plain = vz * vz / (2.0 * w.settings.gravity);
        std::string text = std::string(j.kind == JumpKind::Running ? "running" : "standing") +
                           " jump lands after " + Seconds(j.landed_ms - j.started_ms) + ": ";
        if (boosted) {
            text += "boosted, up at " + Fixed(j.last_velocity_set.z, 1) + " m/s, ";
        } else {
            text += "not boosted, ";
        }
        text += "peak " + Fixed(height, 1) + " m (" + Fixed(plain, 1) + " m unboosted)";
        if (j.landed_in_water) {
            text += ", in the water";
        }
        Add(now_ms, "jump", text);
    }
}

void SessionLog::Finish(const World& w, const Clock& clock) {
    CloseAll(clock.now_ms(), false);
    totals_.frames = clock.frames();
    totals_.end_ms = clock.now_ms();
    totals_.korva_end = w.player_char().armour;
    totals_.max_armour_end = w.player.max_armour;
    totals_.squad_end = static_cast<std::uint32_t>(SquadSize(w));
    totals_.wanted_end = w.player.wanted_level;
    totals_.wanted_most = std::max(totals_.wanted_most, w.player.wanted_level);
    for (const TimeValue& v : wanted_) {
        totals_.wanted_most =
            std::max<std::int32_t>(totals_.wanted_most, static_cast<std::int32_t>(v.value));
    }
}

} // namespace sim
