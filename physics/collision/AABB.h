/*
 * Describes a box by its lower and upper corner and derives centre, half sizes, perimeter, union
 * and containment from them. IsValid is the order check, and callers have to make it themselves.
 */
#pragma once
#include "physics/collision/RayCastInput.h"
#include "physics/collision/RayCastOutput.h"

namespace physics {

// Axis-aligned box. Nothing keeps it normalised; operations do not check inputs.
struct AABB {
    FPVector2 LowerBound;
    FPVector2 UpperBound;

    constexpr AABB() = default;
    constexpr AABB(const FPVector2& lowerBound, const FPVector2& upperBound)
        : LowerBound(lowerBound), UpperBound(upperBound) {}

    // Equal bounds pass, so a box may have zero width or height.
    constexpr bool IsValid() const {
        return (UpperBound.X - LowerBound.X).RawValue >= 0 && (UpperBound.Y - LowerBound.Y).RawValue >= 0;
    }
    constexpr FPVector2 GetCenter() const {
        return {(UpperBound.X + LowerBound.X) * FP::Half, (UpperBound.Y + LowerBound.Y) * FP::Half};
    }
    // Half the size, not the full one: bounds 2 and 6 give 2, around a centre of 4.
    constexpr FPVector2 GetExtents() const {
        return {(UpperBound.X - LowerBound.X) * FP::Half, (UpperBound.Y - LowerBound.Y) * FP::Half};
    }
    // Twice the sum of width and height: a box of 3 by 2 gives 10.
    constexpr FP GetPerimeter() const {
        return ((UpperBound.X - LowerBound.X) + UpperBound.Y - LowerBound.Y) * 2;
    }

    // The new box is complete before it is assigned, so aabb may be one of the inputs, as in the
    // one-argument form below.
    static constexpr void Combine(const AABB& left, const AABB& right, AABB& aabb) {
        aabb = AABB(FPVector2::Min(left.LowerBound, right.LowerBound),
                    FPVector2::Max(left.UpperBound, right.UpperBound));
    }
    constexpr void Combine(const AABB& aabb) { Combine(*this, aabb, *this); }
    constexpr void Combine(const AABB& aabb1, const AABB& aabb2) { Combine(aabb1, aabb2, *this); }

    // Touching edges count as contained; a box contains itself.
    constexpr bool Contains(const AABB& aabb) const {
        return LowerBound.X <= aabb.LowerBound.X && LowerBound.Y <= aabb.LowerBound.Y &&
               aabb.UpperBound.X <= UpperBound.X && aabb.UpperBound.Y <= UpperBound.Y;
    }

    // Slab test. A false result leaves output zero.
    bool RayCast(RayCastOutput& output, const RayCastInput& input) const;

    friend constexpr bool operator==(const AABB& a, const AABB& b) = default;
};

} // namespace physics
