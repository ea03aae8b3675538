/*
 * Builds twelve ropes, one for each pair of stretching and bending model, and moves them under a
 * shared circular motion of their anchors. The constructor lays out the strands, Step advances the
 * step count and passes each rope its new anchor position, and Hash draws the ropes into a hasher
 * to read their particles. The motion depends only on the step count, so PinnedPosition can work
 * out the same place again. Strand order and settings follow from the loop index, so changing
 * either changes the hash.
 */
#include "tools/scenes/RopeScene.h"

#include "physics/common/IDrawer.h"
#include "physics/rope/RopeDef.h"
#include "platform/corelib/Exceptions.h"

namespace scenes {

using namespace physics;
using joints::BendingModel;
using joints::StretchingModel;

namespace {

// Offset basis and prime of the 64-bit FNV-1a hash.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// The rope shows its particles only through drawing: this drawer folds the
// drawn points into a hash and ignores everything else.
class PointHasher final : public IDrawer {
public:
    std::uint64_t Hash = kFnvOffset;

    DrawFlag Flags() const override { return DrawFlag::None; }
    void SetFlags(DrawFlag) override {}
    void DrawPolygon(std::span<const FPVector2>, int, const Color&) override {}
    void DrawSolidPolygon(std::span<const FPVector2>, int, const Color&) override {}
    void DrawCircle(const FPVector2&, FP, const Color&) override {}
    void DrawSolidCircle(const FPVector2&, FP, const FPVector2&, const Color&) override {}
    void DrawSegment(const FPVector2&, const FPVector2&, const Color&) override {}
    void DrawTransform(const Transform&) override {}
    void DrawPoint(const FPVector2& p, FP, const Color&) override {
        Fold(p.X);
        Fold(p.Y);
    }

private:
    // Takes the raw value byte by byte, lowest first, through shifts, so the result doesn't depend
    // on the byte order of the machine. Points are order-sensitive: X goes in before Y.
    void Fold(FP value) {
        const auto bits = static_cast<std::uint64_t>(value.RawValue);
        for (int i = 0; i < 8; ++i) {
            Hash ^= (bits >> (8 * i)) & 0xFFu;
            Hash *= kFnvPrime;
        }
    }
};

// The order of these two arrays sets each strand's index, and through it the strand's options and
// its place in the hash.
constexpr BendingModel kBendingModels[] = {
    BendingModel::SpringAngleBendingModel, BendingModel::PbdAngleBendingModel,
    BendingModel::XpdAngleBendingModel,    BendingModel::PbdDistanceBendingModel,
    BendingModel::PbdHeightBendingModel,   BendingModel::PbdTriangleBendingModel};
constexpr StretchingModel kStretchingModels[] = {StretchingModel::PbdStretchingModel,
                                                 StretchingModel::XpbdStretchingModel};

const FP kDt = FP::FromRaw(1092);
constexpr int kIterations = 8;

} // namespace

RopeScene::RopeScene(int particles) {
    if (particles < 3) throw corelib::ArgumentOutOfRangeException("particles", "A rope needs at least three particles.");
    int index = 0;
    for (const StretchingModel stretching : kStretchingModels) {
        for (const BendingModel bending : kBendingModels) {
            // The strand is put on the heap first because the rope is given the address of its
            // tuning; moving the pointer into the vector later leaves that address valid.
            auto strand = std::make_unique<Strand>();
            joints::RopeTuning& tuning = strand->Tuning;
            tuning.StretchingModel = stretching;
            tuning.BendingModel = bending;
            // The remainders by 2, 3 and 4 mix the options across the models. Index 10, for
            // example, is isometric (10 % 3 = 1), has a fixed effective mass (10 % 4 = 2), damping
            // 0.25 and bend damping 0.3.
            tuning.Isometric = index % 3 == 1;
            tuning.FixedEffectiveMass = index % 4 == 2;
            tuning.Damping = FP::FromDecimal(0.25) * (index % 3);
            tuning.BendDamping = index % 2 == 0 ? FP::FromDecimal(0.3) : FP::Zero;
            if (stretching == StretchingModel::XpbdStretchingModel) {
                tuning.StretchHertz = FP(30);
                tuning.StretchDamping = FP::FromDecimal(0.2);
            }

            // Laid out level so that every rope falls and swings; every fourth
            // one is pinned at both ends and sags.
            joints::RopeDef def;
            // Twelve ropes, 4 units apart, put the anchors at x = -22 to 22.
            strand->Anchor = FPVector2(FP(4 * index - 22), FP(20));
            def.Position = strand->Anchor;
            def.Count = particles;
            def.Gravity = FPVector2(FP::Zero, FP(-10));
            def.Tuning = &tuning;
            for (int i = 0; i < particles; ++i) {
                def.Vertices.emplace_back(FP::Half * i, FP::Zero);
                // Mass zero marks a pinned particle. Ropes 3, 7 and 11 have both ends pinned; the
                // free particles cycle through masses 1, 1.125 and 1.25.
                const bool pinned = i == 0 || (index % 4 == 3 && i == particles - 1);
                def.Masses.push_back(pinned ? FP::Zero : FP::One + FP::FromDecimal(0.125) * (i % 3));
            }
            strand->Rope.Create(def);
            _strands.push_back(std::move(strand));
            ++index;
        }
    }
}

FPVector2 RopeScene::AnchorOffset() const {
    // The pinned ends go round a circle of radius 0.5 once every 7.5 s.
    FP sin;
    FP cos;
    // The angle comes from the step count, not from a running sum, so rounding doesn't build up.
    // At count 0 the offset is zero and the anchors are where the ropes were laid out.
    FPMath::SinCos(FP::FromDecimal(0.0125) * _steps, sin, cos);
    return FPVector2(FP::Half * cos - FP::Half, FP::Half * sin);
}

// A bad index, negative ones included, makes at() throw.
FPVector2 RopeScene::PinnedPosition(int index) const {
    return _strands.at(static_cast<std::size_t>(index))->Anchor + AnchorOffset();
}

void RopeScene::Step() {
    // Counting comes first, so that PinnedPosition, called after this step, gives the offset the
    // ropes were just stepped with.
    ++_steps;
    const FPVector2 offset = AnchorOffset();
    for (const auto& strand : _strands) strand->Rope.Step(kDt, kIterations, strand->Anchor + offset);
}

std::uint64_t RopeScene::Hash() const {
    PointHasher hasher;
    for (const auto& strand : _strands) strand->Rope.Draw(&hasher);
    return hasher.Hash;
}

} // namespace scenes
