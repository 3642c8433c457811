// FuzzAnswers.h - a host whose every answer comes from the fuzz input.
//
// Each question the plug-in asks takes one byte (a few take more) and turns
// it into an answer: byte 0 always gives the answer of a quiet game (the
// question's "settle" answer, keys up, 100 armour, the real timer), other
// bytes give the other truth value, the values around every threshold the
// plug-in compares with, or raw 32-bit values. So a seed made mostly of
// zeros is an ordinary session, and the fuzzer reaches the odd answers by
// changing single bytes.
//
// Once the input is spent every answer is the settle answer, which ends
// every wait of the plug-in: the run then ends a few frames after the frame
// loop is seen back at its top. A script that does not get back there
// within kSettleLimitMs of game time is stuck (stuck() is set).
//
// The source remembers what it answered (the player index, the character,
// the car, the handles it made up), so that the checker can tell whether
// the plug-in passes them back.

#pragma once

#include "FuzzInput.h"
#include "engine/AnswerSource.h"

#include <cstdint>

namespace fuzz {

class FuzzAnswers : public sim::AnswerSource {
  public:
    // Game time the script has, once the input is spent, to get back to the
    // top of its frame loop: the start-up's two 5000 ms waits and change.
    static constexpr std::uint64_t kSettleLimitMs = 20000;
    // Frames the run goes on for once the frame loop is back at its top.
    static constexpr std::uint32_t kSettledFrames = 3;

    FuzzAnswers(FuzzInput& input, std::uint32_t frame_ms) : in_(input), frame_ms_(frame_ms) {}

    bool Bool(const char* fn, bool settle) override;
    std::int32_t PlayerIndex() override;
    std::uint32_t Handle(const char* fn) override;
    std::uint32_t Armour() override;
    std::int32_t MaxArmour() override;
    std::uint16_t KeyState(int virtual_key) override;
    std::uint32_t Timer(std::uint32_t real_ms) override;
    std::int32_t Int(const char* fn, std::int32_t min, std::int32_t max) override;
    float Float(const char* fn, float min, float max) override;
    bool Done() override;

    // The checker saw the frame loop begin a frame (GetPlayerId).
    void NoteFrameTop();

    bool stuck() const { return stuck_; }
    bool spent() const { return in_.Exhausted(); }

    // What was answered last.
    std::int32_t player_index() const { return player_index_; }
    std::uint32_t player_char() const { return player_char_; }
    std::uint32_t car() const { return car_; }
    std::uint32_t created_char() const { return created_char_; }
    std::uint32_t blip() const { return blip_; }
    std::uint32_t group() const { return group_; }

    // Handles the source makes up for created characters and blips: above
    // every value the world's own ranges use, and never given twice.
    static constexpr std::uint32_t kFirstMadeChar = 0x00C00001u;
    static constexpr std::uint32_t kFirstMadeBlip = 0x00D00001u;

  private:
    FuzzInput& in_;
    std::uint32_t frame_ms_;
    std::uint64_t frames_after_end_ = 0;
    std::uint32_t tops_after_end_ = 0;
    bool stuck_ = false;

    std::int32_t player_index_ = 0;
    std::uint32_t player_char_ = 0;
    std::uint32_t car_ = 0;
    std::uint32_t created_char_ = 0;
    std::uint32_t blip_ = 0;
    std::uint32_t group_ = 0;
    std::uint32_t made_chars_ = 0;
    std::uint32_t made_blips_ = 0;
};

} // namespace fuzz
