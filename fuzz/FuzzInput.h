// FuzzInput.h - the fuzz input read front to back, a byte or a word at a
// time, with a clear end.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzz {

class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // Points the reader at a longer copy of the same bytes (the seed maker
    // appends as it goes); what was read stays read.
    void Extend(const std::uint8_t* data, std::size_t size) {
        data_ = data;
        size_ = size;
    }

    bool Exhausted() const { return pos_ >= size_; }
    std::size_t consumed() const { return pos_; }

    // The next byte; 0 once the input is spent (callers test Exhausted()
    // first when the end means something).
    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    // The next four bytes, little-endian; what is missing reads as 0.
    std::uint32_t Word() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        }
        return v;
    }

    std::uint16_t Half() {
        std::uint16_t lo = Byte();
        std::uint16_t hi = Byte();
        return static_cast<std::uint16_t>(lo | (hi << 8));
    }

    float FloatBits() {
        std::uint32_t bits = Word();
        float f = 0.0f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

} // namespace fuzz
