/*
 * Loads a compiled test module from its bytes and drives it by name: types are looked up,
 * instances created and methods invoked with arguments and results carried in std::any. The module
 * calls back into this program through an exported function, which checks binding in the other
 * direction. Loaded assemblies stay listed for the whole process, so the tests look for their own
 * pointer or compare counts taken within one test, and don't rely on an absolute number. The
 * refusal tests also check that a rejected call or load leaves no trace.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "platform/runtime/AppDomain.h"
#include "platform/runtime/Assembly.h"
#include "platform/runtime/RuntimeExceptions.h"
#include "tests/platform/runtime/ModuleBytes.h"

// C linkage and default visibility let the module, loaded at run time, find this function by its
// plain name.
extern "C" __attribute__((visibility("default"))) int runtime_test_host_value() { return 4711; }

namespace {

using runtime::Arguments;
using runtime::Assembly;

// Each call reads and loads the file again, and two results are distinct assemblies even though
// their names are equal.
Assembly* LoadTestModule() { return Assembly::Load(runtimetest::ReadBytes(RUNTIME_TEST_MODULE)); }

TEST(AssemblyTest, LoadsFromBytesAndListsTheModule) {
    Assembly* assembly = LoadTestModule();
    EXPECT_EQ(assembly->Name(), "Runtime.TestModule");
    // The two are Test.Counter and Test.NoDefault, so registering another type in the module
    // changes this number.
    ASSERT_EQ(assembly->GetTypes().size(), 2u);
    EXPECT_NE(assembly->GetType("Test.Counter"), nullptr);
    EXPECT_EQ(assembly->GetType("Counter"), nullptr); // full names only
    const auto loaded = runtime::AppDomain::GetAssemblies();
    // Searched by pointer, not by name, because other tests in the process may have loaded a
    // module of the same name.
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), assembly), loaded.end());
}

TEST(AssemblyTest, ModuleIsMappedFromAnonymousMemoryNotFromAPath) {
    // Loaded here so that a mapping exists even when this test runs alone.
    LoadTestModule();
    std::ifstream maps("/proc/self/maps");
    std::string line;
    bool fromMemory = false;
    while (std::getline(maps, line)) {
        if (line.find("vireo-assembly") == std::string::npos) continue;
        fromMemory = true;
        EXPECT_NE(line.find("/memfd:vireo-assembly"), std::string::npos) << line;
    }
    // Without this flag the loop would pass when no line of the maps mentions the module at all.
    EXPECT_TRUE(fromMemory);
}

TEST(AssemblyTest, InstancesKeepTheirOwnStateAndMethodsTakeArguments) {
    const runtime::Type* type = LoadTestModule()->GetType("Test.Counter");
    auto first = type->CreateInstance();
    auto second = type->CreateInstance();
    // The first counter goes 0 + 3 = 3, then 3 + 4 = 7, while the second still starts from 0 and
    // gives 1. The any_cast also checks the result type, as it throws on any other.
    EXPECT_EQ(std::any_cast<int>(type->Invoke(*first, "Add", {3})), 3);
    EXPECT_EQ(std::any_cast<int>(type->Invoke(*first, "Add", {4})), 7);
    EXPECT_EQ(std::any_cast<int>(type->Invoke(*second, "Add", {1})), 1);
    EXPECT_EQ(std::any_cast<std::string>(type->Invoke(*first, "Describe", {std::string("go"), 2})), "go!!");
    EXPECT_EQ(std::any_cast<int>(type->InvokeStatic("Twice", {21})), 42);
    EXPECT_FALSE(type->GetMethod("Add")->IsStatic());
    EXPECT_TRUE(type->GetMethod("Twice")->IsStatic());
}

TEST(AssemblyTest, ModuleBindsToTheHostsSymbols) {
    const runtime::Type* type = LoadTestModule()->GetType("Test.Counter");
    EXPECT_EQ(std::any_cast<int>(type->InvokeStatic("HostValue")), 4711);
}

TEST(AssemblyTest, MissingTypesAndMethodsRaiseClearErrors) {
    Assembly* assembly = LoadTestModule();
    EXPECT_THROW(assembly->CreateInstance("Test.Missing"), runtime::TypeLoadException);
    const runtime::Type* type = assembly->GetType("Test.Counter");
    auto counter = type->CreateInstance();
    EXPECT_EQ(type->GetMethod("Missing"), nullptr);
    EXPECT_THROW(type->Invoke(*counter, "Missing"), runtime::MissingMethodException);
    EXPECT_THROW(type->InvokeStatic("Missing"), runtime::MissingMethodException);
    // The kind must match as well.
    EXPECT_THROW(type->InvokeStatic("Add", {1}), runtime::MissingMethodException);
    EXPECT_THROW(type->Invoke(*counter, "Twice", {1}), runtime::MissingMethodException);
    // NoDefault has only a constructor taking an int, so the type is found but can't be created
    // without arguments.
    EXPECT_THROW(assembly->CreateInstance("Test.NoDefault"), runtime::MissingMethodException);
}

TEST(AssemblyTest, BadCallsAreRefusedBeforeTheMethodRuns) {
    const runtime::Type* type = LoadTestModule()->GetType("Test.Counter");
    auto counter = type->CreateInstance();
    EXPECT_THROW(type->Invoke(*counter, "Add"), corelib::ArgumentException);
    EXPECT_THROW(type->Invoke(*counter, "Add", {1, 2}), corelib::ArgumentException);
    EXPECT_THROW(type->Invoke(*counter, "Add", {std::string("one")}), corelib::InvalidCastException);
    EXPECT_THROW(type->GetMethod("Add")->Invoke(nullptr, {1}), corelib::ArgumentNullException);
    auto other = LoadTestModule()->CreateInstance("Test.Counter"); // same name, other module
    // The argument is a Counter from a second load, so the owning module decides whether an
    // instance fits, not the type's name.
    EXPECT_THROW(type->GetMethod("Add")->Invoke(other.get(), {1}), corelib::ArgumentException);
    // A result of exactly 5 shows that the total was still 0, so none of the refused calls above
    // reached Add.
    EXPECT_EQ(std::any_cast<int>(type->Invoke(*counter, "Add", {5})), 5);
}

TEST(AssemblyTest, ErrorsOfTheMethodReachTheCaller) {
    const runtime::Type* type = LoadTestModule()->GetType("Test.Counter");
    auto counter = type->CreateInstance();
    // The exception is thrown inside the module and must arrive with its own type, not wrapped in
    // another.
    EXPECT_THROW(type->Invoke(*counter, "Fail"), corelib::InvalidOperationException);
}

TEST(AssemblyTest, BytesThatAreNoModuleAreRefused) {
    // A module loaded before must not be taken for the later images.
    LoadTestModule();
    std::vector<std::uint8_t> module = runtimetest::ReadBytes(RUNTIME_TEST_MODULE);
    std::vector<std::uint8_t> otherMachine = module;
    otherMachine[18] = static_cast<std::uint8_t>(otherMachine[18] ^ 0x01u); // e_machine
    // The module file must be at least 4096 bytes long, or this range would run past its end.
    std::vector<std::uint8_t> truncated(module.begin(), module.begin() + 4096);
    // The last two are real shared libraries: one exports no entry, the other registers a type but
    // gives no name. They get past the checks on the image itself and must fail later in the load.
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},
        {0x7f, 'E', 'L', 'F'},
        std::vector<std::uint8_t>(200, 0xAB),
        otherMachine,
        truncated,
        runtimetest::ReadBytes(RUNTIME_TEST_NO_ENTRY),
        runtimetest::ReadBytes(RUNTIME_TEST_NAMELESS),
    };
    // Counted after the good load, so any entry left behind by a failed load shows up as a
    // difference.
    const std::size_t before = runtime::AppDomain::GetAssemblies().size();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_THROW(Assembly::Load(cases[i]), runtime::BadImageFormatException) << "case " << i;
    }
    EXPECT_EQ(runtime::AppDomain::GetAssemblies().size(), before);
}

} // namespace
