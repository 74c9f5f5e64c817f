// The reduce-motion flag's two writers: the system's value applies while the
// flag still holds the system value last applied, and the user's setting
// takes the flag over without being recorded as the system's.
#include "fendrel_base/reduce_motion/reduce_motion.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"

namespace fendrel_base::reduce_motion {
namespace {

using namespace fendrel;

struct Step {
  enum class Writer { System, User } writer;
  std::optional<bool> value;
  bool flag;                     // the flag afterwards
  std::optional<bool> recorded;  // the system value recorded afterwards
};

TEST(ReduceMotionTest, TheUserKeepsAnOverrideUntilTheFlagMatchesTheSystemAgain) {
  using W = Step::Writer;
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"the system asks at start-up", {{W::System, true, true, true}}},
      {"no value changes nothing", {{W::System, std::nullopt, false, std::nullopt}}},
      {"a system value of no preference is recorded", {{W::System, false, false, false}}},
      {"the user overrides a system that says no",
       {{W::System, false, false, false},
        {W::User, true, true, false},
        {W::System, false, true, false},
        {W::System, true, true, false},
        {W::User, false, false, false},
        {W::System, true, true, true}}},
      {"the user set the flag before the system spoke",
       {{W::User, true, true, std::nullopt}, {W::System, false, true, std::nullopt}}},
      {"system changes follow each other", {{W::System, true, true, true}, {W::System, false, false, false}}},
  };
  for (const Case& c : cases) {
    fendrel::testing::TestAppContext cx;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      cx.update([&](App& app) {
        if (step.writer == W::System)
          apply_preference(step.value, app);
        else
          set_user_reduce_motion(*step.value, app);
      });
      cx.update([&](App& app) {
        EXPECT_EQ(app.reduced_motion(), step.flag) << c.what << ", step " << i;
        const std::optional<bool> recorded =
            app.has_global<SystemReduceMotion>() ? app.global<SystemReduceMotion>().value : std::nullopt;
        EXPECT_EQ(recorded, step.recorded) << c.what << ", step " << i;
      });
    }
  }
}

TEST(ReduceMotionTest, TheSameValueTwiceRefreshesTheWindowsOnce) {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle = fendrel::testing::open_view<fendrel::testing::Blank>(cx, [](auto&) {
    return fendrel::testing::Blank{};
  });
  cx.run_until_parked();
  fendrel::testing::TestWindow& window = fendrel::testing::test_window(cx, handle);
  window.simulate_request_frame();
  const std::size_t before = window.scheduled_frames();
  cx.update([](App& app) { apply_preference(true, app); });
  cx.run_until_parked();
  const std::size_t after_first = window.scheduled_frames();
  EXPECT_GT(after_first, before);
  window.simulate_request_frame();
  const std::size_t drawn = window.scheduled_frames();
  cx.update([](App& app) { apply_preference(true, app); });
  cx.run_until_parked();
  EXPECT_EQ(window.scheduled_frames(), drawn);
}

TEST(ReduceMotionTest, ThePortalsNumberMeansReducedOnlyWhenItIsOne) {
  EXPECT_TRUE(preference_from_portal(1));
  EXPECT_FALSE(preference_from_portal(0));
  EXPECT_FALSE(preference_from_portal(2));
  EXPECT_FALSE(preference_from_portal(0xffffffff));
}

}  // namespace
}  // namespace fendrel_base::reduce_motion
