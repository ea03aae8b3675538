// A ball falls onto the ground, and one message crosses a pair of KCP control
// objects wired to each other in memory.
#include <cstdint>
#include <cstdio>
#include <string>

#include "physics/collision/CircleShape.h"
#include "physics/collision/PolygonShape.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/BodyDef.h"
#include "physics/dynamics/Fixture.h"
#include "physics/dynamics/FixtureDef.h"
#include "physics/dynamics/World.h"
#include "transport/Kcp.h"

using fixedpoint::FP;
using fixedpoint::FPVector2;

namespace {

// The shape is passed on by address, so it has to live at least until CreateFixture returns.
physics::Body* AddBody(physics::World& world, physics::BodyType type, FPVector2 position, const physics::Shape& shape) {
    physics::BodyDef def;
    def.BodyType = type;
    def.Position = position;
    physics::Body* body = world.CreateBody(def);
    physics::FixtureDef fixture;
    fixture.Shape = &shape;
    fixture.Density = FP(1);
    body->CreateFixture(fixture);
    return body;
}

bool Physics() {
    physics::World world(FPVector2(FP(0), FP(-10)));
    physics::PolygonShape ground;
    ground.SetAsBox(FP(20), FP(1));
    // The box is given by half-sizes, so a half-height of 1 around y = -1 puts the ground's top at
    // y = 0.
    AddBody(world, physics::BodyType::StaticBody, FPVector2(FP(0), FP(-1)), ground);
    physics::CircleShape ballShape;
    // Half the raw value of one: a radius of 0.5 with no floating point involved.
    ballShape.Radius = FP::FromRaw(FP::OneRaw / 2);
    physics::Body* ball = AddBody(world, physics::BodyType::DynamicBody, FPVector2(FP(0), FP(4)), ballShape);
    // The steps have a fixed length and use no clock, so the speed of the machine does not change
    // the result.
    for (int step = 0; step < 180; ++step) world.Step(FP::FromRaw(1092), 8, 3);
    const FP y = ball->GetPosition().Y;
    std::printf("physics: the ball rests at y = %s\n", y.ToString().c_str());
    // At rest the centre lies one radius above the ground, near 0.5. The bounds 0.25 and 1 leave
    // room for solver tolerance but reject a ball that sank in or still hangs near its start at 4.
    return y > FP::FromRaw(FP::OneRaw / 4) && y < FP(1);
}

struct Wire {
    void* to = nullptr;
};

// Runs inside the sender's own call and feeds the peer at once, so nothing is lost or reordered on
// the way.
std::int32_t Deliver(const std::uint8_t* buf, std::int32_t len, void*, void* user) {
    transport::Kcp::KcpInput(static_cast<Wire*>(user)->to, buf, 0, len);
    return 0;
}

bool Transport() {
    Wire toB, toA;
    // Both ends need the same conversation number, as KCP refuses segments with another one. Each
    // wire is filled in only once its peer exists, before anything can be sent.
    void* a = transport::Kcp::KcpCreate(7, &toB);
    void* b = transport::Kcp::KcpCreate(7, &toA);
    toB.to = b;
    toA.to = a;
    transport::Kcp::KcpSetoutput(a, Deliver);
    transport::Kcp::KcpSetoutput(b, Deliver);
    const std::string message = "ping";
    transport::Kcp::KcpSend(a, reinterpret_cast<const std::uint8_t*>(message.data()), static_cast<std::int32_t>(message.size()));
    std::string got;
    // Time is simulated: 100 rounds of 10 ms at most, from 0 to 990. A message that does not
    // arrive leaves got empty, and the comparison at the end fails.
    for (std::uint32_t now = 0; now < 1000 && got.empty(); now += 10) {
        transport::Kcp::KcpUpdate(a, now);
        transport::Kcp::KcpUpdate(b, now);
        // Negative as long as no whole message is waiting.
        const std::int32_t size = transport::Kcp::KcpPeeksize(b);
        if (size > 0) {
            got.resize(static_cast<std::size_t>(size));
            transport::Kcp::KcpRecv(b, reinterpret_cast<std::uint8_t*>(got.data()), size);
        }
    }
    transport::Kcp::KcpRelease(a);
    transport::Kcp::KcpRelease(b);
    std::printf("kcp: received \"%s\"\n", got.c_str());
    return got == message;
}

} // namespace

int main() {
    // Both checks run before their results are combined, so a physics failure does not hide the
    // transport's output.
    const bool physics = Physics();
    const bool kcp = Transport();
    return physics && kcp ? 0 : 1;
}
