/*
 * Turns the simplex of a distance query into one separating axis and measures how far apart two
 * moving proxies are along it. Initialize must run first: it stores the proxies, the sweeps, the
 * axis and, for a face, its midpoint. The two const queries then read that state and rebuild both
 * transforms from the sweeps for the time they are given. FindMinSeparation picks the vertices to
 * measure, and Evaluate measures the same vertices at other times.
 */
#include "physics/collision/SeparationFunction.h"

#include "physics/common/MathUtils.h"

namespace physics {

namespace {
// The right-hand normal of (to - from), normalised; the unit products are exact.
FPVector2 FaceNormal(const FPVector2& from, const FPVector2& to) {
    // From (0, 0) to (1, 0) this gives (0, -1), which points outward for a counter-clockwise
    // polygon.
    return FPVector2::Normalize(FPVector2((to.Y - from.Y) * FP::One, (from.X - to.X) * FP::One));
}
} // namespace

FP SeparationFunction::Initialize(const SimplexCache& cache, const DistanceProxy& proxyA, const Sweep& sweepA,
                                  const DistanceProxy& proxyB, const Sweep& sweepB, FP t1) {
    ProxyA = proxyA;
    ProxyB = proxyB;
    SweepA = sweepA;
    SweepB = sweepB;

    Transform xfA;
    Transform xfB;
    SweepA.GetTransform(xfA, t1);
    SweepB.GetTransform(xfB, t1);

    if (cache.Count == 1) {
        Type = FunctionType::Points;
        const FPVector2 pointA = MathUtils::Mul(xfA, ProxyA.GetVertex(cache.IndexA[0]));
        const FPVector2 pointB = MathUtils::Mul(xfB, ProxyB.GetVertex(cache.IndexB[0]));
        // The length must be read before normalising, since it is the separation to return. It
        // can't be negative, so this case needs no sign flip.
        Axis = pointB - pointA;
        const FP s = Axis.Length();
        Axis = FPVector2::Normalize(Axis);
        return s;
    }

    FP s;
    // Only the first two cache entries decide the face. With three entries and A indices 2, 2, 5
    // the face is still B's, and the third entry is not read.
    if (cache.IndexA[0] == cache.IndexA[1]) {
        // Two points on B and one on A.
        Type = FunctionType::FaceB;
        const FPVector2& localPointB1 = ProxyB.GetVertex(cache.IndexB[0]);
        const FPVector2& localPointB2 = ProxyB.GetVertex(cache.IndexB[1]);
        // Axis stays in B's frame so that later queries can turn it with B; the world normal here
        // serves only this measurement.
        Axis = FaceNormal(localPointB1, localPointB2);
        const FPVector2 normal = MathUtils::Mul(xfB.Rotation, Axis);
        LocalPoint = MathUtils::Midpoint(localPointB1, localPointB2);
        const FPVector2 pointB = MathUtils::Mul(xfB, LocalPoint);
        const FPVector2 pointA = MathUtils::Mul(xfA, ProxyA.GetVertex(cache.IndexA[0]));
        s = FPVector2::Dot(pointA - pointB, normal);
    } else {
        // Two points on A and one or two points on B.
        Type = FunctionType::FaceA;
        const FPVector2& localPointA1 = ProxyA.GetVertex(cache.IndexA[0]);
        const FPVector2& localPointA2 = ProxyA.GetVertex(cache.IndexA[1]);
        Axis = FaceNormal(localPointA1, localPointA2);
        const FPVector2 normal = MathUtils::Mul(xfA.Rotation, Axis);
        LocalPoint = MathUtils::Midpoint(localPointA1, localPointA2);
        const FPVector2 pointA = MathUtils::Mul(xfA, LocalPoint);
        const FPVector2 pointB = MathUtils::Mul(xfB, ProxyB.GetVertex(cache.IndexB[0]));
        s = FPVector2::Dot(pointB - pointA, normal);
    }

    // The vertex order may give a normal facing away from the other proxy. With s = -3 the stored
    // axis is reversed and 3 is returned, so the separation at t1 is not negative.
    if (s < FP::Zero) {
        Axis = -Axis;
        s = -s;
    }
    return s;
}

FP SeparationFunction::FindMinSeparation(int& indexA, int& indexB, FP t) const {
    Transform xfA;
    Transform xfB;
    SweepA.GetTransform(xfA, t);
    SweepB.GetTransform(xfB, t);

    switch (Type) {
        case FunctionType::Points: {
            // Axis points from A to B, so A is searched along it and B against it, each in its own
            // frame.
            const FPVector2 axisA = MathUtils::MulT(xfA.Rotation, Axis);
            const FPVector2 axisB = MathUtils::MulT(xfB.Rotation, -Axis);
            indexA = ProxyA.GetSupport(axisA);
            indexB = ProxyB.GetSupport(axisB);
            const FPVector2 pointA = MathUtils::Mul(xfA, ProxyA.GetVertex(indexA));
            const FPVector2 pointB = MathUtils::Mul(xfB, ProxyB.GetVertex(indexB));
            return FPVector2::Dot(pointB - pointA, Axis);
        }
        case FunctionType::FaceA: {
            const FPVector2 normal = MathUtils::Mul(xfA.Rotation, Axis);
            const FPVector2 pointA = MathUtils::Mul(xfA, LocalPoint);
            const FPVector2 axisB = MathUtils::MulT(xfB.Rotation, -normal);
            // The face stands in for a vertex of A, so -1 marks the index as unused; Evaluate does
            // not read it for this type.
            indexA = -1;
            indexB = ProxyB.GetSupport(axisB);
            const FPVector2 pointB = MathUtils::Mul(xfB, ProxyB.GetVertex(indexB));
            return FPVector2::Dot(pointB - pointA, normal);
        }
        case FunctionType::FaceB: {
            const FPVector2 normal = MathUtils::Mul(xfB.Rotation, Axis);
            const FPVector2 pointB = MathUtils::Mul(xfB, LocalPoint);
            const FPVector2 axisA = MathUtils::MulT(xfA.Rotation, -normal);
            indexB = -1;
            indexA = ProxyA.GetSupport(axisA);
            const FPVector2 pointA = MathUtils::Mul(xfA, ProxyA.GetVertex(indexA));
            return FPVector2::Dot(pointA - pointB, normal);
        }
    }
    // Reached only if Type holds none of the three enumerators.
    indexA = -1;
    indexB = -1;
    return FP::Zero;
}

// Does no support search, so the pair stays fixed while t varies. Pass the indices
// FindMinSeparation gave: Points reads both, a face type only the one on the opposite proxy.
FP SeparationFunction::Evaluate(int indexA, int indexB, FP t) const {
    Transform xfA;
    Transform xfB;
    SweepA.GetTransform(xfA, t);
    SweepB.GetTransform(xfB, t);

    switch (Type) {
        case FunctionType::Points: {
            const FPVector2 pointA = MathUtils::Mul(xfA, ProxyA.GetVertex(indexA));
            const FPVector2 pointB = MathUtils::Mul(xfB, ProxyB.GetVertex(indexB));
            return FPVector2::Dot(pointB - pointA, Axis);
        }
        case FunctionType::FaceA: {
            const FPVector2 normal = MathUtils::Mul(xfA.Rotation, Axis);
            const FPVector2 pointA = MathUtils::Mul(xfA, LocalPoint);
            const FPVector2 pointB = MathUtils::Mul(xfB, ProxyB.GetVertex(indexB));
            return FPVector2::Dot(pointB - pointA, normal);
        }
        case FunctionType::FaceB: {
            const FPVector2 normal = MathUtils::Mul(xfB.Rotation, Axis);
            const FPVector2 pointB = MathUtils::Mul(xfB, LocalPoint);
            const FPVector2 pointA = MathUtils::Mul(xfA, ProxyA.GetVertex(indexA));
            // Measured from B's face towards A, so the difference is the reverse of the FaceA
            // case; a negative result means A's vertex is behind the face.
            return FPVector2::Dot(pointA - pointB, normal);
        }
    }
    return FP::Zero;
}

} // namespace physics
