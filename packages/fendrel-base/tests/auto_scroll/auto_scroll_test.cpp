// Auto-scroll: the speed a pointer position asks for at and past the edge
// zones, and the 16 ms loop on the virtual clock: when the first callback
// comes, that a new speed reuses the running loop, and the ways it ends (no
// speed, `stop` during a wait, the callback asking to stop or stopping the
// scroller itself, the owner released, a speed that is no number).
#include "fendrel_base/auto_scroll/auto_scroll.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"

namespace fendrel_base::auto_scroll {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;

constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();
constexpr float k_inf = std::numeric_limits<float>::infinity();

TEST(AutoScrollTest, ComputeDeltaRampsFromTheZoneBoundaryToTheTopSpeed) {
  // Top 100, bottom 300: the zones start below 116 and above 284.
  const Bounds<Pixels> area{{px(40), px(100)}, {px(300), px(200)}};
  struct Case {
    float y;
    std::optional<float> speed;
  };
  const Case cases[] = {
      {200, std::nullopt},               // the middle
      {284, std::nullopt},               // on the bottom zone's boundary
      {116, std::nullopt},               // on the top zone's boundary
      {285, 12 + 52.0f / 96},            // 1 px inside the bottom zone
      {115, -(12 + 52.0f / 96)},         // 1 px inside the top zone
      {332, 38},                         // half the ramp
      {380, 64},                         // the end of the ramp
      {500, 64},                         // 200 px below the area
      {-1000, -64},                      // far above
      {k_inf, 64},
      {-k_inf, -64},
      {k_nan, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<float> speed = AutoScroll::compute_delta(area, px(c.y));
    ASSERT_EQ(speed.has_value(), c.speed.has_value()) << "y " << c.y;
    if (speed) {
      EXPECT_NEAR(*speed, *c.speed, 1e-4f) << "y " << c.y;
    }
  }
  // Bounds that are no numbers give no speed rather than one that is none.
  const Bounds<Pixels> broken{{px(0), px(k_nan)}, {px(100), px(100)}};
  EXPECT_FALSE(AutoScroll::compute_delta(broken, px(50)));
  const Bounds<Pixels> endless{{px(0), px(-k_inf)}, {px(100), px(k_inf)}};
  EXPECT_FALSE(AutoScroll::compute_delta(endless, px(50)));
}

// An owner whose callback records each speed; it asks to go on until
// `calls_wanted` calls were made, and stops its own scroller at the call
// numbered `stop_self_at`.
struct Owner {
  AutoScroll scroll;
  std::vector<float> calls;
  int calls_wanted = 1000;
  int stop_self_at = 0;
};

bool record(Owner& owner, float speed, Context<Owner>&) {
  owner.calls.push_back(speed);
  if (static_cast<int>(owner.calls.size()) == owner.stop_self_at)
    owner.scroll.stop();
  return static_cast<int>(owner.calls.size()) < owner.calls_wanted;
}

struct Harness {
  Harness()
      : owner(cx.update([](App& app) { return app.new_entity<Owner>([](Context<Owner>&) { return Owner{}; }); })) {}
  // A loop still waiting holds the dispatcher through its executors: it is
  // cancelled and its frame released while the dispatcher still runs.
  ~Harness() {
    set(std::nullopt);
    cx.run_until_parked();
  }

  void set(std::optional<float> speed) {
    cx.update([&](App& app) {
      app.update_entity(owner, [&](Owner& o, Context<Owner>& c) { o.scroll.set(speed, c, &record); });
    });
  }
  template <class F>
  auto with(F&& f) {
    return cx.update(
        [&](App& app) { return app.update_entity(owner, [&](Owner& o, Context<Owner>&) { return f(o); }); });
  }
  void advance(Duration duration) {
    cx.advance_clock(duration);
    cx.run_until_parked();
  }
  std::vector<float> calls() {
    return with([](Owner& o) { return o.calls; });
  }
  bool running() {
    return with([](Owner& o) { return o.scroll.running(); });
  }

  fendrel::testing::TestAppContext cx;
  Entity<Owner> owner;
};

TEST(AutoScrollTest, TheFirstCallbackComesOneTickAfterTheStartAndThenEveryTick) {
  Harness h;
  h.set(12.0f);
  h.advance(15ms);
  EXPECT_TRUE(h.calls().empty()) << "a drag that leaves the zone within 16 ms never scrolls";
  h.advance(1ms);
  EXPECT_EQ(h.calls(), std::vector<float>{12.0f});
  h.advance(16ms);
  EXPECT_EQ(h.calls(), (std::vector<float>{12.0f, 12.0f}));
  EXPECT_EQ(h.with([](Owner& o) { return o.scroll.delta(); }), std::optional<float>(12.0f));
}

TEST(AutoScrollTest, ANewSpeedWhileRunningStartsNoSecondLoop) {
  Harness h;
  h.set(12.0f);
  h.advance(8ms);
  h.set(-30.0f);
  h.advance(8ms);
  EXPECT_EQ(h.calls(), std::vector<float>{-30.0f}) << "the running loop reads the new speed at its tick";
  // A second loop started at 8 ms would call at 24 ms, and at 32 ms twice.
  h.advance(24ms);
  EXPECT_EQ(h.calls(), (std::vector<float>{-30.0f, -30.0f}));
}

TEST(AutoScrollTest, StopDuringAWaitCancelsTheNextCall) {
  Harness h;
  h.set(12.0f);
  h.advance(16ms);
  h.with([](Owner& o) {
    o.scroll.pointer = Point<Pixels>{px(1), px(2)};
    return 0;
  });
  h.advance(8ms);
  h.with([](Owner& o) {
    o.scroll.stop();
    return 0;
  });
  EXPECT_FALSE(h.running()) << "cancelled at once, not at its next tick";
  h.advance(64ms);
  EXPECT_EQ(h.calls(), std::vector<float>{12.0f});
  EXPECT_FALSE(h.running());
  EXPECT_FALSE(h.with([](Owner& o) { return o.scroll.delta(); }));
  EXPECT_FALSE(h.with([](Owner& o) { return o.scroll.pointer; })) << "stop forgets the pointer";
}

TEST(AutoScrollTest, TheLoopEndsOnNoSpeedOrWhenTheCallbackSaysSoAndALaterSpeedStartsAnew) {
  struct Case {
    std::string name;
    int calls_wanted;
    int stop_self_at;
    std::optional<float> second;  // set after the first call, when given
    std::size_t calls;
  };
  const Case cases[] = {
      {"no speed", 1000, 0, std::nullopt, 1},
      {"a speed that is no number", 1000, 0, k_nan, 1},
      {"an endless speed", 1000, 0, k_inf, 1},
      {"the callback asks to stop", 2, 0, 5.0f, 2},
      {"the callback stops the scroller", 1000, 2, 5.0f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.with([&](Owner& o) {
      o.calls_wanted = c.calls_wanted;
      o.stop_self_at = c.stop_self_at;
      return 0;
    });
    h.set(12.0f);
    h.advance(16ms);
    if (c.second == std::nullopt || !std::isfinite(*c.second))
      h.set(c.second);
    h.advance(160ms);
    EXPECT_EQ(h.calls().size(), c.calls);
    EXPECT_FALSE(h.running());
    // Idle again: the next speed starts a loop of its own.
    h.with([](Owner& o) {
      o.calls_wanted = 1000;
      o.stop_self_at = 0;
      return 0;
    });
    h.set(-7.0f);
    h.advance(16ms);
    ASSERT_EQ(h.calls().size(), c.calls + 1);
    EXPECT_EQ(h.calls().back(), -7.0f);
  }
}

// The scroller is kept away from its owner here, so that releasing the
// owner does not drop the loop with it.
struct Bystander {
  std::vector<float> calls;
};

TEST(AutoScrollTest, AReleasedOwnerEndsTheLoopSilently) {
  fendrel::testing::TestAppContext cx;
  AutoScroll scroll;
  std::optional<Entity<Bystander>> owner =
      cx.update([](App& app) { return app.new_entity<Bystander>([](Context<Bystander>&) { return Bystander{}; }); });
  cx.update([&](App& app) {
    app.update_entity(*owner, [&](Bystander&, Context<Bystander>& c) {
      scroll.set(12.0f, c, [](Bystander& b, float speed, Context<Bystander>&) {
        b.calls.push_back(speed);
        return true;
      });
    });
  });
  cx.advance_clock(16ms);
  cx.run_until_parked();
  EXPECT_EQ(cx.update([&](App& app) { return app.read_entity(*owner).calls.size(); }), 1u);
  owner.reset();
  cx.update([](App&) {});
  cx.advance_clock(16ms);
  cx.run_until_parked();
  EXPECT_FALSE(scroll.running());
  EXPECT_EQ(scroll.delta(), std::optional<float>(12.0f)) << "only the owner's callback is gone";
}

}  // namespace
}  // namespace fendrel_base::auto_scroll
