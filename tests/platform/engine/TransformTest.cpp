/*
 * Exercises the transform hierarchy: placement when the parent changes, child order, refusal of
 * cycles and lookup by path. The tests create objects at the root, link them with SetParent and
 * then read the result back from both the parent's and the child's side.
 */
#include <gtest/gtest.h>

#include "platform/engine/Transform.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

using engine::GameObject;
using engine::Vector3;

// Inside the tests, engine followed by a dot is the fixture's member, while engine followed by ::
// is the namespace, because lookup before :: ignores variables.
class TransformTest : public ::testing::Test, public enginetest::EngineFixture {};

TEST_F(TransformTest, SetParentKeepsWorldOrLocalPlacement) {
    GameObject* parent = GameObject::Create("P");
    parent->GetTransform()->SetLocalPosition({10, 20, 0});
    parent->GetTransform()->SetLocalScale({2, 2, 1});

    GameObject* world = GameObject::Create("W");
    world->GetTransform()->SetLocalPosition({14, 20, 0});
    // Keeping the world placement means solving for the local one: (14 - 10) / 2 = 2 for x, (20 -
    // 20) / 2 = 0 for y, and a local scale of 1 / 2 to cancel the parent's 2.
    world->GetTransform()->SetParent(parent->GetTransform(), true);
    EXPECT_EQ(world->GetTransform()->Position(), (Vector3{14, 20, 0}));
    EXPECT_EQ(world->GetTransform()->LocalPosition(), (Vector3{2, 0, 0}));
    EXPECT_EQ(world->GetTransform()->LocalScale(), (Vector3{0.5f, 0.5f, 1}));

    GameObject* local = GameObject::Create("L");
    local->GetTransform()->SetLocalPosition({1, 1, 0});
    // Here the local values stay and the world position follows: 10 + 1 · 2 = 12 and 20 + 1 · 2 =
    // 22.
    local->GetTransform()->SetParent(parent->GetTransform(), false);
    EXPECT_EQ(local->GetTransform()->LocalPosition(), (Vector3{1, 1, 0}));
    EXPECT_EQ(local->GetTransform()->Position(), (Vector3{12, 22, 0}));
}

TEST_F(TransformTest, ChildrenKeepOrderAndMoveToTheFront) {
    GameObject* parent = GameObject::Create("P");
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    GameObject* c = GameObject::Create("c");
    for (GameObject* g : {a, b, c}) g->GetTransform()->SetParent(parent->GetTransform());
    // Moving c to the front shifts the others back without reordering them: a, b, c becomes c, a,
    // b, so b ends at index 2.
    c->GetTransform()->SetAsFirstSibling();
    ASSERT_EQ(parent->GetTransform()->ChildCount(), 3u);
    EXPECT_EQ(parent->GetTransform()->GetChild(0), c->GetTransform());
    EXPECT_EQ(parent->GetTransform()->GetChild(1), a->GetTransform());
    EXPECT_EQ(b->GetTransform()->GetSiblingIndex(), 2u);
    // With three children the last valid index is 2. The child count itself is already out of
    // range and throws instead of returning null.
    EXPECT_THROW(parent->GetTransform()->GetChild(3), corelib::IndexOutOfRangeException);
}

TEST_F(TransformTest, RefusesCyclesAndReturnsToTheRoot) {
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    b->GetTransform()->SetParent(a->GetTransform());
    // b is already below a, so this call would close a loop. It is ignored without an exception,
    // and a stays at the root.
    a->GetTransform()->SetParent(b->GetTransform());
    EXPECT_EQ(a->GetTransform()->Parent(), nullptr);
    // A null parent detaches b, which makes both objects roots again and gives the count of two.
    b->GetTransform()->SetParent(nullptr);
    EXPECT_EQ(engine.RootObjects().size(), 2u);
}

TEST_F(TransformTest, PathLookupFollowsNamesAndFailsOnAMissingSegment) {
    GameObject* main = GameObject::Create("Main");
    GameObject* canvas = GameObject::Create("UICanvas");
    GameObject* dialog = GameObject::Create("Dialog");
    canvas->GetTransform()->SetParent(main->GetTransform());
    dialog->GetTransform()->SetParent(canvas->GetTransform());
    EXPECT_EQ(main->GetTransform()->Find("UICanvas/Dialog"), dialog->GetTransform());
    // A segment that isn't found gives null, even though the first part of the path matched.
    EXPECT_EQ(main->GetTransform()->Find("UICanvas/Nope"), nullptr);
    EXPECT_EQ(main->GetTransform()->Find("Dialog"), nullptr); // direct children only at each step
}

} // namespace
