// The update cycle: merging of notifications, observers and subscriptions
// with their deferred activation, emits, releases inside a flush, nested
// scopes, deferred work, leases and globals.
#include "fendrel/app/app.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/test_app_context.h"

namespace fendrel {
namespace {

using testing::TestAppContext;

struct Tally {
  int value = 0;
};
// Owns at most one handle, of whatever entity type. Destroying a Holder drops that handle, which
// is how the release of one entity can bring about the release of another.
struct Holder {
  std::optional<AnyEntity> held;
};
struct Saved {
  std::string text;
};
struct Deleted {
  int index;
};
// Reports its own end: a Theme with a log attached appends its name when it is destroyed. The log
// is borrowed, so it has to outlive every Theme that still points at it.
struct Theme {
  std::string name = "default";
  std::vector<std::string>* released = nullptr;
  Theme() = default;
  Theme(std::string name, std::vector<std::string>* released) : name(std::move(name)), released(released) {}
  // The exchange leaves the source without a log, so a moved-from temporary dies silently and each
  // value is recorded once. With a plain pointer copy the temporaries passed to set_global would
  // add entries of their own.
  Theme(Theme&& other) noexcept : name(std::move(other.name)), released(std::exchange(other.released, nullptr)) {}
  // A Theme cannot be overwritten in place, so replacing one has to go through the destructor that
  // does the logging.
  Theme& operator=(Theme&&) = delete;
  ~Theme() {
    if (released)
      released->push_back(name);
  }
};

// The returned handle keeps the entity alive. A test that needs the entity in a later update has
// to store the handle outside the update's lambda.
Entity<Tally> new_counter(App& app) {
  return app.new_entity<Tally>([](Context<Tally>&) { return Tally{}; });
}

TEST(Effects, TwoNotifiesOfOneEntityCallItsObserverOnce) {
  TestAppContext cx;
  int calls = 0;
  // Held out here because the second update needs both. Locals are destroyed in reverse order, so
  // the subscription and the handle go before cx.
  std::optional<Entity<Tally>> entity;
  std::optional<Subscription> subscription;
  cx.update([&](App& app) {
    entity = new_counter(app);
    subscription = app.observe(*entity, [&](Entity<Tally>, App&) { ++calls; });
  });
  cx.update([&](App& app) {
    app.notify(entity->entity_id());
    app.notify(entity->entity_id());
    // Effects wait until the outermost update closes, so the queue can still be counted here,
    // before the observer has run.
    EXPECT_EQ(app.pending_effect_count(), 1u) << "the second notification merged into the first";
  });
  EXPECT_EQ(calls, 1);
}

TEST(Effects, AnObserverThatNotifiesAgainRunsAgainInTheSameFlushAfterTheWaitingEffects) {
  TestAppContext cx;
  std::vector<std::string> log;
  std::optional<Entity<Tally>> entity;
  std::optional<Subscription> subscription;
  cx.update([&](App& app) {
    entity = new_counter(app);
    subscription = app.observe(*entity, [&](Entity<Tally> observed, App& app) {
      log.push_back("observer");
      // Just the first call notifies again: it finds one entry in the log, while the second call
      // finds three. Without the guard each run would queue the next and the flush would not end.
      if (log.size() == 1)
        app.notify(observed.entity_id());
    });
  });
  cx.update([&](App& app) {
    // The queue starts as notification, deferred callback. The observer's own notification does
    // not merge with the one being delivered; it joins behind the deferred callback, which gives
    // observer, waiting, observer.
    app.notify(entity->entity_id());
    app.defer([&](App&) { log.push_back("waiting"); });
  });
  EXPECT_EQ(log, (std::vector<std::string>{"observer", "waiting", "observer"}));
}

TEST(Effects, AnObserverSeesOnlyTheNotificationsQueuedAfterItsRegistration) {
  TestAppContext cx;
  std::vector<std::string> log;
  std::optional<Entity<Tally>> entity;
  std::vector<Subscription> subscriptions;
  cx.update([&](App& app) { entity = new_counter(app); });
  // Registrations and notifications take effect in queue order. Both observers exist before the
  // flush starts, but when the notification is delivered the first is active and the second is not
  // yet.
  cx.update([&](App& app) {
    subscriptions.push_back(app.observe(*entity, [&](Entity<Tally>, App&) { log.push_back("before"); }));
    app.notify(entity->entity_id());
    subscriptions.push_back(app.observe(*entity, [&](Entity<Tally>, App&) { log.push_back("after"); }));
  });
  EXPECT_EQ(log, std::vector<std::string>{"before"});
  cx.update([&](App& app) { app.notify(entity->entity_id()); });
  // Both are active by now, so this update adds two entries, in the order of registration, to the
  // one already there.
  EXPECT_EQ(log, (std::vector<std::string>{"before", "before", "after"}));
}

TEST(Effects, EmitsAreDeliveredEachTimeAndOnlyToSubscribersOfTheirType) {
  TestAppContext cx;
  std::vector<std::string> log;
  std::optional<Entity<Tally>> emitter;
  std::vector<Subscription> subscriptions;
  cx.update([&](App& app) {
    emitter = new_counter(app);
    subscriptions.push_back(app.subscribe<Saved>(
        *emitter, [&](Entity<Tally>, const Saved& event, App&) { log.push_back("saved " + event.text); }));
    subscriptions.push_back(app.subscribe<Deleted>(
        *emitter, [&](Entity<Tally>, const Deleted& event, App&) {
          log.push_back("deleted " + std::to_string(event.index));
        }));
  });
  cx.update([&](App& app) {
    // Events carry a payload and are not merged the way two notifications of one entity are: both
    // Saved values arrive, in the order they were emitted.
    emitter->update(app, [](Tally&, Context<Tally>& cx) {
      cx.emit(Saved{"a"});
      cx.emit(Saved{"b"});
    });
  });
  EXPECT_EQ(log, (std::vector<std::string>{"saved a", "saved b"}));
  cx.update([&](App& app) { emitter->update(app, [](Tally&, Context<Tally>& cx) { cx.emit(Deleted{3}); }); });
  EXPECT_EQ(log.back(), "deleted 3") << "the subscriber of the other type stayed subscribed";
  EXPECT_EQ(cx.with_app([](App& app) { return app.event_arena().value_count(); }), 0u)
      << "the events were cleared with the flush";
}

TEST(Effects, ASubscriptionMadeAfterAnEmitInTheSameUpdateMissesIt) {
  TestAppContext cx;
  int calls = 0;
  std::optional<Entity<Tally>> emitter;
  std::optional<Subscription> subscription;
  cx.update([&](App& app) { emitter = new_counter(app); });
  // The event is queued ahead of the subscription's activation, so it is delivered while nobody
  // listens, although the subscription object exists before the flush begins.
  cx.update([&](App& app) {
    emitter->update(app, [](Tally&, Context<Tally>& cx) { cx.emit(Saved{"early"}); });
    subscription = app.subscribe<Saved>(*emitter, [&](Entity<Tally>, const Saved&, App&) { ++calls; });
  });
  EXPECT_EQ(calls, 0);
}

TEST(Effects, DroppingTheLastHandleInACallbackReleasesTheEntityBeforeTheNextEffect) {
  TestAppContext cx;
  std::vector<std::string> log;
  std::optional<Entity<Tally>> trigger;
  std::optional<Entity<Holder>> outer;
  std::optional<Subscription> subscription;
  cx.update([&](App& app) {
    trigger = new_counter(app);
    // The outer entity holds the only handle of the inner one, so releasing
    // the outer releases the inner in the same step.
    Entity<Tally> inner = app.new_entity<Tally>([&](Context<Tally>& cx) {
      // Detaching keeps the callback registered without a Subscription to store. The returned
      // object is a temporary and would otherwise be destroyed at the end of this statement.
      cx.on_release([&](Tally&, App&) { log.push_back("inner released"); }).detach();
      return Tally{};
    });
    outer = app.new_entity<Holder>([&](Context<Holder>& cx) {
      cx.on_release([&](Holder&, App&) { log.push_back("outer released"); }).detach();
      // The local inner handle still counts until the enclosing lambda returns. From then on the
      // one stored here is the last.
      return Holder{inner.any()};
    });
    subscription = app.observe(*trigger, [&](Entity<Tally>, App&) {
      // Logged before the reset, so that the releases it causes can only come after this entry.
      log.push_back("observer drops the handle");
      outer.reset();
    });
  });
  // The deferred callback is queued before the handle is dropped, yet it runs after both releases:
  // released entities are dealt with between two effects and do not line up behind the waiting
  // ones.
  cx.update([&](App& app) {
    app.notify(trigger->entity_id());
    app.defer([&](App&) { log.push_back("next effect"); });
  });
  EXPECT_EQ(log, (std::vector<std::string>{"observer drops the handle", "outer released", "inner released",
                                           "next effect"}));
}

TEST(Effects, AReleasedEntitysObserversAndSubscriptionsGoUncalled) {
  TestAppContext cx;
  int calls = 0;
  std::optional<Entity<Tally>> entity;
  std::vector<Subscription> subscriptions;
  cx.update([&](App& app) {
    entity = new_counter(app);
    subscriptions.push_back(app.observe(*entity, [&](Entity<Tally>, App&) { ++calls; }));
    subscriptions.push_back(app.subscribe<Saved>(*entity, [&](Entity<Tally>, const Saved&, App&) { ++calls; }));
  });
  cx.update([&](App& app) {
    entity->update(app, [](Tally&, Context<Tally>& cx) {
      cx.notify();
      cx.emit(Saved{});
    });
    // This is the last handle, dropped after both effects were queued but before the flush.
    // Neither is delivered, so calls stays 0, where a live entity would have brought it to 2.
    entity.reset();
  });
  EXPECT_EQ(calls, 0);
  subscriptions.clear();  // dropping them afterwards does nothing
}

TEST(Effects, AScopeOpenedDuringAFlushNeverStartsASecondFlush) {
  TestAppContext cx;
  std::vector<std::string> log;
  cx.update([&](App& app) {
    app.defer([&](App& app) {
      app.update([&](App& app) {
        EXPECT_TRUE(app.flushing_effects());
        // Two, because the outer update stays open while its flush runs and the nested one adds
        // its own.
        EXPECT_EQ(app.pending_updates(), 2u);
        // Closing the nested scope does not run this callback. The flush already in progress takes
        // it up after the current callback returns, so "nested scope closed" is logged first.
        app.defer([&](App&) { log.push_back("queued in the nested scope"); });
      });
      log.push_back("nested scope closed");
    });
  });
  EXPECT_EQ(log, (std::vector<std::string>{"nested scope closed", "queued in the nested scope"}));
  // The count has to return to zero: anything left over would make a later update look nested, and
  // its effects would wait for an outer scope that never closes.
  EXPECT_EQ(cx.with_app([](App& app) { return app.pending_updates(); }), 0u);
}

TEST(Effects, ReadingOrUpdatingAnEntityInsideItsOwnUpdateIsFatal) {
  const std::string name = type_name<Tally>();
  {
    // The fatal statement breaks off in the middle of an update, so this context is not used again
    // and the second case builds its own.
    TestAppContext cx;
    EXPECT_FATAL(cx.update([&](App& app) {
      Entity<Tally> entity = new_counter(app);
      // The state is on loan to the outer update for as long as its callback runs. Reading through
      // the inner context reaches the same app and finds the loan.
      entity.update(app, [&](Tally&, Context<Tally>& cx) { static_cast<void>(entity.read(cx)); });
    }),
                 "cannot read " + name + " while it is already being updated");
  }
  {
    TestAppContext cx;
    EXPECT_FATAL(cx.update([&](App& app) {
      Entity<Tally> entity = new_counter(app);
      entity.update(app, [&](Tally&, Context<Tally>& cx) {
        entity.update(cx, [](Tally&, Context<Tally>&) {});
      });
    }),
                 "cannot update " + name + " while it is already being updated");
  }
}

TEST(Effects, ContextNotifyAndUpdateResults) {
  TestAppContext cx;
  int calls = 0;
  std::optional<Entity<Tally>> entity;
  std::optional<Subscription> subscription;
  cx.update([&](App& app) {
    entity = new_counter(app);
    // An entity update returns whatever its callback returns, which is how the subscription gets
    // out of the context that made it.
    subscription = entity->update(app, [&](Tally&, Context<Tally>& cx) {
      // Adds up the values seen instead of counting calls. One call after the change gives 5; a
      // call before it would add 0 and a second one after it would give 10.
      return cx.observe_self([&](Tally& state, Context<Tally>&) { calls += state.value; });
    });
  });
  const int result = cx.update([&](App& app) {
    return entity->update(app, [](Tally& state, Context<Tally>& cx) {
      state.value = 5;
      cx.notify();
      return state.value * 2;
    });
  });
  EXPECT_EQ(result, 10);
  EXPECT_EQ(calls, 5);
}

TEST(Effects, ElementsMadeOutsideADrawAreDroppedByTheNextFlushOnceNothingHoldsThem) {
  TestAppContext cx;
  int dropped = 0;
  struct Element {
    int* dropped;
    Element(int* dropped) : dropped(dropped) {}
    // As with Theme, a moved-from element must not count, or the expected total of 1 would depend
    // on how often the arena moves it.
    Element(Element&& other) noexcept : dropped(std::exchange(other.dropped, nullptr)) {}
    ~Element() {
      if (dropped)
        ++*dropped;
    }
  };
  cx.update([&](App&) {
    // The result of the allocation is discarded at once, so nothing holds the element when the
    // update closes and its flush clears the arena.
    static_cast<void>(with_element_arena([&](Arena& arena) { return arena.alloc([&] { return Element(&dropped); }); }));
  });
  EXPECT_EQ(dropped, 1);
}

TEST(Globals, ChangesNotifyObserversOncePerFlushAndReplacedValuesAreReleased) {
  TestAppContext cx;
  std::vector<std::string> released;
  int notified = 0;
  std::optional<Subscription> subscription;
  cx.update([&](App& app) {
    subscription = app.observe_global<Theme>([&](App&) {
      ++notified;
      // The observer returns true each time and goes on being called, as the counts 1, 2 and 3
      // below show.
      return true;
    });
  });
  cx.update([&](App& app) {
    app.set_global(Theme("dark", &released));
    // Replacing destroys the old value at once, not in the flush, so "dark" is already logged on
    // the next line. The two notifications merge into one call.
    app.set_global(Theme("light", &released));
    EXPECT_EQ(released, std::vector<std::string>{"dark"});
    EXPECT_EQ(app.global<Theme>().name, "light");
  });
  EXPECT_EQ(notified, 1);
  // Asking for mutable access is what queues the notification, whether or not the caller then
  // changes anything.
  cx.update([&](App& app) { app.global_mut<Theme>().name = "changed"; });
  EXPECT_EQ(notified, 2);
  cx.update([&](App& app) {
    // Takes the value out of the app. The log is destroyed before cx, so a Theme still holding its
    // address must not remain there at the end; the default made below has none.
    Theme taken = app.remove_global<Theme>();
    EXPECT_EQ(taken.name, "changed");
    EXPECT_FALSE(app.has_global<Theme>());
    EXPECT_EQ(app.default_global<Theme>().name, "default");
  });
  // Removing the value and creating the default happen in one update, so together they add one
  // call.
  EXPECT_EQ(notified, 3);
}

TEST(Globals, MissingGlobalsAreFatalWithTheTypesName) {
  TestAppContext cx;
  const std::string name = type_name<Theme>();
  cx.with_app([&](App& app) {
    EXPECT_FATAL(static_cast<void>(app.global<Theme>()), "no state of type " + name + " exists");
    EXPECT_FATAL(static_cast<void>(app.global_mut<Theme>()), "no state of type " + name + " exists");
    EXPECT_FATAL(static_cast<void>(app.remove_global<Theme>()), "no global added for " + name);
    // The count covers all three failed calls, so a second notification for the same type would
    // have shown here as 2.
    EXPECT_EQ(app.pending_effect_count(), 1u) << "the notification was queued before the failure, once";
  });
}

}  // namespace
}  // namespace fendrel
