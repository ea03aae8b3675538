#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "physics/dynamics/Contact.h"
#include "physics/dynamics/IContactListener.h"
#include "tools/scenes/Scenes.h"

namespace {

using physics::Contact;
using physics::Fixture;

// Counts the contacts that start or stop touching within 30 steps of their
// previous change: a resting contact whose gap wavers across touching.
class ToggleCounter final : public physics::IContactListener {
public:
    int Step = 0;
    int From = 0;  // counts changes from this step on
    int Toggles = 0;

    void BeginContact(Contact* contact) override { Change(contact); }
    void EndContact(Contact* contact) override { Change(contact); }
    void PreSolve(Contact*, const physics::Manifold&) override {}
    void PostSolve(Contact*, const physics::ContactImpulse&) override {}

private:
    std::map<std::pair<const Fixture*, const Fixture*>, int> _lastChange;

    void Change(const Contact* contact) {
        int& last = _lastChange[{contact->FixtureA, contact->FixtureB}];
        if (Step >= From && last > 0 && Step - last <= 30) ++Toggles;
        last = Step;
    }
};

class PileScene : public testing::TestWithParam<int> {};

} // namespace

// Nearby starts of the 300-body pile come to rest in different heaps; each
// must lie still and fall asleep. Contacts at rest whose gap wavered across
// touching started and stopped touching dozens of times a second, each time
// waking the pile, and bodies turned in whole steps of about 15 raw units:
// these starts slept after 32 to 158 s, or not in 3 minutes.
TEST_P(PileScene, ShiftedStartFallsAsleepWithinThirtySecondsWithoutFlicker) {
    auto world = scenes::BuildShiftedPile(GetParam());
    ToggleCounter counter;
    counter.From = 5 * 60;  // settled
    world->SetContactListener(&counter);
    int asleep = 0;
    for (int step = 1; step <= 30 * 60 && asleep == 0; ++step) {
        counter.Step = step;
        scenes::StepScene(*world);
        if (scenes::AwakeBodyCount(*world) == 0) asleep = step;
    }
    EXPECT_GT(asleep, 0) << "still awake after 30 s";
    EXPECT_LE(counter.Toggles, 10);
}

INSTANTIATE_TEST_SUITE_P(Shifts, PileScene, testing::Range(0, 6),
                         [](const testing::TestParamInfo<int>& shift) { return "k" + std::to_string(shift.param); });
