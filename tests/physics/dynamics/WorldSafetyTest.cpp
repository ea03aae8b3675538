// Listeners and callbacks that destroy what the engine is working on, step or
// dispose the world, or throw, and other calls that used to free memory under
// the engine's feet. Each case checks what was destroyed, how often each
// object was reported, that nothing but the game's own error came out, and
// that the world is whole, steps and disposes cleanly afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "physics/common/DumpLogger.h"
#include "physics/dynamics/DefaultContactFilter.h"
#include "physics/dynamics/IContactFilter.h"
#include "physics/dynamics/IDestructionListener.h"
#include "physics/joints/DistanceJointDef.h"
#include "physics/joints/FrictionJointDef.h"
#include "physics/joints/GearJoint.h"
#include "physics/joints/Joint.h"
#include "physics/joints/MotorJointDef.h"
#include "physics/joints/PrismaticJointDef.h"
#include "physics/joints/PulleyJointDef.h"
#include "physics/joints/RevoluteJointDef.h"
#include "physics/joints/WeldJointDef.h"
#include "physics/joints/RevoluteJoint.h"
#include "physics/joints/PrismaticJoint.h"
#include "physics/joints/WheelJointDef.h"
#include "platform/corelib/Exceptions.h"
#include "tests/physics/dynamics/DynamicsTestSupport.h"

using namespace dyntest;

namespace {

// Drives a physics world in two ways. Cases() builds a table of small scripts; the parameterised
// test gives each one a fresh Scene, lets it provoke the engine from inside the engine's own
// callbacks, and compares counts and the answers that nested calls received. ChaosWorld instead
// plays a random sequence that its seed can repeat, and ExpectWholeAfter judges the result. Both
// listeners keep their own record of touching contacts, keyed by address, which is compared with
// the world's contact list after further steps. Those comparisons must come before the final
// Dispose, because it empties the world.
const FP kDt = Raw(1092);  // 1/60

// An error of the game's own code, thrown from a listener.
struct GameError : std::runtime_error {
    // Attempt and Guarded recognise this error by its type, so it counts as the game's own only if
    // the engine lets it through without wrapping or replacing it.
    GameError() : std::runtime_error("the game's own error") {}
};

// Both listeners in one; each reaction is set by the case. Counts every
// report and notices a contact that ends without having begun.
struct Reactions : IContactListener, IDestructionListener {
    // Empty until a case sets them. Each runs after the record below is updated, so a reaction
    // that throws or calls back into the engine leaves the record correct.
    std::function<void(Contact*)> onBegin, onEnd, onPostSolve;
    std::function<void(joints::Joint*)> onJointGoodbye;
    std::function<void(Fixture*)> onFixtureGoodbye;

    // An ended contact stays in the map as false, so a new contact allocated at the same address
    // can begin without being counted as unbalanced.
    std::map<Contact*, bool> touching;
    int ends = 0;
    // AnswerStep compares this before and after a nested step to tell whether the step ran.
    int preSolves = 0;
    int unbalanced = 0;
    std::vector<joints::Joint*> jointGoodbyes;
    std::vector<Fixture*> fixtureGoodbyes;

    void BeginContact(Contact* c) override {
        // Looking up an unknown contact inserts it as false, so a first begin passes; a second
        // begin with no end in between is counted.
        if (touching[c]) ++unbalanced;
        touching[c] = true;
        if (onBegin) onBegin(c);
    }
    void EndContact(Contact* c) override {
        if (!touching[c]) ++unbalanced;
        touching[c] = false;
        ++ends;
        if (onEnd) onEnd(c);
    }
    void PreSolve(Contact*, const Manifold&) override { ++preSolves; }
    void PostSolve(Contact* c, const ContactImpulse&) override {
        if (onPostSolve) onPostSolve(c);
    }
    void SayGoodbye(joints::Joint* joint) override {
        // Recorded before the reaction runs: a goodbye that throws has still been delivered, and a
        // later repeat of it must show up as a duplicate.
        jointGoodbyes.push_back(joint);
        if (onJointGoodbye) onJointGoodbye(joint);
    }
    void SayGoodbye(Fixture* fixture) override {
        fixtureGoodbyes.push_back(fixture);
        if (onFixtureGoodbye) onFixtureGoodbye(fixture);
    }
    // Forgets the reactions and counts; keeps which contacts touch.
    void Reset() {
        // The touching map is left out on purpose of the later checks: contacts that began earlier
        // will still end, and forgetting them would make those ends look unbalanced.
        onBegin = onEnd = onPostSolve = nullptr;
        onJointGoodbye = nullptr;
        onFixtureGoodbye = nullptr;
        ends = 0;
        unbalanced = 0;
        jointGoodbyes.clear();
        fixtureGoodbyes.clear();
    }
    int TouchingCount() const {
        int n = 0;
        for (const auto& [contact, on] : touching) n += on ? 1 : 0;
        return n;
    }
};

// Two boxes a and b side by side on the ground, touching each other; a hangs
// from a fixtureless anchor and is tied to b by a second joint.
struct Scene {
    World world;
    Reactions r;
    PolygonShape unitBox = Box(FP::Half, FP::Half);
    PolygonShape floor = Box(FP(10), FP::One);
    Body* ground = nullptr;
    Body* anchor = nullptr;
    Body* a = nullptr;
    Body* b = nullptr;
    Fixture* fa = nullptr;
    Fixture* fb = nullptr;
    joints::Joint* hanger = nullptr;  // anchor - a
    joints::Joint* tie = nullptr;     // a - b, colliding
    // What callbacks were answered: one entry per nested call.
    std::vector<std::string> answers;

    Scene() {
        // The floor has half height 1 and is centred at -1, so its top lies at 0. A unit box
        // centred at 0.5 therefore starts resting exactly on it, and boxes at x 0 and 1 share a
        // side.
        ground = MakeBody(world, BodyType::StaticBody, FPVector2(FP::Zero, FP(-1)));
        Attach(ground, floor);
        anchor = MakeBody(world, BodyType::StaticBody, V(0, 4));
        a = MakeBody(world, BodyType::DynamicBody, FPVector2(FP::Zero, FP::Half));
        b = MakeBody(world, BodyType::DynamicBody, FPVector2(FP::One, FP::Half));
        fa = Attach(a, unitBox, FP::One);
        fb = Attach(b, unitBox, FP::One);
        hanger = Distance(anchor, a, false);
        // The tied pair must go on colliding. Without that the a - b contact would be missing and
        // the scene would have two touching contacts instead of the three the test asserts.
        tie = Distance(a, b, true);
        // The listeners go in before the first step, so the begins of the scene's contacts are on
        // record when a case starts to end them.
        world.SetContactListener(&r);
        world.SetDestructionListener(&r);
        for (int i = 0; i < 3; ++i) world.Step(kDt, 8, 3);
    }

    joints::Joint* Distance(Body* x, Body* y, bool collide) {
        joints::DistanceJointDef def;
        def.Initialize(x, y, x->GetWorldCenter(), y->GetWorldCenter());
        def.CollideConnected = collide;
        return world.CreateJoint(&def);
    }

    // An answer is noted after the nested call returns. Answers given deeper inside that call
    // therefore come first, and a call that raises leaves no answer of its own.
    void Answer(const std::string& what) { answers.push_back(what); }
    void AnswerDestroyBody(Body* body) { Answer(world.DestroyBody(body) ? "destroyed" : "refused"); }
    void AnswerCreateJoint(Body* x, Body* y) {
        // Reads the centres of both bodies before asking for the joint, so the bodies must still
        // be readable, even one that is in the middle of being destroyed.
        joints::DistanceJointDef def;
        def.Initialize(x, y, x->GetWorldCenter(), y->GetWorldCenter());
        Answer(world.CreateJoint(&def) != nullptr ? "joint" : "no joint");
    }
    // Whatever these raise passes on to the caller of the callback.
    void AnswerDispose() {
        world.Dispose();
        // A disposed world has no contact manager, which is how a dispose that went through is
        // told from a refused one.
        Answer(world.ContactManager() == nullptr ? "disposed" : "dispose refused");
    }
    void AnswerStep() {
        // A step that runs calls PreSolve for touching pairs, so an unchanged count means refusal.
        // This needs a pair that still touches: while a is torn down, b resting on the ground
        // provides it.
        const int before = r.preSolves;
        world.Step(kDt, 8, 3);
        Answer(r.preSolves == before ? "step refused" : "stepped");
    }
    // Runs a call and notes what passed out of it.
    void Attempt(const std::function<void()>& call) {
        // GameError also derives from std::exception, so its handler has to come first. Other
        // errors are noted with their text, which appears in none of the expected lists, so they
        // fail the case.
        try {
            call();
        } catch (const GameError&) {
            Answer("game error");
        } catch (const std::exception& e) {
            Answer(std::string("raised: ") + e.what());
        }
    }
    bool Alive(const Body* body) const {
        // Compares addresses without reading through the pointer, so it may be asked about a body
        // that has already been freed.
        for (auto* node = world.BodyList().First(); node != nullptr; node = node->Next()) {
            if (node->Value() == body) return true;
        }
        return false;
    }
    static bool Involves(const Contact* c, const Body* body) {
        return c->FixtureA->Body() == body || c->FixtureB->Body() == body;
    }
    Body* OtherBody(Contact* c, const Body* self) const {
        // Expects self to be one of the two bodies; for a body outside the pair it would simply
        // return the first one.
        Body* first = c->FixtureA->Body();
        return first == self ? c->FixtureB->Body() : first;
    }
};

struct Expected {
    // Totals for the case, counted from the end of the scene's construction. Plain destruction of
    // a gives {3, 0, 2, 2, 1}: ground, anchor and b remain, no joint does, a's contacts with the
    // ground and with b end, and two joints and one fixture are reported.
    int bodies;
    int joints;
    int ends;
    int jointGoodbyes;
    int fixtureGoodbyes;
    std::vector<std::string> answers;
};

struct SafetyCase {
    std::string name;
    // Runs inside Attempt, so an error that leaves it becomes the next entry in the answers
    // instead of aborting the test.
    std::function<void(Scene&)> act;
    Expected expected;
    // Case-specific outcome, checked before the common ones.
    std::function<void(Scene&)> check;
};

// The four calls that end a body's contacts from outside the step.
const std::vector<std::pair<const char*, std::function<void(Scene&)>>>& Teardowns() {
    // The order is part of the contract. Cases() loops over the indices, treats 0 as the call that
    // destroys the body, 2 as the one that retypes it, and picks names and finishers by the same
    // index.
    static const std::vector<std::pair<const char*, std::function<void(Scene&)>>> calls = {
        {"DestroyBody", [](Scene& s) { s.world.DestroyBody(s.a); }},
        {"DestroyFixture", [](Scene& s) { s.a->DestroyFixture(s.fa); }},
        {"SetBodyType", [](Scene& s) { s.a->SetBodyType(BodyType::StaticBody); }},
        {"Disable", [](Scene& s) { s.a->SetIsEnabled(false); }},
    };
    return calls;
}

// A joint made by the factory without bodies fails with the null-reference
// error wherever it needs one, whatever its kind.
template <typename Def>
void ExpectBodilessJointRaises() {
    Def def;
    // Comes straight from the factory, not from a world, so no world owns the joint and the
    // unique_ptr has to free it.
    std::unique_ptr<joints::Joint> joint = joints::Joint::Create(&def);
    EXPECT_THROW(joint->GetAnchorA(), corelib::NullReferenceException) << typeid(Def).name();
    EXPECT_THROW(joint->GetAnchorB(), corelib::NullReferenceException) << typeid(Def).name();
    // Gives the solver call well-formed arguments, so that the missing bodies are what it fails
    // on.
    Position positions[2]{};
    Velocity velocities[2]{};
    SolverData data(TimeStep{}, positions, velocities);
    EXPECT_THROW(joint->InitVelocityConstraints(data), corelib::NullReferenceException) << typeid(Def).name();
}

// Folds over the pack with the comma operator, which runs the check for one definition type after
// another, from left to right.
template <typename... Defs>
void ExpectBodilessJointsRaise() {
    (ExpectBodilessJointRaises<Defs>(), ...);
}

std::vector<SafetyCase> Cases() {
    std::vector<SafetyCase> cases;
    // Must stay in the same order as Teardowns(), since the loops below use one index for both.
    const std::string names[] = {"DestroyBody", "DestroyFixture", "SetBodyType", "Disable"};

    // An end-contact callback destroys the body being torn down: refused,
    // and the running call finishes its work.
    for (std::size_t i = 0; i < Teardowns().size(); ++i) {
        // The teardown of a ends two contacts, so the callback is refused twice. Destroying a also
        // removes and reports both joints and its fixture. The other three calls keep four bodies
        // and two joints and report no goodbye; even DestroyFixture is silent about the fixture it
        // was asked to remove.
        const bool destroys = i == 0;
        cases.push_back({names[i],
                         [i](Scene& s) {
                             // The body named here is the one whose teardown is running, so
                             // letting the call through would free it while the outer call still
                             // has work to do on it.
                             s.r.onEnd = [&s](Contact*) { s.AnswerDestroyBody(s.a); };
                             Teardowns()[i].second(s);
                         },
                         {destroys ? 3 : 4, destroys ? 0 : 2, 2, destroys ? 2 : 0, destroys ? 1 : 0,
                          {"refused", "refused"}},
                         [i](Scene& s) {
                             if (i == 1) {
                                 EXPECT_TRUE(s.a->FixtureList().empty());
                             } else if (i == 2) {
                                 EXPECT_EQ(s.a->BodyType(), BodyType::StaticBody);
                             } else if (i == 3) {
                                 EXPECT_FALSE(s.a->IsEnabled());
                             }
                         }});
    }

    // An end-contact callback destroys the other body: each contact ends once.
    for (std::size_t i = 0; i < Teardowns().size(); ++i) {
        // Three ends: a with the ground, a with b, and b with the ground inside the nested call.
        // If a is destroyed as well, ground and anchor remain and both joints are reported.
        // Otherwise a keeps its hanger, and just the tie and b's fixture are reported.
        const bool destroys = i == 0;
        cases.push_back({std::string("OtherBodyIn") + names[i],
                         [i](Scene& s) {
                             // The flag lives in the stored lambda and keeps its value between
                             // calls. It is cleared before the nested DestroyBody because that
                             // call enters this same callback again when b leaves the ground.
                             s.r.onEnd = [&s, once = true](Contact* c) mutable {
                                 if (once && s.Involves(c, s.a) && s.OtherBody(c, s.a) == s.b) {
                                     once = false;
                                     s.AnswerDestroyBody(s.b);
                                 }
                             };
                             Teardowns()[i].second(s);
                         },
                         {destroys ? 2 : 3, destroys ? 0 : 1, 3, 2 - (destroys ? 0 : 1), destroys ? 2 : 1,
                          {"destroyed"}},
                         [](Scene& s) { EXPECT_FALSE(s.Alive(s.b)); }});
    }

    cases.push_back({"GoodbyeDestroysItsJoint",
                     [](Scene& s) {
                         // The joint is reported because it is on its way out, so destroying it
                         // here must not report it again: the expected two goodbyes belong to two
                         // different joints.
                         s.r.onJointGoodbye = [&s](joints::Joint* j) { s.world.DestroyJoint(j); };
                         s.world.DestroyBody(s.a);
                     },
                     {3, 0, 2, 2, 1, {}},
                     nullptr});
    cases.push_back({"GoodbyeDestroysTheJointsOtherBody",
                     [](Scene& s) {
                         s.r.onJointGoodbye = [&s](joints::Joint* j) {
                             // The partner of a depends on the joint: for the hanger (anchor, a)
                             // it is BodyA, for the tie (a, b) it is BodyB. The two reports remove
                             // anchor and b, so the ground is the one body left. The anchor has no
                             // fixture, hence two fixture goodbyes, not three.
                             s.AnswerDestroyBody(j->BodyA == s.a ? j->BodyB : j->BodyA);
                         };
                         s.world.DestroyBody(s.a);
                     },
                     {1, 0, 3, 2, 2, {"destroyed", "destroyed"}},
                     [](Scene& s) {
                         EXPECT_FALSE(s.Alive(s.b));
                         EXPECT_FALSE(s.Alive(s.anchor));
                     }});
    cases.push_back({"GoodbyeDestroysItsFixture",
                     [](Scene& s) {
                         // The fixture must still lead to its body during the report, and the
                         // nested call must neither report it again nor end its contacts a second
                         // time.
                         s.r.onFixtureGoodbye = [](Fixture* f) { f->Body()->DestroyFixture(f); };
                         s.world.DestroyBody(s.a);
                     },
                     {3, 0, 2, 2, 1, {}},
                     nullptr});

    // Joints made from callbacks of DestroyBody on the dying body are refused.
    cases.push_back({"JointFromEndContact",
                     [](Scene& s) {
                         // A joint accepted here would be attached to a body that is about to
                         // vanish. The anchor, as the other end, outlives the call and would be
                         // left holding it.
                         s.r.onEnd = [&s](Contact*) { s.AnswerCreateJoint(s.a, s.anchor); };
                         s.world.DestroyBody(s.a);
                     },
                     {3, 0, 2, 2, 1, {"no joint", "no joint"}},
                     nullptr});
    cases.push_back({"JointFromGoodbyes",
                     [](Scene& s) {
                         // One fixture goodbye and two joint goodbyes make three refusals. The
                         // dying body is passed second here and first in the line below, so both
                         // positions in the definition are covered.
                         s.r.onFixtureGoodbye = [&s](Fixture*) { s.AnswerCreateJoint(s.b, s.a); };
                         s.r.onJointGoodbye = [&s](joints::Joint*) { s.AnswerCreateJoint(s.a, s.b); };
                         s.world.DestroyBody(s.a);
                     },
                     {3, 0, 2, 2, 1, {"no joint", "no joint", "no joint"}},
                     nullptr});

    // Stepping from an end-contact callback of a teardown is refused without
    // an error, and the teardown finishes.
    for (std::size_t i = 0; i < Teardowns().size(); ++i) {
        // Two ends give two refused steps. Had the step raised instead of returning, the error
        // would have stopped the teardown and the answers would hold a raised entry.
        const bool destroys = i == 0;
        cases.push_back({std::string("StepFromEndContactIn") + names[i],
                         [i](Scene& s) {
                             s.r.onEnd = [&s](Contact*) { s.AnswerStep(); };
                             Teardowns()[i].second(s);
                         },
                         {destroys ? 3 : 4, destroys ? 0 : 2, 2, destroys ? 2 : 0, destroys ? 1 : 0,
                          {"step refused", "step refused"}},
                         nullptr});
    }

    // The game's end-contact callback throws at the first of the two ends.
    // The ended contact is gone, the rest of the body is as it was, the error
    // reaches the caller, the next step finds the pair of the contact gone
    // again where it still overlaps, and the same call then finishes the job.
    const auto stepOnce = [](Scene& s) {
        s.world.Step(kDt, 8, 3);
        EXPECT_EQ(MissingContacts(s.world), 0) << "a pair lost its contact";
    };
    // In the order of Teardowns(). They run as the case's check, after Attempt has noted the
    // error, and with the same onEnd still installed; its flag is spent by then, so it returns at
    // once.
    const std::function<void(Scene&)> finishers[] = {
        [stepOnce](Scene& s) {
            EXPECT_TRUE(s.Alive(s.a));
            EXPECT_EQ(s.a->FixtureList().size(), 1u);
            stepOnce(s);
            s.AnswerDestroyBody(s.a);
        },
        [stepOnce](Scene& s) {
            // Has to be an assertion that stops here: if the fixture were already gone, s.fa would
            // be a dangling pointer in the DestroyFixture call below.
            ASSERT_EQ(s.a->FixtureList().size(), 1u);
            stepOnce(s);
            s.a->DestroyFixture(s.fa);
            EXPECT_TRUE(s.a->FixtureList().empty());
        },
        [stepOnce](Scene& s) {
            // The new type is already in place when the error comes out, so this finisher steps
            // without calling SetBodyType again.
            EXPECT_EQ(s.a->BodyType(), BodyType::StaticBody);
            stepOnce(s);
        },
        [stepOnce](Scene& s) {
            // The body counts as enabled again after the error, although callbacks during a
            // disable see it as not enabled. The interrupted call has undone itself and can simply
            // be repeated.
            EXPECT_TRUE(s.a->IsEnabled());
            stepOnce(s);
            s.a->SetIsEnabled(false);
            EXPECT_FALSE(s.a->IsEnabled());
        },
    };
    for (std::size_t i = 0; i < Teardowns().size(); ++i) {
        const bool destroys = i == 0;
        // Three ends come from the one that threw plus two in the repeated call, which ends the
        // contact that was found again and the one left over. The destroying case has a second
        // answer because its finisher goes through AnswerDestroyBody; the other finishers call the
        // body directly.
        const bool retypes = i == 2;
        cases.push_back({std::string("EndContactThrowsIn") + names[i],
                         [i](Scene& s) {
                             s.r.onEnd = [once = true](Contact*) mutable {
                                 if (!once) return;
                                 once = false;
                                 throw GameError();
                             };
                             Teardowns()[i].second(s);
                         },
                         // The contact found again begins and ends once more; the
                         // retyped body's contact with the ground is filtered out.
                         {destroys ? 3 : 4, destroys ? 0 : 2, retypes ? 2 : 3, destroys ? 2 : 0, destroys ? 1 : 0,
                          destroys ? std::vector<std::string>{"game error", "destroyed"}
                                   : std::vector<std::string>{"game error"}},
                         finishers[i]});
    }

    // While the body is being disabled it is neither enabled again nor given
    // a fixture: an error in a later end would leave either without proxies.
    cases.push_back({"EnableAndFixtureFromEndContactWhileDisabling",
                     [](Scene& s) {
                         // Static, so the shape outlives this function; the scene is still stepped
                         // after it returns.
                         static const CircleShape ball = Circle(Raw(16384));
                         s.r.onEnd = [&s](Contact*) {
                             s.a->SetIsEnabled(true);
                             s.Answer(s.a->IsEnabled() ? "enabled" : "not enabled");
                             s.Answer(Attach(s.a, ball, FP::One) != nullptr ? "fixture" : "no fixture");
                             // Each end adds two answers, so the fourth arrives at the second and
                             // last contact. The disable is thus undone after both contacts are
                             // gone, and the first step of the common part must find both pairs
                             // again.
                             if (s.answers.size() == 4) throw GameError();
                         };
                         s.a->SetIsEnabled(false);
                     },
                     {4, 2, 2, 0, 0, {"not enabled", "no fixture", "not enabled", "no fixture", "game error"}},
                     [](Scene& s) {
                         EXPECT_TRUE(s.a->IsEnabled());
                         EXPECT_EQ(s.a->FixtureList().size(), 1u);
                     }});

    // A goodbye that throws stops DestroyBody; destroying the body again
    // reports only what was not reported yet.
    cases.push_back({"JointGoodbyeThrows",
                     [](Scene& s) {
                         s.r.onJointGoodbye = [once = true](joints::Joint*) mutable {
                             if (!once) return;
                             once = false;
                             throw GameError();
                         };
                         s.world.DestroyBody(s.a);
                     },
                     {3, 0, 2, 2, 1, {"game error", "destroyed"}},
                     [](Scene& s) {
                         EXPECT_TRUE(s.Alive(s.a));
                         // The joint whose goodbye threw is gone and the other is untouched.
                         // Destroying the body again reports that one, which makes two goodbyes in
                         // total and none repeated.
                         EXPECT_EQ(s.world.JointCount(), 1);
                         s.AnswerDestroyBody(s.a);
                     }});
    cases.push_back({"SecondFixtureGoodbyeThrows",
                     [](Scene& s) {
                         static const CircleShape ball = Circle(Raw(16384));
                         // No step runs between this and the destruction, so the ball has no
                         // contact yet and the two expected ends are those of the box.
                         Attach(s.a, ball, FP::One);
                         s.r.onFixtureGoodbye = [calls = 0](Fixture*) mutable {
                             // Both fixtures have been reported when the error comes out. The
                             // repeated DestroyBody must not report either again, so the total
                             // stays at two.
                             if (++calls == 2) throw GameError();
                         };
                         s.world.DestroyBody(s.a);
                     },
                     {3, 0, 2, 2, 2, {"game error", "destroyed"}},
                     [](Scene& s) {
                         EXPECT_TRUE(s.Alive(s.a));
                         EXPECT_EQ(WorldFault(s.world), "");
                         s.AnswerDestroyBody(s.a);
                     }});
    cases.push_back({"StepFromTheSecondFixtureGoodbye",
                     [](Scene& s) {
                         static const CircleShape ball = Circle(Raw(16384));
                         Attach(s.a, ball, FP::One);
                         s.r.onFixtureGoodbye = [&s, calls = 0](Fixture*) mutable {
                             // Waits for the second goodbye so that the step is attempted when
                             // part of the body has already been dealt with.
                             if (++calls == 2) s.AnswerStep();
                         };
                         s.world.DestroyBody(s.a);
                     },
                     {3, 0, 2, 2, 2, {"step refused"}},
                     nullptr});
    cases.push_back({"StepFromBeginContact",
                     [](Scene& s) {
                         s.r.onBegin = [&s](Contact*) {
                             // Guards against repetition: the first begin adds an answer, and
                             // later begins find the list filled.
                             if (s.answers.empty()) s.AnswerStep();
                         };
                         // The box starts with its underside half a unit above the ground, so its
                         // contact begins inside one of the steps below. It is the fifth body of
                         // the expected count.
                         Body* dropped = MakeBody(s.world, BodyType::DynamicBody, V(5, 1));
                         Attach(dropped, s.unitBox, FP::One);
                         for (int i = 0; i < 30; ++i) s.world.Step(kDt, 8, 3);
                     },
                     {5, 2, 0, 0, 0, {"step refused"}},
                     nullptr});

    // Disposing from inside a step or a destruction is refused.
    cases.push_back({"DisposeFromBeginContact",
                     [](Scene& s) {
                         s.r.onBegin = [&s](Contact*) {
                             if (s.answers.empty()) s.AnswerDispose();
                         };
                         Body* dropped = MakeBody(s.world, BodyType::DynamicBody, V(5, 1));
                         Attach(dropped, s.unitBox, FP::One);
                         for (int i = 0; i < 30; ++i) s.world.Step(kDt, 8, 3);
                     },
                     {5, 2, 0, 0, 0, {"dispose refused"}},
                     nullptr});
    cases.push_back({"DisposeFromPostSolve",
                     [](Scene& s) {
                         s.r.onPostSolve = [&s](Contact*) {
                             // The boxes already rest on the ground, so solving this one step is
                             // enough to reach PostSolve without preparing a new contact.
                             if (s.answers.empty()) s.AnswerDispose();
                         };
                         s.world.Step(kDt, 8, 3);
                     },
                     {4, 2, 0, 0, 0, {"dispose refused"}},
                     nullptr});
    cases.push_back({"DisposeFromGoodbyesAndEndContact",
                     [](Scene& s) {
                         // Five refusals are expected: two from joint goodbyes, one from the
                         // fixture goodbye and two from contact ends.
                         s.r.onJointGoodbye = [&s](joints::Joint*) { s.AnswerDispose(); };
                         s.r.onFixtureGoodbye = [&s](Fixture*) { s.AnswerDispose(); };
                         s.r.onEnd = [&s](Contact*) { s.AnswerDispose(); };
                         s.world.DestroyBody(s.a);
                     },
                     {3, 0, 2, 2, 1, std::vector<std::string>(5, "dispose refused")},
                     nullptr});

    // A gear must couple joints of its own world.
    cases.push_back({"GearOfAnotherWorldsJoints",
                     [](Scene& s) {
                         {
                             // The block ends the life of the other world, and of j1 and j2 with
                             // it, before the dump below. A gear kept in spite of the error would
                             // make the dump follow joints that no longer exist.
                             World other;
                             Body* ground = MakeBody(other, BodyType::StaticBody);
                             Body* w1 = MakeBody(other, BodyType::DynamicBody);
                             Body* w2 = MakeBody(other, BodyType::DynamicBody, V(3, 0));
                             joints::RevoluteJointDef hinge;
                             hinge.Initialize(ground, w1, w1->GetPosition());
                             joints::Joint* j1 = other.CreateJoint(&hinge);
                             hinge.Initialize(ground, w2, w2->GetPosition());
                             joints::Joint* j2 = other.CreateJoint(&hinge);
                             joints::GearJointDef gear;
                             // Both bodies belong to the right world, so the mistake shows only in
                             // the coupled joints.
                             gear.BodyA = s.a;
                             gear.BodyB = s.b;
                             gear.Joint1 = j1;
                             gear.Joint2 = j2;
                             EXPECT_THROW(s.world.CreateJoint(&gear), corelib::ArgumentException);
                         }
                         // The logger is a static instance that outlives this case, so the
                         // previous one is remembered and put back after the dump.
                         IDumpLogger* previous = DumpLogger::Instance();
                         DumpLogger::SetInstance(nullptr);
                         s.world.Dump();
                         DumpLogger::SetInstance(previous);
                     },
                     {4, 2, 0, 0, 0, {}},
                     [](Scene& s) { EXPECT_EQ(s.a->JointEdges.Count(), 2); }});

    // A gear whose coupled hub is disabled must not act on whichever body now
    // holds the hub's old island index.
    cases.push_back({"GearWithADisabledHub",
                     [](Scene& s) {
                         // With no gravity and no fixtures on the four new bodies, nothing but the
                         // joints can change their motion, so the velocities below can be compared
                         // exactly.
                         s.world.Gravity = FPVector2::Zero;
                         // Tied to wheel2 below so that, once the hub is out, it takes the hub's island slot.
                         Body* bystander = MakeBody(s.world, BodyType::DynamicBody, V(18, 10));
                         Body* wheel1 = MakeBody(s.world, BodyType::DynamicBody, V(10, 10));
                         Body* hub = MakeBody(s.world, BodyType::DynamicBody, V(14, 10));
                         Body* wheel2 = MakeBody(s.world, BodyType::DynamicBody, V(14, 10));
                         for (Body* body : {bystander, wheel1, hub, wheel2}) {
                             // The bodies have no fixture to take a mass from, so mass and
                             // rotational inertia are set by hand.
                             body->SetMassData(MassData{FP::One, FPVector2::Zero, FP::Half});
                         }
                         joints::RevoluteJointDef hinge;
                         hinge.Initialize(s.anchor, wheel1, wheel1->GetPosition());
                         joints::Joint* j1 = s.world.CreateJoint(&hinge);
                         // This hinge hangs on the hub instead of a fixed body. The gear therefore
                         // reaches the hub through j2, although the hub is neither its BodyA nor
                         // its BodyB.
                         hinge.Initialize(hub, wheel2, wheel2->GetPosition());
                         joints::Joint* j2 = s.world.CreateJoint(&hinge);
                         joints::DistanceJointDef tie;
                         tie.Initialize(wheel2, bystander, wheel2->GetPosition(), bystander->GetPosition());
                         s.world.CreateJoint(&tie);
                         joints::GearJointDef gear;
                         gear.BodyA = wheel1;
                         gear.BodyB = wheel2;
                         gear.Joint1 = j1;
                         gear.Joint2 = j2;
                         s.world.CreateJoint(&gear);
                         // A step with everything enabled gives the hub an island index. Disabling
                         // it afterwards leaves that index outdated while another body takes the
                         // slot.
                         s.world.Step(kDt, 8, 3);
                         hub->SetIsEnabled(false);
                         wheel1->SetAngularVelocity(FP(2));
                         for (int i = 0; i < 30; ++i) s.world.Step(kDt, 8, 3);
                         // If the gear used the outdated index, part of wheel1's spin would end up
                         // in the bystander. Instead the gear has no effect at all: wheel2 stays
                         // still and wheel1 keeps exactly the speed it was given.
                         EXPECT_EQ(bystander->AngularVelocity, FP::Zero);
                         EXPECT_EQ(wheel2->AngularVelocity, FP::Zero);
                         EXPECT_EQ(wheel1->AngularVelocity, FP(2));
                     },
                     {8, 6, 0, 0, 0, {}},
                     nullptr});

    // A shape pair without a contact kind is refused like a filtered pair, so
    // the rest of the pair search still happens: the body lands.
    cases.push_back({"EdgeAgainstEdgeIsRefusedNotRaised",
                     [](Scene& s) {
                         // At local height 1 on a ground centred at -1, this edge lies at world
                         // height 0, level with the top of the floor box. The faller's edge
                         // likewise lies along the underside of its box, so the edge pair and the
                         // box pairs come up together.
                         static const EdgeShape floorTop = Edge(V(-10, 1), V(10, 1));
                         static const EdgeShape underside =
                             Edge(FPVector2(FP(-1), -FP::Half), FPVector2(FP(1), -FP::Half));
                         Attach(s.ground, floorTop);
                         Body* faller = MakeBody(s.world, BodyType::DynamicBody, V(6, 2));
                         Attach(faller, underside);
                         Attach(faller, s.unitBox, FP::One);
                         for (int i = 0; i < 120; ++i) s.world.Step(kDt, 8, 3);
                         // At rest the centre is near 0.5. If the refused edge pair cut the pair
                         // search short, the box would get no contact, fall through the floor and
                         // end below zero.
                         EXPECT_GT(faller->GetPosition().Y, FP::Zero);
                     },
                     {5, 2, 0, 0, 0, {}},
                     nullptr});

    // Every joint kind refuses a null body in the same way.
    cases.push_back({"NullBodies",
                     [](Scene& s) {
                         const FPVector2 p = V(1, 1);
                         // Each entry fixes the remaining arguments of one definition's
                         // Initialize, so the loop below can vary just the two bodies.
                         const std::function<void(Body*, Body*)> initializers[] = {
                             [p](Body* x, Body* y) { joints::DistanceJointDef().Initialize(x, y, p, p); },
                             [p](Body* x, Body* y) { joints::RevoluteJointDef().Initialize(x, y, p); },
                             [p](Body* x, Body* y) { joints::PrismaticJointDef().Initialize(x, y, p, p); },
                             [p](Body* x, Body* y) { joints::WheelJointDef().Initialize(x, y, p, p); },
                             [p](Body* x, Body* y) { joints::WeldJointDef().Initialize(x, y, p); },
                             [p](Body* x, Body* y) { joints::FrictionJointDef().Initialize(x, y, p); },
                             [](Body* x, Body* y) { joints::MotorJointDef().Initialize(x, y); },
                             [p](Body* x, Body* y) { joints::PulleyJointDef().Initialize(x, y, p, p, p, p, FP::One); },
                         };
                         for (const auto& initialize : initializers) {
                             // The null is tried in each position separately, so a definition that
                             // checks one body but not the other is caught.
                             EXPECT_THROW(initialize(nullptr, s.a), corelib::ArgumentNullException);
                             EXPECT_THROW(initialize(s.a, nullptr), corelib::ArgumentNullException);
                         }
                         ExpectBodilessJointsRaise<joints::DistanceJointDef, joints::RevoluteJointDef,
                                                   joints::PrismaticJointDef, joints::WheelJointDef,
                                                   joints::WeldJointDef, joints::FrictionJointDef,
                                                   joints::MotorJointDef, joints::PulleyJointDef>();
                     },
                     {4, 2, 0, 0, 0, {}},
                     nullptr});
    return cases;
}

// gtest finds this by argument-dependent lookup and prints a failing case by its name instead of
// its raw bytes.
void PrintTo(const SafetyCase& c, std::ostream* os) { *os << c.name; }

class WorldSafetyTest : public ::testing::TestWithParam<SafetyCase> {};

TEST_P(WorldSafetyTest, CallbacksCannotFreeWhatTheEngineUses) {
    const SafetyCase& c = GetParam();
    Scene s;
    // The three are a on the ground, b on the ground, and a against b. The expected numbers of
    // ends all assume this start, so the test stops if it does not hold.
    ASSERT_EQ(s.r.TouchingCount(), 3);
    // Ends that happened while the scene settled do not belong to the case.
    s.r.ends = 0;

    s.Attempt([&] { c.act(s); });
    // The code below reads the contact manager, so a world disposed too early has to stop the test
    // here.
    ASSERT_NE(s.world.ContactManager(), nullptr) << "disposed from a callback";
    EXPECT_EQ(WorldFault(s.world), "");
    // Comes before the counts because several checks finish an interrupted job, and the expected
    // numbers include what that adds.
    if (c.check) c.check(s);

    EXPECT_EQ(s.world.BodyCount(), c.expected.bodies);
    EXPECT_EQ(s.world.JointCount(), c.expected.joints);
    EXPECT_EQ(s.r.ends, c.expected.ends);
    EXPECT_EQ(s.r.unbalanced, 0) << "a contact ended twice or began twice";
    EXPECT_EQ(static_cast<int>(s.r.jointGoodbyes.size()), c.expected.jointGoodbyes);
    EXPECT_EQ(static_cast<int>(s.r.fixtureGoodbyes.size()), c.expected.fixtureGoodbyes);
    // A set drops duplicates, so a smaller size means that the same joint was reported twice. The
    // fixtures are checked in the same way below.
    EXPECT_EQ(std::set<joints::Joint*>(s.r.jointGoodbyes.begin(), s.r.jointGoodbyes.end()).size(),
              s.r.jointGoodbyes.size());
    EXPECT_EQ(std::set<Fixture*>(s.r.fixtureGoodbyes.begin(), s.r.fixtureGoodbyes.end()).size(),
              s.r.fixtureGoodbyes.size());
    EXPECT_EQ(s.answers, c.expected.answers);

    // Still whole: it steps, the listener's balance matches the world, and it
    // disposes without calling anyone.
    s.r.Reset();
    int raised = 0;
    for (int i = 0; i < 60; ++i) {
        // Errors are counted, not let through, so the loop goes on and the remaining checks still
        // tell what state the world is in.
        try {
            s.world.Step(kDt, 8, 3);
        } catch (const std::exception&) {
            ++raised;
        }
        // One step moves nothing far enough to pair it again by itself.
        if (i == 0) {
            EXPECT_EQ(MissingContacts(s.world), 0) << "a pair lost its contact";
        }
    }
    EXPECT_EQ(raised, 0) << "steps raised afterwards";
    EXPECT_EQ(WorldFault(s.world), "");
    EXPECT_EQ(MissingContacts(s.world), 0) << "a pair lost its contact";
    int touchingNow = 0;
    // The listener's idea of what touches is compared with the world's own flags. A lost begin or
    // end during the case would still show here as a difference.
    for (auto* node = s.world.ContactManager()->ContactList().First(); node != nullptr; node = node->Next()) {
        touchingNow += node->Value()->IsTouching() ? 1 : 0;
    }
    EXPECT_EQ(s.r.TouchingCount(), touchingNow);
    EXPECT_EQ(s.r.unbalanced, 0);
    const int endsBefore = s.r.ends;
    s.world.Dispose();
    // A second Dispose must do nothing, and neither call may report an end, although contacts are
    // still touching at this point.
    s.world.Dispose();
    EXPECT_EQ(s.r.ends, endsBefore);
    EXPECT_EQ(s.world.BodyCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, WorldSafetyTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SafetyCase>& param) {
                             // The index keeps names unique and shows the place in the table, as
                             // in 0_DestroyBody.
                             return std::to_string(param.index) + "_" + param.param.name;
                         });

// A fixed sequence on every platform.
class Sequence {
public:
    // The same seed gives the same draws, so a failing run can be repeated from the seed in its
    // trace.
    explicit Sequence(std::uint64_t seed) : _state(seed) {}
    int Below(int n) {
        // Unsigned arithmetic wraps at 64 bits by definition, so the sequence does not depend on
        // the platform. The result is taken from the top 31 bits, because the low bits of such a
        // generator repeat after short periods; that also keeps it non-negative as an int. n must
        // be positive. Below(7) gives 0 to 6.
        _state = _state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((_state >> 33) % static_cast<std::uint64_t>(n));
    }
    // True for the draws 0 to percent - 1, so 0 never happens and 100 always does. It uses up one
    // draw either way.
    bool Chance(int percent) { return Below(100) < percent; }

private:
    std::uint64_t _state;
};

// A world of boxes and balls held together by joints of every kind, whose
// listeners, filter and caller destroy, disable, retype, refilter and create
// things at random points, stepped a few hundred times. When throwing, the
// listeners and the filter also throw at random, the game's own error or an
// invalid-operation error of the game's making, and the errors pass out of
// the engine to the caller, which goes on.
class ChaosWorld : public IContactListener, public IDestructionListener, public IContactFilter {
public:
    // The engine can raise the same exception type itself, so Guarded tells the two apart by this
    // text.
    static constexpr const char* GaveUp = "the game's listener gave up";

    ChaosWorld(std::uint64_t seed, bool throwing) : _random(seed), _throwing(throwing) {
        ground = MakeBody(world, BodyType::StaticBody, FPVector2(FP::Zero, FP(-1)));
        Attach(ground, _floor);
        // The loops count attempts: AddJoint returns without a joint when the picked pair does not
        // suit, so there may be fewer than 12.
        for (int i = 0; i < 14; ++i) AddBody();
        for (int i = 0; i < 12; ++i) AddJoint();
        // Listeners and filter are installed last, so building the world causes no random
        // reactions and no errors.
        world.SetContactListener(this);
        world.SetDestructionListener(this);
        world.SetContactFilter(this);
    }

    World world;
    Body* ground = nullptr;
    int unbalanced = 0;
    int doubleGoodbyes = 0;
    int goodbyesToStrangers = 0;
    int actions = 0;
    // Raised just before a throw, while caught is raised where the error leaves the engine. Equal
    // totals mean that no error was swallowed, doubled or turned into another one.
    int thrown = 0;
    int caught = 0;
    // Errors of the engine's own making, and the steps that raised one.
    int engineErrors = 0;
    int stepsRaising = 0;
    std::string firstEngineError;
    // Errors of the game's after which the world was not whole.
    int faultsAfterErrors = 0;
    std::string firstFault;

    void Run(int steps) {
        for (int i = 0; i < steps; ++i) {
            if (_random.Chance(30)) Guarded([this] { Act(); });
            // The count includes fixed bodies such as the ground. At most one body is added per
            // step, so a world emptied by a burst of destruction fills up again gradually.
            if (world.BodyCount() < 12) Guarded([this] { AddBody(); });
            // Only errors from the step itself should count in stepsRaising, so the number is
            // taken after the acts before it.
            const int before = engineErrors;
            Guarded([this] { world.Step(kDt, 8, 3); });
            if (engineErrors > before) ++stepsRaising;
            // Out of bounds: gone, as a game would remove it.
            Guarded([this] {
                // The search starts again from the front after each destruction, because the
                // listeners may destroy further bodies and leave a kept list position dangling. An
                // error ends the loop, and bodies still out of bounds are picked up after the next
                // step.
                for (Body* body = FarBody(); body != nullptr; body = FarBody()) world.DestroyBody(body);
            });
        }
    }

    // Steps without throwing; false when any step raised.
    bool Settle(int steps) {
        // Switches off throwing only; the listeners go on destroying and creating things during
        // these steps.
        _throwing = false;
        bool clean = true;
        // The guarded step stands on the left of &&, so it runs even when an earlier step has
        // already failed.
        for (int i = 0; i < steps; ++i) clean = Guarded([this] { world.Step(kDt, 8, 3); }) && clean;
        return clean;
    }

    // Touching contacts the listener was not told about, or told about wrongly.
    int MisreportedContacts() const {
        int misreported = 0;
        int touching = 0;
        for (auto* node = world.ContactManager()->ContactList().First(); node != nullptr; node = node->Next()) {
            Contact* c = node->Value();
            const auto seen = _touching.find(c);
            // A contact missing from the record counts as not told, which is correct as long as it
            // does not touch.
            const bool told = seen != _touching.end() && seen->second;
            if (told != c->IsTouching()) ++misreported;
            touching += c->IsTouching() ? 1 : 0;
        }
        int told = 0;
        for (const auto& [contact, on] : _touching) told += on ? 1 : 0;
        // The loop above sees just the contacts that still exist. The difference of the totals
        // adds those recorded as touching that are gone without an end: with 5 touching contacts,
        // all told, and 6 recorded, the result is 1.
        return misreported + std::abs(told - touching);
    }

    void BeginContact(Contact* c) override {
        if (_touching[c]) ++unbalanced;
        // The record is settled before acting or throwing, since either may lead to further
        // callbacks or leave this function early.
        _touching[c] = true;
        MaybeAct(5);
        MaybeThrow(3);
    }
    void EndContact(Contact* c) override {
        if (!_touching[c]) ++unbalanced;
        _touching[c] = false;
        // If the act itself ends in an error from a deeper callback, that error passes straight
        // through and MaybeThrow is not reached, so one error at a time is under way.
        MaybeAct(40);
        MaybeThrow(10);
    }
    void PreSolve(Contact*, const Manifold&) override {
        MaybeAct(1);
        MaybeThrow(1);
    }
    void PostSolve(Contact*, const ContactImpulse&) override {
        MaybeAct(1);
        MaybeThrow(1);
    }
    void SayGoodbye(joints::Joint* joint) override {
        // insert reports false for an address already present. AddJoint removes the address of
        // each new joint it makes, so what remains is a true second report.
        if (!_jointsSeen.insert(joint).second) ++doubleGoodbyes;
        // A joint must still be in the world's list while it is being reported.
        if (!InList(world.JointList(), joint)) ++goodbyesToStrangers;
        MaybeAct(40);
        MaybeThrow(10);
    }
    void SayGoodbye(Fixture* fixture) override {
        if (!_fixturesSeen.insert(fixture).second) ++doubleGoodbyes;
        // The fixture must still know its body, and that body must still be in the world. The null
        // test comes first, so a fixture without a body is counted without searching the list.
        if (fixture->Body() == nullptr || !InList(world.BodyList(), fixture->Body())) ++goodbyesToStrangers;
        MaybeAct(40);
        MaybeThrow(10);
    }
    bool ShouldCollide(Fixture* a, Fixture* b) override {
        // The default filter is asked after the random act, so a and b are read even when that act
        // has just tried to destroy one of them.
        MaybeAct(2);
        MaybeThrow(1);
        return ContactManager::SharedDefaultFilter().ShouldCollide(a, b);
    }

private:
    // Runs a call; true when nothing passed out of it. The game's errors are
    // counted as caught, and the world must be whole after each; anything
    // else counts as the engine's.
    bool Guarded(const std::function<void()>& call) {
        // The handlers go from special to general. In the other order, the last one would take the
        // game's errors as well and count them as the engine's.
        try {
            call();
            return true;
        } catch (const GameError&) {
            Caught();
        } catch (const corelib::InvalidOperationException& e) {
            if (std::string(e.what()) == GaveUp) {
                Caught();
            } else {
                EngineError(e);
            }
        } catch (const std::exception& e) {
            EngineError(e);
        }
        return false;
    }
    void Caught() {
        ++caught;
        // Tested right after the error, before anything else happens to the world, so that a fault
        // can be tied to the call that was interrupted.
        const std::string fault = WorldFault(world);
        // The count rises only when there is a fault, and the text of the first one is kept
        // because later faults may merely follow from it.
        if (!fault.empty() && faultsAfterErrors++ == 0) firstFault = fault;
    }
    void EngineError(const std::exception& e) {
        if (engineErrors++ == 0) firstEngineError = e.what();
    }

    void MaybeThrow(int percent) {
        // When not throwing, this returns before drawing a number, so one seed gives different
        // sequences in the two modes.
        if (!_throwing || !_random.Chance(percent)) return;
        ++thrown;
        if (_random.Chance(50)) throw GameError();
        throw corelib::InvalidOperationException(GaveUp);
    }

    template <typename T>
    static bool InList(const corelib::LinkedList<T>& list, const T* item) {
        for (auto* node = list.First(); node != nullptr; node = node->Next()) {
            if (node->Value() == item) return true;
        }
        return false;
    }
    template <typename T>
    T* Pick(const corelib::LinkedList<T>& list) {
        // Below needs a positive bound, so an empty list is answered with null, and without using
        // up a draw.
        if (list.Count() == 0) return nullptr;
        auto* node = list.First();
        // Moves 0 to Count - 1 nodes on from the first, so it cannot run off the end. In a list of
        // 4 the draw 3 ends at the last node.
        for (int k = _random.Below(list.Count()); k > 0; --k) node = node->Next();
        return node->Value();
    }
    Body* PickBody() { return Pick(world.BodyList()); }

    void AddBody() {
        const int x = _random.Below(7) - 3;  // one draw per statement: the same order with every compiler
        const int y = _random.Below(10) + 1;
        const FPVector2 at{FP(x), FP(y)};
        Body* body = MakeBody(world, _random.Chance(85) ? BodyType::DynamicBody : BodyType::StaticBody, at);
        // Creation can be refused when an act runs inside a callback; there is then nothing to
        // attach to.
        if (body == nullptr) return;
        // The cast gives both branches a common base type. The shape is chosen by reference, so
        // neither one is copied or cut down to its base.
        Fixture* fixture = Attach(body, _random.Chance(50) ? static_cast<const Shape&>(_box) : _ball, FP::One);
        // The allocator may hand out the address of a fixture that was reported and freed earlier.
        // Removing it here keeps the new fixture's goodbye from looking like a duplicate.
        if (fixture != nullptr) _fixturesSeen.erase(fixture);
        if (_random.Chance(20)) {
            fixture = Attach(body, _ball, FP::One);
            if (fixture != nullptr) _fixturesSeen.erase(fixture);
        }
    }

    Body* FarBody() const {
        for (auto* node = world.BodyList().First(); node != nullptr; node = node->Next()) {
            const FPVector2 p = node->Value()->GetPosition();
            if (FPMath::Abs(p.X) > FP(40) || FPMath::Abs(p.Y) > FP(40)) return node->Value();
        }
        return nullptr;
    }

    // Joints form trees with at most one fixed body each: a loop of joints,
    // or a chain between two fixed bodies, over-constrains its bodies, and
    // fighting constraints can fling them out of the fixed-point range.
    bool MayJoin(Body* a, Body* b) const {
        // Shared by both walks: the first collects what hangs together with a, the second adds b's
        // side. fixed adds up over the two in the same way.
        std::set<Body*> seen;
        std::vector<Body*> stack = {a};
        int fixed = 0;
        const auto visit = [&](Body* start) {
            stack = {start};
            while (!stack.empty()) {
                Body* body = stack.back();
                stack.pop_back();
                // Each joint is met from both of its bodies, so without this test the walk would
                // go back and forth for ever.
                if (!seen.insert(body).second) continue;
                if (body->BodyType() != BodyType::DynamicBody) ++fixed;
                for (auto* edge = body->JointEdges.First(); edge != nullptr; edge = edge->Next()) {
                    stack.push_back(edge->Value()->Other);
                }
            }
        };
        visit(a);
        // b was already reached from a, so a joint between them would close a loop. This also
        // rejects a == b.
        if (seen.count(b) != 0) return false;
        visit(b);
        // Two loose boxes give 0, and a box hinged to the ground joined to a loose one gives 1:
        // both allowed. If the loose one hangs from another fixed body the sum is 2, and the joint
        // is rejected.
        return fixed <= 1;
    }

    void AddJoint() {
        Body* a = PickBody();
        Body* b = PickBody();
        if (a == nullptr || b == nullptr || !MayJoin(a, b)) return;
        // Neighbours only, as a game joins them.
        if ((a->GetPosition() - b->GetPosition()).LengthSquared() > FP(9)) return;
        const FPVector2 pa = a->GetWorldCenter();
        const FPVector2 pb = b->GetWorldCenter();
        const FPVector2 axis(FP::Zero, FP::One);
        joints::Joint* made = nullptr;
        // 0 to 7 each stand for one joint kind; the remaining value 8 falls to the gear.
        switch (_random.Below(9)) {
            case 0: {
                joints::DistanceJointDef def;
                def.Initialize(a, b, pa, pb);
                made = world.CreateJoint(&def);
                break;
            }
            case 1: {
                joints::RevoluteJointDef def;
                def.Initialize(a, b, pb);
                def.EnableMotor = _random.Chance(50);
                def.MaxMotorTorque = FP(5);
                def.MotorSpeed = FP::One;
                made = world.CreateJoint(&def);
                break;
            }
            case 2: {
                joints::PrismaticJointDef def;
                def.Initialize(a, b, pb, axis);
                def.EnableLimit = _random.Chance(50);
                def.UpperTranslation = FP::One;
                made = world.CreateJoint(&def);
                break;
            }
            case 3: {
                joints::WheelJointDef def;
                def.Initialize(a, b, pb, axis);
                def.Stiffness = FP(10);
                made = world.CreateJoint(&def);
                break;
            }
            case 4: {
                joints::WeldJointDef def;
                def.Initialize(a, b, pb);
                made = world.CreateJoint(&def);
                break;
            }
            case 5: {
                joints::FrictionJointDef def;
                def.Initialize(a, b, pb);
                def.MaxForce = FP::One;
                made = world.CreateJoint(&def);
                break;
            }
            case 6: {
                joints::MotorJointDef def;
                def.Initialize(a, b);
                def.MaxForce = FP(10);
                made = world.CreateJoint(&def);
                break;
            }
            case 7: {
                joints::PulleyJointDef def;
                // The two upper anchor points sit 5 units above the bodies, so both rope halves
                // start with a length well away from zero.
                def.Initialize(a, b, pa + V(0, 5), pb + V(0, 5), pa, pb, FP::One);
                made = world.CreateJoint(&def);
                break;
            }
            default: {
                joints::Joint* j1 = Pick(world.JointList());
                joints::Joint* j2 = Pick(world.JointList());
                const auto couplable = [](joints::Joint* j) {
                    return dynamic_cast<joints::RevoluteJoint*>(j) != nullptr ||
                           dynamic_cast<joints::PrismaticJoint*>(j) != nullptr;
                };
                // Both picks read the same list, so j2 is null exactly when j1 is, and needs no
                // test of its own. A gear accepts just hinges and sliders, which the casts check.
                if (j1 == nullptr || j1 == j2 || !couplable(j1) || !couplable(j2)) return;
                // A gear ties together the second bodies of its two joints, so the rule against
                // loops and double fixing is applied to those.
                if (!MayJoin(j1->BodyB, j2->BodyB)) return;
                joints::GearJointDef def;
                def.Joint1 = j1;
                def.Joint2 = j2;
                made = world.CreateJoint(&def);
                break;
            }
        }
        // Forgets an earlier joint that was reported at the same address, so that this one's
        // goodbye counts as its first.
        if (made != nullptr) _jointsSeen.erase(made);
    }

    void MaybeAct(int percent) {
        // Tells Act that it runs inside the engine. The guard object takes it back even when the
        // act ends in an error; otherwise Act would later believe it was still in a callback.
        ++_inCallback;
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{_inCallback};
        // Acts cause callbacks that cause further acts. This stops at three acts inside one
        // another, and the test comes first, so no number is drawn at the limit.
        if (_depth < 3 && _random.Chance(percent)) Act();
    }

    // Destroys what the ray hits first, as a hit-scan weapon does, or pierces
    // everything along it.
    class HitScan : public IRayCastCallback {
    public:
        explicit HitScan(World& world, bool pierce) : _world(world), _pierce(pierce) {}
        FP RayCastCallback(Fixture* fixture, const FPVector2&, const FPVector2&, FP fraction) override {
            // Tests for a missing body, since earlier hits of the same ray and the listeners they
            // set off may have destroyed things along it.
            if (fixture->Body() != nullptr && fixture->Body()->BodyType() == BodyType::DynamicBody) {
                _world.DestroyBody(fixture->Body());
            }
            // Returning the fraction cuts the ray off at this hit, so what follows can only be
            // nearer. Returning one keeps the full length and lets the ray go on to everything it
            // crosses.
            return _pierce ? FP::One : fraction;
        }

    private:
        World& _world;
        bool _pierce;
    };

    // Disables or destroys some of what the box holds.
    class Blast : public IQueryCallback {
    public:
        // Takes the sequence by reference, so its draws belong to the same stream and a seed still
        // repeats the whole run.
        Blast(World& world, Sequence& random) : _world(world), _random(random) {}
        bool QueryCallback(Fixture* fixture) override {
            Body* body = fixture->Body();
            if (body == nullptr || body->BodyType() != BodyType::DynamicBody) return true;
            if (_random.Chance(50)) {
                _world.DestroyBody(body);
            } else if (_random.Chance(50)) {
                body->DestroyFixture(fixture);
            } else {
                body->SetIsEnabled(false);
            }
            // False ends the query early, so about one in ten reactions also covers a search
            // broken off right after something was destroyed. body and fixture may be gone by now
            // and are not read again.
            return !_random.Chance(10);
        }

    private:
        World& _world;
        Sequence& _random;
    };

    void Act() {
        ++actions;
        // Lowered again by the guard below on every way out, including an error from a nested
        // callback. A depth left too high would silence the listeners for the rest of the run.
        ++_depth;
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{_depth};
        switch (_random.Below(15)) {
            case 0:
                // Picks from the whole list, fixed bodies included, so the ground itself can
                // disappear during a run.
                if (Body* body = PickBody()) world.DestroyBody(body);
                break;
            case 1:
                if (joints::Joint* joint = Pick(world.JointList())) world.DestroyJoint(joint);
                break;
            case 2:
                if (Body* body = PickBody(); body != nullptr && !body->FixtureList().empty()) {
                    body->DestroyFixture(body->FixtureList()[0].get());
                }
                break;
            case 3:
                if (Body* body = PickBody()) {
                    // Dynamic comes up half the time; otherwise the draw is the enum value 0 or 1.
                    body->SetBodyType(_random.Chance(50) ? BodyType::DynamicBody
                                                         : static_cast<BodyType>(_random.Below(2)));
                }
                break;
            case 4:
                if (Body* body = PickBody()) body->SetIsEnabled(!body->IsEnabled());
                break;
            case 5:
            case 6:
                AddBody();
                break;
            case 7:
            case 8:
                AddJoint();
                break;
            case 9:
                // Every callback runs inside a step or a destruction: refused.
                if (_inCallback > 0) world.Dispose();
                break;
            case 10:
                // Started by Run this is a real extra step; from a callback the world must refuse
                // it.
                world.Step(kDt, 8, 3);
                break;
            case 11:
                if (Body* body = PickBody(); body != nullptr && !body->FixtureList().empty()) {
                    Filter filter;
                    // Gives the groups -1, 0 and 1. Few different values make it likely that
                    // bodies share one, and the new filter can take away contacts that are
                    // touching at that moment.
                    filter.GroupIndex = static_cast<std::int16_t>(_random.Below(3) - 1);
                    filter.SetMaskBits(_random.Chance(70) ? 0xFFFF : 0x0002);
                    body->FixtureList()[0]->SetFilter(filter);
                }
                break;
            case 12: {
                // The ray runs from x -20 to 20 at a height of 0 to 7, across the region where
                // AddBody places new bodies.
                HitScan scan(world, _random.Chance(30));
                const int y = _random.Below(8);
                world.RayCast(scan, V(-20, y), V(20, y));
                break;
            }
            case 13: {
                Blast blast(world, _random);
                const int x = _random.Below(7) - 3;
                // With x from -3 to 3 the box is two units wide and six high, so it often holds
                // several bodies for the blast to work through.
                world.QueryAABB(blast, AABB(V(x - 1, 0), V(x + 1, 6)));
                break;
            }
            default:
                // Sends bodies to one and the same spot, where they may overlap deeply, and breaks
                // off the contacts they had.
                if (Body* body = PickBody()) body->SetTransform(FPVector2(FP::Zero, FP(3)), FP::Zero);
                break;
        }
    }

    Sequence _random;
    bool _throwing;
    // Counts acts nested in one another, whereas _inCallback counts callbacks. An act started by
    // Run has a depth of 1 but no callback around it.
    int _depth = 0;
    int _inCallback = 0;
    PolygonShape _floor = Box(FP(30), FP::One);
    PolygonShape _box = Box(FP::Half, FP::Half);
    CircleShape _ball = Circle(FP::Half);
    std::map<Contact*, bool> _touching;
    // Addresses that have been reported and not reused since. AddJoint and AddBody keep both sets
    // correct by removing the address of whatever they create.
    std::set<joints::Joint*> _jointsSeen;
    std::set<Fixture*> _fixturesSeen;
};

// What must hold of a chaotic run, and of the world it leaves.
void ExpectWholeAfter(ChaosWorld& chaos) {
    // The counters are read before Settle, so they describe the chaotic run alone; the message
    // names the first error, which later ones may merely follow from.
    EXPECT_EQ(chaos.engineErrors, 0) << "first: " << chaos.firstEngineError << "; steps raising "
                                     << chaos.stepsRaising;
    EXPECT_EQ(chaos.caught, chaos.thrown) << "a game error was lost or changed on its way out";
    EXPECT_EQ(chaos.faultsAfterErrors, 0) << "first: " << chaos.firstFault;
    EXPECT_EQ(chaos.unbalanced, 0);
    EXPECT_EQ(chaos.doubleGoodbyes, 0);
    EXPECT_EQ(chaos.goodbyesToStrangers, 0);
    ASSERT_NE(chaos.world.ContactManager(), nullptr) << "disposed from a callback";
    // The listeners still act during these 30 steps, so the run's last errors must not have left
    // anything that breaks under further use.
    EXPECT_TRUE(chaos.Settle(30)) << "steps raise afterwards";
    EXPECT_EQ(WorldFault(chaos.world), "");
    EXPECT_EQ(chaos.MisreportedContacts(), 0);
    // Checked a second time because Settle runs more callbacks, which can add to the count.
    EXPECT_EQ(chaos.unbalanced, 0);
    chaos.world.Dispose();
    chaos.world.Dispose();
    EXPECT_EQ(chaos.world.BodyCount(), 0);
}

TEST(WorldSafetyRandomTest, ListenersDestroyingAtRandomNeverBreakTheWorld) {
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        ChaosWorld chaos(seed, false);
        chaos.Run(300);
        // Shows that the run did something: Run alone starts about 90 acts in 300 steps at 30
        // percent, before those of the callbacks.
        EXPECT_GT(chaos.actions, 50);
        EXPECT_EQ(chaos.caught, 0);
        ExpectWholeAfter(chaos);
    }
}

TEST(WorldSafetyRandomTest, ListenersThrowingAtRandomLeaveTheWorldWhole) {
    int thrown = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        ChaosWorld chaos(seed, true);
        chaos.Run(300);
        // Added up before ExpectWholeAfter, which turns throwing off and so cannot raise the
        // number.
        thrown += chaos.thrown;
        ExpectWholeAfter(chaos);
    }
    // An average of more than 10 errors for each of the 40 seeds. Without this, a run in which
    // hardly anything was thrown would pass and prove little.
    EXPECT_GT(thrown, 400);
}

} // namespace
