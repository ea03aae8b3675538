#pragma once
#include <vector>

#include "physics/common/FixedPoint.h"
#include "physics/common/IDrawer.h"
#include "physics/rope/RopeBend.h"
#include "physics/rope/RopeDef.h"
#include "physics/rope/RopeStretch.h"
#include "physics/rope/RopeTuning.h"

namespace joints {

using physics::FP;
using physics::FPVector2;

// A stand-alone chain of particles solved by position-based dynamics: stretch
// constraints between neighbours, bend constraints over each three. No world,
// bodies or contacts. Create must be called before Step and Draw.
class Rope {
public:
    Rope() = default;

    // Builds particles and constraints and applies def.Tuning. Needs Count >= 2,
    // at least Count vertices and masses and a tuning; a bad definition raises
    // and leaves the rope as it was.
    void Create(const RopeDef& def);
    // Keeps the pointer and recomputes every constraint's spring and damper.
    void SetTuning(RopeTuning* tuning);
    // Advances by dt; pinned particles follow position + their bind position.
    void Step(FP dt, int iterations, const FPVector2& position);
    // Every particle at rest at position + its bind position.
    void Reset(const FPVector2& position);
    void Draw(physics::IDrawer* draw) const;

private:
    struct AngleTerms;
    bool ComputeAngleTerms(const RopeBend& c, const FPVector2& p1, const FPVector2& p2, const FPVector2& p3,
                           AngleTerms& out) const;
    void RequireCreated() const;

    void ApplyBendForces(FP dt);
    void SolveBend_PBD_Angle();
    void SolveBend_XPBD_Angle(FP dt);
    void SolveBend_PBD_Distance();
    void SolveBend_PBD_Height();
    void SolveBend_PBD_Triangle();
    void SolveStretch_PBD();
    void SolveStretch_XPBD(FP dt);

    std::vector<RopeBend> _bendConstraints;
    int _bendCount = 0;
    std::vector<FPVector2> _bindPositions;
    int _count = 0;
    FPVector2 _gravity;
    std::vector<FP> _invMasses;
    std::vector<FPVector2> _p0s;
    FPVector2 _position;
    std::vector<FPVector2> _ps;
    std::vector<RopeStretch> _stretchConstraints;
    int _stretchCount = 0;
    RopeTuning* _tuning = nullptr;
    std::vector<FPVector2> _vs;
};

} // namespace joints
