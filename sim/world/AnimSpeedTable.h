// AnimSpeedTable.h - the speed of every animation of one character.
//
// The frame loop sets over two hundred speeds in every frame, always with
// the same constant texts, so the table is keyed first by the addresses of
// the group and name texts (one hash probe), and only on a miss by their
// contents. Tests and reports look speeds up by content.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sim {

class AnimSpeedTable {
  public:
    struct Entry {
        std::string group;
        std::string name;
        float speed = 1.0f;
        std::uint64_t sets = 0; // how many times the script set it
    };

    void Set(const char* group, const char* name, float speed) {
        if (!SetKnown(group, name, speed)) {
            SetSlow(group, name, speed);
        }
    }
    // Sets the speed of a pair of texts seen before (found by probing the
    // slots, inline) and says true; false, with nothing changed, for a new
    // pair (or before the first call), which Set takes the long way.
    bool SetKnown(const char* group, const char* name, float speed) {
        if (mask_ == 0) {
            return false;
        }
        // The name first: it tells most slots apart. An empty slot's name is
        // kNoName, which no caller holds, so it never matches.
        for (std::size_t i = HashPointers(group, name) & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.name == name && s.group == group) {
                Hot& h = hot_[s.index];
                h.speed = speed;
                ++h.sets;
                return true;
            }
            if (s.group == nullptr) {
                return false;
            }
        }
    }
    // 1.0 (the normal rate) for an animation whose speed was never set.
    float Get(std::string_view group, std::string_view name) const;
    const Entry* Find(std::string_view group, std::string_view name) const;
    const std::vector<Entry>& entries() const;

  private:
    // What a set changes, apart from the texts: sixteen bytes an entry, so
    // the entries a frame sets stay in the first-level cache beside the
    // slots. An Entry's own speed and sets are brought up to date from here
    // as it is read.
    struct Hot {
        float speed = 1.0f;
        std::uint64_t sets = 0;
    };
    void Refresh(std::size_t index) const {
        entries_[index].speed = hot_[index].speed;
        entries_[index].sets = hot_[index].sets;
    }
    static constexpr char kNoName[] = "";
    struct Slot {
        const char* group = nullptr; // nullptr: the slot is empty
        const char* name = kNoName;
        std::uint32_t index = 0;
    };
    // Multiplicative hashing: the upper half of the product mixes every bit
    // of both addresses, and costs one multiplication.
    static std::size_t HashPointers(const char* a, const char* b) {
        std::uintptr_t x =
            reinterpret_cast<std::uintptr_t>(a) * 31u + reinterpret_cast<std::uintptr_t>(b);
        return static_cast<std::size_t>((static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull) >>
                                        32);
    }
    void SetSlow(const char* group, const char* name, float speed);
    static std::string Key(std::string_view group, std::string_view name);
    std::uint32_t Intern(const char* group, const char* name);
    void Grow();

    mutable std::vector<Entry> entries_;
    std::vector<Hot> hot_; // one for each entry, by index
    std::unordered_map<std::string, std::uint32_t> by_content_;
    std::vector<Slot> slots_; // open addressing, power of two; allocated on first use
    std::size_t mask_ = 0;    // slots_.size() - 1, or 0 while there are no slots
    std::size_t used_ = 0;
};

} // namespace sim
