#pragma once
#include <cstdint>
#include <optional>

namespace physics {

// Collision filter of a fixture. Unset bits read category 0x0001 and mask
// 0xFFFF; an explicitly written 0 reads 0.
struct Filter {
    std::int16_t GroupIndex = 0;

    std::uint16_t CategoryBits() const { return _categoryBits.value_or(std::uint16_t{0x0001}); }
    void SetCategoryBits(std::uint16_t value) { _categoryBits = value; }
    std::uint16_t MaskBits() const { return _maskBits.value_or(std::uint16_t{0xFFFF}); }
    void SetMaskBits(std::uint16_t value) { _maskBits = value; }

private:
    std::optional<std::uint16_t> _categoryBits;
    std::optional<std::uint16_t> _maskBits;
};

} // namespace physics
