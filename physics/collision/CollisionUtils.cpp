/*
 * Supplies the steps shared around the manifold generators: cutting a segment against a line,
 * matching the points of two manifolds and testing two shapes for overlap. The generators chain
 * two cuts, feeding the output of the first into the second, and the contact ids set there are
 * what the matching later compares. No state is kept between calls.
 */
#include "physics/collision/CollisionUtils.h"

#include "physics/collision/DistanceAlgorithm.h"
#include "physics/collision/Shape.h"
#include "platform/corelib/Exceptions.h"

namespace physics {

// vOut must not alias vIn: when only the second point is kept it goes to vOut[0], and vIn[0] is
// still read afterwards for the cut point.
int CollisionUtils::ClipSegmentToLine(std::span<ClipVertex, 2> vOut, std::span<const ClipVertex, 2> vIn,
                                      const FPVector2& normal, FP offset, int vertexIndexA) {
    int count = 0;
    const FP distance0 = FPVector2::Dot(normal, vIn[0].Vector) - offset;
    const FP distance1 = FPVector2::Dot(normal, vIn[1].Vector) - offset;

    // Points exactly on the line are kept.
    if (distance0 <= FP::Zero) vOut[static_cast<std::size_t>(count++)] = vIn[0];
    if (distance1 <= FP::Zero) vOut[static_cast<std::size_t>(count++)] = vIn[1];

    // Strictly opposite sides, decided by the signs: the product of two large
    // distances can wrap and would then add a third point.
    const bool opposite = (distance0 < FP::Zero && distance1 > FP::Zero) ||
                          (distance0 > FP::Zero && distance1 < FP::Zero);
    if (opposite) {
        // Opposite signs make the divisor nonzero and the result lie between 0 and 1: distances -1
        // and 3 give 0.25.
        const FP interp = distance0 / (distance0 - distance1);
        // Exactly one end was kept in this case, so count is 1 and the cut point fills the second
        // slot.
        ClipVertex& v = vOut[static_cast<std::size_t>(count)];
        v.Vector = vIn[0].Vector + (vIn[1].Vector - vIn[0].Vector) * interp;
        v.Id.ContactFeature = ContactFeature(static_cast<std::uint8_t>(vertexIndexA),
                                             vIn[0].Id.ContactFeature.IndexB, ContactFeature::FeatureType::Vertex,
                                             ContactFeature::FeatureType::Face);
        ++count;
    }
    return count;
}

// Matching ignores the position in the array: old keys 5, 7 and new keys 7, 9 give Remove, Persist
// in state1 and Persist, Add in state2. Neither manifold may have more than two points.
void CollisionUtils::GetPointStates(std::span<PointState> state1, std::span<PointState> state2,
                                    const Manifold& manifold1, const Manifold& manifold2) {
    if (state1.size() < 2 || state2.size() < 2) throw corelib::IndexOutOfRangeException();

    // Slots beyond a manifold's PointCount keep this null state.
    state1[0] = PointState::NullState;
    state2[0] = PointState::NullState;
    state1[1] = PointState::NullState;
    state2[1] = PointState::NullState;

    for (int i = 0; i < manifold1.PointCount; ++i) {
        const std::uint32_t key = manifold1.Points[i].Id.Key();
        auto& state = state1[static_cast<std::size_t>(i)];
        state = PointState::RemoveState;
        for (int j = 0; j < manifold2.PointCount; ++j) {
            if (manifold2.Points[j].Id.Key() == key) {
                state = PointState::PersistState;
                break;
            }
        }
    }

    for (int i = 0; i < manifold2.PointCount; ++i) {
        const std::uint32_t key = manifold2.Points[i].Id.Key();
        auto& state = state2[static_cast<std::size_t>(i)];
        state = PointState::AddState;
        for (int j = 0; j < manifold1.PointCount; ++j) {
            if (manifold1.Points[j].Id.Key() == key) {
                state = PointState::PersistState;
                break;
            }
        }
    }
}

bool CollisionUtils::TestOverlap(const Shape& shapeA, int indexA, const Shape& shapeB, int indexB,
                                 const Transform& xfA, const Transform& xfB, GJkProfile* gJkProfile) {
    DistanceInput input;
    input.ProxyA.Set(&shapeA, indexA);
    input.ProxyB.Set(&shapeB, indexB);
    input.TransformA = xfA;
    input.TransformB = xfB;
    input.UseRadii = true;

    // A fresh cache for each call, so no result of an earlier query is reused.
    SimplexCache cache;
    DistanceOutput output;
    DistanceAlgorithm::Distance(output, cache, input, gJkProfile);
    return output.Distance < Settings::Epsilon * FP(10);
}

} // namespace physics
