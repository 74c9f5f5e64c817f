// Window loans, closing, render tracking and the focus release of the flush;
// entity contexts in windows; asynchronous contexts and spawned tasks.
#include "fendrel/app/app.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/window/window.h"

namespace fendrel {
namespace {

using namespace std::chrono_literals;
using testing::TestAppContext;

struct RootView {
  int renders = 0;
};
struct Counter {
  int value = 0;
};
struct Ping {
  int value;
};

AnyWindowHandle open_window(App& app) {
  base::Result<AnyWindowHandle> handle = app.open_window(WindowOptions{}, [](Window&, App& app) {
    return AnyView(app.new_entity<RootView>([](Context<RootView>&) { return RootView{}; }));
  });
  // The message is evaluated only when the expectation fails, so error() is not asked of a
  // successful result.
  EXPECT_TRUE(handle) << handle.error().message;
  return *handle;
}

TEST(WindowLoans, ANestedUpdateOfTheSameWindowFailsAndOfAnotherSucceeds) {
  TestAppContext cx;
  cx.update([&](App& app) {
    const AnyWindowHandle a = open_window(app);
    const AnyWindowHandle b = open_window(app);
    // A window is on loan to its update callback, so a second request for it finds nothing. Unlike
    // the nested update of an entity, this is an ordinary error result and not a fatal stop.
    // Window b is not on loan and can be updated from inside.
    base::Result<std::string> outer = app.update_window(a, [&](AnyView& root, Window&, App& app) {
      EXPECT_EQ(root.entity_type(), TypeId::of<RootView>());
      base::Result<void> same = app.update_window(a, [](AnyView&, Window&, App&) {});
      // A window on loan gives the same message as a closed one, so callers cannot tell the two
      // apart by it.
      EXPECT_EQ(same.error().message, "window not found");
      base::Result<int> other = app.update_window(b, [](AnyView&, Window&, App&) { return 2; });
      EXPECT_EQ(other.value(), 2);
      return std::string("outer done");
    });
    EXPECT_EQ(outer.value(), "outer done");
  });
}

TEST(WindowLoans, AWindowRemovedDuringItsUpdateIsClosedWhenTheUpdateEnds) {
  struct Case {
    const char* why;
    std::uint8_t quit_mode;
    bool quit_requested;
  };
  // Both runs close the same single window; the mode alone decides whether the platform is asked
  // to quit.
  for (const Case& c : {Case{"the last window closing quits", 0, true}, Case{"quit mode 2 keeps running", 2, false}}) {
    SCOPED_TRACE(c.why);
    TestAppContext cx;
    std::vector<WindowId> closed;
    cx.update([&](App& app) {
      app.set_quit_mode(c.quit_mode);
      app.on_window_closed([&](App&, WindowId id) { closed.push_back(id); }).detach();
      const AnyWindowHandle window = open_window(app);
      const Entity<Counter> read = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
      // Stands in for a render that read the entity. A default-made invalidator is enough, since
      // this test looks at the link from entity to window and at nothing that gets dirty.
      app.record_entities_accessed(window, WindowInvalidator(), {read.entity_id()});
      // Establishes that the link exists, so that its absence after the closing means something.
      EXPECT_EQ(app.entity_window(read.entity_id()), window);
      // The removal takes effect when the callback has returned. The update itself still counts as
      // successful.
      EXPECT_TRUE(app.update_window(window, [](AnyView&, Window& window, App&) { window.remove_window(); }));
      // Checked inside the same app update: the closing callbacks have already run, without
      // waiting for the flush.
      EXPECT_EQ(closed, std::vector<WindowId>{window.id});
      EXPECT_TRUE(app.windows().empty());
      EXPECT_FALSE(app.entity_window(read.entity_id())) << "its tracked entities no longer point at it";
      EXPECT_FALSE(app.with_window(window.id, [](Window&, App&) {}));
    });
    EXPECT_EQ(cx.platform()->quit_requested(), c.quit_requested);
  }
}

TEST(WindowLoans, EntitiesCreatedInsideAWindowUpdateBelongToTheInnermostWindow) {
  TestAppContext cx;
  cx.update([&](App& app) {
    const AnyWindowHandle a = open_window(app);
    const AnyWindowHandle b = open_window(app);
    std::optional<Entity<Counter>> outside = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
    std::optional<Entity<Counter>> inner;
    static_cast<void>(app.update_window(a, [&](AnyView&, Window&, App& app) {
      // Both windows are on loan at this point. The entity made inside belongs to b, whose update
      // began last, and not to a.
      static_cast<void>(app.update_window(b, [&](AnyView&, Window&, App& app) {
        inner = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
      }));
    }));
    // Captured by value on purpose: the locals end with this lambda, before the flush runs the
    // callback. References would dangle, and without the copies the last handles would be gone.
    app.defer([=](App& app) {
      EXPECT_EQ(app.entity_window(inner->entity_id()), b);
      EXPECT_FALSE(app.entity_window(outside->entity_id()));
    });
  });
}

TEST(RenderTracking, NotifyReachesTheWindowsThatReadTheEntity) {
  TestAppContext cx;
  int observed = 0;
  std::optional<Entity<Counter>> entity;
  std::optional<Subscription> subscription;
  AnyWindowHandle a, b;
  WindowInvalidator a_invalidator, b_invalidator;
  cx.update([&](App& app) {
    a = open_window(app);
    b = open_window(app);
    entity = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
    subscription = app.observe(*entity, [&](Entity<Counter>, App&) { ++observed; });
    // The invalidators are kept outside the update so that the test can read their dirty flags and
    // set their phases without borrowing the windows.
    static_cast<void>(app.with_window(a.id, [&](Window& window, App&) { a_invalidator = window.invalidator(); }));
    static_cast<void>(app.with_window(b.id, [&](Window& window, App&) { b_invalidator = window.invalidator(); }));
    // Records the reads by hand, as a render would, so the entity is tracked by two windows
    // without any drawing.
    app.record_entities_accessed(a, a_invalidator, {entity->entity_id()});
    app.record_entities_accessed(b, b_invalidator, {entity->entity_id()});
  });
  // Opening a window may already have requested frames, so the later check compares with this
  // count and not with zero.
  const std::size_t frames_before = cx.platform()->window(a.id)->scheduled_frames();
  cx.update([&](App& app) {
    app.notify(entity->entity_id());
    EXPECT_EQ(app.pending_effect_count(), 1u) << "two windows, one notification";
  });
  EXPECT_EQ(observed, 1);
  EXPECT_TRUE(a_invalidator.is_dirty() && b_invalidator.is_dirty());
  EXPECT_EQ(cx.platform()->window(a.id)->scheduled_frames(), frames_before + 1) << "one frame request per flush";

  // While every window that read it is drawing, only the dirty view is kept.
  a_invalidator.set_phase(FramePhase::Paint);
  b_invalidator.set_phase(FramePhase::Paint);
  cx.update([&](App& app) { app.notify(entity->entity_id()); });
  // Still 1: in this state the notification does not reach plain observers either.
  EXPECT_EQ(observed, 1);

  // A render that read nothing unhooks its window: notifications go direct.
  cx.update([&](App& app) {
    // Both phases are still Paint, so the observer being called again is due to the empty read
    // sets alone.
    app.record_entities_accessed(a, a_invalidator, {});
    app.record_entities_accessed(b, b_invalidator, {});
    app.notify(entity->entity_id());
  });
  EXPECT_EQ(observed, 2);
}

// What a window read in its last render decides which notifications dirty
// it, whatever it read the render before.
TEST(RenderTracking, OnlyTheLastRenderDecidesWhichNotificationsDirtyTheWindow) {
  // Indexes refer to the three entities made for each case. The notified index is the entity
  // changed after both renders, and dirty is what the window must be then.
  struct TwoRenders {
    const char* name;
    std::vector<int> first_read;
    std::vector<int> second_read;
    int notified;
    bool dirty;
  };
  const TwoRenders cases[] = {
      {"read both times", {0}, {0}, 0, true},
      {"read both times among others", {0, 1, 2}, {2, 0}, 0, true},
      {"read only the first time", {0, 1}, {1}, 0, false},
      {"read only the second time", {1}, {0, 1}, 0, true},
      {"never read", {1}, {2}, 0, false},
      {"read by neither render", {}, {}, 0, false},
  };
  for (const TwoRenders& c : cases) {
    SCOPED_TRACE(c.name);
    TestAppContext cx;
    std::vector<Entity<Counter>> entities;
    AnyWindowHandle window;
    WindowInvalidator invalidator;
    // Reads the entities by reference, so it may be called only after they have been created. The
    // result is a set, so the order of the indexes does not matter.
    auto ids_of = [&](const std::vector<int>& indexes) {
      EntityIdSet ids;
      for (int index : indexes)
        ids.insert(entities[static_cast<std::size_t>(index)].entity_id());
      return ids;
    };
    cx.update([&](App& app) {
      window = open_window(app);
      for (int i = 0; i < 3; ++i)
        entities.push_back(app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; }));
      static_cast<void>(app.with_window(window.id, [&](Window& w, App&) { invalidator = w.invalidator(); }));
      app.record_entities_accessed(window, invalidator, ids_of(c.first_read));
      // The second record replaces the first and does not add to it. With {0, 1} followed by {1},
      // the window is no longer tied to entity 0, and notifying 0 must leave it clean.
      app.record_entities_accessed(window, invalidator, ids_of(c.second_read));
    });
    // Opening or recording may have dirtied the window already. Clearing the flag here, after that
    // flush, leaves the notification below as its only source.
    invalidator.set_dirty(false);
    cx.update([&](App& app) { app.notify(entities[static_cast<std::size_t>(c.notified)].entity_id()); });
    EXPECT_EQ(invalidator.is_dirty(), c.dirty);
  }
}

TEST(FocusRelease, DroppingTheFocusedHandleBlursTheWindowAndFreesTheSlot) {
  TestAppContext cx;
  AnyWindowHandle window;
  std::optional<FocusHandle> handle;
  std::uint64_t clears = 0;
  cx.update([&](App& app) {
    window = open_window(app);
    // The handle is made from the app's shared table of focus slots, and its slot lives as long as
    // a handle to it does.
    handle.emplace(app.focus_handles());
    static_cast<void>(app.with_window(window.id, [&](Window& window, App&) {
      window.focus(*handle);
      // Taken after the focus call, which may itself clear pending keystrokes, so the later check
      // measures the blur alone.
      clears = window.pending_keystroke_clears();
    }));
  });
  // The id is copied while the handle still exists; it is what the slot is looked up by once the
  // handle is gone.
  const FocusId id = handle->id();
  // Dropped inside an update so that the flush at its end finds the unused slot, blurs the window
  // and frees it.
  cx.update([&](App&) { handle.reset(); });
  cx.with_app([&](App& app) {
    static_cast<void>(app.with_window(window.id, [&](Window& window, App&) {
      EXPECT_FALSE(window.focused());
      // One change for gaining the focus and one for losing it.
      EXPECT_EQ(window.focus_change_count(), 2u);
      EXPECT_EQ(window.pending_keystroke_clears(), clears + 1);
      EXPECT_TRUE(window.refreshing());
    }));
    EXPECT_FALSE(app.focus_handles()->count(id)) << "the slot was freed";
  });
}

TEST(EntityContexts, DeferInRunsInTheEntitysFirstWindow) {
  TestAppContext cx;
  std::vector<WindowId> ran_in;
  std::optional<Entity<Counter>> entity;
  AnyWindowHandle a, b;
  cx.update([&](App& app) {
    a = open_window(app);
    b = open_window(app);
    entity = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
    // The entity is created outside any window update and so has no window at first. The pass
    // through a gives it one, and the pass through b does not replace it.
    for (AnyWindowHandle window : {a, b}) {
      static_cast<void>(app.update_window(window, [&](AnyView&, Window& window, App& app) {
        entity->update(app, [&](Counter&, Context<Counter>& cx) {
          cx.defer_in(window,
                      [&](Counter&, Window& window, Context<Counter>&) { ran_in.push_back(window.window_id()); });
        });
      }));
    }
    EXPECT_EQ(app.entity_window(entity->entity_id()), a) << "the first window wins";
  });
  // The second callback was deferred with b at hand but still ran in a, because the entity's own
  // window decides where it runs.
  EXPECT_EQ(ran_in, (std::vector<WindowId>{a.id, a.id}));
}

TEST(EntityContexts, ListenersDoNothingOnceTheirEntityIsGone) {
  TestAppContext cx;
  int calls = 0;
  cx.update([&](App& app) {
    const AnyWindowHandle window = open_window(app);
    std::optional<Entity<Counter>> entity = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
    // The listener leaves the update that made it and does not keep the entity alive, so it can be
    // called when the state is already gone.
    auto listener = entity->update(app, [&](Counter&, Context<Counter>& cx) {
      return cx.listener<Ping>([&](Counter& state, const Ping& ping, Window&, Context<Counter>&) {
        state.value += ping.value;
        ++calls;
      });
    });
    // A direct call while the entity exists: it runs at once and brings calls to 1.
    static_cast<void>(app.with_window(window.id, [&](Window& window, App& app) { listener(Ping{2}, window, app); }));
    entity.reset();
    // Deferred so that the release has been carried out by the time of the second call. The
    // listener is moved in because the local ends before the flush; the call then has no effect
    // and reports no error.
    app.defer([listener = std::move(listener), window_id = window.id](App& app) mutable {
      static_cast<void>(app.with_window(window_id, [&](Window& window, App& app) { listener(Ping{3}, window, app); }));
    });
  });
  EXPECT_EQ(calls, 1);
}

// A free function, so its arguments are kept in the coroutine itself and it does not depend on the
// lambda that starts it. The context is taken by reference and the log by pointer, so both must
// outlive the task.
Task<void> record_window(WeakEntity<Counter>, AsyncWindowContext& async, std::vector<std::string>* log) {
  base::Result<WindowId> window = async.update([](AnyView&, Window& window, App&) { return window.window_id(); });
  // Success and failure both leave a line in the log, so a window that could not be reached would
  // show up in the final comparison.
  log->push_back(window ? "in window " + std::to_string(window->index) : window.error().message);
  co_return;
}

TEST(EntityContexts, WindowBoundRegistrationsRunInTheEntitysWindow) {
  TestAppContext cx;
  std::vector<std::string> log;
  std::optional<Entity<Counter>> emitter, listener;
  std::vector<Subscription> subscriptions;
  std::optional<Task<void>> task;
  AnyWindowHandle first, second;
  cx.update([&](App& app) {
    // Opened so that second is not the only window: a callback that ran in the wrong one would log
    // a different index.
    first = open_window(app);
    second = open_window(app);
    emitter = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
    listener = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
    // Both entities are made outside any window. Registering from inside this update is what ties
    // the listener's callbacks to the second window.
    static_cast<void>(app.update_window(second, [&](AnyView&, Window& window, App& app) {
      listener->update(app, [&](Counter&, Context<Counter>& cx) {
        subscriptions.push_back(cx.subscribe_in<Ping>(
            *emitter, window,
            [&](Counter&, const Entity<Counter>&, const Ping& ping, Window& window, Context<Counter>&) {
              log.push_back("ping " + std::to_string(ping.value) + " in window " +
                            std::to_string(window.window_id().index));
            }));
        subscriptions.push_back(
            cx.observe_in(*emitter, window, [&](Counter&, const Entity<Counter>&, Window& window, Context<Counter>&) {
              log.push_back("observed in window " + std::to_string(window.window_id().index));
            }));
        // The task is stored outside, since dropping its handle would cancel it before it had run.
        task = cx.spawn_in(window, [&](WeakEntity<Counter> weak, AsyncWindowContext& async) {
          return record_window(weak, async, &log);
        });
        // Made but not called, so it shows no more than that such a callback can be built from
        // this context.
        auto process = cx.processor<int>([](Counter& state, int add, Window&, Context<Counter>&) {
          state.value += add;
          return state.value;
        });
        static_cast<void>(process);
      });
    }));
  });
  // Lets the spawned task finish before anything is emitted, which puts its line first in the log.
  cx.run_until_parked();
  cx.update([&](App& app) {
    // This update does not run inside a window, yet both callbacks are handed the second one. The
    // event and the notification are delivered in the order they were queued.
    emitter->update(app, [](Counter&, Context<Counter>& cx) {
      cx.emit(Ping{4});
      cx.notify();
    });
  });
  EXPECT_EQ(log, (std::vector<std::string>{"in window " + std::to_string(second.id.index),
                                           "ping 4 in window " + std::to_string(second.id.index),
                                           "observed in window " + std::to_string(second.id.index)}));
  static_cast<void>(first);
}

Task<void> count_later(WeakEntity<Counter> weak, AsyncApp& async, std::vector<std::string>* log) {
  co_await async.background_executor().timer(5ms);
  // The entity may have been released during the wait. The weak handle then yields an error
  // result, and the callback is not run.
  base::Result<int> updated =
      async.update_entity(weak, [](Counter& state, Context<Counter>&) { return ++state.value; });
  log->push_back(updated ? "updated " + std::to_string(*updated) : updated.error().message);
}

TEST(AsyncContexts, SpawnedTasksUpdateTheirEntityUntilItIsReleased) {
  TestAppContext cx;
  std::vector<std::string> log;
  std::optional<Entity<Counter>> entity;
  std::vector<Task<void>> tasks;
  // Stores each task, because one whose handle is dropped does not go on. The entity is passed on
  // weakly, so a waiting task does not keep it alive.
  auto spawn_one = [&](App& app) {
    tasks.push_back(entity->update(app, [&](Counter&, Context<Counter>& cx) {
      return cx.spawn([&](WeakEntity<Counter> weak, AsyncApp& async) { return count_later(weak, async, &log); });
    }));
  };
  cx.update([&](App& app) {
    entity = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
    spawn_one(app);
    spawn_one(app);
  });
  // Exactly the length of the timers, so both are due. They finish in the order they were spawned
  // and see the value as 1 and then 2.
  cx.advance_clock(5ms);
  EXPECT_EQ(log, (std::vector<std::string>{"updated 1", "updated 2"}));
  cx.update([&](App& app) {
    spawn_one(app);
    // The task has been spawned but its timer is not yet due, so it wakes to find the entity gone
    // and logs the error text.
    entity.reset();
  });
  cx.advance_clock(5ms);
  EXPECT_EQ(log.back(), "entity released");
  cx.update([&](App& app) {
    // Spawning does not run the body at once; it waits for the executor. That leaves room to drop
    // the handle before run_until_parked would have started it.
    tasks.push_back(app.spawn([&](AsyncApp&) -> Task<void> {
      log.push_back("never");
      co_return;
    }));
  });
  tasks.clear();
  cx.run_until_parked();
  EXPECT_NE(log.back(), "never") << "dropping the handle cancelled the task";
}

TEST(AsyncContexts, WindowStepsReportClosedWindowsAndReleasedEntities) {
  TestAppContext cx;
  // These live past the update that makes them, and the rest of the test uses them from outside,
  // while the app is free, on loan or gone.
  std::optional<AsyncWindowContext> window_cx;
  std::optional<AsyncApp> async;
  std::optional<WeakEntity<Counter>> released;
  std::optional<Entity<Counter>> unbound;
  cx.update([&](App& app) {
    const AnyWindowHandle window = open_window(app);
    async = app.to_async();
    window_cx.emplace(app.to_async(), window);
    unbound = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
    // The only strong handle is this local, so the entity is released when the update ends and the
    // weak handle kept outside refers to nothing.
    Entity<Counter> gone = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
    released = gone.downgrade();
  });
  EXPECT_EQ(window_cx->update([](AnyView&, Window&, App&) { return 1; }).value(), 1);
  EXPECT_EQ(async->update_entity(*released, [](Counter&, Context<Counter>&) {}).error().message, "entity released");
  // The entity is alive but was never tied to a window, so there is no window to run the callback
  // in.
  EXPECT_EQ(async->update_in(unbound->downgrade(), [](Counter&, Window&, Context<Counter>&) {}).error().message,
            "entity has no current window");
  // The context has an open window of its own, but this call looks for the entity's window, and
  // there is none.
  EXPECT_EQ(window_cx->update_window_entity(*unbound, [](Counter&, Window&, Context<Counter>&) {}).error().message,
            "entity has no current window");
  cx.update([&](App& app) {
    // An asynchronous step taken while an update runs gets an error back and does not stop the
    // program, unlike the nested update of an entity.
    EXPECT_EQ(async->update([](App&) {}).error().message, "already borrowed") << "the update in progress holds it";
    static_cast<void>(
        app.update_window(window_cx->window_handle(), [](AnyView&, Window& window, App&) { window.remove_window(); }));
  });
  // The context outlives its window and reports the closing as an error.
  EXPECT_EQ(window_cx->update([](AnyView&, Window&, App&) {}).error().message, "window not found");
  // Comes last because the steps above need the app. The asynchronous handle does not keep it
  // alive and can still be asked afterwards, when it reports the release.
  cx.release_app();
  EXPECT_EQ(async->update([](App&) {}).error().message, "app was released");
}

}  // namespace
}  // namespace fendrel
