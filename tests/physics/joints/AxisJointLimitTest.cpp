// Limits of the two axis joints (prismatic and wheel) closer together than
// two linear slops: the joint holds the translation at the lower limit, from
// inside the range and from either side of it.
#include <gtest/gtest.h>

#include <functional>

#include "JointScene.h"
#include "physics/common/Settings.h"
#include "physics/joints/PrismaticJoint.h"
#include "physics/joints/WheelJoint.h"

using namespace jointscene;
using physics::FPMath;
using physics::Settings;

namespace {

template <typename Def>
joints::Joint* LimitedSlider(physics::World& world, Body* ground, Body* slider, FP lower, FP upper) {
    Def def;
    def.BodyA = ground;
    def.BodyB = slider;
    def.LocalAxisA = FPVector2(FP(0), FP(1));
    def.EnableLimit = true;
    def.LowerTranslation = lower;
    def.UpperTranslation = upper;
    return world.CreateJoint(&def);
}

FP TranslationOf(joints::Joint* joint) {
    if (auto* prismatic = dynamic_cast<joints::PrismaticJoint*>(joint)) return prismatic->GetJointTranslation();
    return static_cast<joints::WheelJoint*>(joint)->GetJointTranslation();
}

TEST(AxisJointLimitTest, NearlyEqualLimitsHoldTheSliderAtTheLimit) {
    struct Kind {
        const char* name;
        std::function<joints::Joint*(physics::World&, Body*, Body*, FP, FP)> make;
    };
    const Kind kinds[] = {{"prismatic", LimitedSlider<joints::PrismaticJointDef>},
                          {"wheel", LimitedSlider<joints::WheelJointDef>}};
    struct Limits {
        FP lower, upper;
    };
    const Limits limits[] = {{FP(1), FP(1)}, {FP(1), Raw(65863)}, {FP(-2), Raw(-130990)}};
    for (const Kind& kind : kinds) {
        for (const Limits& l : limits) {
            // At the limit, below it and above it; gravity pulls along the axis.
            for (const FP start : {l.lower, l.lower - FP(1), l.upper + FP(1)}) {
                SCOPED_TRACE(testing::Message() << kind.name << " limits [" << l.lower.RawValue << ", "
                                                << l.upper.RawValue << "] from " << start.RawValue);
                physics::World world{FPVector2(FP(0), FP(-10))};
                Body* ground = StaticBody(world);
                Body* slider = DynamicBody(world, {FP(0), start});
                joints::Joint* joint = kind.make(world, ground, slider, l.lower, l.upper);
                ASSERT_EQ(TranslationOf(joint), start);
                StepWorld(world, 60);
                EXPECT_LE(FPMath::Abs(TranslationOf(joint) - l.lower), Settings::LinearSlop * 2);
                EXPECT_LE(FPMath::Abs(slider->GetPosition().X), Settings::LinearSlop);
            }
        }
    }
}

} // namespace
