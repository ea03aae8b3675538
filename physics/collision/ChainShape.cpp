/*
 * Keeps a list of vertices with a ghost vertex for each end and serves its segments as child
 * edges. CreateLoop and CreateChain fill the list; the child methods first check the index against
 * Count and then read through VertexAt, which checks it against the list itself. The ghosts matter
 * only to GetChildEdge, while ray casts and boxes use the bare segment.
 */
#include "physics/collision/ChainShape.h"

#include <cstddef>

#include "physics/common/MathUtils.h"
#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"

namespace physics {

namespace {

// Validates a count against its span before the chain is touched, so a failed
// call leaves the chain as it was.
void CheckCount(std::span<const FPVector2> vertices, int count) {
    if (count < 0) {
        throw corelib::ArgumentOutOfRangeException("count",
                                                   corelib::Format("Count must not be negative: {0}", count));
    }
    // The sign is tested before this, because a negative count converted to size_t would look like
    // a huge one.
    if (static_cast<std::size_t>(count) > vertices.size()) {
        throw corelib::ArgumentException(
            corelib::Format("Count {0} exceeds the {1} vertices given.", count, vertices.size()), "count");
    }
}

} // namespace

void ChainShape::CreateLoop(std::span<const FPVector2> vertices, int count) {
    if (count == -1) count = static_cast<int>(vertices.size());
    // Without this step a negative count would pass for too few vertices below and be ignored
    // silently.
    if (count < 0) CheckCount(vertices, count);
    if (count < 3) return;
    CheckCount(vertices, count);

    const auto n = static_cast<std::size_t>(count);
    // Built aside and moved in at the end, because the span may view Vertices itself and a failed
    // allocation must not leave a half-filled chain.
    std::vector<FPVector2> loop;
    loop.reserve(n + 1);
    loop.assign(vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(n));
    loop.push_back(vertices[0]);

    Vertices = std::move(loop);
    Count = count + 1;
    // The ghosts wrap around: A, B, C, D is stored as A, B, C, D, A with Count 5, so PrevVertex is
    // D and NextVertex is B.
    PrevVertex = Vertices[static_cast<std::size_t>(Count - 2)];
    NextVertex = Vertices[1];
}

void ChainShape::CreateChain(std::span<const FPVector2> vertices, int count, const FPVector2& prevVertex,
                             const FPVector2& nextVertex) {
    CheckCount(vertices, count);
    // Copy first: the span may view this chain's own vertices.
    Vertices = std::vector<FPVector2>(vertices.begin(), vertices.begin() + count);
    Count = count;
    PrevVertex = prevVertex;
    NextVertex = nextVertex;
}

void ChainShape::Clear() {
    Vertices.clear();
    Vertices.shrink_to_fit();
    // With Count 0 every child index is rejected and GetChildCount gives -1; the ghosts keep their
    // values.
    Count = 0;
}

void ChainShape::CheckChildIndex(int index) const {
    // Count vertices make Count - 1 edges, so 5 vertices allow the indices 0 to 3.
    if (index < 0 || index > Count - 2) throw corelib::IndexOutOfRangeException();
}

// Count and Vertices are public; never trust one to match the other.
const FPVector2& ChainShape::VertexAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= Vertices.size()) throw corelib::IndexOutOfRangeException();
    return Vertices[static_cast<std::size_t>(index)];
}

void ChainShape::GetChildEdge(EdgeShape& edge, int index) const {
    CheckChildIndex(index);
    // Filled locally and assigned last, so edge stays unchanged if a vertex lookup throws.
    EdgeShape child;
    child.Radius = Radius;
    child.Vertex1 = VertexAt(index);
    child.Vertex2 = VertexAt(index + 1);
    child.OneSided = true;
    // Inner edges take their neighbours from the chain, and the end edges fall back on the ghosts.
    // In the loop A, B, C, D, A, edge 0 gets D before it and edge 3 gets B after it.
    child.Vertex0 = index > 0 ? VertexAt(index - 1) : PrevVertex;
    child.Vertex3 = index < Count - 2 ? VertexAt(index + 2) : NextVertex;
    edge = child;
}

std::unique_ptr<Shape> ChainShape::Clone() const {
    auto clone = std::make_unique<ChainShape>();
    clone->Vertices = Vertices;
    clone->Count = Count;
    clone->PrevVertex = PrevVertex;
    clone->NextVertex = NextVertex;
    return clone;
}

bool ChainShape::RayCast(RayCastOutput& output, const RayCastInput& input, const Transform& transform,
                         int childIndex) const {
    CheckChildIndex(childIndex);
    const int i1 = childIndex;
    const int i2 = childIndex + 1 == Count ? 0 : childIndex + 1;
    EdgeShape edge;
    // Two-sided, unlike the edges from GetChildEdge, so no ghost vertices are needed.
    edge.SetTwoSided(VertexAt(i1), VertexAt(i2));
    return edge.RayCast(output, input, transform, 0);
}

void ChainShape::ComputeAABB(AABB& aabb, const Transform& transform, int childIndex) const {
    CheckChildIndex(childIndex);
    const int i1 = childIndex;
    const int i2 = childIndex + 1 == Count ? 0 : childIndex + 1;
    const FPVector2 a = MathUtils::Mul(transform, VertexAt(i1));
    const FPVector2 b = MathUtils::Mul(transform, VertexAt(i2));
    const FPVector2 r(Radius, Radius);
    // Minimum and maximum are taken after the transform, since a rotation can swap which end is
    // lower. The radius widens each side: ends at X 1 and 4 with radius 0.5 give 0.5 to 4.5.
    aabb.LowerBound = FPVector2::Min(a, b) - r;
    aabb.UpperBound = FPVector2::Max(a, b) + r;
}

// A chain has no area, so its mass is zero whatever the density.
void ChainShape::ComputeMass(MassData& massData, FP /*density*/) const {
    massData.Mass = FP::Zero;
    massData.Center = FPVector2::Zero;
    massData.RotationInertia = FP::Zero;
}

} // namespace physics
