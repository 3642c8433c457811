// RecentLog.h - a log that counts everything it is given and keeps the
// newest of it.
//
// The world logs what the script made happen (blasts, armour changes) for
// the readers that follow the session frame by frame: the session log
// claims what is new after every frame, the play page draws what is new
// since it last looked. A long session makes millions of blasts; kept
// whole, they were most of a run's memory. So the log keeps the newest
// kCapacity entries and forgets the older ones, while every entry keeps its
// number for good: entry i is the i-th ever given (from 0), size() is how
// many were ever given, first() the oldest still kept. A reader that keeps
// up (kCapacity is far more than a frame makes) sees every one; one that
// asks for an entry already forgotten is a broken invariant, never a wrong
// answer.

#pragma once

#include "engine/Invariant.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace sim {

template <typename T, std::size_t kCapacity> class RecentLog {
    static_assert(kCapacity > 0);

  public:
    static constexpr std::size_t capacity() { return kCapacity; }

    // Entries ever given, kept or not.
    std::uint64_t size() const { return total_; }
    bool empty() const { return total_ == 0; }
    // The number of the oldest entry still kept.
    std::uint64_t first() const { return total_ - ring_.size(); }

    void push_back(T entry) {
        if (ring_.size() < kCapacity) {
            ring_.push_back(std::move(entry));
        } else {
            ring_[static_cast<std::size_t>(total_ % kCapacity)] = std::move(entry);
        }
        ++total_;
    }

    const T& operator[](std::uint64_t i) const {
        KORVA_INVARIANT(i >= first() && i < total_, "a log's entry is read while it is kept");
        return ring_[static_cast<std::size_t>(i % kCapacity)];
    }
    const T& front() const { return (*this)[first()]; }
    const T& back() const { return (*this)[total_ - 1]; }

    // The entries kept, oldest first.
    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const_iterator(const RecentLog* log, std::uint64_t i) : log_(log), i_(i) {}
        reference operator*() const { return (*log_)[i_]; }
        pointer operator->() const { return &(*log_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++i_;
            return old;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }

      private:
        const RecentLog* log_ = nullptr;
        std::uint64_t i_ = 0;
    };
    const_iterator begin() const { return const_iterator(this, first()); }
    const_iterator end() const { return const_iterator(this, total_); }

  private:
    std::vector<T> ring_; // entry i at i % kCapacity
    std::uint64_t total_ = 0;
};

} // namespace sim
