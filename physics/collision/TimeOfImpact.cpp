#include "physics/collision/TimeOfImpact.h"

#include <cstdint>

#include "physics/collision/DistanceAlgorithm.h"
#include "physics/collision/SeparationFunction.h"
#include "platform/corelib/Stopwatch.h"

namespace physics {

void TimeOfImpact::ComputeTimeOfImpact(ToiOutput& output, const ToiInput& input, ToiProfile* toiProfile,
                                       GJkProfile* gjkProfile) {
    using ToiState = ToiOutput::ToiState;

    // Timing is for the profile only and never touches the result.
    std::int64_t start = 0;
    if (toiProfile != nullptr) {
        start = corelib::Stopwatch::GetTimestamp();
        ++toiProfile->ToiCalls;
    }

    output.State = ToiState::Unknown;
    output.Time = input.Tmax;

    const DistanceProxy& proxyA = input.ProxyA;
    const DistanceProxy& proxyB = input.ProxyB;

    Sweep sweepA = input.SweepA;
    Sweep sweepB = input.SweepB;
    // Large rotations would make the root finder fail.
    sweepA.Normalize();
    sweepB.Normalize();

    const FP tMax = input.Tmax;

    const FP totalRadius = proxyA.Radius + proxyB.Radius;
    const FP target = FPMath::Max(Settings::LinearSlop, totalRadius - (Settings::LinearSlop * 3));
    const FP tolerance = Settings::LinearSlop * FP::FromRaw(16384);

    FP t1 = FP::Zero;
    int iter = 0;

    // The simplex cache warm-starts each distance query from the previous one.
    SimplexCache cache{};
    DistanceInput distanceInput;
    distanceInput.ProxyA = input.ProxyA;
    distanceInput.ProxyB = input.ProxyB;
    distanceInput.UseRadii = false;

    // The outer loop advances t1 conservatively; each pass the separating axis
    // may change.
    for (;;) {
        sweepA.GetTransform(distanceInput.TransformA, t1);
        sweepB.GetTransform(distanceInput.TransformB, t1);

        DistanceOutput distanceOutput;
        DistanceAlgorithm::Distance(distanceOutput, cache, distanceInput, gjkProfile);

        // The cores overlap: give up on continuous handling.
        if (distanceOutput.Distance <= FP::Zero) {
            output.State = ToiState::Overlapped;
            output.Time = FP::Zero;
            break;
        }

        if (distanceOutput.Distance < target + tolerance) {
            output.State = ToiState::Touching;
            output.Time = t1;
            break;
        }

        SeparationFunction fcn{};
        fcn.Initialize(cache, proxyA, sweepA, proxyB, sweepB, t1);

        // Resolve the deepest point along the axis; each pass may find a new
        // deepest point, so there is a bound on the passes.
        bool done = false;
        FP t2 = tMax;
        int pushBackIter = 0;
        for (;;) {
            int indexA = 0;
            int indexB = 0;
            FP s2 = fcn.FindMinSeparation(indexA, indexB, t2);

            // Still separated at the end of the step: done.
            if (s2 > target + tolerance) {
                output.State = ToiState::Separated;
                output.Time = tMax;
                done = true;
                break;
            }

            // Within the target band at t2: advance the sweeps.
            if (s2 > target - tolerance) {
                t1 = t2;
                break;
            }

            FP s1 = fcn.Evaluate(indexA, indexB, t1);

            // The points already penetrate at t1: the root finder cannot help.
            if (s1 < target - tolerance) {
                output.State = ToiState::Failed;
                output.Time = t1;
                done = true;
                break;
            }

            // Touching at t1.
            if (s1 <= target + tolerance) {
                output.State = ToiState::Touching;
                output.Time = t1;
                done = true;
                break;
            }

            // Find the root of s(t) = target on [t1, t2], alternating bisection
            // and secant steps, bisecting first.
            int rootIterCount = 0;
            FP a1 = t1;
            FP a2 = t2;
            bool collapsed = false;
            for (;;) {
                FP t;
                if ((rootIterCount & 1) != 0) {
                    t = a1 + (((target - s1) * (a2 - a1)) / (s2 - s1));
                    // Rounding the product first can throw a secant step out of
                    // the bracket once the bracket is a few raw units wide; taking
                    // it would widen the bracket and can cycle until the pass
                    // limit, failing an ordinary approach. Bisect instead.
                    if (t <= a1 || t >= a2) t = (a1 + a2) * FP::Half;
                } else {
                    t = (a1 + a2) * FP::Half;
                }
                ++rootIterCount;

                if (toiProfile != nullptr) ++toiProfile->ToiRootIters;

                const FP s = fcn.Evaluate(indexA, indexB, t);

                if (FPMath::Abs(s - target) < tolerance) {
                    t2 = t;
                    break;
                }

                // Keep the bracket: s1 above the target, s2 below it.
                if (s > target) {
                    a1 = t;
                    s1 = s;
                } else {
                    a2 = t;
                    s2 = s;
                }

                // The bracket is one raw unit of time wide and the separation
                // passes the target band within it: a rotating body's points
                // move by its radius times the sine table's raw unit, and the
                // separation of a body of more than about 80 units jumps over
                // the band. The passes left could not narrow it, and the
                // impact was missed; it happens at a1.
                if (a2 - a1 <= FP::FromRaw(1)) {
                    collapsed = true;
                    break;
                }

                if (rootIterCount == MaxRootIterations) break;
            }

            if (toiProfile != nullptr && rootIterCount > toiProfile->ToiMaxRootIters) {
                toiProfile->ToiMaxRootIters = rootIterCount;
            }
            if (collapsed) {
                output.State = ToiState::Touching;
                output.Time = a1;
                done = true;
                break;
            }

            ++pushBackIter;
            if (pushBackIter == MaxPushBackIterations) break;
        }

        ++iter;
        if (toiProfile != nullptr) ++toiProfile->ToiIters;

        if (done) break;

        if (iter == MaxIterations) {
            // Root finder got stuck: a semi-converged result.
            output.State = ToiState::Failed;
            output.Time = t1;
            break;
        }
    }

    if (toiProfile != nullptr) {
        if (iter > toiProfile->ToiMaxIters) toiProfile->ToiMaxIters = iter;
        // Nanosecond timestamps, reported in milliseconds.
        const float elapsed = static_cast<float>(corelib::Stopwatch::GetTimestamp() - start) / 1.0e6f;
        if (elapsed > toiProfile->ToiMaxTime) toiProfile->ToiMaxTime = elapsed;
        toiProfile->ToiTime += elapsed;
    }
}

} // namespace physics
