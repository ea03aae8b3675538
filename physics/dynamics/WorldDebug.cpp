// The world's debug draw and dump.
#include <array>

#include "physics/collision/BroadPhase.h"
#include "physics/collision/ChainShape.h"
#include "physics/collision/CircleShape.h"
#include "physics/collision/EdgeShape.h"
#include "physics/collision/PolygonShape.h"
#include "physics/common/DumpLogger.h"
#include "physics/common/MathUtils.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/Contact.h"
#include "physics/dynamics/ContactManager.h"
#include "physics/dynamics/Fixture.h"
#include "physics/dynamics/World.h"
#include "physics/joints/Joint.h"
#include "platform/corelib/Format.h"

namespace physics {

namespace {

// Walks the world's body, joint and contact lists newest first, either to draw them through the
// attached drawer or to write them as text to the dump log. The draw makes one pass per kind of
// item that the drawer's flags select, and shapes go through a helper that turns local geometry
// into world coordinates. While a draw runs, its depth count makes the world refuse structural
// changes, and a dump asked for by the drawer does nothing. The dump first renumbers bodies and
// joints, so unlike the draw it writes to the objects it visits.
bool Has(DrawFlag flags, DrawFlag flag) { return EnumExtensions::HasSetFlag(flags, flag); }

// Averages the two bounds on each axis: a box from (2, 0) to (6, 4) gives (4, 2).
FPVector2 Center(const AABB& box) {
    return {FP::Half * (box.LowerBound.X + box.UpperBound.X), FP::Half * (box.LowerBound.Y + box.UpperBound.Y)};
}

} // namespace

// Tries the shape types in turn and draws nothing for a type it does not know. It uses _drawer
// without a test, so the caller must have made sure that one is set.
void World::DrawShape(const Fixture& fixture, const physics::Transform& xf, const Color& color) {
    const Shape* shape = fixture.Shape();
    if (const auto* circle = dynamic_cast<const CircleShape*>(shape)) {
        const FPVector2 center = MathUtils::Mul(xf, circle->Position);
        // The body's local x axis in world space, which lets the drawer show how the circle is
        // turned. The radius needs no such conversion, as rotation and translation keep lengths.
        const FPVector2 axis(xf.Rotation.Cos, xf.Rotation.Sin);
        _drawer->DrawSolidCircle(center, circle->Radius, axis, color);
    } else if (const auto* edge = dynamic_cast<const EdgeShape*>(shape)) {
        const FPVector2 p = MathUtils::Mul(xf, edge->Vertex1);
        const FPVector2 q = MathUtils::Mul(xf, edge->Vertex2);
        _drawer->DrawSegment(p, q, color);
        // End points are marked only on two-sided edges.
        if (!edge->OneSided) {
            _drawer->DrawPoint(p, FP(4), color);
            _drawer->DrawPoint(q, FP(4), color);
        }
    } else if (const auto* chain = dynamic_cast<const ChainShape*>(shape)) {
        // Keeps the read of Vertices[0] below within bounds. A chain of n vertices gives n - 1
        // segments, so 4 vertices give 3 and a single vertex draws nothing.
        if (chain->Count <= 0) return;
        FPVector2 p = MathUtils::Mul(xf, chain->Vertices[0]);
        for (int i = 1; i < chain->Count; ++i) {
            const FPVector2 q = MathUtils::Mul(xf, chain->Vertices[static_cast<std::size_t>(i)]);
            _drawer->DrawSegment(p, q, color);
            p = q;
        }
    } else if (const auto* polygon = dynamic_cast<const PolygonShape*>(shape)) {
        // Fixed-size stack buffer: the polygon's Count must not exceed MaxPolygonVertices. Only
        // the first count entries are filled and handed on.
        std::array<FPVector2, PolygonShape::MaxPolygonVertices> vertices{};
        const int count = polygon->Count;
        for (int i = 0; i < count; ++i) {
            vertices[static_cast<std::size_t>(i)] = MathUtils::Mul(xf, polygon->Vertices[i]);
        }
        _drawer->DrawSolidPolygon(std::span<const FPVector2>(vertices.data(), static_cast<std::size_t>(count)), count,
                                  color);
    }
}

void World::DebugDraw() {
    // Disposal also clears the drawer, so drawing a disposed world normally ends here quietly;
    // RequireAlive raises only if a drawer was set again afterwards.
    if (_drawer == nullptr) return;
    RequireAlive();
    // The drawer may call back into the world; nothing it does may pull
    // bodies, fixtures or joints from under the walks below.
    TraversalScope scope(_drawDepth);

    const Color disabledColor = Color::FromArgb(128, 128, 77);
    const Color staticColor = Color::FromArgb(127, 230, 127);
    const Color kinematicColor = Color::FromArgb(127, 127, 230);
    const Color sleepingColor = Color::FromArgb(153, 153, 153);
    const Color awakeColor = Color::FromArgb(230, 179, 179);
    // Read once, so flags the drawer changes during its callbacks take effect at the next draw.
    const DrawFlag flags = _drawer->Flags();

    if (Has(flags, DrawFlag::DrawShape)) {
        for (auto* node = _bodyList.First(); node != nullptr; node = node->Next()) {
            const Body* b = node->Value();
            const physics::Transform xf = b->Transform;
            const bool enabled = b->IsEnabled();
            const bool awake = b->IsAwake();
            for (std::size_t i = 0; i < b->FixtureList().size(); ++i) {
                const Fixture& fixture = *b->FixtureList()[i];
                Color color;
                // The first match wins, so the order matters. A dynamic body with zero mass stands
                // out even when it is disabled, a disabled static body gets the disabled color,
                // and sleep is considered only for what remains after the static and kinematic
                // tests.
                if (b->BodyType() == BodyType::DynamicBody && b->Mass() == FP::Zero) {
                    color = Color::FromArgb(1.0f, 0.0f, 0.0f);
                } else if (!enabled) {
                    color = disabledColor;
                } else if (b->BodyType() == BodyType::StaticBody) {
                    color = staticColor;
                } else if (b->BodyType() == BodyType::KinematicBody) {
                    color = kinematicColor;
                } else if (!awake) {
                    color = sleepingColor;
                } else {
                    color = awakeColor;
                }
                DrawShape(fixture, xf, color);
            }
        }
    }

    if (Has(flags, DrawFlag::DrawJoint)) {
        for (auto* node = _jointList.First(); node != nullptr; node = node->Next()) node->Value()->Draw(_drawer);
    }

    if (Has(flags, DrawFlag::DrawPair)) {
        const Color pairColor = Color::FromArgb(77, 230, 230);
        for (auto* node = _contactManager->ContactList().First(); node != nullptr; node = node->Next()) {
            // Every contact in the list gets a line between the box centers of its two fixture
            // children, with no test of whether the shapes touch.
            const Contact* c = node->Value();
            const FPVector2 cA = Center(c->FixtureA->GetAABB(c->ChildIndexA));
            const FPVector2 cB = Center(c->FixtureB->GetAABB(c->ChildIndexB));
            _drawer->DrawSegment(cA, cB, pairColor);
        }
    }

    if (Has(flags, DrawFlag::DrawAABB)) {
        const Color boxColor = Color::FromArgb(230, 77, 230);
        const BroadPhase& broadPhase = *_contactManager->BroadPhase();
        for (auto* node = _bodyList.First(); node != nullptr; node = node->Next()) {
            const Body* b = node->Value();
            // A disabled body has no proxies in the broad phase, so there is no box to look up.
            if (!b->IsEnabled()) continue;
            for (std::size_t i = 0; i < b->FixtureList().size(); ++i) {
                const Fixture& fixture = *b->FixtureList()[i];
                for (int p = 0; p < fixture.ProxyCount(); ++p) {
                    // The enlarged box stored in the tree, not the tight one around the shape. A
                    // fixture may have several proxies, each drawn separately.
                    const AABB box = broadPhase.GetFatAABB(fixture.Proxies()[static_cast<std::size_t>(p)].ProxyId);
                    // Corners run around the outline: a box from (0, 0) to (2, 1) gives (0, 0),
                    // (2, 0), (2, 1), (0, 1). Swapping two neighbors would make the sides cross.
                    const std::array<FPVector2, 4> corners = {
                        FPVector2(box.LowerBound.X, box.LowerBound.Y), FPVector2(box.UpperBound.X, box.LowerBound.Y),
                        FPVector2(box.UpperBound.X, box.UpperBound.Y), FPVector2(box.LowerBound.X, box.UpperBound.Y)};
                    _drawer->DrawPolygon(corners, 4, boxColor);
                }
            }
        }
    }

    if (Has(flags, DrawFlag::DrawCenterOfMass)) {
        for (auto* node = _bodyList.First(); node != nullptr; node = node->Next()) {
            const Body* b = node->Value();
            // A copy, so moving its position to the center of mass leaves the body alone; the
            // rotation stays the body's.
            physics::Transform xf = b->Transform;
            xf.Position = b->GetWorldCenter();
            _drawer->DrawTransform(xf);
        }
    }
}

void World::Dump() {
    RequireAlive();
    // Comes before any output, so a refused dump writes nothing and leaves the numbering as it
    // was.
    if (RefusesChanges()) return;

    DumpLogger::Log(corelib::Format("gravity = ({0}, {1});", Gravity.X, Gravity.Y));
    DumpLogger::Log(corelib::Format("bodies  = {0};", BodyCount()));
    DumpLogger::Log(corelib::Format("joints  = {0};", JointCount()));

    int i = 0;
    for (auto* node = _bodyList.First(); node != nullptr; node = node->Next()) {
        Body* b = node->Value();
        // Set before the body's own Dump runs, and for all bodies before the first joint is
        // dumped. The newest body gets 0.
        b->IslandIndex = i;
        b->Dump();
        ++i;
    }

    i = 0;
    for (auto* node = _jointList.First(); node != nullptr; node = node->Next()) {
        // Gears are numbered along with the rest, before any joint is dumped. With a list of gear,
        // A, B the indices are 0, 1, 2, while the output order is A, B, gear: 1, 2, 0.
        node->Value()->Index = i;
        ++i;
    }

    // Gear joints last: their dump names the joints they couple by Index.
    for (auto* node = _jointList.First(); node != nullptr; node = node->Next()) {
        joints::Joint* joint = node->Value();
        if (joint->JointType() == joints::JointType::GearJoint) continue;
        DumpLogger::Log("{");
        joint->Dump();
        DumpLogger::Log("}");
    }
    for (auto* node = _jointList.First(); node != nullptr; node = node->Next()) {
        joints::Joint* joint = node->Value();
        // The complement of the test in the previous loop, so each joint is written exactly once.
        if (joint->JointType() != joints::JointType::GearJoint) continue;
        DumpLogger::Log("{");
        joint->Dump();
        DumpLogger::Log("}");
    }
}

} // namespace physics
