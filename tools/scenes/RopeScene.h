#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "physics/common/FixedPoint.h"
#include "physics/rope/Rope.h"
#include "physics/rope/RopeTuning.h"

namespace scenes {

// Ropes of every stretching and bending model side by side, some with
// isometric bending, a fixed effective mass, damping or both ends pinned,
// hanging from ends that circle. Stepped at 60 Hz with 8 iterations.
class RopeScene {
public:
    // Needs at least three particles per rope, so that every rope bends.
    explicit RopeScene(int particles);

    void Step();
    // FNV-1a over every particle's raw position, rope by rope.
    std::uint64_t Hash() const;
    int RopeCount() const { return static_cast<int>(_strands.size()); }
    const joints::Rope& RopeAt(int index) const { return _strands.at(static_cast<std::size_t>(index))->Rope; }
    // Where the rope's first particle is held after the last step.
    physics::FPVector2 PinnedPosition(int index) const;

private:
    struct Strand {
        joints::RopeTuning Tuning;
        joints::Rope Rope;
        physics::FPVector2 Anchor;
    };

    physics::FPVector2 AnchorOffset() const;

    // The ropes keep pointers to their tunings: strands never move.
    std::vector<std::unique_ptr<Strand>> _strands;
    int _steps = 0;
};

} // namespace scenes
