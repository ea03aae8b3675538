#pragma once
#include <memory>
#include <span>

#include "physics/collision/MassData.h"
#include "physics/collision/Shape.h"
#include "physics/dynamics/Filter.h"
#include "physics/dynamics/FixtureDef.h"
#include "physics/dynamics/FixtureProxy.h"

namespace physics {

class Body;
class BroadPhase;

// Attaches a shape to a body with its material, sensor switch, filter and one
// broad-phase proxy per shape child. Owns its shape clone and its proxy
// records; the proxy array is sized once and never reallocated, because the
// broad phase keeps the records' addresses as user data.
class Fixture {
public:
    // An empty fixture; usable fixtures come only from Create.
    Fixture() = default;
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
    virtual ~Fixture() = default;

    FP Restitution;
    FP RestitutionThreshold;
    FP Friction;
    void* UserData = nullptr;

    // The largest shape child the engine resolves, in units along either axis
    // of the body's frame: the squares of larger features and coordinates
    // leave the 64-bit products. Larger ones are refused at creation.
    static constexpr FP MaxExtent = FP(40000);

    // Engine-internal: a new fixture of body from def. A definition without a
    // shape raises a null-reference error before anything is made; a shape
    // child beyond MaxExtent raises an argument-out-of-range error naming
    // "def".
    static std::unique_ptr<Fixture> Create(physics::Body* body, const FixtureDef& def);
    // Disposes the fixture; nothing in the engine calls it.
    static void Destroy(Fixture* fixture);

    physics::Body* Body() const { return _body; }
    void SetBody(physics::Body* body) { _body = body; }

    FP Density() const { return _density; }
    // Stores only: the body's mass changes at its next ResetMassData.
    void SetDensity(FP value) { _density = value; }

    physics::Filter Filter() const { return _filter; }
    // Stores, then flags the fixture's contacts for filtering and touches its proxies.
    void SetFilter(const physics::Filter& filter);

    bool IsSensor() const { return _isSensor; }
    // A change wakes the body; an equal value changes nothing.
    void SetIsSensor(bool value);

    const physics::Shape* Shape() const { return _shape.get(); }
    physics::Shape* Shape() { return _shape.get(); }
    physics::ShapeType ShapeType() const;

    std::span<FixtureProxy> Proxies() const { return {_proxies.get(), static_cast<std::size_t>(_proxyLength)}; }
    int ProxyCount() const { return _proxyCount; }

    bool TestPoint(const FPVector2& p) const;
    bool RayCast(RayCastOutput& output, const RayCastInput& input, int childIndex) const;
    void GetMassData(MassData& massData) const;
    // The box of proxy childIndex at its last synchronisation.
    AABB GetAABB(int childIndex) const;
    // Not supported: always raises a not-implemented error.
    void Dump(int bodyIndex) const;

    // Drops the proxy records and the body; the shape stays. A fixture with
    // live proxies raises an invalid-operation error and stays as it is.
    virtual void Dispose();

    // Engine-internal proxy maintenance.
    void CreateProxies(BroadPhase& broadPhase, const Transform& xf);
    void DestroyProxies(BroadPhase& broadPhase);
    void Synchronize(BroadPhase& broadPhase, const Transform& xf1, const Transform& xf2);
    void Refilter();

private:
    friend class Body;

    physics::Body* _body = nullptr;
    FP _density;
    physics::Filter _filter;
    bool _isSensor = false;
    std::unique_ptr<FixtureProxy[]> _proxies;
    int _proxyLength = 0;
    int _proxyCount = 0;
    std::unique_ptr<physics::Shape> _shape;
    // Body::DestroyFixture is at work on it.
    bool _beingDestroyed = false;
};

} // namespace physics
