// The headless platform without a GPU: its run loop wakes for work from other
// threads and timers, delivers window events from its top and ends on quit;
// windows without rendering keep their last scene and one atlas; a URL to
// open is only logged.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/a11y/a11y_node.h"
#include "fendrel/executor/task.h"
#include "fendrel/headless/headless_platform.h"
#include "fendrel/headless/headless_window.h"
#include "fendrel/scene/scene.h"
#include "support/captured_log.h"

namespace fendrel::headless {
namespace {

using namespace std::chrono_literals;

WindowParams params_of_size(float width, float height) {
  WindowParams params;
  params.bounds = {{}, {Pixels(width), Pixels(height)}};
  return params;
}

TEST(HeadlessPlatform, RunLoopWakesForBackgroundResultsAndTimersThenQuits) {
  HeadlessPlatform platform;
  int answer = 0;
  bool timer_fired = false;
  bool quit_callback = false;
  platform.on_quit([&] {
    quit_callback = true;
    return true;
  });
  platform.run([&] {
    platform.foreground_executor()
        .spawn([&]() -> Task<void> {
          // Computed on a worker; the loop sleeps until the result wakes it.
          answer = co_await platform.background_executor().spawn([]() -> Task<int> { co_return 42; });
          co_await platform.foreground_executor().timer(5ms);
          timer_fired = true;
          platform.quit();
        })
        .detach();
  });
  EXPECT_EQ(answer, 42);
  EXPECT_TRUE(timer_fired);
  EXPECT_TRUE(quit_callback);
}

// A task awaiting a job that a worker still runs when the loop ends holds the
// executors, and through them the dispatcher whose queue its wake-up would
// wait in for ever: the platform's end waits for the job and frees the task.
TEST(HeadlessPlatform, ATaskAwaitingAJobStillRunningAtTheEndIsFreedWhenTheJobEnds) {
  auto held = std::make_shared<int>(0);
  const std::weak_ptr<int> seen = held;
  std::atomic<bool> job_ended = false;
  {
    HeadlessPlatform platform;
    platform.run([&] {
      platform.foreground_executor()
          .spawn([&platform, &job_ended, held = std::move(held),
                  background = platform.background_executor()]() mutable -> Task<void> {
            co_await background.spawn([&platform, &job_ended]() -> Task<int> {
              // The loop ends while the worker runs this job, not before a
              // worker has taken it (a job still queued is dropped).
              platform.quit();
              std::this_thread::sleep_for(100ms);
              job_ended = true;
              co_return 1;
            });
          })
          .detach();
    });
  }
  EXPECT_TRUE(job_ended);
  EXPECT_TRUE(seen.expired()) << "the awaiting task's frame outlived the platform";
}

TEST(HeadlessPlatform, WindowEventsArriveAtTheTopOfTheLoop) {
  HeadlessPlatform platform;
  std::vector<std::string> events;
  std::unique_ptr<PlatformWindow> window;
  platform.run([&] {
    base::Result<std::unique_ptr<PlatformWindow>> opened =
        platform.open_window(WindowId{1, 1}, params_of_size(100, 80));
    ASSERT_TRUE(opened) << opened.error().message;
    window = std::move(*opened);
    window->on_resize([&](Size<Pixels> size, float scale) {
      events.push_back(fmt::format("resize {}x{}@{}", size.width.value(), size.height.value(), scale));
    });
    window->on_active_status_change([&](bool active) { events.push_back(active ? "active" : "inactive"); });
    window->on_request_frame([&](RequestFrameOptions) {
      events.push_back("frame");
      platform.quit();
    });
    // Nothing is called from inside these calls.
    window->resize({Pixels(120), Pixels(90)});
    window->schedule_frame();
    EXPECT_TRUE(events.empty());
  });
  EXPECT_EQ(events, (std::vector<std::string>{"resize 120x90@1", "active", "frame"}));
  EXPECT_EQ(platform.active_window(), (WindowId{1, 1}));
  window.reset();
  EXPECT_EQ(platform.active_window(), std::nullopt);
}

TEST(HeadlessPlatform, AUrlToOpenIsLoggedAndNothingIsStarted) {
  auto log = std::make_shared<test::CapturedLog>();
  std::shared_ptr<LogSink> previous = set_log_sink(log);
  HeadlessPlatform platform;
  platform.open_url("https://example.com/a b;$(id)");
  set_log_sink(previous);
  EXPECT_EQ(log->lines, (std::vector<std::string>{"INFO fendrel::headless: open_url: https://example.com/a b;$(id)"}));
}

TEST(HeadlessWindow, WithoutRenderingKeepsTheLastSceneAndOneAtlas) {
  HeadlessPlatform platform;
  base::Result<std::unique_ptr<PlatformWindow>> opened = platform.open_window(WindowId{2, 1}, params_of_size(50, 40));
  ASSERT_TRUE(opened) << opened.error().message;
  auto& window = static_cast<HeadlessWindow&>(**opened);
  EXPECT_EQ(window.rendering(), Rendering::None);
  EXPECT_FALSE(window.is_subpixel_rendering_supported());
  EXPECT_EQ(window.sprite_atlas(), window.sprite_atlas());

  Scene scene;
  Quad quad;
  quad.bounds = {{ScaledPixels(1), ScaledPixels(2)}, {ScaledPixels(10), ScaledPixels(10)}};
  quad.content_mask = {{{}, {ScaledPixels(50), ScaledPixels(40)}}};
  scene.insert_primitive(quad);
  scene.insert_primitive(quad);
  scene.finish();
  window.draw(scene);
  EXPECT_EQ(window.draw_count(), 1u);
  ASSERT_EQ(window.last_scene().quads().size(), 2u);
  EXPECT_EQ(window.last_scene().quads()[1].order, 2u);
  EXPECT_EQ(window.last_scene().quads()[0].bounds, quad.bounds);

  base::Result<Pixmap> pixels = window.read_pixels();
  ASSERT_FALSE(pixels);
  EXPECT_EQ(pixels.error().message, "a headless window without GPU rendering has no pixels");

  // Tiles come from a headless atlas: identities without pixels.
  int builds = 0;
  auto build = [&]() -> AtlasBuildResult {
    ++builds;
    return std::optional<AtlasPixels>(AtlasPixels::owned({DevicePixels(2), DevicePixels(2)}, {1, 2, 3, 4}));
  };
  AtlasTileResult first = window.sprite_atlas()->get_or_insert_with(AtlasKey(RenderImageParams{9, 0}), build);
  AtlasTileResult second = window.sprite_atlas()->get_or_insert_with(AtlasKey(RenderImageParams{9, 0}), build);
  ASSERT_TRUE(first && *first && second && *second);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ((*first)->tile_id, 2u);
}

// Input reaches the input callback as the shell hands it over, and the
// window answers the pointer's last position and modifiers from it.
TEST(HeadlessWindow, DeliversInputAndKeepsThePointersPositionAndModifiers) {
  HeadlessPlatform platform;
  base::Result<std::unique_ptr<PlatformWindow>> opened = platform.open_window(WindowId{3, 1}, params_of_size(50, 40));
  ASSERT_TRUE(opened) << opened.error().message;
  auto& window = static_cast<HeadlessWindow&>(**opened);
  std::vector<PlatformInput> received;
  window.on_input([&](PlatformInput input) {
    received.push_back(input);
    return DispatchEventResult{false, true};
  });
  Modifiers shift;
  shift.shift = true;
  const Point<Pixels> at{Pixels(12), Pixels(7)};
  DispatchEventResult result;
  ASSERT_TRUE(window.deliver_input(PlatformInput(MouseDownEvent{at, MouseButton::Left, 2, shift, false}), &result));
  EXPECT_EQ(result, (DispatchEventResult{false, true}));
  EXPECT_EQ(window.mouse_position(), at);
  EXPECT_EQ(window.modifiers(), shift);
  ASSERT_TRUE(window.deliver_input(PlatformInput(ModifiersChangedEvent{Modifiers{}, Capslock{}})));
  EXPECT_EQ(window.modifiers(), Modifiers{});
  // A typed key with no input handler focused inserts nothing and fails nothing.
  ASSERT_TRUE(window.deliver_input(PlatformInput(KeyDownEvent{Keystroke{{}, "a", "a"}, false, false})));
  ASSERT_EQ(received.size(), 3u);
  const auto* down = received[0].get_if<MouseDownEvent>();
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->click_count, 2u);
}

// The accessibility bridge: nothing before the window set it up; after
// connecting, the activation's tree is answered and updates are kept until
// the bridge disconnects.
TEST(HeadlessWindow, AccessibilityBridgeKeepsUpdatesWhileConnected) {
  HeadlessPlatform platform;
  base::Result<std::unique_ptr<PlatformWindow>> opened = platform.open_window(WindowId{4, 1}, params_of_size(50, 40));
  ASSERT_TRUE(opened) << opened.error().message;
  auto& window = static_cast<HeadlessWindow&>(**opened);
  EXPECT_EQ(window.connect_a11y(), nullptr);

  int deactivations = 0;
  auto initial = std::make_shared<const A11yTreeUpdate>();
  window.a11y_init([initial] { return initial; }, [](std::shared_ptr<const A11yActionRequest>) {},
                   [&] { ++deactivations; });
  auto early = std::make_shared<const A11yTreeUpdate>();
  window.a11y_tree_update(early);
  EXPECT_EQ(window.last_a11y_update(), nullptr) << "no assistive technology listened yet";
  EXPECT_EQ(window.connect_a11y(), initial);
  auto sent = std::make_shared<const A11yTreeUpdate>();
  window.a11y_tree_update(sent);
  EXPECT_EQ(window.last_a11y_update(), sent);
  window.disconnect_a11y();
  window.disconnect_a11y();
  EXPECT_EQ(deactivations, 1);
  window.a11y_tree_update(std::make_shared<const A11yTreeUpdate>());
  EXPECT_EQ(window.last_a11y_update(), sent);
}

TEST(HeadlessWindow, RefusesAScaleThatIsNotPositive) {
  base::Result<std::unique_ptr<HeadlessWindow>> window =
      HeadlessWindow::create(WindowId{1, 1}, params_of_size(10, 10), {Rendering::None, 0, {}}, nullptr);
  ASSERT_FALSE(window);
  EXPECT_EQ(window.error().message, "a headless window needs a positive scale factor, not 0");
}

TEST(Pixmap, PngRoundTripsAndMissingFilesAreErrors) {
  Pixmap pixmap;
  pixmap.size = {DevicePixels(3), DevicePixels(2)};
  pixmap.rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 4, 250, 251, 252, 253, 9, 8, 7, 255};
  std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "fendrel_pixmap_test.png";
  ASSERT_TRUE(write_png(pixmap, path));
  base::Result<Pixmap> read = read_png(path);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, pixmap);
  std::filesystem::remove(path);

  base::Result<Pixmap> missing = read_png(path);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find(path.string()), std::string::npos);
  Pixmap empty;
  EXPECT_FALSE(write_png(empty, path));
}

}  // namespace
}  // namespace fendrel::headless
