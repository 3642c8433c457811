/*
 * Maps pairs of text addresses to entry numbers by open addressing, and falls back to the texts'
 * contents when an address pair is new. Equal texts at different addresses therefore get slots of
 * their own that lead to one entry. The current speed and count live in hot_, and both Find and
 * entries() copy them into an Entry before handing it out.
 */
#include "world/AnimSpeedTable.h"

namespace sim {

// The zero byte keeps the two parts apart: "ab" with "c" and "a" with "bc" would otherwise give
// the same key.
std::string AnimSpeedTable::Key(std::string_view group, std::string_view name) {
    std::string key;
    key.reserve(group.size() + name.size() + 1);
    key.append(group);
    key.push_back('\0');
    key.append(name);
    return key;
}

std::uint32_t AnimSpeedTable::Intern(const char* group, const char* name) {
    std::string key = Key(group, name);
    auto it = by_content_.find(key);
    if (it != by_content_.end()) {
        return it->second;
    }
    auto index = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(Entry{group, name, 1.0f, 0});
    hot_.push_back(Hot{});
    by_content_.emplace(std::move(key), index);
    return index;
}

void AnimSpeedTable::Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    std::size_t mask = mask_;
    // Reinserting needs no test for equal pairs, since each pair holds one slot. Entry numbers do
    // not change.
    for (const Slot& s : old) {
        if (s.group == nullptr) {
            continue;
        }
        std::size_t i = HashPointers(s.group, s.name) & mask;
        while (slots_[i].group != nullptr) {
            i = (i + 1) & mask;
        }
        slots_[i] = s;
    }
}

void AnimSpeedTable::SetSlow(const char* group, const char* name, float speed) {
    if (slots_.empty()) {
        slots_.assign(512, Slot{});
        mask_ = slots_.size() - 1;
    }
    std::size_t mask = mask_;
    std::size_t i = HashPointers(group, name) & mask;
    while (slots_[i].group != nullptr) {
        if (slots_[i].group == group && slots_[i].name == name) {
            Hot& h = hot_[slots_[i].index];
            h.speed = speed;
            ++h.sets;
            return;
        }
        i = (i + 1) & mask;
    }
    std::uint32_t index = Intern(group, name);
    slots_[i] = Slot{group, name, index};
    // At most half the slots stay in use, so every probe meets an empty slot and ends. With 512
    // slots, the 257th pair doubles them.
    if (++used_ * 2 > slots_.size()) {
        Grow();
    }
    Hot& h = hot_[index];
    h.speed = speed;
    ++h.sets;
}

const AnimSpeedTable::Entry* AnimSpeedTable::Find(std::string_view group,
                                                  std::string_view name) const {
    auto it = by_content_.find(Key(group, name));
    if (it == by_content_.end()) {
        return nullptr;
    }
    Refresh(it->second);
    return &entries_[it->second];
}

const std::vector<AnimSpeedTable::Entry>& AnimSpeedTable::entries() const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Refresh(i);
    }
    return entries_;
}

float AnimSpeedTable::Get(std::string_view group, std::string_view name) const {
    const Entry* e = Find(group, name);
    return e == nullptr ? 1.0f : e->speed;
}

} // namespace sim
