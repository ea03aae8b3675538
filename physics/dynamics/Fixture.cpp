/*
 * Ties a clone of a shape to a body and keeps one broad-phase proxy record for each child of that
 * shape. Create checks the definition and sizes the record array; CreateProxies then registers the
 * records, Synchronize moves their boxes and DestroyProxies takes them out again. DestroyProxies
 * has to run before Destroy, which throws while proxies remain. Filter and sensor changes are
 * passed on through the body to its contacts, the broad phase or the contact manager.
 */
#include "physics/dynamics/Fixture.h"

#include <algorithm>

#include "physics/collision/BroadPhase.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/Contact.h"
#include "physics/dynamics/ContactManager.h"
#include "physics/dynamics/World.h"
#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"

namespace physics {

namespace {
constexpr const char* NullReferenceMessage = "Object reference not set to an instance of an object.";
}

std::unique_ptr<Fixture> Fixture::Create(physics::Body* body, const FixtureDef& def) {
    if (body == nullptr) throw corelib::ArgumentNullException("body");
    if (def.Shape == nullptr) throw corelib::NullReferenceException(NullReferenceMessage);
    const int childCount = def.Shape->GetChildCount();
    // A negative count must stop here: converted to std::size_t for the array below, -1 would
    // become a huge length. Zero is accepted and gives an empty but non-null array.
    if (childCount < 0) throw corelib::ArgumentException("The shape has a negative child count.", "def");
    // With the identity transform the boxes are measured relative to the body's origin, wherever
    // the body is.
    Transform identity;
    identity.SetIdentity();
    for (int child = 0; child < childCount; ++child) {
        AABB box;
        def.Shape->ComputeAABB(box, identity, child);
        // The skin of polygons and edges is not part of the feature.
        if (def.Shape->ShapeType() != ShapeType::Circle) {
            // The skin is taken off every side: with a radius of 0.01, a box from -10.01 to 10.01
            // is judged as -10 to 10.
            const FPVector2 skin(def.Shape->Radius, def.Shape->Radius);
            box.LowerBound = box.LowerBound + skin;
            box.UpperBound = box.UpperBound - skin;
        }
        const FP limit = MaxExtent;
        // Position and size are separate limits. A box from -0.75 to 0.75 of the limit passes the
        // four position tests but fails on its width of 1.5 limits.
        const bool within = box.LowerBound.X >= -limit && box.LowerBound.Y >= -limit && box.UpperBound.X <= limit &&
                            box.UpperBound.Y <= limit && box.UpperBound.X - box.LowerBound.X <= limit &&
                            box.UpperBound.Y - box.LowerBound.Y <= limit;
        if (!within) {
            throw corelib::ArgumentOutOfRangeException(
                "def", corelib::Format("The shape reaches from {0} to {1}; the engine resolves shapes of at most {2} "
                                       "units within {2} units of their body's origin.",
                                       box.LowerBound.ToString(), box.UpperBound.ToString(), limit));
        }
    }

    auto fixture = std::make_unique<Fixture>();
    fixture->UserData = def.UserData;
    fixture->Friction = def.Friction();
    fixture->Restitution = def.Restitution;
    fixture->RestitutionThreshold = def.RestitutionThreshold();
    // Set before the two setters, which act through the body: SetFilter walks its contacts, and
    // SetIsSensor wakes it if the flag changes.
    fixture->_body = body;
    fixture->SetFilter(def.Filter);
    fixture->SetIsSensor(def.IsSensor);
    fixture->_shape = def.Shape->Clone();
    fixture->_proxyCount = 0;
    fixture->_density = def.Density;
    // Sized once and not reallocated, because the broad phase is later given the address of each
    // record.
    fixture->_proxies = std::make_unique<FixtureProxy[]>(static_cast<std::size_t>(childCount));
    fixture->_proxyLength = childCount;
    return fixture;
}

void Fixture::Destroy(Fixture* fixture) {
    if (fixture == nullptr) throw corelib::ArgumentNullException("fixture");
    // Only detaches the fixture; the memory stays with whoever holds the unique_ptr from Create.
    fixture->Dispose();
}

void Fixture::SetFilter(const physics::Filter& filter) {
    _filter = filter;
    Refilter();
}

void Fixture::SetIsSensor(bool value) {
    // Setting the same value again neither wakes the body nor invalidates anything.
    if (value == _isSensor) return;
    if (_body != nullptr) _body->SetIsAwake(true);
    _isSensor = value;
    // The fixture's contacts may now produce time-of-impact events.
    if (!value && _body != nullptr && _body->World() != nullptr && _body->World()->ContactManager() != nullptr) {
        _body->World()->ContactManager()->InvalidateToiCandidates();
    }
}

physics::ShapeType Fixture::ShapeType() const {
    if (!_shape) throw corelib::NullReferenceException(NullReferenceMessage);
    return _shape->ShapeType();
}

bool Fixture::TestPoint(const FPVector2& p) const {
    if (_body == nullptr || !_shape) throw corelib::NullReferenceException(NullReferenceMessage);
    return _shape->TestPoint(_body->Transform, p);
}

bool Fixture::RayCast(RayCastOutput& output, const RayCastInput& input, int childIndex) const {
    if (_body == nullptr || !_shape) throw corelib::NullReferenceException(NullReferenceMessage);
    return _shape->RayCast(output, input, _body->Transform, childIndex);
}

void Fixture::GetMassData(MassData& massData) const {
    if (!_shape) throw corelib::NullReferenceException(NullReferenceMessage);
    _shape->ComputeMass(massData, _density);
}

AABB Fixture::GetAABB(int childIndex) const {
    if (!_proxies) throw corelib::NullReferenceException(NullReferenceMessage);
    // The cast lets one comparison reject both ends: -1 becomes 4294967295, which is beyond any
    // array length.
    if (static_cast<unsigned>(childIndex) >= static_cast<unsigned>(_proxyLength)) {
        throw corelib::IndexOutOfRangeException("Index was outside the bounds of the array.");
    }
    return _proxies[static_cast<std::size_t>(childIndex)].AABB;
}

void Fixture::Dump(int /*bodyIndex*/) const {
    throw corelib::NotImplementedException("The method or operation is not implemented.");
}

void Fixture::Dispose() {
    // The broad phase keeps the proxy records' addresses.
    if (_proxyCount > 0) {
        throw corelib::InvalidOperationException("The fixture still has proxies; destroy it through its body.");
    }
    // The shape is kept, so GetMassData still works afterwards, while TestPoint, RayCast, GetAABB
    // and CreateProxies throw.
    _proxies.reset();
    _proxyLength = 0;
    _proxyCount = 0;
    _body = nullptr;
}

// Call this only while no proxies are live: a second run would overwrite the ids that
// DestroyProxies needs.
void Fixture::CreateProxies(BroadPhase& broadPhase, const Transform& xf) {
    if (!_proxies || !_shape) throw corelib::NullReferenceException(NullReferenceMessage);
    // The array was sized for the shape's children when the fixture was made.
    const int count = std::min(_shape->GetChildCount(), _proxyLength);
    for (int i = 0; i < count; ++i) {
        FixtureProxy& proxy = _proxies[static_cast<std::size_t>(i)];
        _shape->ComputeAABB(proxy.AABB, xf, i);
        proxy.Fixture = this;
        proxy.ChildIndex = i;
        proxy.ProxyId = broadPhase.CreateProxy(proxy.AABB, &proxy);
        // Raised after each success, so if a later child throws, DestroyProxies releases exactly
        // those already registered.
        _proxyCount = i + 1;
    }
}

void Fixture::DestroyProxies(BroadPhase& broadPhase) {
    for (int i = 0; i < _proxyCount; ++i) {
        FixtureProxy& proxy = _proxies[static_cast<std::size_t>(i)];
        broadPhase.DestroyProxy(proxy.ProxyId);
        proxy.ProxyId = BroadPhase::NullProxy;
    }
    // The records themselves remain, so CreateProxies can fill them again with another transform.
    _proxyCount = 0;
}

void Fixture::Synchronize(BroadPhase& broadPhase, const Transform& xf1, const Transform& xf2) {
    for (int i = 0; i < _proxyCount; ++i) {
        FixtureProxy& proxy = _proxies[static_cast<std::size_t>(i)];
        AABB aabb1;
        AABB aabb2;
        _shape->ComputeAABB(aabb1, xf1, proxy.ChildIndex);
        _shape->ComputeAABB(aabb2, xf2, proxy.ChildIndex);
        // The box covers both the start and the end pose. A unit box whose centre goes from x = 0
        // to x = 3 gives -0.5 to 3.5, with a displacement of 3.
        proxy.AABB.Combine(aabb1, aabb2);
        const FPVector2 c1((aabb1.LowerBound.X + aabb1.UpperBound.X) * FP::Half,
                           (aabb1.LowerBound.Y + aabb1.UpperBound.Y) * FP::Half);
        const FPVector2 c2((aabb2.LowerBound.X + aabb2.UpperBound.X) * FP::Half,
                           (aabb2.LowerBound.Y + aabb2.UpperBound.Y) * FP::Half);
        const FPVector2 displacement = c2 - c1;
        broadPhase.MoveProxy(proxy.ProxyId, proxy.AABB, displacement);
    }
}

void Fixture::Refilter() {
    if (_body == nullptr) return;
    // Flagging reaches only contacts that already exist; a pair without one is left to the proxies
    // touched below.
    for (auto* node = _body->ContactEdges.First(); node != nullptr; node = node->Next()) {
        Contact* contact = node->Value()->Contact;
        if (contact->FixtureA == this || contact->FixtureB == this) contact->FlagForFiltering();
    }
    physics::World* world = _body->World();
    if (world == nullptr || world->ContactManager() == nullptr) return;
    BroadPhase* broadPhase = world->ContactManager()->BroadPhase();
    if (broadPhase == nullptr) return;
    for (int i = 0; i < _proxyCount; ++i) {
        broadPhase->TouchProxy(_proxies[static_cast<std::size_t>(i)].ProxyId);
    }
}

} // namespace physics
