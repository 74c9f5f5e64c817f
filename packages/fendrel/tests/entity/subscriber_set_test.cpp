// Subscriber sets: call order, activation, and every re-entrant use from
// inside a walk.
#include "fendrel/entity/subscriber_set.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel {
namespace {

// Callbacks get the walk's log; they return whether to stay.
using Callback = std::function<bool(std::vector<std::string>&)>;
using Set = SubscriberSet<int, Callback>;

// Drives a SubscriberSet keyed by int, mostly through a fixture that registers callbacks, holds
// their subscriptions and logs which callbacks ran. A walk is one retain call on a key: a callback
// that answers false is removed, and a callback can change the set meanwhile through the fixture
// it captures. Dropping a subscription unsubscribes its callback, while detaching it leaves the
// callback in place. The table test walks twice because some changes made during a walk show only
// in the next one.
struct Fixture {
  Set set;
  std::vector<std::string> log;
  // Indexed by registration order across all keys. The optional lets a callback drop one
  // subscription with reset() without shifting the others.
  std::vector<std::optional<Subscription>> subscriptions;

  // Registers and activates; the subscription is kept at the returned index.
  std::size_t add(int key, Callback callback, bool activate = true) {
    // insert only registers the callback; until the returned activation is called, walks pass it
    // over.
    auto [subscription, activation] = set.insert(key, std::move(callback));
    if (activate)
      activation();
    subscriptions.emplace_back(std::move(subscription));
    return subscriptions.size() - 1;
  }
  Callback named(std::string name, bool keep = true) {
    return [name, keep](std::vector<std::string>& log) {
      log.push_back(name);
      return keep;
    };
  }
  void walk(int key) {
    // The callback gets the fixture's own log, so a nested walk would write into the same list as
    // the outer one.
    set.retain(key, [&](Callback& callback) { return callback(log); });
  }
  // Leaves the log empty, so the next walk is compared on its own.
  std::vector<std::string> take_log() { return std::exchange(log, {}); }
};

TEST(SubscriberSet, CallbacksRunInRegistrationOrderAndOnlyOnceActivated) {
  Fixture f;
  f.add(1, f.named("a"));
  f.add(1, f.named("inactive"), /*activate=*/false);
  f.add(2, f.named("other key"));
  f.add(1, f.named("b"));
  f.walk(1);
  EXPECT_EQ(f.take_log(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(f.set.size(1), 3u) << "the inactive subscriber stays";
}

TEST(SubscriberSet, ReentrantUseDuringAWalk) {
  struct Case {
    const char* why;
    std::function<void(Fixture&)> arrange;
    std::vector<std::string> first_walk;
    std::vector<std::string> second_walk;
    // Subscribers under key 1 after the second walk, inactive ones included.
    std::size_t left;
    // Whether dropping every subscription afterwards empties the key; a
    // subscriber never activated stays until a walk after its activation.
    bool drops_empty_the_key = true;
  };
  const std::vector<Case> cases = {
      {"a callback registering under the walked key: not called by this walk, called after the others next time",
       [](Fixture& f) {
         f.add(1, [&f](std::vector<std::string>& log) {
           log.push_back("a");
           // Holds only in the first walk: adding "new" brings the size to 3, so the second walk
           // registers nothing more and the key ends with 3 subscribers.
           if (f.subscriptions.size() == 2)
             f.add(1, f.named("new"));
           return true;
         });
         f.add(1, f.named("b"));
       },
       {"a", "b"}, {"a", "b", "new"}, 3},
      {"a callback dropping a later subscription: the later one is not called and goes",
       [](Fixture& f) {
         f.add(1, [&f](std::vector<std::string>& log) {
           log.push_back("a");
           // In the second walk this optional is already empty, and the reset does nothing.
           f.subscriptions[1].reset();
           return true;
         });
         f.add(1, f.named("b"));
       },
       {"a"}, {"a"}, 1},
      {"a callback dropping an earlier subscription: not called again, removed by the next walk",
       [](Fixture& f) {
         f.add(1, f.named("a"));
         f.add(1, [&f](std::vector<std::string>& log) {
           log.push_back("b");
           // "a" has already run in this walk, so the drop shows only in the second log, which
           // holds just "b".
           f.subscriptions[0].reset();
           return true;
         });
       },
       {"a", "b"}, {"b"}, 1},
      {"a callback dropping its own subscription and answering keep: removed after its call",
       [](Fixture& f) {
         f.add(1, [&f](std::vector<std::string>& log) {
           log.push_back("a");
           // The callback is still running when its own subscription goes, so the set must keep it
           // alive until it returns; the drop then outweighs the answer true.
           f.subscriptions[0].reset();
           return true;
         });
       },
       {"a"}, {}, 0},
      {"a callback answering false: removed; its subscription's drop later does nothing",
       [](Fixture& f) {
         // subscriptions[0] is still held after the set has removed this callback, and is dropped
         // only by the clear at the end of the case.
         f.add(1, f.named("a", /*keep=*/false));
         f.add(1, f.named("b"));
       },
       {"a", "b"}, {"b"}, 1},
      {"a callback walking its own key again: the inner walk calls nobody, the outer goes on",
       [](Fixture& f) {
         f.add(1, [&f](std::vector<std::string>& log) {
           log.push_back("a");
           // If the inner walk called this callback again, the recursion would not end.
           f.walk(1);
           return true;
         });
         f.add(1, f.named("b"));
       },
       {"a", "b"}, {"a", "b"}, 2},
      {"a subscription dropped during the walk before its activation: stays skipped, never called",
       [](Fixture& f) {
         f.add(1, [&f](std::vector<std::string>& log) {
           log.push_back("a");
           f.subscriptions[1].reset();
           return true;
         });
         // Being inactive, this subscriber is still counted after both walks, so 2 are left, and
         // key 1 stays present even after the subscriptions are cleared.
         f.add(1, f.named("never"), /*activate=*/false);
       },
       {"a"}, {"a"}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Fixture f;
    c.arrange(f);
    f.walk(1);
    EXPECT_EQ(f.take_log(), c.first_walk);
    f.walk(1);
    EXPECT_EQ(f.take_log(), c.second_walk);
    EXPECT_EQ(f.set.size(1), c.left);
    EXPECT_EQ(f.set.contains(1), c.left > 0) << "a key without subscribers is absent";
    f.subscriptions.clear();
    EXPECT_EQ(f.set.contains(1), !c.drops_empty_the_key);
  }
}

TEST(SubscriberSet, IdsGrowAcrossKeysAndAreNeverReused) {
  Fixture f;
  f.add(2, f.named("x"));
  // Empties the set before the next ids are handed out, so the order under key 1 is checked after
  // an earlier subscriber has come and gone.
  f.subscriptions.clear();
  f.add(1, f.named("a"));
  f.add(1, f.named("b"));
  f.walk(1);
  EXPECT_EQ(f.take_log(), (std::vector<std::string>{"a", "b"}));
}

TEST(SubscriberSet, RemoveYieldsTheActiveCallbacksInOrderAndDropsTheRest) {
  Fixture f;
  f.add(1, f.named("a"));
  f.add(1, f.named("inactive"), /*activate=*/false);
  f.add(1, f.named("b"));
  std::vector<Callback> removed = f.set.remove(1);
  ASSERT_EQ(removed.size(), 2u);
  // The removed callbacks now belong to the caller and can be called without the set.
  removed[0](f.log);
  removed[1](f.log);
  EXPECT_EQ(f.take_log(), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(f.set.contains(1));
  f.subscriptions.clear();  // unsubscribing from a removed key does nothing
}

TEST(SubscriberSet, ASubscriptionOutlivingTheSetUnsubscribesFromTheOrphanedState) {
  std::optional<Subscription> subscription;
  auto live = std::make_shared<int>(0);
  {
    Set set;
    auto [made, activate] = set.insert(1, [live](std::vector<std::string>&) { return true; });
    subscription.emplace(std::move(made));
  }
  // One count is the local `live`, the other the copy captured by the callback. The subscription
  // is what remains to release that copy.
  EXPECT_EQ(live.use_count(), 2) << "the orphaned state still holds the callback";
  subscription.reset();
  EXPECT_EQ(live.use_count(), 1);
}

TEST(SubscriberSet, ADetachedSubscriptionKeepsItsCallback) {
  Fixture f;
  auto [subscription, activate] = f.set.insert(1, f.named("kept"));
  activate();
  // Uses the set directly because Fixture::add would keep the subscription, whereas detach
  // consumes it.
  std::move(subscription).detach();
  f.walk(1);
  EXPECT_EQ(f.take_log(), std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace fendrel
