// The platform-neutral framework: the runtime, the state registry, answering calls once, routing
// calls through the permission check, and semantic versions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "framework/app.hpp"
#include "tests/cpp/support/recording_reply.hpp"
#include "tests/cpp/support/test_app.hpp"

namespace velmora::framework {
namespace {

using testing::RecordedReply;

// Spawns 500 tasks on four threads. Every task must count down the latch within ten seconds.
TEST(Runtime, RunsEverySpawnedTask) {
  Runtime runtime(4);
  std::latch done(500);
  for (int i = 0; i < 500; ++i) runtime.spawn([&] { done.count_down(); });
  EXPECT_TRUE(std::async([&] { done.wait(); }).wait_for(std::chrono::seconds(10)) == std::future_status::ready);
}

// With one runtime thread the first blocking job waits until it is released, yet the second must
// still run, so spawn_blocking cannot queue it behind the blocked job. The release at the end lets
// the first job finish.
TEST(Runtime, ABlockedJobDoesNotHoldUpTheNext) {
  Runtime runtime(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> second_ran;
  runtime.spawn_blocking([released] { released.wait(); });
  runtime.spawn_blocking([&] { second_ran.set_value(); });
  EXPECT_EQ(second_ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  release.set_value();
}

TEST(Runtime, ABlockingThreadThatCannotBeCreatedIsFatal) {
  // The first start succeeds and every later start throws EAGAIN as a system_error, so the
  // runtime's one worker starts but no blocking thread can.
  const ThreadStarter workers_only = [started = std::make_shared<int>(0)](std::function<void()> body) {
    if (++*started > 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
  };
  Runtime runtime(1, workers_only);
  // The process must exit with code 101, and standard error must hold the fixed message plus the
  // error's own text.
  EXPECT_EXIT(runtime.spawn_blocking([] {}), ::testing::ExitedWithCode(101),
              "^unable to create a blocking thread of the runtime: Resource temporarily unavailable\n$");
}

TEST(Runtime, AJobForAnIdleThreadDoesNotWaitBehindTheJobBeforeIt) {
  BlockingPool pool(64, start_system_thread);
  std::promise<void> first_done;
  pool.submit({[&] { first_done.set_value(); }, {}});
  first_done.get_future().wait();
  // The pool's one thread now waits for work, so both jobs below are offered to it first.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (pool.idle_threads() != 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_EQ(pool.idle_threads(), 1u);

  // Held by shared_ptr so each job keeps its latch or promise alive for as long as the job exists.
  auto release = std::make_shared<std::latch>(1);
  auto second_ran = std::make_shared<std::promise<void>>();
  pool.submit({[release] { release->wait(); }, {}});
  pool.submit({[second_ran] { second_ran->set_value(); }, {}});
  // The first job blocks the idle thread, so the second can only run if the pool gives it a thread
  // of its own.
  EXPECT_EQ(second_ran->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Unblocks the first job so its thread can end.
  release->count_down();
}

// One row per failure: which pool runs it, whether a caller waits for the answer, and the
// exception to throw.
struct ThrowingTask {
  const char* name;
  bool blocking;
  bool has_caller;
  std::function<void()> task;
  std::string told;  // the rejection, or what standard error says
};

void PrintTo(const ThrowingTask& row, std::ostream* out) { *out << row.name; }

class TaskFailures : public ::testing::TestWithParam<ThrowingTask> {};

// One thread per pool, so the call after the failing one runs on the very thread that failed.
TEST_P(TaskFailures, AreToldAndTheNextTaskRuns) {
  const ThrowingTask& row = GetParam();
  WorkerPool workers(1, start_system_thread);
  BlockingPool blocking(1, start_system_thread);
  // Sends a job to the blocking pool or the worker pool, as the row chooses.
  auto submit = [&](Job job) { row.blocking ? blocking.submit(std::move(job)) : workers.submit(std::move(job)); };

  ::testing::internal::CaptureStderr();
  auto [failing, failing_sink] = testing::recording_resolver();
  // Without a caller the job gets an empty TaskFailure, so the failure can only be reported on
  // standard error.
  submit({row.task, row.has_caller ? rejecting(failing) : TaskFailure{}});
  const auto [next, next_sink] = testing::recording_resolver();
  // The next job answers "true" as JSON on the same single thread. It only runs after the failing
  // one, so waiting for it orders the checks.
  submit({[next = next] { next.resolve(std::string("true")); }, rejecting(next)});
  const auto next_replies = next_sink->wait_for();
  const std::string logged = ::testing::internal::GetCapturedStderr();

  ASSERT_EQ(next_replies.size(), 1u);
  EXPECT_EQ(next_replies.front().kind, RecordedReply::Kind::Json);
  // With a caller, the exception's message becomes that caller's one rejection and nothing is
  // logged; bad_alloc becomes "out of memory". Without a caller, the line "a background task
  // failed: " plus the message is logged.
  if (row.has_caller) {
    const auto replies = failing_sink->replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies.front().kind, RecordedReply::Kind::Rejection);
    EXPECT_EQ(replies.front().text, row.told);
    EXPECT_EQ(logged, "");
  } else {
    EXPECT_EQ(logged, "a background task failed: " + row.told + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tasks, TaskFailures,
    ::testing::Values(
        ThrowingTask{"command_throws_runtime_error", false, true,
                     [] { throw std::runtime_error("the records could not be read"); },
                     "the records could not be read"},
        ThrowingTask{"command_throws_bad_alloc", false, true, [] { throw std::bad_alloc(); }, "out of memory"},
        ThrowingTask{"blocking_job_of_a_call_throws", true, true, [] { throw std::runtime_error("no handler"); },
                     "no handler"},
        ThrowingTask{"blocking_job_without_a_caller_throws", true, false,
                     [] { throw std::runtime_error("the disk is full"); }, "the disk is full"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Runtime, AWorkerPoolThatCannotBeMadeStopsTheThreadsItStarted) {
  // Any failure, not only a refused thread: a joinable thread dropped unstopped would end the process.
  const ThreadStarter second_fails = [started = std::make_shared<int>(0)](std::function<void()> body) {
    // Three threads are asked for: the first starts, the second throws, and the third is never
    // tried. The exception must reach the caller rather than end the process.
    if (++*started == 2) throw std::bad_alloc();
    return std::thread(std::move(body));
  };
  EXPECT_THROW(WorkerPool(3, second_fails), std::bad_alloc);
}

TEST(StateRegistry, KeepsTheFirstValueOfAType) {
  StateRegistry registry;
  // manage returns true only for the first value of a type. Later values are dropped, and try_get
  // gives nullptr for a type never managed.
  EXPECT_TRUE(registry.manage<int>(1));
  EXPECT_FALSE(registry.manage<int>(2));
  EXPECT_EQ(registry.get<int>(), 1);
  EXPECT_EQ(registry.try_get<double>(), nullptr);
}

TEST(StateRegistry, MissingStateIsFatal) {
  StateRegistry registry;
  // get of a type never registered ends the process with code 101.
  EXPECT_EXIT(registry.get<double>(), ::testing::ExitedWithCode(101), "state requested before it was registered");
}

TEST(Resolver, OnlyTheFirstAnswerCounts) {
  auto [resolver, sink] = testing::recording_resolver();
  const Resolver copy = resolver;
  std::vector<std::thread> racers;
  // Eight threads race to answer through a copy, and the original then rejects. Exactly one JSON
  // reply may be recorded, so the copy and the original share a single answered state.
  for (int i = 0; i < 8; ++i) racers.emplace_back([&copy, i] { copy.resolve(std::to_string(i)); });
  for (auto& racer : racers) racer.join();
  resolver.reject("late");
  EXPECT_EQ(sink->replies().size(), 1u);
  EXPECT_EQ(sink->replies().front().kind, RecordedReply::Kind::Json);
}

struct CallOutcome {
  std::string key;
  acl::Origin origin;
  std::string window;
  // key is the full "plugin:<name>|<command>" text, and window is the calling window's label.
  std::string rejection;  // empty: the plugin received the call
};

void PrintTo(const CallOutcome& outcome, std::ostream* out) {
  *out << outcome.key << (outcome.origin == acl::Origin::Local ? " local " : " remote ") << outcome.window;
}

class Dispatch : public ::testing::TestWithParam<CallOutcome> {};

TEST_P(Dispatch, AnswersOrHandsOver) {
  const testing::PrivateXdgHomes homes;
  std::string received;
  PluginBuilder echo("health-connect");
  // The handler declines background_sync_status by returning false. For any other command it
  // records the name and answers null.
  echo.invoke_handler([&](Invoke& call) {
    if (call.command == "background_sync_status") return false;
    received = call.command;
    call.resolver.resolve(std::string("null"));
    return true;
  });
  std::vector<Plugin> plugins;
  plugins.push_back(std::move(echo).build());
  App app = testing::make_test_app(std::move(plugins));

  const auto& outcome = GetParam();
  auto [resolver, sink] = testing::recording_resolver();
  app.dispatch(CommandCall{outcome.key, nlohmann::json::object(), outcome.origin, outcome.window, "main", resolver,
                           std::make_shared<PageLifetime>()});

  const auto replies = sink->wait_for();
  ASSERT_EQ(replies.size(), 1u);
  // An empty rejection means the plugin took the call and answered it itself.
  if (outcome.rejection.empty()) {
    EXPECT_EQ(replies.front().kind, RecordedReply::Kind::Json);
    EXPECT_FALSE(received.empty());
  } else {
    EXPECT_EQ(replies.front().kind, RecordedReply::Kind::Rejection);
    EXPECT_EQ(replies.front().text, outcome.rejection);
    EXPECT_TRUE(received.empty());
  }
}

// Only a local call from the main window to a granted command reaches the plugin. A remote origin,
// another window or an ungranted command gets the ACL text. Once a call is allowed, "not found"
// names only the part after '|'.
INSTANTIATE_TEST_SUITE_P(
    Calls, Dispatch,
    ::testing::Values(
        CallOutcome{"plugin:health-connect|availability", acl::Origin::Local, "main", ""},
        CallOutcome{"plugin:health-connect|availability", acl::Origin::Remote, "main",
                    "Command plugin:health-connect|availability not allowed by ACL"},
        CallOutcome{"plugin:health-connect|availability", acl::Origin::Local, "other",
                    "Command plugin:health-connect|availability not allowed by ACL"},
        CallOutcome{"plugin:window|set_size", acl::Origin::Local, "main",
                    "Command plugin:window|set_size not allowed by ACL"},
        // Granted, but the core command sets are not part of this framework.
        CallOutcome{"plugin:window|title", acl::Origin::Local, "main", "Command title not found"},
        // Granted, but no plugin of that name is registered.
        CallOutcome{"plugin:opener|open_url", acl::Origin::Local, "main", "Command open_url not found"},
        // Granted, but the plugin does not take the command: the host answers for it.
        CallOutcome{"plugin:health-connect|background_sync_status", acl::Origin::Local, "main",
                    "Command background_sync_status not found"}));

TEST(SemVer, ParsesAndRefuses) {
  // A parsed version compares equal to its parts with empty prerelease and build texts, and
  // to_string gives back the exact input. Leading zeros, too few or too many parts, non-numeric
  // parts, empty prerelease or build texts and a leading sign are all refused.
  EXPECT_EQ(SemVer::parse("0.2.8"), (SemVer{0, 2, 8, "", ""}));
  EXPECT_EQ(SemVer::parse("1.0.0-rc.1+build.5").to_string(), "1.0.0-rc.1+build.5");
  for (const char* bad : {"", "0.2", "0.2.8.1", "01.2.3", "0.2.x", "0.2.8-", "0.2.8+", "-1.2.3"}) {
    EXPECT_THROW(SemVer::parse(bad), std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace velmora::framework
