// What keeps the 300-body pile awake, measured from outside the engine:
//   pile_awake [FROM TO [K]]   steps FROM+1..TO of the pile (default 1200 2400, 20..40 s), shifted by K * 37 raw
//   pile_awake shifted [COPIES [SECONDS]]   when copies of the pile (default 12), shifted by k * 37 raw
//                              units, fall asleep (within SECONDS, default 120), with their median and slowest
//   pile_awake flicker     touch events of 12 shifted copies with sleeping off, 5..15 s
// For each step of the window: which bodies exceed a sleep tolerance, by how
// much and in which component; which resting bodies had their sleep time
// reset by a contact that started or stopped touching; which contact points
// lost their warm-start impulse because their feature key changed; how far
// the velocity integration and the position correction moved the bodies; and
// what preceded each onset of motion after a quiet step.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "physics/collision/PolygonShape.h"
#include "physics/common/MathUtils.h"
#include "physics/common/Settings.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/Contact.h"
#include "physics/dynamics/Fixture.h"
#include "physics/dynamics/IContactListener.h"
#include "physics/dynamics/World.h"
#include "tools/scenes/Scenes.h"

using namespace physics;

namespace {

const FP kDt = FP::FromRaw(1092);
// The island's sleep tests (Island::Solve): raw 6 and raw 79.
const FP kLinTolSqr = Settings::LinearSleepTolerance * Settings::LinearSleepTolerance;
const FP kAngTolSqr = Settings::AngularSleepTolerance * Settings::AngularSleepTolerance;
// A lost point carrying more than this (about a third of one body's weight per step) counts as loaded.
constexpr std::int64_t kLoaded = 2000;

std::string Kind(const Body* body) {
    if (body->BodyType() == BodyType::StaticBody) return "wall";
    const Shape* shape = body->FixtureList().front()->Shape();
    if (shape->ShapeType() == ShapeType::Circle) return "circle";
    return static_cast<const PolygonShape*>(shape)->Count == 3 ? "triangle" : "box";
}

double Raw(FP value) { return static_cast<double>(value.RawValue); }

std::vector<Body*> DynamicBodies(const World& world) {
    std::vector<Body*> bodies;
    for (auto* node = world.BodyList().First(); node != nullptr; node = node->Next()) {
        if (node->Value()->BodyType() == BodyType::DynamicBody) bodies.push_back(node->Value());
    }
    return bodies;
}

// Counts touching changes per body and warm-start impulses lost to a changed key.
class Events final : public IContactListener {
public:
    std::set<const Body*> Touched;  // bodies whose contact started or stopped touching this step
    int LoadedLost = 0;             // this step
    int LostPoints = 0;
    double LostImpulse = 0;         // raw
    std::map<std::string, int> LostByPair;

    void BeginContact(Contact* contact) override { Touch(contact); }
    void EndContact(Contact* contact) override { Touch(contact); }
    void PreSolve(Contact* contact, const Manifold& old) override {
        for (int j = 0; j < old.PointCount; ++j) {
            bool kept = false;
            for (int i = 0; i < contact->Manifold.PointCount; ++i) {
                kept = kept || contact->Manifold.Points[i].Id.Key() == old.Points[j].Id.Key();
            }
            if (kept) continue;
            const FP impulse = old.Points[j].NormalImpulse;
            ++LostPoints;
            LostImpulse += Raw(impulse);
            if (impulse.RawValue > kLoaded) ++LoadedLost;
            ++LostByPair[Kind(contact->FixtureA->Body()) + "-" + Kind(contact->FixtureB->Body()) + " " +
                         std::to_string(old.PointCount) + "->" + std::to_string(contact->Manifold.PointCount)];
        }
    }
    void PostSolve(Contact*, const ContactImpulse&) override {}

    void NextStep() {
        Touched.clear();
        LoadedLost = 0;
    }
    void ClearTotals() {
        LostPoints = 0;
        LostImpulse = 0;
        LostByPair.clear();
    }

private:
    void Touch(const Contact* contact) {
        Touched.insert(contact->FixtureA->Body());
        Touched.insert(contact->FixtureB->Body());
    }
};

struct Excess {
    long BodySteps = 0;
    double Largest = 0;  // in multiples of the tolerance
    std::map<std::string, long> ByKind;

    void Add(const std::string& kind, FP squared, FP tolerance) {
        ++BodySteps;
        ++ByKind[kind];
        Largest = std::max(Largest, std::sqrt(Raw(squared) / Raw(tolerance)));
    }
    void Print(const char* what) const {
        std::printf("  over the %s tolerance: %ld body-steps (", what, BodySteps);
        const char* separator = "";
        for (const auto& [kind, count] : ByKind) {
            std::printf("%s%s %ld", separator, kind.c_str(), count);
            separator = ", ";
        }
        std::printf("), up to %.1f times the tolerance\n", Largest);
    }
};

void Diagnose(int from, int to, int k) {
    auto world = scenes::BuildShiftedPile(k);
    Events events;
    world->SetContactListener(&events);
    const std::vector<Body*> bodies = DynamicBodies(*world);
    std::vector<FP> sleepBefore(bodies.size());
    std::vector<Sweep> sweepBefore(bodies.size());

    Excess linear, angular;
    int busySteps = 0, longestQuiet = 0, quiet = 0, resetOnlySteps = 0, onsets = 0;
    int onsetAfterLost = 0, onsetAfterTouch = 0, onsetAfterNeither = 0;
    bool previousBusy = true, previousLost = false, previousTouch = false;
    long resets = 0, resetsWithTouch = 0;
    double velocityPath = 0, positionPath = 0, positionLift = 0, velocityTurn = 0, positionTurn = 0;
    for (int step = 1; step <= to; ++step) {
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            sleepBefore[i] = bodies[i]->SleepTime;
            sweepBefore[i] = bodies[i]->Sweep;
        }
        events.NextStep();
        scenes::StepScene(*world);
        if (step <= from) {
            events.ClearTotals();
            continue;
        }

        bool busy = false, resetOnly = false;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            const Body* b = bodies[i];
            const FP w2 = b->AngularVelocity * b->AngularVelocity;
            const FP v2 = FPVector2::Dot(b->LinearVelocity, b->LinearVelocity);
            const bool overLinear = v2 > kLinTolSqr, overAngular = w2 > kAngTolSqr;
            if (overLinear) linear.Add(Kind(b), v2, kLinTolSqr);
            if (overAngular) angular.Add(Kind(b), w2, kAngTolSqr);
            busy = busy || overLinear || overAngular;
            if (!overLinear && !overAngular && b->IsAwake() && b->SleepTime != sleepBefore[i] + kDt) {
                ++resets;
                const bool touched = events.Touched.count(b) != 0;
                resetsWithTouch += touched ? 1 : 0;
                resetOnly = resetOnly || touched;
            }

            // The step's motion: the integration moved the body by its final
            // velocity times h (rounded as the island does); the rest is the
            // position correction.
            const FPVector2 byVelocity = MathUtils::MulRound(b->LinearVelocity, kDt);
            const FP turnByVelocity = MathUtils::MulRound(b->AngularVelocity, kDt);
            const FPVector2 moved = b->Sweep.C - sweepBefore[i].C;
            const FPVector2 corrected = moved - byVelocity;
            velocityPath += std::hypot(Raw(byVelocity.X), Raw(byVelocity.Y));
            positionPath += std::hypot(Raw(corrected.X), Raw(corrected.Y));
            positionLift += Raw(corrected.Y);
            velocityTurn += std::fabs(Raw(turnByVelocity));
            positionTurn += std::fabs(Raw(b->Sweep.A - sweepBefore[i].A - turnByVelocity));
        }
        if (busy) {
            ++busySteps;
            quiet = 0;
            if (!previousBusy) {
                ++onsets;
                const bool lost = events.LoadedLost > 0 || previousLost;
                const bool touch = !events.Touched.empty() || previousTouch;
                onsetAfterLost += lost ? 1 : 0;
                onsetAfterTouch += !lost && touch ? 1 : 0;
                onsetAfterNeither += !lost && !touch ? 1 : 0;
            }
        } else {
            longestQuiet = std::max(longestQuiet, ++quiet);
            resetOnlySteps += resetOnly ? 1 : 0;
        }
        previousBusy = busy;
        previousLost = events.LoadedLost > 0;
        previousTouch = !events.Touched.empty();
    }

    const int steps = to - from;
    const double bodySteps = static_cast<double>(steps) * static_cast<double>(bodies.size());
    std::printf("pile shifted by %d * 37 raw, steps %d..%d (%.1f..%.1f s), %zu bodies:\n", k, from + 1, to, from / 60.0,
                to / 60.0, bodies.size());
    std::printf("  steps with a body over a sleep tolerance: %d of %d; longest run without one: %d steps "
                "(the island needs 31)\n",
                busySteps, steps, longestQuiet);
    linear.Print("linear");
    angular.Print("angular");
    std::printf("  sleep times reset while within both tolerances: %ld body-steps, %ld of them in a step in which "
                "one of the body's contacts started or stopped touching;\n"
                "  steps held awake by such resets alone: %d\n",
                resets, resetsWithTouch, resetOnlySteps);
    std::printf("  warm-start impulse lost to a changed feature key on a contact that kept touching: %d points, "
                "%.0f raw of normal impulse\n",
                events.LostPoints, events.LostImpulse);
    for (const auto& [pair, count] : events.LostByPair) std::printf("    %s points: %d\n", pair.c_str(), count);
    std::printf("  motion per body and step: velocity integration %.2f raw and %.2f raw of angle; position "
                "correction %.2f raw (mean lift %+.2f raw) and %.2f raw of angle\n",
                velocityPath / bodySteps, velocityTurn / bodySteps, positionPath / bodySteps,
                positionLift / bodySteps, positionTurn / bodySteps);
    std::printf("  onsets of motion after a quiet step: %d; within a step of losing a loaded warm-start point %d, "
                "else of a contact starting or stopping to touch %d, neither %d\n",
                onsets, onsetAfterLost, onsetAfterTouch, onsetAfterNeither);
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void Shifted(int copies, int seconds) {
    std::printf("pile shifted by k * 37 raw units, all asleep at:");
    std::vector<double> times;
    for (int k = 0; k < copies; ++k) {
        auto world = scenes::BuildShiftedPile(k);
        int asleep = -1;
        for (int step = 1; step <= seconds * 60 && asleep < 0; ++step) {
            scenes::StepScene(*world);
            if (scenes::AwakeBodyCount(*world) == 0) asleep = step;
        }
        if (asleep < 0) {
            std::printf("  k=%d never", k);
            times.push_back(1e9);
        } else {
            std::printf("  k=%d %.2f s", k, asleep / 60.0);
            times.push_back(asleep / 60.0);
        }
        std::fflush(stdout);
    }
    const double slowest = *std::max_element(times.begin(), times.end());
    std::printf("\nmedian %.2f s, ", Median(times));
    if (slowest < 1e9) {
        std::printf("slowest %.2f s\n", slowest);
    } else {
        std::printf("slowest never\n");
    }
}

// Touch events of the settled pile with sleeping off, 5..15 s: how often a
// contact starts or stops touching, how many toggle back within 30 steps,
// whether an ending contact carried load, and how far its bodies moved in
// the step before.
class Flicker final : public IContactListener {
public:
    struct Event {
        int Step;
        bool Begin;
        double Moved;  // raw: the larger translation of the two bodies in the step before
        bool Loaded;
    };
    using Pair = std::pair<const Fixture*, const Fixture*>;
    int Step = 0;
    std::map<Pair, std::vector<Event>> Events;
    std::map<Pair, std::int64_t> Load;       // the last solve's normal impulse
    std::map<const Body*, FPVector2> Before;  // the centres at the start of the previous step

    void BeginContact(Contact* contact) override { Record(contact, true); }
    void EndContact(Contact* contact) override { Record(contact, false); }
    void PreSolve(Contact*, const Manifold&) override {}
    void PostSolve(Contact* contact, const ContactImpulse& impulse) override {
        std::int64_t load = 0;
        for (int j = 0; j < impulse.Count; ++j) load += impulse.NormalImpulses[j].RawValue;
        Load[{contact->FixtureA, contact->FixtureB}] = load;
    }

private:
    void Record(const Contact* contact, bool begin) {
        double moved = 0;
        for (const Body* body : {contact->FixtureA->Body(), contact->FixtureB->Body()}) {
            const auto found = Before.find(body);
            if (found == Before.end()) continue;
            const FPVector2 d = body->Sweep.C - found->second;
            moved = std::max(moved, std::hypot(Raw(d.X), Raw(d.Y)));
        }
        const Pair pair{contact->FixtureA, contact->FixtureB};
        const auto load = Load.find(pair);
        Events[pair].push_back({Step, begin, moved, !begin && load != Load.end() && load->second > kLoaded});
    }
};

void ReportFlicker(int k) {
    auto world = scenes::BuildShiftedPile(k);
    world->SetAllowSleep(false);
    Flicker flicker;
    world->SetContactListener(&flicker);
    const std::vector<Body*> bodies = DynamicBodies(*world);
    constexpr int from = 300, to = 900;
    for (int step = 1; step <= to; ++step) {
        flicker.Step = step;
        if (step == from + 1) flicker.Events.clear();
        std::map<const Body*, FPVector2> now;
        for (const Body* b : bodies) now[b] = b->Sweep.C;
        scenes::StepScene(*world);
        flicker.Before = std::move(now);
    }
    long events = 0, back = 0, ends = 0, loadedEnds = 0;
    std::vector<double> moved;
    for (const auto& [pair, list] : flicker.Events) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            ++events;
            moved.push_back(list[i].Moved);
            if (i + 1 < list.size() && list[i + 1].Step - list[i].Step <= 30) ++back;
            if (!list[i].Begin) {
                ++ends;
                loadedEnds += list[i].Loaded ? 1 : 0;
            }
        }
    }
    const auto percent = [](long part, long whole) {
        return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
    };
    std::printf("k=%2d: %.1f touch events/s, %.0f%% toggle back within 30 steps, %.0f%% of ends loaded, "
                "bodies moved a median %.1f raw in the step before\n",
                k, static_cast<double>(events) * 60.0 / (to - from), percent(back, events), percent(loadedEnds, ends),
                Median(moved));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "flicker") {
        for (int k = 0; k < 12; ++k) ReportFlicker(k);
        return 0;
    }
    if (argc >= 2 && argc <= 4 && std::string(argv[1]) == "shifted") {
        Shifted(argc > 2 ? std::atoi(argv[2]) : 12, argc > 3 ? std::atoi(argv[3]) : 120);
        return 0;
    }
    const int from = argc > 2 ? std::atoi(argv[1]) : 1200;
    const int to = argc > 2 ? std::atoi(argv[2]) : 2400;
    const int k = argc > 3 ? std::atoi(argv[3]) : 0;
    if (from < 0 || to <= from || argc == 2 || argc > 4) {
        std::fprintf(stderr, "usage: pile_awake [FROM TO [K]] | pile_awake shifted [COPIES [SECONDS]] | "
                             "pile_awake flicker\n");
        return 2;
    }
    Diagnose(from, to, k);
    return 0;
}
