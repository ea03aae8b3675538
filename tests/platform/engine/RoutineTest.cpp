/*
 * Checks when coroutines started on the engine run, wait, resume and end. The routines append to a
 * shared list, the tests advance frames or complete operations, and the list shows how far a
 * routine has got. Operations and enumerators are local to a test and passed by reference, so they
 * have to outlive the routine that waits on them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/AsyncOperation.h"
#include "platform/engine/IEnumerator.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

using engine::Routine;

std::vector<std::string> steps;

Routine WaitTwoFrames() {
    steps.push_back("begin");
    co_await engine::NextFrame{};
    steps.push_back("frame1");
    co_await engine::NextFrame{};
    steps.push_back("frame2");
}

Routine AwaitOperation(engine::AsyncOperation& op) {
    co_await engine::Until(op);
    steps.push_back("done");
}

// The vector is taken by value so that the coroutine keeps its own copy. The braced list passed by
// the caller is gone once the starting statement ends.
Routine AwaitAll(std::vector<engine::AsyncOperation*> ops) {
    co_await engine::WhenAll(ops);
    steps.push_back("all");
}

Routine Throws() {
    // The wait moves the exception into a later frame, so it escapes from a resumed routine and
    // not from the call that starts it.
    co_await engine::NextFrame{};
    throw corelib::InvalidOperationException("late failure");
}

class Countdown : public engine::IEnumerator {
public:
    explicit Countdown(int n) : n_(n) {}
    // Starting from 3 the counter goes to 2 and 1, which give true, and then to 0, which gives
    // false.
    bool MoveNext() override { return --n_ > 0; }
    const void* Current() const override { return nullptr; }
    void Reset() override {}

private:
    int n_;
};

Routine WaitEnumerator(engine::IEnumerator& e) {
    co_await engine::WaitFor(e);
    steps.push_back("enumerated");
}

class RoutineTest : public ::testing::Test, public enginetest::EngineFixture {
protected:
    void SetUp() override { steps.clear(); }
};

TEST_F(RoutineTest, RunsToItsFirstWaitAtOnceThenOneStepPerFrame) {
    engine.StartRoutine(WaitTwoFrames());
    EXPECT_EQ(steps, (std::vector<std::string>{"begin"}));
    engine.RunFrame();
    EXPECT_EQ(steps.back(), "frame1");
    engine.RunFrame();
    EXPECT_EQ(steps.back(), "frame2");
    // A finished routine is dropped in the frame in which it ends.
    EXPECT_EQ(engine.RunningRoutines(), 0u);
}

TEST_F(RoutineTest, ResumesOnTheMainThreadAfterTheOperationCompletes) {
    engine::AsyncOperation op;
    engine.StartRoutine(AwaitOperation(op));
    engine.RunFrame();
    EXPECT_TRUE(steps.empty());
    op.Complete();
    EXPECT_TRUE(steps.empty()); // the continuation is posted, not run inside Complete
    engine.RunFrame();
    EXPECT_EQ(steps, (std::vector<std::string>{"done"}));
}

TEST_F(RoutineTest, AlreadyDoneOperationDoesNotSuspend) {
    engine::AsyncOperation op;
    op.Complete();
    engine.StartRoutine(AwaitOperation(op));
    // No frame is run here, so the routine must have gone straight through its wait.
    EXPECT_EQ(steps, (std::vector<std::string>{"done"}));
}

TEST_F(RoutineTest, WhenAllWaitsForTheLastOperation) {
    engine::AsyncOperation a, b, c;
    // One operation is complete before the wait begins and another completes during it, so both
    // kinds have to be counted.
    b.Complete();
    engine.StartRoutine(AwaitAll({&a, &b, &c}));
    a.Complete();
    engine.RunFrame();
    EXPECT_TRUE(steps.empty());
    c.Complete();
    engine.RunFrame();
    EXPECT_EQ(steps, (std::vector<std::string>{"all"}));
}

TEST_F(RoutineTest, CompletionCallbacksRunOnceInOrder) {
    engine::AsyncOperation op;
    op.OnCompleted([] { steps.push_back("first"); });
    op.OnCompleted([] { steps.push_back("second"); });
    op.Complete();
    // Completing a second time must not call the callbacks again.
    op.Complete();
    EXPECT_EQ(steps, (std::vector<std::string>{"first", "second"}));
    // A callback added after completion is not lost: it has run by the end of the next frame.
    op.OnCompleted([] { steps.push_back("late"); });
    engine.RunFrame();
    EXPECT_EQ(steps.back(), "late");
}

TEST_F(RoutineTest, AnEscapingExceptionIsLoggedAsAnException) {
    engine.StartRoutine(Throws());
    engine.RunFrame();
    EXPECT_EQ(Conditions(engine::LogType::Exception),
              (std::vector<std::string>{"InvalidOperationException: late failure"}));
    EXPECT_EQ(engine.RunningRoutines(), 0u);
}

TEST_F(RoutineTest, EndsWhenItsOwnerIsDestroyed) {
    engine::GameObject* owner = engine::GameObject::Create("Owner");
    engine.StartRoutine(WaitTwoFrames(), owner);
    // The routine is suspended at its first wait when its owner goes, so "frame1" must not appear
    // in the frames that follow.
    engine.DestroyImmediate(owner);
    engine.RunFrame();
    engine.RunFrame();
    EXPECT_EQ(steps, (std::vector<std::string>{"begin"}));
    EXPECT_EQ(engine.RunningRoutines(), 0u);
}

TEST_F(RoutineTest, WaitForAdvancesTheEnumeratorOnceAFrame) {
    Countdown countdown(3); // MoveNext: true, true, false
    engine.StartRoutine(WaitEnumerator(countdown));
    engine.RunFrame();
    EXPECT_TRUE(steps.empty());
    // The third MoveNext call is the one that returns false. It falls in the second frame because
    // the first call is made when the routine starts.
    engine.RunFrame();
    EXPECT_EQ(steps, (std::vector<std::string>{"enumerated"}));
}

TEST_F(RoutineTest, PostedWorkFromAnotherThreadRunsOnTheMainThread) {
    std::thread::id ranOn;
    std::thread worker([this, &ranOn] { engine.Post([&ranOn] { ranOn = std::this_thread::get_id(); }); });
    // Joining first makes sure the work is queued before the frame runs, and that ranOn is not
    // touched by the worker thread.
    worker.join();
    engine.RunFrame();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

} // namespace
