// Keys injected through XTest into the input demo in a real SDL window under
// a private Xvfb: the two-stroke binding fires its action once, a click
// focuses the text target, and typed text reaches it unchanged.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "demo_input.h"
#include "fendrel/app/application.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/sdl/sdl_window.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/xvfb_server.h"
#include "fendrel/window/window.h"

namespace fendrel {
namespace {

using namespace std::chrono_literals;

// Runs the application's loop on the test's thread while a coroutine on that loop injects keys and
// clicks through a second X connection. After each injection the coroutine waits on a timer, which
// lets the loop read the events, and then copies the window's and the demo's state into this
// snapshot. The script first gets the keyboard focus, then types the chord, clicks the text target
// and types the text. The expectations are checked after the loop has ended.
struct Seen {
  int chords = 0;
  std::string received;
  bool active = false;
  bool target_focused = false;
  std::optional<unsigned long> x_window;
};

TEST(SdlInput, TwoStrokeBindingFiresOnceAndTypedTextArrivesUnchanged) {
  auto server = testing::XvfbServer::start();
  ASSERT_TRUE(server) << server.error().message;
  // SDL picks its display when the platform starts, so the private server must be the default
  // before SdlPlatform::create runs.
  ASSERT_TRUE(server->make_default_display());
  auto client = testing::XClient::connect(server->display_name());
  ASSERT_TRUE(client) << client.error().message;
  ASSERT_TRUE(client->has_xtest());
  auto platform = sdl::SdlPlatform::create();
  ASSERT_TRUE(platform) << platform.error().message;
  std::shared_ptr<sdl::SdlPlatform> shared = std::move(*platform);

  const demo::DemoView& view = demo::input_demo_view();
  Seen seen;
  // Stays empty if the window never became active, which tells that case apart from a binding that
  // fired zero times.
  std::optional<int> chords_after_sequence;
  // Problems are collected as text because gtest's fatal assertions contain a plain return, which
  // a coroutine may not use.
  std::string failure;
  // Held outside the run callback, since that callback returns as soon as the task is spawned,
  // long before the script is over.
  std::optional<Task<void>> drive;
  Application::with_platform(shared).run([&](App& app) {
    base::Result<AnyWindowHandle> opened =
        app.open_window(demo::demo_view_options(view, view.size), [&](Window&, App& app) { return view.make(app); });
    ASSERT_TRUE(opened) << opened.error().message;
    const AnyWindowHandle handle = *opened;
    // The window handle is copied because it is a local of the callback, which is gone when the
    // coroutine resumes. What is captured by reference from the test's own frame outlives the
    // loop.
    drive = app.spawn([&, handle](AsyncApp& async) -> Task<void> {
      auto look = [&] {
        static_cast<void>(async.update_window(handle, [&](AnyView& root, Window& window, App& app) {
          const demo::InputDemoState* state = demo::input_demo_state(app, root);
          if (state != nullptr) {
            seen.chords = state->chords;
            seen.received = state->received;
            seen.target_focused = window.focused() == state->text_target.id();
          }
          seen.active = window.is_window_active();
          if (auto* sdl = dynamic_cast<sdl::SdlWindow*>(&window.platform_window()))
            seen.x_window = testing::x_window_of(sdl->sdl_window());
        }));
      };
      // One key event per turn of the loop, with time for SDL to read it.
      auto key = [&](std::string_view name, bool down) -> Task<void> {
        if (!client->key(name, down))
          failure += "no key " + std::string(name) + "; ";
        co_await async.background_executor().timer(40ms);
      };
      // Allows at least ten seconds (200 waits of 50 ms). The focus is requested again on each
      // attempt until the window itself reports that it is active.
      for (int attempt = 0; attempt < 200 && !seen.active; ++attempt) {
        co_await async.background_executor().timer(50ms);
        look();
        if (seen.x_window && !seen.active) {
          client->move_pointer(100, 100);
          client->focus(*seen.x_window);
        }
      }
      if (!seen.active) {
        failure += "the window never became active; ";
      } else {
        // Control stays down across both strokes, and k is released before c is pressed, so the
        // sequence is ctrl-k followed by ctrl-c.
        co_await key("Control_L", true);
        co_await key("k", true);
        co_await key("k", false);
        co_await key("c", true);
        co_await key("c", false);
        co_await key("Control_L", false);
        for (int attempt = 0; attempt < 40 && seen.chords == 0; ++attempt) {
          co_await async.background_executor().timer(50ms);
          look();
        }
        // Time for a second firing, should there be one.
        co_await async.background_executor().timer(300ms);
        look();
        // Recorded before the click and the typing, so later keys cannot change the count that is
        // checked.
        chords_after_sequence = seen.chords;
        // A click on the text target focuses it.
        client->move_pointer(60, 100);
        co_await async.background_executor().timer(40ms);
        client->button(1, true);
        co_await async.background_executor().timer(40ms);
        client->button(1, false);
        for (int attempt = 0; attempt < 40 && !seen.target_focused; ++attempt) {
          co_await async.background_executor().timer(50ms);
          look();
        }
        if (!seen.target_focused)
          failure += "the click did not focus the text target; ";
        // Each key is released before the next press, which is what makes the double "l" arrive as
        // two presses.
        for (std::string_view name : {"h", "e", "l", "l", "o", "space", "w", "o", "r", "l", "d"}) {
          co_await key(name, true);
          co_await key(name, false);
        }
        for (int attempt = 0; attempt < 40 && seen.received != "hello world"; ++attempt) {
          co_await async.background_executor().timer(50ms);
          look();
        }
      }
      // Reached on the failure path too; without it the loop would keep running and run would not
      // return.
      static_cast<void>(async.update([](App& app) { app.platform()->quit(); }));
    });
  });
  drive.reset();
  EXPECT_TRUE(failure.empty()) << failure;
  EXPECT_EQ(chords_after_sequence, std::optional<int>(1)) << "ctrl-k ctrl-c fires once";
  EXPECT_EQ(seen.received, "hello world");
}

}  // namespace
}  // namespace fendrel
