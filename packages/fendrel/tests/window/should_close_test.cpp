// The window's answer to close requests: a refusal keeps the window and a
// later request asks again; a window that cannot be asked closes.
#include "fendrel/window/window.h"

#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/window_fixture.h"

namespace fendrel {
namespace {

using testing::in_window;
using testing::open_view;
using testing::test_window;
using testing::TestAppContext;

// The returned handle holds no view type, and its `id` is what the tests use afterwards to ask the
// test platform whether the window still exists.
AnyWindowHandle open_blank(TestAppContext& cx) {
  return open_view<testing::Blank>(cx, [](auto&) { return testing::Blank{}; });
}

TEST(WindowShouldClose, RefusalKeepsTheWindowAndTheNextRequestAsksAgain) {
  TestAppContext cx;
  const AnyWindowHandle handle = open_blank(cx);
  // One answer per request, taken in order through `asked`. The list must be at least as long as
  // the number of requests, since the index is not checked.
  std::vector<bool> answers = {false, false, true};
  std::size_t asked = 0;
  std::vector<WindowId> closed;
  // Collects the id of each window reported closed. The final comparison with a single id shows
  // that the two refused requests reported nothing and the accepted one reported once.
  Subscription closing = cx.update([&](App& app) {
    return app.on_window_closed([&](App&, WindowId id) { closed.push_back(id); });
  });
  in_window(cx, handle, [&](Window& window, App& app) {
    window.on_window_should_close(app, [&](Window& asked_window, App&) {
      EXPECT_EQ(asked_window.window_id(), handle.id);
      return answers[asked++];
    });
  });
  // `simulate_close` returns the callback's answer. The queue is then run dry, so a removal that
  // was merely deferred would show up in the checks that follow.
  for (int request = 0; request < 2; ++request) {
    EXPECT_FALSE(test_window(cx, handle).simulate_close()) << "request " << request;
    cx.run_until_parked();
    ASSERT_NE(cx.platform()->window(handle.id), nullptr) << "a refused request keeps the window";
    EXPECT_EQ(cx.update([](App& app) { return app.windows().size(); }), 1u);
  }
  EXPECT_TRUE(test_window(cx, handle).simulate_close());
  cx.run_until_parked();
  EXPECT_EQ(asked, 3u);
  EXPECT_EQ(cx.platform()->window(handle.id), nullptr);
  EXPECT_EQ(closed, std::vector<WindowId>{handle.id});
}

TEST(WindowShouldClose, AWindowWithoutAnAnswerOrOneThatCannotBeAskedCloses) {
  {
    TestAppContext cx;
    const AnyWindowHandle handle = open_blank(cx);
    EXPECT_TRUE(test_window(cx, handle).simulate_close()) << "no callback: the window closes";
    cx.run_until_parked();
    EXPECT_EQ(cx.platform()->window(handle.id), nullptr);
  }
  {
    // Asked while the application is lent out to another update: the
    // answer cannot be had, so the window goes.
    TestAppContext cx;
    const AnyWindowHandle handle = open_blank(cx);
    // The callback would refuse, so a true result can only come from the path that does not ask.
    bool asked = false;
    in_window(cx, handle, [&](Window& window, App& app) {
      window.on_window_should_close(app, [&](Window&, App&) {
        asked = true;
        return false;
      });
    });
    testing::TestWindow& window = test_window(cx, handle);
    bool answered_inside = false;
    // The platform window was looked up beforehand; inside this update the application is already
    // in use, so the request cannot enter it again to run the callback.
    cx.update([&](App&) { answered_inside = window.simulate_close(); });
    EXPECT_FALSE(asked);
    EXPECT_TRUE(answered_inside);
  }
}

TEST(WindowShouldClose, AnAnswerThatRemovesTheWindowItselfLeavesNothingBehind) {
  TestAppContext cx;
  const AnyWindowHandle handle = open_blank(cx);
  in_window(cx, handle, [&](Window& window, App& app) {
    window.on_window_should_close(app, [](Window& window, App&) {
      // As a self-test does: the window is removed inside the answer.
      window.remove_window();
      return false;
    });
  });
  // The answer is still the callback's false, although the window is gone once the queue has run:
  // the removal comes from `remove_window`, not from the close request.
  EXPECT_FALSE(test_window(cx, handle).simulate_close());
  cx.run_until_parked();
  EXPECT_EQ(cx.platform()->window(handle.id), nullptr);
}

}  // namespace
}  // namespace fendrel
