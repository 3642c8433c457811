#include "world/AnimSpeedTable.h"

#include <utility>

namespace sim {

AnimSpeedTable::Slot AnimSpeedTable::empty_slot_{};

std::string AnimSpeedTable::Key(std::string_view group, std::string_view name) {
    std::string key;
    key.reserve(group.size() + name.size() + 1);
    key.append(group);
    key.push_back('\0');
    key.append(name);
    return key;
}

AnimSpeedTable::AnimSpeedTable(const AnimSpeedTable& other)
    : entries_(other.entries_), slot_of_(other.slot_of_), by_content_(other.by_content_),
      storage_(other.storage_), used_(other.used_) {
    PointSlots();
}

AnimSpeedTable::AnimSpeedTable(AnimSpeedTable&& other) noexcept
    : entries_(std::move(other.entries_)), slot_of_(std::move(other.slot_of_)),
      by_content_(std::move(other.by_content_)), storage_(std::move(other.storage_)),
      used_(other.used_) {
    PointSlots();
    other = AnimSpeedTable{};
}

AnimSpeedTable& AnimSpeedTable::operator=(const AnimSpeedTable& other) {
    if (this != &other) {
        AnimSpeedTable copy(other);
        *this = std::move(copy);
    }
    return *this;
}

AnimSpeedTable& AnimSpeedTable::operator=(AnimSpeedTable&& other) noexcept {
    if (this != &other) {
        entries_ = std::move(other.entries_);
        slot_of_ = std::move(other.slot_of_);
        by_content_ = std::move(other.by_content_);
        storage_ = std::move(other.storage_);
        used_ = other.used_;
        PointSlots();
        other.entries_.clear();
        other.slot_of_.clear();
        other.by_content_.clear();
        other.storage_.clear();
        other.used_ = 0;
        other.PointSlots();
    }
    return *this;
}

void AnimSpeedTable::Grow() {
    std::vector<Slot> old = std::move(storage_);
    storage_.assign(old.size() * 2, Slot{});
    PointSlots();
    for (const Slot& s : old) {
        if (s.group == nullptr) {
            continue;
        }
        std::size_t at = HashPointers(s.group, s.name) & mask_bytes_;
        while (slots_[at >> kSlotShift].group != nullptr) {
            at = (at + sizeof(Slot)) & mask_bytes_;
        }
        slots_[at >> kSlotShift] = s;
        slot_of_[s.index] = static_cast<std::uint32_t>(at >> kSlotShift);
    }
}

void AnimSpeedTable::SetSlow(const char* group, const char* name, float speed) {
    if (storage_.empty()) {
        storage_.assign(512, Slot{});
        PointSlots();
    }
    std::size_t at = HashPointers(group, name) & mask_bytes_;
    while (slots_[at >> kSlotShift].group != nullptr) {
        Slot& s = slots_[at >> kSlotShift];
        if (s.group == group && s.name == name) {
            s.speed = speed;
            ++s.sets;
            return;
        }
        at = (at + sizeof(Slot)) & mask_bytes_;
    }
    // Not under these addresses: by content, it is an entry set before
    // through equal texts elsewhere, or a new one, which takes the empty
    // slot the probe ended at.
    std::string key = Key(group, name);
    auto it = by_content_.find(key);
    if (it != by_content_.end()) {
        Slot& s = slots_[slot_of_[it->second]];
        s.speed = speed;
        ++s.sets;
        return;
    }
    auto index = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(Entry{group, name, 1.0f, 0});
    by_content_.emplace(std::move(key), index);
    slot_of_.push_back(static_cast<std::uint32_t>(at >> kSlotShift));
    slots_[at >> kSlotShift] = Slot{name, group, 1, speed, index};
    if (++used_ * 2 > storage_.size()) {
        Grow();
    }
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
