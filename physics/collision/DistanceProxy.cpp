/*
 * Flattens a circle, polygon, chain segment or edge into one owned array of points with a radius,
 * and answers support queries on that array. Both Set overloads store the points through Assign
 * and then write Count and Radius. Array length and Count are separate: a polygon stores all eight
 * slots whatever its Count, the support search scans the first Count points, and GetVertex is
 * bounded by the length.
 */
#include "physics/collision/DistanceProxy.h"

#include <algorithm>

#include "physics/collision/ChainShape.h"
#include "physics/collision/CircleShape.h"
#include "physics/collision/EdgeShape.h"
#include "physics/collision/PolygonShape.h"
#include "physics/common/MathUtils.h"
#include "platform/corelib/Exceptions.h"

namespace physics {

namespace {
const FPVector2& ChainVertex(const ChainShape& chain, int index) {
    // The unsigned cast turns a negative index into a huge one, so a single comparison rejects
    // both ends: -1 becomes 4294967295.
    if (static_cast<std::size_t>(static_cast<unsigned>(index)) >= chain.Vertices.size()) {
        throw corelib::IndexOutOfRangeException();
    }
    return chain.Vertices[static_cast<std::size_t>(index)];
}
} // namespace

// Each case gathers its points before Assign, so an unsupported shape or a bad chain index throws
// with the proxy unchanged. Only chains read index.
void DistanceProxy::Set(const Shape* shape, int index) {
    // The kind tag picks the class to try; a shape of another class than its
    // tag names is not supported, as a shape of no known class.
    switch (shape != nullptr ? shape->ShapeType() : ShapeType::TypeCount) {
        case ShapeType::Circle:
            if (const auto* circle = ShapeCast<CircleShape>(shape)) {
                const FPVector2 vertices[1] = {circle->Position};
                Assign(vertices);
                Count = 1;
                Radius = circle->Radius;
                return;
            }
            break;
        case ShapeType::Polygon:
            if (const auto* polygon = ShapeCast<PolygonShape>(shape)) {
                // A copy of the whole array, so the proxy does not depend on the polygon staying unchanged.
                const FPVector2 vertices[PolygonShape::MaxPolygonVertices] = {
                    polygon->Vertices.Value0, polygon->Vertices.Value1, polygon->Vertices.Value2,
                    polygon->Vertices.Value3, polygon->Vertices.Value4, polygon->Vertices.Value5,
                    polygon->Vertices.Value6, polygon->Vertices.Value7};
                Assign(vertices);
                Count = polygon->Count;
                Radius = polygon->Radius;
                return;
            }
            break;
        case ShapeType::Chain:
            if (const auto* chain = ShapeCast<ChainShape>(shape)) {
                const FPVector2& first = ChainVertex(*chain, index);
                // The segment after the last vertex closes back to vertex 0: with Count 4, index 2
                // gives vertices 2 and 3, index 3 gives 3 and 0.
                const FPVector2& second = ChainVertex(*chain, index + 1 < chain->Count ? index + 1 : 0);
                const FPVector2 vertices[2] = {first, second};
                Assign(vertices);
                Count = 2;
                Radius = chain->Radius;
                return;
            }
            break;
        case ShapeType::Edge:
            if (const auto* edge = ShapeCast<EdgeShape>(shape)) {
                const FPVector2 vertices[2] = {edge->Vertex1, edge->Vertex2};
                Assign(vertices);
                Count = 2;
                Radius = edge->Radius;
                return;
            }
            break;
        case ShapeType::TypeCount:
            break;
    }
    throw corelib::NotSupportedException("Specified method is not supported.");
}

// count is stored without a check against the span; GetSupport tests it on use.
void DistanceProxy::Set(std::span<const FPVector2> vertices, int count, FP radius) {
    Assign(vertices);
    Count = count;
    Radius = radius;
}

void DistanceProxy::Assign(std::span<const FPVector2> vertices) {
    const std::size_t length = vertices.size();
    // Must stay the same test as in Data, which picks the storage from _length alone. Inline slots
    // past a shorter new array keep old points, but reads stop at _length.
    if (length <= static_cast<std::size_t>(InlineCapacity)) {
        std::copy(vertices.begin(), vertices.end(), _inline.begin());
        _overflow.clear();
    } else {
        _overflow.assign(vertices.begin(), vertices.end());
    }
    _length = static_cast<int>(length);
}

int DistanceProxy::GetSupport(const FPVector2& d) const {
    // Count may have been set beyond the array: fail as reading past it would.
    if (_length == 0 || Count > _length) throw corelib::IndexOutOfRangeException();
    const FPVector2* vertices = Data();
    int best = 0;
    // Vertex 0 is read before the loop, so a Count of zero still yields index 0 as long as the
    // array is not empty.
    FP bestValue = MathUtils::DotWide(vertices[0], d);
    for (int i = 1; i < Count; ++i) {
        const FP value = MathUtils::DotWide(vertices[i], d);
        // Strictly greater, so projections 3, 5, 5 give index 1.
        if (value > bestValue) {
            best = i;
            bestValue = value;
        }
    }
    return best;
}

// GetSupport has done the range check. The reference points into the proxy's own storage, so a
// later Set can change what it refers to.
const FPVector2& DistanceProxy::GetSupportVertex(const FPVector2& d) const { return Data()[GetSupport(d)]; }

const FPVector2& DistanceProxy::GetVertex(int index) const {
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(_length)) throw corelib::IndexOutOfRangeException();
    return Data()[index];
}

} // namespace physics
