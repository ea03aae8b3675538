/*
 * Checks the Java bridge against fake classes that the tests register by name and then look up
 * through JavaClass. Registration has to come first, because looking up an unknown name throws.
 * Each test uses its own class names.
 */
#include <gtest/gtest.h>

#include "platform/javabridge/AndroidPlayer.h"
#include "platform/javabridge/JavaClass.h"
#include "platform/javabridge/JavaException.h"

namespace {

using javabridge::JavaClass;
using javabridge::JavaException;
using javabridge::JavaObject;

TEST(JavaBridgeTest, PlayerGivesTheActivitysApplicationContext) {
    javabridge::AndroidPlayer::Define("test.Player");
    auto activity = JavaClass("test.Player").GetStatic<std::shared_ptr<JavaObject>>("currentActivity");
    auto context = activity->Call<std::shared_ptr<JavaObject>>("getApplicationContext");
    // Compares shared pointers, so the activity must hand out the very same context object, not an
    // equal copy.
    EXPECT_EQ(context, javabridge::AndroidPlayer::ApplicationContext());
    EXPECT_EQ(context->ClassName(), "android.content.Context");
}

TEST(JavaBridgeTest, StaticMethodsGetTheirArguments) {
    int received = 0;
    // The lambda writes to a local by reference, so test.Adder must not be called once this test
    // returns.
    JavaClass::Define("test.Adder").DefineStaticMethod("add", [&](const javabridge::Arguments& args) {
        received = std::any_cast<int>(args.at(0)) + std::any_cast<int>(args.at(1));
        return std::any(received);
    });
    EXPECT_EQ(std::any_cast<int>(JavaClass("test.Adder").CallStatic("add", {2, 3})), 5);
    EXPECT_EQ(received, 5);
}

TEST(JavaBridgeTest, MissingMembersRaiseJavaErrors) {
    JavaClass::Define("test.Empty").SetStatic("number", std::any(3));
    EXPECT_THROW(JavaClass("test.Missing"), JavaException);
    EXPECT_THROW(JavaClass("test.Empty").GetStatic("missing"), JavaException);
    EXPECT_THROW(JavaClass("test.Empty").CallStatic("missing"), JavaException);
    // The member exists but holds an int, so a mismatched type also surfaces as JavaException.
    EXPECT_THROW(JavaClass("test.Empty").GetStatic<std::string>("number"), JavaException);
    EXPECT_THROW(JavaObject("test.Thing").Call("missing"), JavaException);
}

} // namespace
