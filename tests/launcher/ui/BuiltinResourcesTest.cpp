/*
 * Instantiates the built-in consent dialog and checks the child paths, components and link ids
 * that the dialog code relies on. Register has to run before Resources can find the template by
 * name.
 */
#include <gtest/gtest.h>

#include "launcher/ui/BuiltinResources.h"
#include "platform/engine/Button.h"
#include "platform/engine/Resources.h"
#include "platform/engine/RichText.h"
#include "platform/engine/Transform.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

class BuiltinResourcesTest : public ::testing::Test, public enginetest::EngineFixture {
protected:
    void SetUp() override { launcher::BuiltinResources::Register(); }
};

} // namespace

namespace {

TEST_F(BuiltinResourcesTest, TheConsentTemplateHasTheBoundChildrenAndLinks) {
    const engine::Template* view = engine::Resources::Load("PermissionView");
    ASSERT_NE(view, nullptr);
    engine::Transform* root = engine.Instantiate(*view)->GetTransform();
    for (const char* path : {"Bg_Window/@btn_Cancel", "Bg_Window/@btn_Ok"}) {
        // The paths include the "@" prefixes literally. ASSERT stops the test before the next line
        // would use a null child.
        ASSERT_NE(root->Find(path), nullptr) << path;
        EXPECT_NE(root->Find(path)->GetComponent<engine::Button>(), nullptr);
    }
    EXPECT_NE(root->Find("Bg_Window/@btn_Cancel/@tmp_Cancel")->GetComponent<engine::RichText>(), nullptr);
    EXPECT_NE(root->Find("Bg_Window/@btn_Ok/@tmp_Ok")->GetComponent<engine::RichText>(), nullptr);
    const auto& links = root->Find("Bg_Window/@tmp_Content")->GetComponent<engine::RichText>()->GetLinkInfo();
    ASSERT_EQ(links.size(), 2u);
    // Order matters as well as the ids, because link positions are addressed by index: 0 is the
    // privacy page and 1 the agreement.
    EXPECT_EQ(links[0].GetLinkID(), "privacy");
    EXPECT_EQ(links[1].GetLinkID(), "protocol");
}

} // namespace
