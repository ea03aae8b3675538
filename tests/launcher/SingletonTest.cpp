/*
 * Checks how the launcher's singletons are found, created, placed under "Main" and given up again.
 * Instance returns a registered or placed component if there is one and otherwise creates an
 * object for it. Registration and the remembered parent are static per type, so they carry over
 * between tests, and each test that relies on a fresh state uses a type of its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/MonoSingleton.h"
#include "launcher/Singleton.h"
#include "platform/engine/Transform.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

using engine::GameObject;
using launcher::MonoSingleton;

// One type argument per test: the registered instance is per type and per process.
template <int N>
class Probe : public MonoSingleton<Probe<N>> {
public:
    // Each N has its own counter and journal. The journal points to a test's local vector, so it
    // must be set back to null before that vector goes.
    inline static int inits = 0;
    inline static std::vector<std::string>* journal = nullptr;
    // Notes whether the object was already marked for destruction when Dispose ran; "live" means
    // Dispose came first.
    void Dispose() override {
        if (journal) journal->push_back(std::string("Dispose:") + (this->GetGameObject()->IsPendingDestroy() ? "pending" : "live"));
    }

protected:
    void Init() override { ++inits; }
};

class Manager : public MonoSingleton<Manager> {};

class SingletonTest : public ::testing::Test, public enginetest::EngineFixture {};

TEST_F(SingletonTest, APlacedInstanceIsFoundWithoutCreatingAnything) {
    GameObject* placed = GameObject::Create("Placed");
    auto* probe = placed->AddComponent<Probe<1>>();
    // An unchanged object count shows that Instance found the placed component and made nothing.
    const std::size_t objects = engine.ObjectCount();
    EXPECT_EQ(Probe<1>::Instance(), probe);
    EXPECT_EQ(engine.ObjectCount(), objects);
    GameObject::Create("Main");
    engine.DestroyImmediate(placed);
    // parent was left unset, so this first created object stays at the root.
    Probe<1>* created = Probe<1>::Instance();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetTransform()->Parent(), nullptr);
}

TEST_F(SingletonTest, FirstCreationAtTheRootLaterOnesUnderMain) {
    GameObject* main = GameObject::Create("Main");
    // "Main" exists already, yet the first creation stays at the root. Only the creation after the
    // destruction below is put under it.
    Manager* first = Manager::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetGameObject()->Name(), "Manager");
    EXPECT_EQ(first->GetTransform()->Parent(), nullptr);
    EXPECT_EQ(Manager::Instance(), first);

    engine.DestroyImmediate(first->GetGameObject());
    Manager* second = Manager::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->GetGameObject(), nullptr);
    EXPECT_EQ(second->GetTransform()->Parent(), main->GetTransform());
}

TEST_F(SingletonTest, WithoutMainTheParentIsLookedUpAgain) {
    // It takes three creations here: the first finds no "Main", the second finds it but still
    // stays at the root, and the third goes under it.
    Probe<2>* first = Probe<2>::Instance();
    engine.DestroyImmediate(first->GetGameObject());
    GameObject* main = GameObject::Create("Main");
    Probe<2>* second = Probe<2>::Instance();
    EXPECT_EQ(second->GetTransform()->Parent(), nullptr); // records "Main" now
    engine.DestroyImmediate(second->GetGameObject());
    EXPECT_EQ(Probe<2>::Instance()->GetTransform()->Parent(), main->GetTransform());
}

TEST_F(SingletonTest, TheFirstCreatedIsRegisteredAndEveryOneInits) {
    auto* a = GameObject::Create("A")->AddComponent<Probe<3>>();
    auto* b = GameObject::Create("B")->AddComponent<Probe<3>>();
    // Init runs for both components, although only the first one is registered.
    EXPECT_EQ(Probe<3>::inits, 2);
    EXPECT_EQ(Probe<3>::Instance(), a);
    EXPECT_NE(Probe<3>::Instance(), b);
}

TEST_F(SingletonTest, DestroySelfDisposesFirstAndUnregisters) {
    std::vector<std::string> journal;
    Probe<4>::journal = &journal;
    Probe<4>* probe = Probe<4>::Instance();
    // A raw pointer could not tell that the object is gone; the Ref tests false once it is
    // destroyed.
    engine::Ref<GameObject> object(probe->GetGameObject());
    probe->Startup();
    probe->DestroySelf();
    EXPECT_EQ(journal, (std::vector<std::string>{"Dispose:live"}));
    // A new instance is available before the frame has run. The frame then finishes off the old
    // object, which must not unregister the new one.
    Probe<4>* next = Probe<4>::Instance();
    EXPECT_NE(next, probe);
    engine.RunFrame();
    EXPECT_FALSE(object);
    EXPECT_EQ(Probe<4>::Instance(), next);
    Probe<4>::journal = nullptr;
}

// made counts constructions, and Forget empties the inherited _inst so that the next Instance call
// has to build again.
struct Counter : launcher::Singleton<Counter> {
    inline static int made = 0;
    Counter() { ++made; }
    static void Forget() { _inst.reset(); }
};

TEST(PlainSingletonTest, OneInstanceUntilEmptied) {
    Counter* first = Counter::Instance();
    EXPECT_EQ(Counter::Instance(), first);
    // Holds only while no other test in this process has created a Counter before.
    EXPECT_EQ(Counter::made, 1);
    Counter::Forget();
    Counter::Instance();
    EXPECT_EQ(Counter::made, 2);
}

} // namespace
