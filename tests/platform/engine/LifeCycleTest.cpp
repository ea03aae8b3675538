/*
 * Fixes the order in which the engine runs component callbacks and the moment at which objects
 * really disappear. Small components append their callbacks to one shared list, the tests run
 * frames by hand, and the list is then compared with the expected sequence. Creation, activation,
 * destruction, scene loading, templates and shutdown are covered, including callbacks that throw
 * or that change the object tree while it is being processed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Resources.h"
#include "platform/engine/Transform.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

using engine::GameObject;
using engine::Ref;

// Shared by the components of this file, so its order shows how callbacks of different objects
// interleave. SetUp empties it before a test body runs.
std::vector<std::string> calls;

// Writes its tag with the callback name, so two recorders can be told apart. The onUpdate hook
// runs after the entry is written, so whatever it triggers is listed behind the update itself.
class Recorder : public engine::Component {
public:
    explicit Recorder(std::string tag = "r") : tag_(std::move(tag)) {}
    std::function<void()> onUpdate;

protected:
    void Awake() override { calls.push_back(tag_ + ".Awake"); }
    void Start() override { calls.push_back(tag_ + ".Start"); }
    void Update() override {
        calls.push_back(tag_ + ".Update");
        if (onUpdate) onUpdate();
    }
    void OnDestroy() override { calls.push_back(tag_ + ".OnDestroy"); }

private:
    std::string tag_;
};

class Base : public engine::Component {
protected:
    void Awake() override { calls.push_back("Base.Awake"); }
};
class Derived : public Base {
protected:
    void Awake() override { calls.push_back("Derived.Awake"); }
};

// The fixture base is built anew for each test, so no objects or messages carry over between
// tests.
class LifeCycleTest : public ::testing::Test, public enginetest::EngineFixture {
protected:
    void SetUp() override { calls.clear(); }
};

TEST_F(LifeCycleTest, CreationAtOnceStartBeforeFirstUpdateThenEveryFrame) {
    GameObject* go = GameObject::Create("A");
    go->AddComponent<Recorder>("a");
    EXPECT_EQ(calls, (std::vector<std::string>{"a.Awake"}));
    engine.RunFrame();
    engine.RunFrame();
    // The first frame runs both Start and Update, the second only Update.
    EXPECT_EQ(calls, (std::vector<std::string>{"a.Awake", "a.Start", "a.Update", "a.Update"}));
}

TEST_F(LifeCycleTest, ComponentAddedDuringUpdateStartsOnTheNextFrame) {
    auto* a = GameObject::Create("A")->AddComponent<Recorder>("a");
    a->onUpdate = [a] {
        // Derived doubles as a marker that the additions were made. Without this check the hook
        // would add another pair of components in every frame.
        if (!a->GetComponent<Derived>()) {
            a->GetGameObject()->AddComponent<Recorder>("b");
            a->GetGameObject()->AddComponent<Derived>();
        }
    };
    engine.RunFrame();
    EXPECT_EQ(calls, (std::vector<std::string>{"a.Awake", "a.Start", "a.Update", "b.Awake", "Derived.Awake"}));
    calls.clear();
    engine.RunFrame();
    // The pending Start runs before the frame's updates, so b.Start comes ahead of a.Update
    // although a is the older component. Derived records nothing here, as it only overrides Awake.
    EXPECT_EQ(calls, (std::vector<std::string>{"b.Start", "a.Update", "b.Update"}));
}

TEST_F(LifeCycleTest, OwnCreationCallbackReplacesTheBaseOne) {
    GameObject::Create("A")->AddComponent<Derived>();
    // Derived does not call the base version, so a Base.Awake entry would mean that the engine had
    // run both.
    EXPECT_EQ(calls, (std::vector<std::string>{"Derived.Awake"}));
}

TEST_F(LifeCycleTest, DestroyIsDeferredToTheEndOfTheFrame) {
    GameObject* go = GameObject::Create("A");
    auto* child = GameObject::Create("Child");
    child->GetTransform()->SetParent(go->GetTransform());
    child->AddComponent<Recorder>("c");
    // The references become false when their object is freed, so they can be tested after the raw
    // pointers have gone stale.
    Ref<GameObject> ref(go);
    Ref<GameObject> childRef(child);
    engine.RunFrame();
    calls.clear();

    engine.Destroy(go);
    EXPECT_TRUE(ref);                                   // still there until the frame ends
    EXPECT_EQ(engine.FindObjectOfType<Recorder>(), nullptr); // but no longer found
    EXPECT_EQ(GameObject::Find("A"), nullptr);
    EXPECT_TRUE(calls.empty());
    engine.RunFrame();
    EXPECT_EQ(calls, (std::vector<std::string>{"c.OnDestroy"})); // no Update once pending
    EXPECT_FALSE(ref);
    EXPECT_FALSE(childRef);
    // Only the root was passed to Destroy, so a count of zero shows that the child went with it.
    EXPECT_EQ(engine.ObjectCount(), 0u);
}

TEST_F(LifeCycleTest, ImmediateDestroyRunsCallbacksAndFreesAtOnce) {
    GameObject* go = GameObject::Create("A");
    go->AddComponent<Recorder>("a");
    Ref<GameObject> ref(go);
    engine.DestroyImmediate(go);
    // No frame ran in between, so there is neither a Start nor an Update, yet the destroy callback
    // still comes.
    EXPECT_EQ(calls, (std::vector<std::string>{"a.Awake", "a.OnDestroy"}));
    EXPECT_FALSE(ref);
}

TEST_F(LifeCycleTest, InactiveObjectsGetNoFramesAndAreNotFound) {
    GameObject* parent = GameObject::Create("P");
    GameObject* child = GameObject::Create("C");
    child->GetTransform()->SetParent(parent->GetTransform());
    child->AddComponent<Recorder>("c");
    // Awake has already run by now because the child was active when it got its component. Start
    // is held back until the parent is active again.
    parent->SetActive(false);
    engine.RunFrame();
    EXPECT_EQ(calls, (std::vector<std::string>{"c.Awake"}));
    EXPECT_FALSE(child->ActiveInHierarchy());
    // The child keeps its own flag. It is inactive only through its parent, and so comes back
    // without being switched on itself.
    EXPECT_TRUE(child->ActiveSelf());
    EXPECT_EQ(engine.FindObjectOfType<Recorder>(), nullptr);
    EXPECT_EQ(GameObject::Find("C"), nullptr);
    EXPECT_EQ(parent->GetTransform()->Find("C"), child->GetTransform()); // path lookup sees inactive children
    parent->SetActive(true);
    engine.RunFrame();
    EXPECT_EQ(calls, (std::vector<std::string>{"c.Awake", "c.Start", "c.Update"}));
}

TEST_F(LifeCycleTest, ExceptionEscapingACallbackIsLoggedAndTheFrameGoesOn) {
    auto* a = GameObject::Create("A")->AddComponent<Recorder>("a");
    GameObject::Create("B")->AddComponent<Recorder>("b");
    a->onUpdate = [] { throw corelib::InvalidOperationException("boom"); };
    engine.RunFrame();
    EXPECT_EQ(Conditions(engine::LogType::Exception), (std::vector<std::string>{"InvalidOperationException: boom"}));
    // The recorded trace names the component class and the callback that let the exception out.
    EXPECT_EQ(messages.back().StackTrace, "Recorder.Update");
    // The second recorder still gets its update in the same frame, after the first one threw.
    EXPECT_EQ(calls.back(), "b.Update");
}

TEST_F(LifeCycleTest, QuitEndsTheLoopAndDestroysEveryObject) {
    auto* a = GameObject::Create("A")->AddComponent<Recorder>("a");
    GameObject::Create("Kept")->AddComponent<Recorder>("k");
    // Surviving a scene load does not protect an object from the end of the loop, which is why
    // k.OnDestroy is expected below.
    engine.DontDestroyOnLoad(GameObject::Find("Kept"));
    int frames = 0;
    a->onUpdate = [&frames] {
        if (++frames == 3) engine::Engine::Current().Quit();
    };
    engine.SetTargetFrameRate(60);
    engine.Run(100);
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(engine.ObjectCount(), 0u);
    EXPECT_EQ(calls.back(), "k.OnDestroy");
    // Three frames have two gaps of 1/60 s between them, so the simulated clock ends at 2/60 s.
    EXPECT_NEAR(clock->Now(), 2.0 / 60.0, 1e-9); // paced between frames, not after the last
}

TEST_F(LifeCycleTest, SceneLoadKeepsOnlyObjectsMarkedToSurvive) {
    GameObject* kept = GameObject::Create("Kept");
    GameObject* child = GameObject::Create("Child");
    child->GetTransform()->SetParent(kept->GetTransform());
    engine.DontDestroyOnLoad(child); // marks its root
    Ref<GameObject> gone(GameObject::Create("Gone"));
    bool built = false;
    engine.LoadScene([&built] { built = GameObject::Create("New") != nullptr; });
    // No frame has been run since LoadScene, so the builder and the removal of the old objects
    // both happened inside that call.
    EXPECT_TRUE(built);
    EXPECT_FALSE(gone);
    EXPECT_EQ(GameObject::Find("Kept"), kept);
    EXPECT_NE(GameObject::Find("New"), nullptr);
}

// Binder is added while the root has no children yet. Its lookup of Inner/Leaf can succeed only if
// Awake waits until the builder has returned, so a found pointer that is not null proves the
// delay.
TEST_F(LifeCycleTest, TemplateInstancesAwakeAfterTheirWholeTreeIsBuilt) {
    class Binder : public engine::Component {
    public:
        engine::Transform* found = nullptr;

    protected:
        void Awake() override { found = GetTransform()->Find("Inner/Leaf"); }
    };
    engine::Resources::Register("LifeCycleTest.Tree", engine::TransformKind::Rect, [](GameObject& root) {
        root.AddComponent<Binder>();
        GameObject* inner = GameObject::Create("Inner", engine::TransformKind::Rect);
        inner->GetTransform()->SetParent(root.GetTransform(), false);
        GameObject* leaf = GameObject::Create("Leaf", engine::TransformKind::Rect);
        leaf->GetTransform()->SetParent(inner->GetTransform(), false);
    });
    const engine::Template* tree = engine::Resources::Load("LifeCycleTest.Tree");
    ASSERT_NE(tree, nullptr);
    GameObject* parent = GameObject::Create("Parent");
    GameObject* instance = engine.Instantiate(*tree, parent->GetTransform());
    EXPECT_EQ(instance->GetTransform()->Parent(), parent->GetTransform());
    ASSERT_NE(instance->GetComponent<Binder>()->found, nullptr);
    EXPECT_EQ(instance->GetComponent<Binder>()->found->GetGameObject()->Name(), "Leaf");
    EXPECT_EQ(engine::Resources::Load("NoSuchTemplate"), nullptr);
}

} // namespace

namespace {

// The entry is written before the hook runs, so a nested destruction cannot hide that this
// callback was reached.
class Destroyer : public engine::Component {
public:
    std::function<void()> onDestroy;

protected:
    void OnDestroy() override {
        calls.push_back("Destroyer.OnDestroy");
        if (onDestroy) onDestroy();
    }
};

TEST_F(LifeCycleTest, DestroyCallbacksThatDestroyOrCreateAreSafe) {
    GameObject* parent = GameObject::Create("P");
    GameObject* child = GameObject::Create("C");
    child->GetTransform()->SetParent(parent->GetTransform());
    auto* destroyer = child->AddComponent<Destroyer>();
    // Destroying the child takes its parent (and so itself) down at once.
    destroyer->onDestroy = [parent] { engine::Engine::Current().DestroyImmediate(parent); };
    engine.DestroyImmediate(child);
    EXPECT_EQ(calls, (std::vector<std::string>{"Destroyer.OnDestroy"}));
    EXPECT_EQ(engine.ObjectCount(), 0u);

    // Objects made by destroy callbacks during shutdown do not keep it going.
    calls.clear();
    auto* spawner = GameObject::Create("S")->AddComponent<Destroyer>();
    // The first callback creates a second object with a callback of its own, and that one creates
    // a third without any component. Two entries are therefore expected, and the third object must
    // be gone as well.
    spawner->onDestroy = [] { GameObject::Create("S")->AddComponent<Destroyer>()->onDestroy = [] { GameObject::Create("S"); }; };
    engine.Shutdown();
    EXPECT_EQ(engine.ObjectCount(), 0u);
    EXPECT_EQ(calls.size(), 2u);
}

} // namespace
