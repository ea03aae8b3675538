#include "examples/hotfix/PhysicsScene.h"

#include "physics/collision/CircleShape.h"
#include "physics/collision/CollisionUtils.h"
#include "physics/collision/DistanceProxy.h"
#include "physics/collision/Manifold.h"
#include "physics/collision/PolygonShape.h"
#include "physics/collision/TimeOfImpact.h"
#include "physics/collision/WorldManifold.h"
#include "physics/common/Sweep.h"
#include "physics/common/Transform.h"
#include "platform/engine/Log.h"

namespace vireo {

using fixedpoint::FP;
using fixedpoint::FPVector2;

void PhysicsScene::Run() {
    // Ground: a 20 x 1 box whose top is at y = 0. Ball: radius 0.5, falling
    // from y = 5 to y = -3 within one step.
    physics::PolygonShape ground;
    ground.SetAsBox(FP(10), FP::FromRaw(FP::OneRaw / 2), FPVector2(FP(0), FP::FromRaw(-FP::OneRaw / 2)), FP(0));
    physics::CircleShape ball;
    ball.Radius = FP::FromRaw(FP::OneRaw / 2);
    engine::Log::Info("[Game] physics: ground box 20 x 1, ball of radius " + ball.Radius.ToString() + " at (0, 5)");

    physics::ToiInput input;
    input.ProxyA.Set(&ground, 0);
    input.ProxyB.Set(&ball, 0);
    input.SweepA.C0 = input.SweepA.C = FPVector2(FP(0), FP(0));
    input.SweepB.C0 = FPVector2(FP(0), FP(5));
    input.SweepB.C = FPVector2(FP(0), FP(-3));
    input.Tmax = FP(1);
    physics::ToiOutput output;
    physics::TimeOfImpact::ComputeTimeOfImpact(output, input);
    const FP landingY = FP(5) + (FP(-8) * output.Time);
    engine::Log::Info("[Game] physics: time of impact " + output.Time.ToString() + " of the step, state " +
                      std::to_string(static_cast<int>(output.State)) + ", ball centre at y = " + landingY.ToString());

    const physics::Transform groundAt(FPVector2(FP(0), FP(0)), FP(0));
    const physics::Transform ballAt(FPVector2(FP(0), landingY - FP::FromRaw(FP::OneRaw / 100)), FP(0));
    physics::Manifold manifold;
    physics::CollisionUtils::CollidePolygonAndCircle(manifold, ground, groundAt, ball, ballAt);
    physics::WorldManifold world;
    world.Initialize(manifold, groundAt, ground.Radius, ballAt, ball.Radius);
    engine::Log::Info("[Game] physics: landing contact with " + std::to_string(manifold.PointCount) +
                      " point, normal (" + world.Normal.X.ToString() + ", " + world.Normal.Y.ToString() +
                      "), separation " + world.Separations[0].ToString());
}

} // namespace vireo
