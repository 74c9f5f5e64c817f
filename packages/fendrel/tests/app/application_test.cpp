// Building, running, releasing and quitting the application; its platform
// hooks and default services.
#include "fendrel/app/application.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/test_app_context.h"

namespace fendrel {
namespace {

using namespace std::chrono_literals;
using testing::TestAppContext;

// Appends its name to a shared log when it is destroyed.
class Recorder {
 public:
  // A null log makes a silent recorder, which the shutdown tests use when they need an entity but
  // not its release.
  Recorder(std::shared_ptr<std::vector<std::string>> log, std::string name)
      : m_log(std::move(log)), m_name(std::move(name)) {}
  // Moving the shared pointer leaves the source without a log, so its destructor stays silent.
  // However often a recorder is moved into a lambda or a container, its name is logged once, by
  // the last holder.
  Recorder(Recorder&& other) noexcept : m_log(std::move(other.m_log)), m_name(std::move(other.m_name)) {}
  // Assignment would replace a name that was never logged, so it is ruled out. Declaring the move
  // operations also removes the copies, which could log a name twice.
  Recorder& operator=(Recorder&&) = delete;
  ~Recorder() {
    if (m_log)
      m_log->push_back(m_name);
  }

 private:
  std::shared_ptr<std::vector<std::string>> m_log;
  std::string m_name;
};

struct RecordedState {
  Recorder recorder;
};
struct RecordedGlobal {
  Recorder recorder;
};
struct Event {};
class ReleaseOrderAction final : public UnitAction<ReleaseOrderAction> {
 public:
  static constexpr std::string_view k_name = "test::ReleaseOrderAction";
};

class RecordedAssets final : public AssetSource {
 public:
  explicit RecordedAssets(Recorder recorder) : m_recorder(std::move(recorder)) {}
  // An empty optional inside a successful result: the asset does not exist, which is different
  // from a failed load.
  base::Result<std::optional<std::vector<std::uint8_t>>> load(std::string_view) const override {
    return std::nullopt;
  }
  base::Result<std::vector<std::string>> list(std::string_view) const override {
    return std::vector<std::string>{};
  }

 private:
  Recorder m_recorder;
};

TEST(Application, BuildingItOffTheMainThreadIsFatal) {
  auto dispatcher = std::make_shared<testing::TestDispatcher>();
  auto platform = std::make_shared<testing::TestPlatform>(dispatcher);
  // The lambda captures platform by reference, so the thread is joined in the same statement,
  // before the locals can go.
  std::thread([&] { EXPECT_FATAL(Application::with_platform(platform), "must construct App on main thread"); })
      .join();
}

TEST(Application, TheFieldsAreReleasedInDeclarationOrder) {
  auto log = std::make_shared<std::vector<std::string>>();
  auto record = [&](std::string name) { return Recorder(log, std::move(name)); };
  // Held in an optional so that reset() can destroy the context at a chosen point while the log is
  // still there to be read.
  std::optional<TestAppContext> cx(std::in_place);
  std::optional<Entity<RecordedState>> entity;
  cx->update([&](App& app) {
    entity = app.new_entity<RecordedState>([&](Context<RecordedState>& cx) {
      // Detaching gives up the subscription handle but keeps the listener registered. If the
      // handle were simply dropped, the listener and its recorder would go at once and be logged
      // too early.
      cx.on_release([r = record("release listeners")](RecordedState&, App&) {}).detach();
      return RecordedState{record("entities")};
    });
    app.observe(*entity, [r = record("observers")](Entity<RecordedState>, App&) {}).detach();
    app.subscribe<Event>(*entity, [r = record("event listeners")](Entity<RecordedState>, const Event&, App&) {})
        .detach();
    app.on_keyboard_layout_change([r = record("keyboard layout observers")](App&) { return true; }).detach();
    app.observe_global<RecordedGlobal>([r = record("global observers")](App&) { return true; }).detach();
    app.on_app_quit([r = record("quit observers")](App&) { return Task<void>::ready(); }).detach();
    app.on_window_closed([r = record("window closed observers")](App&, WindowId) {}).detach();
    // A recorder can only be moved, so capturing it by value would make this lambda uncopyable.
    // Through the shared pointer the lambda can be copied, and the name is still logged once, when
    // the last copy goes.
    app.on_action<ReleaseOrderAction>(
        [r = std::make_shared<Recorder>(record("global action listeners"))](const ReleaseOrderAction&, App&) {});
  });
  cx->with_app([&](App& app) {
    // Queued outside any update, so no flush applies them.
    app.defer([r = record("pending effects")](App&) {});
    // Both arenas keep what was allocated in them, so these two recorders are logged when the
    // arenas themselves are released.
    static_cast<void>(app.element_arena()->borrow_mut()->alloc([&] { return record("element arena"); }));
    static_cast<void>(app.event_arena().alloc([&] { return record("event arena"); }));
    app.set_global(RecordedGlobal{record("globals")});
    app.set_asset_source(std::make_shared<RecordedAssets>(record("asset source")));
  });
  // Nothing may have been released so far. This also proves that the moved-from recorders left
  // behind during the setup stayed silent.
  ASSERT_TRUE(log->empty());
  cx.reset();
  // The order follows the application's fields and not the order of registration: the release
  // listener was registered first but comes seventh. The entity's state goes first although the
  // test still holds a handle to it.
  EXPECT_EQ(*log, (std::vector<std::string>{
                      "entities", "global action listeners", "pending effects", "observers", "event listeners",
                      "keyboard layout observers", "release listeners", "global observers", "quit observers",
                      "window closed observers", "element arena", "event arena", "globals", "asset source"}));
}

TEST(Application, RunCallsTheStartCallbackThenTheQuitHookShutsDown) {
  TestAppContext cx;
  std::vector<std::string> log;
  // Runs the whole life of the application: the start callback, then the platform's quit hook,
  // which shuts it down. The observer is registered inside the callback and still gets called.
  cx.run([&](App& app) {
    log.push_back("started");
    EXPECT_EQ(app.pending_updates(), 0u) << "the start callback opens no update";
    app.on_app_quit([&](App&) {
      log.push_back("quit");
      return Task<void>::ready();
    }).detach();
  });
  EXPECT_EQ(log, (std::vector<std::string>{"started", "quit"}));
}

TEST(Application, TheQuitHookCalledInsideAnUpdateAnswersFalseAndLeavesTheApplicationAlone) {
  TestAppContext cx;
  bool quit_ran = false;
  cx.update([&](App& app) {
    app.on_app_quit([&](App&) {
      quit_ran = true;
      return Task<void>::ready();
    }).detach();
  });
  // Starts the platform's run from inside with_app, so its quit hook fires while the application
  // is already in use. The hook then answers false through quit_answer and does not start a
  // shutdown.
  cx.with_app([&](App&) { cx.platform()->run([] {}); });
  EXPECT_EQ(cx.platform()->quit_answer(), std::optional(false));
  EXPECT_FALSE(quit_ran) << "no shutdown";
  // The application goes on: an update still runs and flushes.
  int updates = 0;
  cx.update([&](App& app) {
    ++updates;
    EXPECT_FALSE(app.quitting());
  });
  EXPECT_EQ(updates, 1);
}

TEST(Application, FindDisplayAnswersThePlatformsDisplayWithThatId) {
  TestAppContext cx;
  std::shared_ptr<PlatformDisplay> primary = cx.platform()->primary_display();
  cx.with_app([&](App& app) {
    EXPECT_EQ(app.find_display(primary->id()), primary);
    // An id offset by 100 from the primary display's belongs to no display here, and the answer
    // for an unknown id is null, not a fallback to the primary one.
    EXPECT_EQ(app.find_display(DisplayId{primary->id().value + 100}), nullptr);
  });
}

TEST(Application, TheQuitHookAfterTheApplicationWentDoesNothing) {
  TestAppContext cx;
  // The platform outlives the application here and still holds the quit hook, so the hook has to
  // cope with its target being gone.
  cx.release_app();
  cx.platform()->run([] {});  // the hook finds nothing and returns
  SUCCEED();
}

TEST(Application, AKeyboardLayoutChangeReplacesLayoutAndMapperBeforeObserversRun) {
  TestAppContext cx;
  int calls = 0;
  std::shared_ptr<PlatformKeyboardMapper> before;
  cx.with_app([&](App& app) {
    before = app.keyboard_mapper();
    app.on_keyboard_layout_change([&](App& app) {
      ++calls;
      EXPECT_EQ(app.keyboard_layout().id(), "us");
      // The answer decides whether the observer stays: false removes it after this call, while
      // true, as in the release order test, keeps it.
      return false;
    }).detach();
  });
  cx.platform()->simulate_keyboard_layout_change();
  // A second change after the observer has answered false; were it still registered, calls would
  // reach 2.
  cx.platform()->simulate_keyboard_layout_change();
  EXPECT_EQ(calls, 1) << "an observer that answered false is not called again";
}

TEST(Application, WithAssetsReplacesTheSource) {
  TestAppContext cx;
  auto log = std::make_shared<std::vector<std::string>>();
  auto source = std::make_shared<RecordedAssets>(Recorder(log, "replaced"));
  cx.with_app([&](App& app) {
    // The default source reports a missing asset as success without content, so value() is valid
    // here and no error has to be handled.
    EXPECT_TRUE(app.asset_source()->load("icons/x.svg").value() == std::nullopt) << "the empty source";
    EXPECT_TRUE(app.asset_source()->list("icons").value().empty());
  });
  Application with = Application::with_platform(cx.platform()).with_assets(source);
  // Compares pointers: the application must hold the given source itself, not a copy or a wrapper.
  EXPECT_EQ(with.cell()->borrow_mut()->asset_source(), source);
}

TEST(Application, TheDefaultHttpClientNeverSends) {
  TestAppContext cx;
  std::shared_ptr<HttpClient> client = cx.with_app([](App& app) { return app.http_client(); });
  struct Case {
    const char* why;
    Task<base::Result<HttpResponse>> request;
    std::string error;
  };
  std::vector<Case> cases;
  cases.push_back({"a GET", client->get("https://example.com/", true), "No HttpClient available"});
  cases.push_back({"a JSON POST", client->post_json("https://example.com/", "{}"), "No HttpClient available"});
  // The address is checked before the client refuses to send, so a malformed one gets its own
  // error and not the general refusal.
  cases.push_back({"an address that is no request", client->get("not an address", false),
                   "invalid request address: not an address"});
  // Taken by mutable reference because the request is moved out of the case below.
  for (Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The answer is there without running any executor, so no work was ever scheduled for the
    // request. The one second allowed below is never used up.
    ASSERT_TRUE(c.request.is_ready());
    BlockResult<base::Result<HttpResponse>> result =
        cx.with_app([&](App& app) { return app.foreground_executor().block_with_timeout(1s, std::move(c.request)); });
    // Index 0 is the alternative that holds the task's result. It is asserted first because
    // std::get<0> throws for any other.
    ASSERT_EQ(result.index(), 0u);
    ASSERT_FALSE(std::get<0>(result));
    EXPECT_EQ(std::get<0>(result).error().message, c.error);
  }
  EXPECT_FALSE(client->user_agent());
}

TEST(Shutdown, QuitObserversRunInOrderAndARegistrationDuringShutdownWaits) {
  TestAppContext cx;
  std::vector<std::string> log;
  std::optional<Entity<RecordedState>> entity;
  std::optional<Subscription> dropped;
  cx.update([&](App& app) {
    app.on_app_quit([&](App& app) {
      log.push_back("a");
      // Registered while the observers are already being run. It waits for a later shutdown, so
      // its line is missing from the expected log.
      app.on_app_quit([&](App&) {
        log.push_back("registered during shutdown");
        return Task<void>::ready();
      }).detach();
      return Task<void>::ready();
    }).detach();
    // The only observer here that is not detached: its subscription stays in the optional, so that
    // the test can end it before quitting.
    dropped = app.on_app_quit([&](App&) {
      log.push_back("dropped");
      return Task<void>::ready();
    });
    app.on_app_quit([&](App&) {
      log.push_back("b");
      return Task<void>::ready();
    }).detach();
    // The entity registers its quit observer through its own context. The handle is kept outside
    // the update so that the entity is still alive when cx.quit() runs.
    entity = app.new_entity<RecordedState>([&](Context<RecordedState>& cx) {
      cx.on_app_quit([&](RecordedState&, Context<RecordedState>&) {
          log.push_back("entity");
          return Task<void>::ready();
        }).detach();
      return RecordedState{Recorder(nullptr, "")};
    });
  });
  // Ending the subscription unregisters the observer, so "dropped" is never logged.
  dropped.reset();
  cx.quit();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "entity"}));
  EXPECT_TRUE(cx.logs().messages(LogLevel::Error, "fendrel::app").empty());
  cx.with_app([](App& app) {
    // The quitting state ends with the shutdown and does not stay set on the application.
    EXPECT_FALSE(app.quitting());
    EXPECT_TRUE(app.windows().empty());
  });
}

TEST(Shutdown, AQuitObserverThatNeverFinishesIsDroppedAfter200MillisecondsWithOneLogLine) {
  TestAppContext cx;
  bool finished = false;
  cx.update([&](App& app) {
    app.on_app_quit([&](App& app) -> Task<void> {
      return app.background_executor().spawn([&, timer = app.background_executor()]() mutable -> Task<void> {
        co_await timer.timer(1h);
        finished = true;
      });
    }).detach();
  });
  const Instant before = cx.dispatcher()->now();
  cx.quit();
  // The dispatcher's clock is simulated, so the wait can be checked exactly: the timer asks for an
  // hour and the shutdown gives up after 200 ms.
  EXPECT_EQ(cx.dispatcher()->now() - before, 200ms);
  EXPECT_EQ(cx.logs().messages(LogLevel::Error, "fendrel::app"),
            std::vector<std::string>{"timed out waiting on app_will_quit"});
  // Moves the clock well past the one hour timer. A task that was merely abandoned would resume
  // now and set finished.
  cx.advance_clock(2h);
  EXPECT_FALSE(finished) << "the quit task was cancelled";
}

// The executor and the name are taken by value, so they live in the coroutine and survive the
// caller's temporaries across the wait. The vector is only pointed to and has to outlive the task.
Task<void> wait_then_mark(BackgroundExecutor timer, Duration wait, std::vector<std::string>* done, std::string name) {
  co_await timer.timer(wait);
  done->push_back(std::move(name));
}

// Quit tasks run side by side under the one limit: two of 150 ms each fit,
// though one after the other they would not. Lazy tasks as well as spawned.
TEST(Shutdown, QuitTasksRunTogetherSoEachThatFitsTheLimitFinishes) {
  TestAppContext cx;
  std::vector<std::string> done;
  cx.update([&](App& app) {
    for (const char* name : {"a", "b"}) {
      // The name is captured by value because the observer runs long after this loop has ended;
      // the vector is captured by reference and lives until the end of the test.
      app.on_app_quit([&, name](App& app) {
        return wait_then_mark(app.background_executor(), 150ms, &done, name);
      }).detach();
    }
    app.on_app_quit([&](App& app) {
      return app.background_executor().spawn([&, timer = app.background_executor()]() mutable -> Task<void> {
        co_await timer.timer(150ms);
        done.push_back("spawned");
      });
    }).detach();
  });
  const Instant before = cx.dispatcher()->now();
  cx.quit();
  // All three waits end at the same simulated moment, so the order in which they finish is not
  // part of the check.
  std::sort(done.begin(), done.end());
  EXPECT_EQ(done, (std::vector<std::string>{"a", "b", "spawned"}));
  EXPECT_EQ(cx.dispatcher()->now() - before, 150ms) << "waited as long as the longest, no more";
  EXPECT_TRUE(cx.logs().messages(LogLevel::Error, "fendrel::app").empty());
}

// One task that outlasts the limit is cut with its log line; the one that
// fits still finished.
TEST(Shutdown, ALazyQuitTaskThatFitsFinishesBesideOneThatIsCut) {
  TestAppContext cx;
  std::vector<std::string> done;
  cx.update([&](App& app) {
    app.on_app_quit([&](App& app) { return wait_then_mark(app.background_executor(), 1h, &done, "long"); }).detach();
    app.on_app_quit([&](App& app) {
      return wait_then_mark(app.background_executor(), 100ms, &done, "short");
    }).detach();
  });
  const Instant before = cx.dispatcher()->now();
  cx.quit();
  // The long task holds the shutdown for the full limit, although the short one was done after 100
  // ms.
  EXPECT_EQ(cx.dispatcher()->now() - before, 200ms);
  EXPECT_EQ(done, std::vector<std::string>{"short"});
  EXPECT_EQ(cx.logs().messages(LogLevel::Error, "fendrel::app"),
            std::vector<std::string>{"timed out waiting on app_will_quit"});
  cx.advance_clock(2h);
  EXPECT_EQ(done, std::vector<std::string>{"short"}) << "the long one was cancelled";
}

// Waits 10 ms, well within the 200 ms limit, so that it resumes while the shutdown is waiting for
// it. Both steps then have to report the failure as a result; a step that still ran would add
// "updated" instead.
Task<void> update_while_quitting(AsyncApp async, WeakEntity<RecordedState> entity, std::vector<std::string>* errors) {
  co_await async.background_executor().timer(10ms);
  base::Result<int> app_step = async.update([](App&) { return 1; });
  errors->push_back(app_step ? "updated" : app_step.error().message);
  base::Result<void> entity_step = async.update_entity(entity, [](RecordedState&, Context<RecordedState>&) {});
  errors->push_back(entity_step ? "updated" : entity_step.error().message);
}

TEST(Shutdown, AsyncStepsWhileQuittingFailWithAppIsQuitting) {
  TestAppContext cx;
  std::vector<std::string> errors;
  std::optional<Entity<RecordedState>> entity;
  cx.update([&](App& app) {
    entity = app.new_entity<RecordedState>(
        [](Context<RecordedState>&) { return RecordedState{Recorder(nullptr, "")}; });
    app.on_app_quit([&](App& app) {
      // The coroutine gets a weak handle while the test keeps the strong one, so the entity is
      // still alive and the error can only come from quitting.
      return update_while_quitting(app.to_async(), entity->downgrade(), &errors);
    }).detach();
  });
  cx.quit();
  EXPECT_EQ(errors, (std::vector<std::string>{"app is quitting", "app is quitting"}));
  // No timeout line: the failed steps do not hold up the task, which finishes within the limit.
  EXPECT_TRUE(cx.logs().messages(LogLevel::Error, "fendrel::app").empty());
}

TEST(Shutdown, PrepareSpawnLogsOnlyWhileShutdownWaits) {
  TestAppContext cx;
  // Called while the application is running normally, which is the silent side of the rule: no
  // error line may appear.
  cx.with_app([](App& app) { static_cast<void>(app.prepare_spawn()); });
  EXPECT_TRUE(cx.logs().messages(LogLevel::Error, "fendrel::app").empty());
}

}  // namespace
}  // namespace fendrel
