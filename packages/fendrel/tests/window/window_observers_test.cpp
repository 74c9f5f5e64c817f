// A window's observer sets (bounds, appearance, title-bar button layout,
// visibility, activation), driven by the test platform's window reports:
// calls per change, dropping and declining, registering and dropping during
// a walk, the entity forms, and closed windows.
#include "fendrel/window/window.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/window_fixture.h"
#include "fendrel/util/log.h"

namespace fendrel {
namespace {

using testing::TestAppContext;
using testing::in_window;
using testing::open_view;
using testing::test_window;

using ObserverFn = std::function<bool(Window&, App&)>;

// An entity that observes windows on its own behalf.
struct WindowWatcher {
  // Raised by the entity forms of the observers, and read back by the tests through the entity.
  int calls = 0;
};

// One observer set: how to join it through the window and through an
// entity's context, how to make the platform report the `n`th change
// (n = 1, 2, ...; each differs from the one before), and how an observer
// raises the same notification again from inside its call.
struct ObservedSet {
  // Added to the failure messages, since each test loops over all the sets and would not otherwise
  // say which one failed.
  const char* name;
  std::function<Subscription(Window&, ObserverFn)> observe;
  std::function<Subscription(Context<WindowWatcher>&, Window&)> observe_in;
  std::function<void(TestAppContext&, AnyWindowHandle, int)> change;
  std::function<void(Window&, App&)> raise_again;
};

// One table for the five sets lets the tests below state a rule once and check it against each of
// them.
std::vector<ObservedSet> observed_sets() {
  // The lambdas in the table outlive this function, so they capture this helper by copy.
  auto count_call = [](WindowWatcher& watcher) { ++watcher.calls; };
  return {
      {"bounds",
       [](Window& w, ObserverFn f) { return w.observe_window_bounds(std::move(f)); },
       [=](Context<WindowWatcher>& cx, Window& w) {
         // The entity's callback returns nothing, so unlike the window form it has no way to
         // decline further calls.
         return cx.observe_window_bounds(w, [=](WindowWatcher& s, Window&, Context<WindowWatcher>&) { count_call(s); });
       },
       [](TestAppContext& cx, AnyWindowHandle h, int n) {
         // The width becomes 101, 102 and so on, so each report is a real change of size while the
         // height stays the same.
         test_window(cx, h).simulate_resize({px(100.0f + static_cast<float>(n)), px(80)});
       },
       [](Window& w, App& app) { w.bounds_changed(app); }},
      {"appearance",
       [](Window& w, ObserverFn f) { return w.observe_window_appearance(std::move(f)); },
       [=](Context<WindowWatcher>& cx, Window& w) {
         return cx.observe_window_appearance(w,
                                             [=](WindowWatcher& s, Window&, Context<WindowWatcher>&) { count_call(s); });
       },
       [](TestAppContext& cx, AnyWindowHandle h, int n) {
         // Odd numbers give dark and even ones light, so consecutive reports differ.
         test_window(cx, h).simulate_appearance_change(n % 2 ? WindowAppearance::Dark : WindowAppearance::Light);
         // The window takes the new appearance on a later turn of the loop.
         cx.run_until_parked();
       },
       [](Window& w, App& app) { w.appearance_changed(app); }},
      {"button layout",
       [](Window& w, ObserverFn f) { return w.observe_window_button_layout(std::move(f)); },
       [=](Context<WindowWatcher>& cx, Window& w) {
         // This set's report carries no value, so its `change` ignores the number and each report
         // counts as a change.
         return cx.observe_window_button_layout(
             w, [=](WindowWatcher& s, Window&, Context<WindowWatcher>&) { count_call(s); });
       },
       [](TestAppContext& cx, AnyWindowHandle h, int) { test_window(cx, h).simulate_button_layout_change(); },
       [](Window& w, App& app) { w.button_layout_changed(app); }},
      {"visibility",
       [](Window& w, ObserverFn f) {
         // Visibility observers take the new visibility as an extra argument. The wrapper drops it
         // to fit the common signature and passes the result on, so declining works here as in the
         // other sets.
         return w.observe_window_visibility([f = std::move(f)](WindowVisibility, Window& w, App& app) {
           return f(w, app);
         });
       },
       [=](Context<WindowWatcher>& cx, Window& w) {
         return cx.observe_window_visibility(
             w, [=](WindowWatcher& s, WindowVisibility, Window&, Context<WindowWatcher>&) { count_call(s); });
       },
       [](TestAppContext& cx, AnyWindowHandle h, int n) {
         // A window opens visible, so the first report has to be Occluded to count as a change.
         test_window(cx, h).simulate_visibility_change(n % 2 ? WindowVisibility::Occluded : WindowVisibility::Visible);
       },
       // Minimising hides the window without a callback; the window reads
       // the new visibility at once.
       [](Window& w, App& app) {
         // After a first change to Occluded this makes the window Hidden, a real change. If nobody
         // is told, it is because a walk is in progress and not because the value stayed the same.
         w.platform_window().minimize();
         w.refresh_visibility(app);
       }},
      {"activation",
       [](Window& w, ObserverFn f) { return w.observe_window_activation(std::move(f)); },
       [=](Context<WindowWatcher>& cx, Window& w) {
         return cx.observe_window_activation(w,
                                             [=](WindowWatcher& s, Window&, Context<WindowWatcher>&) { count_call(s); });
       },
       [](TestAppContext& cx, AnyWindowHandle h, int n) { test_window(cx, h).simulate_active_status_change(n % 2); },
       [](Window& w, App& app) { w.active_status_changed(!w.is_window_active(), app); }},
  };
}

AnyWindowHandle open_observed_window(TestAppContext& cx) {
  return open_view<testing::Blank>(cx, [](auto&) { return testing::Blank{}; });
}

// Three observers differ in how they end: one stays, one declines by returning false, one has its
// subscription dropped. Four changes then show who is still told.
TEST(WindowObservers, EachChangeReachesEveryObserverOnceInOrderUntilDroppedOrDeclined) {
  for (const ObservedSet& set : observed_sets()) {
    TestAppContext cx;
    const AnyWindowHandle handle = open_observed_window(cx);
    std::vector<std::string> log;
    // Optionals let the test end a subscription at a chosen moment. They are declared after the
    // log, so they are destroyed before it and no observer outlives what it refers to.
    std::optional<Subscription> kept, declining, dropped;
    in_window(cx, handle, [&](Window& window, App&) {
      kept = set.observe(window, [&](Window& w, App&) {
        EXPECT_EQ(w.window_id(), handle.id) << set.name;
        log.push_back("kept");
        return true;
      });
      declining = set.observe(window, [&](Window&, App&) {
        log.push_back("declining");
        // Returning false takes effect after this call, so the first change still logs "declining"
        // and later ones do not.
        return false;
      });
      dropped = set.observe(window, [&](Window&, App&) {
        log.push_back("dropped");
        return true;
      });
    });
    set.change(cx, handle, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"kept", "declining", "dropped"})) << set.name;
    log.clear();
    dropped.reset();
    set.change(cx, handle, 2);
    // Changes 2 and 3 each add a single "kept": "dropped" left through its subscription,
    // "declining" through its own result.
    set.change(cx, handle, 3);
    EXPECT_EQ(log, (std::vector<std::string>{"kept", "kept"})) << set.name;
    // The declined observer is gone already: dropping its subscription now
    // finds nothing to remove.
    declining.reset();
    log.clear();
    // With the last subscription gone the set has no observers left, and a change must pass
    // without a call.
    kept.reset();
    set.change(cx, handle, 4);
    EXPECT_TRUE(log.empty()) << set.name;
  }
}

TEST(WindowObservers, ObserversMayJoinAndLeaveWhileTheSetIsBeingTold) {
  for (const ObservedSet& set : observed_sets()) {
    TestAppContext cx;
    const AnyWindowHandle handle = open_observed_window(cx);
    std::vector<std::string> log;
    // Declared ahead of the observers, because their lambdas reset or assign these variables while
    // the set is being told.
    std::optional<Subscription> self_dropping, joining, later, joined;
    in_window(cx, handle, [&](Window& window, App&) {
      // Drops its own subscription and asks to stay: it goes all the same.
      self_dropping = set.observe(window, [&](Window&, App&) {
        log.push_back("self-dropping");
        // The subscription is assigned before the first change arrives, so the observer finds it
        // here and removes itself in the middle of its own call.
        self_dropping.reset();
        return true;
      });
      // On its first call drops a later observer and registers a new one.
      joining = set.observe(window, [&](Window& w, App&) {
        log.push_back("joining");
        // `joined` also serves as the mark of the first call; without the check each change would
        // drop and register again.
        if (!joined) {
          // "later" was registered and due in this same walk. Dropped before its turn, it must not
          // be called any more.
          later.reset();
          // An observer registered during a walk is first told at the next change.
          joined = set.observe(w, [&](Window&, App&) {
            log.push_back("joined");
            return true;
          });
        }
        return true;
      });
      later = set.observe(window, [&](Window&, App&) {
        log.push_back("later");
        return true;
      });
    });
    set.change(cx, handle, 1);
    // "later" was dropped before its turn and "joined" has to wait, so two of the four names
    // appear. The second change then finds "joining" and "joined".
    EXPECT_EQ(log, (std::vector<std::string>{"self-dropping", "joining"})) << set.name;
    log.clear();
    set.change(cx, handle, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"joining", "joined"})) << set.name;
  }
}

TEST(WindowObservers, TheSameNotificationRaisedInsideAnObserverReachesNobodyAndTheWalkGoesOn) {
  for (const ObservedSet& set : observed_sets()) {
    TestAppContext cx;
    const AnyWindowHandle handle = open_observed_window(cx);
    std::vector<std::string> log;
    std::optional<Subscription> first, second;
    in_window(cx, handle, [&](Window& window, App&) {
      first = set.observe(window, [&](Window& w, App& app) {
        log.push_back("first");
        // If this nested notification started a walk of its own, "first" would be called again
        // from inside itself.
        set.raise_again(w, app);
        return true;
      });
      second = set.observe(window, [&](Window&, App&) {
        log.push_back("second");
        return true;
      });
    });
    set.change(cx, handle, 1);
    // One entry each: the nested notification added none, and it did not keep "second" from
    // getting its call for the outer change.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"})) << set.name;
  }
}

TEST(WindowObservers, AnEntitysObserverRunsInItsUpdateAndStopsOnceItIsReleased) {
  for (const ObservedSet& set : observed_sets()) {
    TestAppContext cx;
    const AnyWindowHandle handle = open_observed_window(cx);
    // An optional, so that the test can give up its handle at a chosen point and have the entity
    // released.
    std::optional<Entity<WindowWatcher>> watcher =
        cx.update([](App& app) { return app.new_entity<WindowWatcher>([](auto&) { return WindowWatcher{}; }); });
    // Held outside the entity, so the subscription's lifetime and the entity's can end separately.
    std::optional<Subscription> held_elsewhere;
    in_window(cx, handle, [&](Window& window, App& app) {
      watcher->update(app, [&](WindowWatcher&, Context<WindowWatcher>& wcx) {
        // The entity form needs the entity's own context, so it is registered from inside an
        // update.
        held_elsewhere = set.observe_in(wcx, window);
      });
    });
    set.change(cx, handle, 1);
    set.change(cx, handle, 2);
    EXPECT_EQ(cx.update([&](App& app) { return watcher->read(app).calls; }), 2) << set.name;
    // Released while its subscription lives on: never called again, and the
    // subscription can still be dropped later.
    std::shared_ptr<int> released_calls = std::make_shared<int>(-1);
    cx.update([&](App& app) {
      watcher->update(app, [&](WindowWatcher&, Context<WindowWatcher>& wcx) {
        // The release hook copies out the final count, since the entity cannot be read afterwards.
        // It is detached because nothing holds its subscription, and the starting value of -1
        // tells a hook that did not run from a count of zero.
        wcx.on_release([released_calls](WindowWatcher& state, App&) { *released_calls = state.calls; }).detach();
      });
      // Gives up the test's handle. The entity is released by the time this update has returned,
      // as the check after it shows.
      watcher.reset();
    });
    EXPECT_EQ(*released_calls, 2) << set.name;
    // The entity is gone but its subscription is not. These changes have to pass without reaching
    // it, and so does the one after the subscription is dropped.
    set.change(cx, handle, 3);
    set.change(cx, handle, 4);
    held_elsewhere.reset();
    set.change(cx, handle, 5);
  }
}

TEST(WindowObservers, AClosedWindowTellsNoObserverAndItsSubscriptionsDropSafely) {
  TestAppContext cx;
  const AnyWindowHandle handle = open_observed_window(cx);
  std::optional<Entity<WindowWatcher>> watcher =
      cx.update([](App& app) { return app.new_entity<WindowWatcher>([](auto&) { return WindowWatcher{}; }); });
  int calls = 0;
  // Each set adds two subscriptions, one through the window and one through the entity, and all of
  // them outlive the window.
  std::vector<Subscription> subscriptions;
  const std::vector<ObservedSet> sets = observed_sets();
  in_window(cx, handle, [&](Window& window, App& app) {
    for (const ObservedSet& set : sets) {
      subscriptions.push_back(set.observe(window, [&](Window&, App&) {
        ++calls;
        return true;
      }));
      watcher->update(app, [&](WindowWatcher&, Context<WindowWatcher>& wcx) {
        subscriptions.push_back(set.observe_in(wcx, window));
      });
    }
  });
  // An appearance report whose task runs only after the window closed.
  test_window(cx, handle).simulate_appearance_change(WindowAppearance::Dark);
  // Closing comes before the loop runs again, so the appearance task queued just above finds its
  // window gone.
  test_window(cx, handle).simulate_close();
  cx.run_until_parked();
  EXPECT_EQ(cx.platform()->window(handle.id), nullptr);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(cx.update([&](App& app) { return watcher->read(app).calls; }), 0);
  // The late appearance task accounts for the one error expected. Its text is matched by its
  // beginning, so whatever follows may vary.
  const std::vector<std::string> errors = cx.logs().messages(LogLevel::Error, "fendrel::window");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("window not found", 0), 0u) << errors[0];
  // The sets outlived their window through the subscriptions.
  subscriptions.clear();
}

TEST(WindowObservers, VisibilityTellsOnlyChangesAndAppearanceEveryReport) {
  struct VisibilityCase {
    WindowVisibility reported;
    // An empty list means that the report must not reach the observer.
    std::vector<std::string> told;
  };
  // The rows are a sequence played on one window, and each is judged against the visibility the
  // row before it left behind. The second Occluded is silent for that reason, so the order
  // matters.
  const VisibilityCase visibility_cases[] = {
      {WindowVisibility::Visible, {}},  // as the window opened
      {WindowVisibility::Occluded, {"occluded"}},
      {WindowVisibility::Occluded, {}},
      {WindowVisibility::Hidden, {"hidden"}},
      {WindowVisibility::Visible, {"visible"}},
  };
  TestAppContext cx;
  const AnyWindowHandle handle = open_observed_window(cx);
  std::vector<std::string> told;
  int appearances = 0;
  std::optional<Subscription> visibility, appearance;
  in_window(cx, handle, [&](Window& window, App&) {
    visibility = window.observe_window_visibility([&](WindowVisibility v, Window& w, App&) {
      // The window already holds the new visibility when its observers run, so the argument and
      // the getter agree.
      EXPECT_EQ(w.visibility(), v);
      told.push_back(v == WindowVisibility::Visible    ? "visible"
                     : v == WindowVisibility::Occluded ? "occluded"
                                                       : "hidden");
      return true;
    });
    appearance = window.observe_window_appearance([&](Window& w, App&) {
      EXPECT_EQ(w.appearance(), WindowAppearance::Light);
      ++appearances;
      return true;
    });
  });
  for (const VisibilityCase& c : visibility_cases) {
    told.clear();
    test_window(cx, handle).simulate_visibility_change(c.reported);
    EXPECT_EQ(told, c.told) << static_cast<int>(c.reported);
  }
  // The same appearance twice: told both times.
  test_window(cx, handle).simulate_appearance_change(WindowAppearance::Light);
  test_window(cx, handle).simulate_appearance_change(WindowAppearance::Light);
  EXPECT_EQ(appearances, 0);  // not inside the platform's call
  cx.run_until_parked();
  // Two equal reports give two calls: appearance reports are neither compared with the current
  // value nor merged while they wait.
  EXPECT_EQ(appearances, 2);
}

TEST(WindowObservers, ActivationIsToldWithTheNewStateBeforeTheBoundsAreReadAgain) {
  TestAppContext cx;
  const AnyWindowHandle handle = open_observed_window(cx);
  std::vector<std::string> log;
  std::optional<Subscription> activation, bounds;
  in_window(cx, handle, [&](Window& window, App&) {
    activation = window.observe_window_activation([&](Window& w, App&) {
      log.push_back(w.is_window_active() ? "active" : "inactive");
      return true;
    });
    bounds = window.observe_window_bounds([&](Window& w, App&) {
      // The width is logged as a whole number, which shows which geometry the observer saw.
      log.push_back("bounds " + std::to_string(static_cast<int>(w.viewport_size().width.value())));
      return true;
    });
  });
  // Gives the window a width the log can recognise. The entry made by the resize itself is
  // cleared, so what follows stems from activation alone.
  test_window(cx, handle).simulate_resize({px(240), px(80)});
  log.clear();
  test_window(cx, handle).simulate_active_status_change(false);
  test_window(cx, handle).simulate_active_status_change(true);
  // Each activation change logs its new state first and then the bounds, which are told again
  // although the width is still 240.
  EXPECT_EQ(log, (std::vector<std::string>{"inactive", "bounds 240", "active", "bounds 240"}));
}

TEST(WindowObservers, ZoomTellsTheBoundsObserversTheNewGeometry) {
  TestAppContext cx;
  const AnyWindowHandle handle = open_observed_window(cx);
  std::vector<float> scales;
  in_window(cx, handle, [&](Window& window, App& app) {
    // Kept in a local while the zoom changes, because dropping the subscription would end the
    // observer.
    Subscription bounds = window.observe_window_bounds([&](Window& w, App&) {
      scales.push_back(w.scale_factor());
      return true;
    });
    window.set_zoom(2, app);
    window.set_zoom(2, app);  // not a change
    window.set_zoom(0, app);  // refused
    std::move(bounds).detach();
  });
  // One entry for three calls: setting 2 again and setting 0 tell nobody. The value 2 shows that
  // the scale factor already includes the zoom when the observers run.
  EXPECT_EQ(scales, (std::vector<float>{2.0f}));
}

}  // namespace
}  // namespace fendrel
