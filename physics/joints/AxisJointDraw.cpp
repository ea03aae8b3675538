/*
 * Turns the two local anchors and the slide axis into world space and draws them as segments and
 * points. The axis follows the rotation of body A, and the limit setting decides whether its
 * allowed range or a fixed stretch is shown.
 */
#include "physics/joints/AxisJointDraw.h"

#include "physics/common/MathUtils.h"

namespace joints {

using physics::MathUtils;

void DrawAxisJoint(physics::IDrawer& drawer, const AxisJointDrawing& joint) {
    const FPVector2 pA = MathUtils::Mul(joint.XfA, joint.LocalAnchorA);
    const FPVector2 pB = MathUtils::Mul(joint.XfB, joint.LocalAnchorB);
    const FPVector2 axis = MathUtils::Mul(joint.XfA.Rotation, joint.LocalXAxisA);

    const physics::Color light = physics::Color::FromArgb(0.7f, 0.7f, 0.7f);
    const physics::Color green = physics::Color::FromArgb(0.3f, 0.9f, 0.3f);
    const physics::Color red = physics::Color::FromArgb(0.9f, 0.3f, 0.3f);
    const physics::Color blue = physics::Color::FromArgb(0.3f, 0.3f, 0.9f);
    const physics::Color grey = physics::Color::FromArgb(0.4f, 0.4f, 0.4f);

    drawer.DrawSegment(pA, pB, grey);
    if (joint.EnableLimit) {
        // Translations count from anchor A along the axis, so a negative lower value lies behind
        // the anchor.
        const FPVector2 lower = pA + joint.LowerTranslation * axis;
        const FPVector2 upper = pA + joint.UpperTranslation * axis;
        const FPVector2 perp = MathUtils::Mul(joint.XfA.Rotation, joint.LocalYAxisA);
        // Half to each side makes the end marks as long as the perpendicular axis itself.
        const FPVector2 half = FP::Half * perp;
        drawer.DrawSegment(lower, upper, light);
        drawer.DrawSegment(lower - half, lower + half, green);
        drawer.DrawSegment(upper - half, upper + half, red);
    } else {
        // Without a limit the line has no natural ends; it reaches one axis length to both sides
        // of anchor A.
        const FPVector2 unit = FP::One * axis;
        drawer.DrawSegment(pA - unit, pA + unit, light);
    }
    drawer.DrawPoint(pA, FP(5), light);
    drawer.DrawPoint(pB, FP(5), blue);
}

} // namespace joints
