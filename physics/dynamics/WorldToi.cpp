// The continuous phase of a step: time-of-impact events, earliest first, each
// solved in a small island of its own for the rest of the step.
#include "physics/collision/TimeOfImpact.h"
#include "physics/common/Settings.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/Contact.h"
#include "physics/dynamics/ContactManager.h"
#include "physics/dynamics/Fixture.h"
#include "physics/dynamics/World.h"

namespace physics {

namespace {

using Flag = Contact::ContactFlag;

// EnabledFlag, ToiFlag and IslandFlag carry the state of the continuous phase: whether a contact
// may be picked, whether its cached time still holds, and whether it already sits in the current
// island.
bool Has(const Contact* c, Flag flag) { return EnumExtensions::HasSetFlag(c->Flags, flag); }
bool InIsland(const Body* b) { return EnumExtensions::HasSetFlag(b->Flags, BodyFlags::Island); }
bool IsDynamic(const Body* b) { return b->BodyType() == BodyType::DynamicBody; }
bool IsStatic(const Body* b) { return b->BodyType() == BodyType::StaticBody; }

// Events later than this fraction are left to the next step.
const FP latestEvent = FP::One - (FP(10) * Settings::Epsilon);

// The time of impact of c from the common start of both sweeps, cached in
// the contact; false when the contact cannot tunnel.
bool ComputeToi(Contact* c, World& world, FP& alpha) {
    Fixture* fA = c->FixtureA;
    Fixture* fB = c->FixtureB;
    if (fA->IsSensor() || fB->IsSensor()) return false;

    Body* bA = fA->Body();
    Body* bB = fB->Body();
    // A static body never counts as active, so a sleeping box on static ground stops here while an
    // awake one goes on.
    const bool activeA = bA->IsAwake() && !IsStatic(bA);
    const bool activeB = bB->IsAwake() && !IsStatic(bB);
    if (!activeA && !activeB) return false;

    // Two plain dynamic bodies are left alone: one side must be a bullet or not dynamic. An
    // ordinary box against a static wall qualifies, against another ordinary box it does not.
    const bool collideA = bA->IsBullet() || !IsDynamic(bA);
    const bool collideB = bB->IsBullet() || !IsDynamic(bB);
    if (!collideA && !collideB) return false;

    // The query needs both sweeps to start at the same fraction, so the lagging one is advanced to
    // the later start. With A at 0.25 and B at 0.5, A moves up to 0.5 and alpha0 becomes 0.5. The
    // body keeps this new start even if the contact is not picked.
    FP alpha0 = bA->Sweep.Alpha0;
    if (bA->Sweep.Alpha0 < bB->Sweep.Alpha0) {
        alpha0 = bB->Sweep.Alpha0;
        bA->Sweep.Advance(alpha0);
    } else if (bB->Sweep.Alpha0 < bA->Sweep.Alpha0) {
        bB->Sweep.Advance(alpha0);
    }

    ToiInput input;
    input.ProxyA.Set(fA->Shape(), c->ChildIndexA);
    input.ProxyB.Set(fB->Shape(), c->ChildIndexB);
    input.SweepA = bA->Sweep;
    input.SweepB = bB->Sweep;
    input.Tmax = FP::One;

    ToiOutput output;
    TimeOfImpact::ComputeTimeOfImpact(output, input, world.ToiProfile, world.GJkProfile);

    if (output.State == ToiOutput::ToiState::Touching) {
        // The returned time is a fraction of what is left after alpha0, so it is rescaled to the
        // whole step: alpha0 0.5 and Time 0.5 give 0.5 + 0.5 * 0.5 = 0.75.
        alpha = FPMath::Min(alpha0 + (output.Time * (FP::One - alpha0)), FP::One);
    } else {
        // One stands for no event, since the search accepts only times below one. It is cached
        // too, which spares a new query until ToiFlag is cleared.
        alpha = FP::One;
    }
    c->Toi = alpha;
    c->SetFlag(Flag::ToiFlag);
    return true;
}

} // namespace

void World::SolveTOI(const TimeStep& step) {
    Island& island = _solveToiIsland;
    // Returns the island's arrays even when a callback throws. After an error
    // the bodies advanced to an impact keep boxes that cover them, and the
    // next step starts the phase afresh.
    struct ResetOnExit {
        World& world;
        Island& island;
        bool finished = false;
        ~ResetOnExit() {
            if (!finished) {
                world.SynchronizeAfterError();
                world._stepComplete = true;
            }
            island.Reset();
        }
    } resetOnExit{*this, island};

    island.Setup(2 * Settings::MaxToiContacts, Settings::MaxToiContacts, 0, _contactManager->ContactListener());

    // The caches of an unfinished (sub-stepped) phase carry over. Each body
    // and contact is reset alike, so the order of these passes does not matter.
    if (_stepComplete) {
        for (Body* b : _bodies) {
            b->UnsetFlag(BodyFlags::Island);
            b->Sweep.Alpha0 = FP::Zero;
        }
        for (Contact* c : _contactManager->Contacts()) {
            c->ToiCount = 0;
            c->UnsetFlag(Flag::ToiFlag);
            c->UnsetFlag(Flag::IslandFlag);
            c->Toi = FP::One;
        }
    }

    for (;;) {
        Contact* minContact = nullptr;
        FP minAlpha = FP::One;
        // The candidates are the contact list less the pairs that can never
        // produce an event, in list order, so the same contact wins.
        for (auto* node = _contactManager->ToiCandidates().First(); node != nullptr; node = node->Next()) {
            Contact* c = node->Value();
            if (!Has(c, Flag::EnabledFlag) || c->ToiCount > Settings::MaxSubSteps) continue;

            FP alpha;
            if (Has(c, Flag::ToiFlag)) {
                alpha = c->Toi;
            } else if (!ComputeToi(c, *this, alpha)) {
                continue;
            }

            // Strictly earlier only: of equal times the newest contact wins.
            if (alpha < minAlpha) {
                minContact = c;
                minAlpha = alpha;
            }
        }

        if (minContact == nullptr || minAlpha > latestEvent) {
            _stepComplete = true;
            break;
        }

        Body* bA = minContact->FixtureA->Body();
        Body* bB = minContact->FixtureB->Body();
        const physics::Sweep backupA = bA->Sweep;
        const physics::Sweep backupB = bB->Sweep;

        bA->Advance(minAlpha);
        bB->Advance(minAlpha);

        minContact->Update(_contactManager->ContactListener());
        minContact->UnsetFlag(Flag::ToiFlag);
        ++minContact->ToiCount;

        if (!Has(minContact, Flag::EnabledFlag) || !Has(minContact, Flag::TouchingFlag)) {
            // Skipped by the search until an update enables it again.
            minContact->UnsetFlag(Flag::EnabledFlag);
            bA->Sweep = backupA;
            bB->Sweep = backupB;
            bA->SynchronizeTransform();
            bB->SynchronizeTransform();
            continue;
        }

        bA->SetIsAwake(true);
        bB->SetIsAwake(true);

        island.Clear();
        island.Add(bA);
        island.Add(bB);
        island.Add(minContact);
        bA->SetFlag(BodyFlags::Island);
        bB->SetFlag(BodyFlags::Island);
        minContact->SetFlag(Flag::IslandFlag);

        const std::size_t bodyCapacity = island.Bodies.size();
        const std::size_t contactCapacity = island.Contacts.size();
        for (Body* body : {bA, bB}) {
            if (!IsDynamic(body)) continue;
            for (auto* edgeNode = body->ContactEdges.First(); edgeNode != nullptr;) {
                ContactEdge* edge = edgeNode->Value();
                edgeNode = edgeNode->Next();

                if (static_cast<std::size_t>(island.BodyCount) == bodyCapacity ||
                    static_cast<std::size_t>(island.ContactCount) == contactCapacity) {
                    break;
                }

                Contact* c = edge->Contact;
                if (Has(c, Flag::IslandFlag)) continue;

                Body* other = edge->Other;
                if (IsDynamic(other) && !body->IsBullet() && !other->IsBullet()) continue;
                if (c->FixtureA->IsSensor() || c->FixtureB->IsSensor()) continue;

                const physics::Sweep backup = other->Sweep;
                if (!InIsland(other)) other->Advance(minAlpha);

                c->Update(_contactManager->ContactListener());

                if (!Has(c, Flag::EnabledFlag) || !Has(c, Flag::TouchingFlag)) {
                    other->Sweep = backup;
                    other->SynchronizeTransform();
                    continue;
                }

                c->SetFlag(Flag::IslandFlag);
                island.Add(c);

                if (InIsland(other)) continue;
                other->SetFlag(BodyFlags::Island);
                if (!IsStatic(other)) other->SetIsAwake(true);
                island.Add(other);
            }
        }

        TimeStep subStep;
        subStep.Dt = step.Dt * (FP::One - minAlpha);
        subStep.InvDt = FP::One / subStep.Dt;  // a zero divisor gives 0
        subStep.DtRatio = FP::One;
        subStep.PositionIterations = 20;
        subStep.VelocityIterations = step.VelocityIterations;
        subStep.WarmStarting = false;
        island.SolveTOI(subStep, bA->IslandIndex, bB->IslandIndex);

        // The moved bodies invalidate the cached times of their contacts.
        for (int i = 0; i < island.BodyCount; ++i) {
            Body* body = island.Bodies[static_cast<std::size_t>(i)];
            body->UnsetFlag(BodyFlags::Island);
            if (!IsDynamic(body)) continue;
            body->SynchronizeFixtures();
            for (auto* edgeNode = body->ContactEdges.First(); edgeNode != nullptr; edgeNode = edgeNode->Next()) {
                Contact* c = edgeNode->Value()->Contact;
                c->UnsetFlag(Flag::ToiFlag);
                c->UnsetFlag(Flag::IslandFlag);
            }
        }

        FindNewContacts();

        if (SubStepping) {
            _stepComplete = false;
            break;
        }
    }
    resetOnExit.finished = true;
}

} // namespace physics
