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

    AnimSpeedTable() = default;
    // The slots are reached through a pointer of their own (to the one
    // empty slot before the first set), so copies and moves point it anew.
    AnimSpeedTable(const AnimSpeedTable& other);
    AnimSpeedTable(AnimSpeedTable&& other) noexcept;
    AnimSpeedTable& operator=(const AnimSpeedTable& other);
    AnimSpeedTable& operator=(AnimSpeedTable&& other) noexcept;
    ~AnimSpeedTable() = default;

    void Set(const char* group, const char* name, float speed) {
        if (!SetKnown(group, name, speed)) {
            SetSlow(group, name, speed);
        }
    }
    // Sets the speed of a pair of texts seen before at these addresses
    // (found by probing the slots, inline) and says true; false, with
    // nothing changed, for a new pair or equal texts at other addresses,
    // which Set takes the long way.
    bool SetKnown(const char* group, const char* name, float speed) {
        // The probe counts in bytes, so that a slot is found without scaling
        // its index. Before the first set the slots are the one empty slot,
        // and mask_bytes_ is 0.
        std::size_t at = HashPointers(group, name) & mask_bytes_;
        for (;;) {
            // The name first: it tells most slots apart. An empty slot's name
            // is kNoName, which no caller holds, so it never matches.
            Slot& s = SlotAt(at);
            if (s.name == name && s.group == group) {
                s.speed = speed;
                ++s.sets;
                return true;
            }
            if (s.group == nullptr) {
                return false;
            }
            at = (at + sizeof(Slot)) & mask_bytes_;
        }
    }
    // 1.0 (the normal rate) for an animation whose speed was never set.
    float Get(std::string_view group, std::string_view name) const;
    const Entry* Find(std::string_view group, std::string_view name) const;
    const std::vector<Entry>& entries() const;

  private:
    static constexpr char kNoName[] = "";
    // One slot for each entry, under the addresses of the texts it was first
    // set with, holding what a set changes: thirty-two bytes, so a set finds
    // and writes everything in one slot. An Entry's own speed and sets are
    // brought up to date from its slot as it is read. Equal texts at other
    // addresses have no slot of their own: they are found by content, the
    // long way. Aligned to its size, which makes it thirty-two bytes with
    // four-byte addresses too, and keeps a slot within one cache line.
    struct alignas(32) Slot {
        const char* name = kNoName;
        const char* group = nullptr; // nullptr: the slot is empty
        std::uint64_t sets = 0;
        float speed = 1.0f;
        std::uint32_t index = 0; // of the entry
    };
    static_assert(sizeof(Slot) == 32);
    static constexpr std::size_t kSlotShift = 5; // log2(sizeof(Slot))

    Slot& SlotAt(std::size_t at) const {
        return *reinterpret_cast<Slot*>(reinterpret_cast<char*>(slots_) + at);
    }
    void Refresh(std::size_t index) const {
        const Slot& s = slots_[slot_of_[index]];
        entries_[index].speed = s.speed;
        entries_[index].sets = s.sets;
    }
    // Multiplicative hashing, as a byte offset: bits 32 and up of the
    // product mix the low bits of both addresses (where texts differ), and
    // the mask keeps whole slots.
    static std::size_t HashPointers(const char* a, const char* b) {
        std::uint64_t x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(a) +
                                                     reinterpret_cast<std::uintptr_t>(b));
        return static_cast<std::size_t>((x * 0x61C88647u) >> (32 - kSlotShift));
    }
    void SetSlow(const char* group, const char* name, float speed);
    static std::string Key(std::string_view group, std::string_view name);
    void Grow();
    void PointSlots() {
        slots_ = storage_.empty() ? &empty_slot_ : storage_.data();
        mask_bytes_ = storage_.empty() ? 0 : (storage_.size() - 1) << kSlotShift;
    }

    mutable std::vector<Entry> entries_;
    std::vector<std::uint32_t> slot_of_; // each entry's slot
    std::unordered_map<std::string, std::uint32_t> by_content_;
    std::vector<Slot> storage_; // open addressing, power of two; allocated on first use
    // Never written: no set finds it.
    static Slot empty_slot_;
    Slot* slots_ = &empty_slot_;
    std::size_t mask_bytes_ = 0; // (storage_.size() - 1) * sizeof(Slot), or 0
    std::size_t used_ = 0;
};

} // namespace sim
