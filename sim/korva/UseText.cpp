/*
 * Words what an ability use did as short phrases for one line of text. UseFrameText collects a
 * frame's phrases from UseFrameParts, which leaves blasts to BlastsText, and joins them behind the
 * ability's name; UseOverText words the end of a use from its running totals. Nothing here keeps
 * state or changes its arguments. An empty string stands for nothing worth saying, both between
 * these functions and towards the caller.
 */
#include "korva/UseText.h"

#include "engine/NumberText.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace sim {

namespace {

std::string KorvaChange(std::uint32_t before, std::uint32_t after) {
    return std::to_string(before) + " -> " + std::to_string(after);
}

// The map is sorted, so kinds come out in ascending order, and a count is added only above one:
// {2: 1, 5: 3} gives "kind 2, kind 5 x3".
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

// Called only for a frame with at least one blast. Three abilities have wording of their own; the
// others leave the switch and are described by the kinds of their blasts.
std::string BlastsText(const AbilityInfo& info, const AbilityUse& u, const UseFrame& f) {
    switch (info.ability) {
    case Ability::ExplosionRing:
        // Said only when the ring widens to more blasts a frame.
        if (f.blasts == f.blasts_frame_before) {
            return "";
        }
        // From 0 to 4 blasts reads "blasts begin, 4 a frame"; from 4 to 8 reads "8 blasts a
        // frame".
        return f.blasts_frame_before == 0 ? "blasts begin, " + std::to_string(f.blasts) + " a frame"
                                          : std::to_string(f.blasts) + " blasts a frame";
    case Ability::ShockTrail:
        // u.blasts is the total for the whole use and f.blasts this frame's share, so they are
        // equal only while no earlier frame had a blast. Later the total serves as the number of
        // the trail blast.
        return u.blasts == f.blasts ? "first blast at the character's feet"
                                    : "trail blast " + std::to_string(u.blasts);
    case Ability::BodyguardSquad:
        return "a blast where the member will stand";
    default:
        break;
    }
    auto small = f.kinds.find(info.small_blast_kind);
    // The split into main and small needs a second kind beside the small one; a frame of small
    // blasts alone takes the general wording below.
    if (small != f.kinds.end() && f.kinds.size() > 1) {
        // With two kinds in a sorted map, the main one is whichever end is not the small kind. For
        // {7: 1, 12: 6} and small kind 12 that is 7, giving "7 blasts: the main one (kind 7) and 6
        // small (kind 12)".
        std::int32_t main = f.kinds.begin()->first == info.small_blast_kind
                                ? f.kinds.rbegin()->first
                                : f.kinds.begin()->first;
        return std::to_string(f.blasts) + " blasts: the main one (kind " + std::to_string(main) +
               ") and " + std::to_string(small->second) + " small (kind " +
               std::to_string(info.small_blast_kind) + ")";
    }
    return std::to_string(f.blasts) + (f.blasts == 1 ? " blast (" : " blasts (") +
           KindList(f.kinds) + ")";
}

// What one use did in a frame, each a part of its line: what happened
// first, then what it cost and set off, then what ended it.
std::vector<std::string> UseFrameParts(const AbilityInfo& info, const AbilityUse& u,
                                       const UseFrame& f) {
    std::vector<std::string> parts;
    if (f.own_anim) {
        if (u.ability == Ability::ExplosionRing) {
            parts.push_back("hands up");
        } else if (u.ability == Ability::ShockTrail) {
            parts.push_back("ground attack");
        }
    }
    // A shortage names what was there and what was needed, as in "not enough korva (10 of 25)";
    // the other refusals state that nothing was spent.
    if (f.refused) {
        if (u.outcome == UseOutcome::ShortOfKorva) {
            parts.push_back("not enough korva (" + std::to_string(f.korva_had) + " of " +
                            std::to_string(f.korva_short_of) + ")");
        } else if (u.ability == Ability::BodyguardSquad) {
            parts.push_back("the squad is full, nothing spent");
        } else {
            parts.push_back(std::string(OutcomeWord(u.outcome)) + ", nothing spent");
        }
    }
    for (const std::optional<std::int32_t>& weapon : f.joined) {
        parts.push_back("a member joins (" +
                        (weapon ? "weapon " + std::to_string(*weapon) : std::string("no weapon")) +
                        ")");
    }
    if (f.shooter) {
        parts.push_back("an invisible shooter stands beside the character");
    }
    // The test comes before the cast, so a negative count can never turn into a huge unsigned one.
    if (f.dismissed > 0) {
        parts.push_back(Plural(static_cast<std::uint64_t>(f.dismissed), "member", "members") +
                        " dismissed");
    }
    for (double heading : f.rocket_headings_deg) {
        parts.push_back("the shooter fires a rocket, heading " + Fixed(heading, 0) + " degrees");
    }
    for (const auto& [from, to] : f.wanted) {
        parts.push_back("wanted level " + std::to_string(from) + " -> " + std::to_string(to));
    }
    // A ring's every pass costs korva; its total comes at its end.
    if (f.spent > 0 && u.ability != Ability::ExplosionRing) {
        std::string price =
            std::to_string(f.spent) + " korva (" + KorvaChange(f.korva_from, f.korva_to) + ")";
        parts.push_back(u.ability == Ability::BodyguardSquad ? "summon for " + price : price);
    }
    if (f.blasts > 0) {
        std::string blasts = BlastsText(info, u, f);
        // BlastsText is empty for a ring pass with an unchanged count. Adding that empty part
        // would leave a stray separator and keep UseFrameText from dropping the quiet frame.
        if (!blasts.empty()) {
            parts.push_back(blasts);
        }
    }
    if (f.ran_out) {
        parts.push_back("out of korva");
    }
    return parts;
}

} // namespace

std::string UseFrameText(const AbilityUse& u, const UseFrame& f) {
    const AbilityInfo& info = InfoOf(u.ability);
    std::vector<std::string> parts = UseFrameParts(info, u, f);
    if (parts.empty()) {
        return ""; // a ring pass like the one before, a squad key still held
    }

    std::string text = info.name;
    // The variant chosen on entry; the squad's shows in what it did.
    if (f.opened && (u.variant == UseVariant::Plain || u.variant == UseVariant::Aimed)) {
        text += ", " + std::string(VariantWord(u.variant));
    }
    // A colon sets off the first part and semicolons the rest, as in "name, plain: 25 korva (100
    // -> 75); 1 blast (kind 4)".
    for (std::size_t i = 0; i < parts.size(); ++i) {
        text += (i == 0 ? ": " : "; ") + parts[i];
    }
    // A negative roster means there is no squad count to give; 0 is a real count and is printed.
    if (f.roster >= 0) {
        // The plug-in counts every member since the last dismissal, also
        // those the game has taken away since.
        text += "; squad of " + std::to_string(f.roster);
        if (f.alive != f.roster) {
            text += ", " + std::to_string(f.alive) + " of them still there";
        }
    }
    return text;
}

// An ability that runs while held gets a line with its totals at every end that was not a refusal.
// Any other gets one only in the two special cases at the bottom.
std::string UseOverText(const AbilityUse& u) {
    const AbilityInfo& info = InfoOf(u.ability);
    if (u.Refused()) {
        return "";
    }
    std::string over = std::string(info.name) + " over after " + Seconds(u.end_ms - u.start_ms);
    if (info.runs_while_held) {
        std::string text = over + ": ";
        // Without a blast the totals are left out, but the note about running short can still
        // follow.
        if (u.blasts == 0) {
            text += "let go before the first blast";
        } else {
            text += Plural(u.blasts, "blast", "blasts");
            if (u.ability == Ability::ExplosionRing) {
                text += " in " + Plural(u.blast_frames, "pass", "passes");
            }
            text += ", " + std::to_string(u.spent) + " korva (" +
                    KorvaChange(u.korva_before, u.korva_after) + ")";
        }
        if (u.ran_out) {
            text += ", stopped short of korva";
        }
        return text;
    }
    if (u.ability == Ability::HiddenRocketShove && !u.fired) {
        return over + ": the shooter never fired";
    }
    // It reads the level only after its gesture has begun: a level the
    // scenario took to 0 by then is left as it is, the korva spent all the same.
    if (u.ability == Ability::WantedLevelReduction && u.spent > 0 && u.wanted_after < 0) {
        // A wanted_after of 0 does not meet the test, so a reduction that did reach 0 stays silent
        // here.
        return over + ": no longer wanted by then, nothing to reduce";
    }
    return "";
}

//-----------------------------------------------------------------------------
// Outside the uses
//-----------------------------------------------------------------------------

std::string LooseSpendText(std::uint32_t cost, std::uint32_t before, std::uint32_t after) {
    return std::to_string(cost) + " korva spent (" + KorvaChange(before, after) + ")";
}

std::string MeterText(std::uint32_t armour, std::int32_t max) {
    std::string text;
    // A maximum of zero or less has no meaningful fraction, so the bar is dropped and only the
    // numbers remain.
    if (max > 0) {
        constexpr int kWidth = 20;
        // Capping at 1.0 keeps full within kWidth; otherwise kWidth - full could go negative and
        // become an enormous string length. 50 of 200 gives 0.25, so 5 marks and 15 dots.
        double f = std::min(1.0, static_cast<double>(armour) / static_cast<double>(max));
        int full = static_cast<int>(std::lround(f * kWidth));
        text = "[" + std::string(static_cast<std::size_t>(full), '#') +
               std::string(static_cast<std::size_t>(kWidth - full), '.') + "] ";
    }
    return text + std::to_string(armour) + " of " + std::to_string(max);
}

std::string AnimsBoostedText(std::uint32_t anims) {
    return std::to_string(anims) + " animations run at double rate";
}

} // namespace sim
