#pragma once
#include <array>
#include <span>
#include <vector>

#include "physics/common/FixedPoint.h"
#include "physics/common/Settings.h"

namespace physics {

class Shape;

// The convex vertex set of one shape child, in the shape's local frame. The
// proxy owns a copy of its vertices (inline up to a polygon's maximum), so it
// never reads a shape that changed or went away after Set.
struct DistanceProxy {
    int Count = 0;  // vertices in use
    FP Radius;      // the shape's rounding radius

    DistanceProxy() = default;

    // Fills the proxy from child index of the shape. Throws NotSupportedException
    // for an unknown shape class or no shape, IndexOutOfRangeException for a
    // chain child outside the chain.
    void Set(const Shape* shape, int index);
    // Copies the whole array (not only count entries).
    void Set(std::span<const FPVector2> vertices, int count, FP radius);

    // Index of the vertex farthest along d; of equal maxima the first wins.
    int GetSupport(const FPVector2& d) const;
    const FPVector2& GetSupportVertex(const FPVector2& d) const;
    int GetVertexCount() const { return Count; }
    // Checked against the array's length, not against Count.
    const FPVector2& GetVertex(int index) const;

    // The whole vertex array (its length may exceed Count).
    std::span<const FPVector2> Vertices() const { return {Data(), static_cast<std::size_t>(_length)}; }

private:
    static constexpr int InlineCapacity = Settings::MaxPolygonVertices;

    const FPVector2* Data() const { return _length <= InlineCapacity ? _inline.data() : _overflow.data(); }
    void Assign(std::span<const FPVector2> vertices);

    std::array<FPVector2, InlineCapacity> _inline{};
    std::vector<FPVector2> _overflow;  // only for arrays longer than InlineCapacity
    int _length = 0;
};

} // namespace physics
