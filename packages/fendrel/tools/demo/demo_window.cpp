// Showing the demo scenes in an SDL window.
#include "demo_window.h"

#include <memory>
#include <span>
#include <string>

#include <fmt/format.h>

#include "demo_list_views.h"
#include "demo_views.h"
#include "fendrel/app/application.h"
#include "fendrel/fonts/font_system.h"
#include "fendrel/scene/scene.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/util/log.h"
#include "fendrel/window/window.h"

namespace fendrel::demo {

namespace {

// Shows demos in an SDL window along two paths. A scene is painted straight into a platform window
// by DemoWindow, whose callbacks lead from a frame request to draw, while resizes and key presses
// merely schedule a frame. A view runs through Application, which owns the frame pipeline, with a
// background task for the demos that move. On both paths the window is opened inside the run
// callback, and the result is stored in a local that is returned once the loop has ended.
std::string title_of(const DemoScene& scene) { return fmt::format("fendrel-demo: {}", scene.name); }

// One window over the scene list. Threading: main-thread-only.
class DemoWindow {
 public:
  // The callbacks capture this, so the object must stay at one address while the window lives.
  DemoWindow(sdl::SdlPlatform& platform, std::unique_ptr<PlatformWindow> window, std::size_t scene,
             std::optional<float> scale)
      : m_platform(platform), m_window(std::move(window)), m_scene_index(scene), m_scale(scale) {
    if (m_scale) {
      // The scene keeps its logical size at the chosen scale.
      float desktop = m_window->scale_factor();
      // At a desktop scale of 1 and a chosen scale of 2, a 320 pixel wide window grows to 640, and
      // draw turns that back into 320 logical pixels.
      m_window->resize(m_window->content_size() * (*m_scale / desktop));
    }
    m_window->on_request_frame([this](RequestFrameOptions) { draw(); });
    // Painting is left to the frame request, so a resize needs no drawing code of its own.
    m_window->on_resize([this](Size<Pixels>, float) { m_window->schedule_frame(); });
    m_window->on_close([this] { close(); });
    m_window->on_input([this](PlatformInput input) { return key(input); });
  }

 private:
  void draw() {
    const DemoScene& scene = demo_scenes()[m_scene_index];
    float desktop = m_window->scale_factor();
    float scale = m_scale.value_or(desktop);
    // The content size is in desktop logical pixels, so it is converted to those of the chosen
    // scale: 300 wide at desktop 2 is 600 device pixels, or 400 logical pixels at scale 1.5.
    auto painted = paint_demo_scene(scene, m_frame, *m_window->sprite_atlas(), scale,
                                    m_window->content_size() * (desktop / scale), default_assets_folder());
    // A scene that fails to paint is logged and not drawn, and the window stays open, so the user
    // can still step to another one.
    if (!painted) {
      log_error("fendrel-demo", "{}", painted.error().message);
      return;
    }
    m_window->draw(m_frame);
  }

  DispatchEventResult key(const PlatformInput& input) {
    const auto* down = input.get_if<KeyDownEvent>();
    if (down == nullptr)
      return {};
    std::size_t count = demo_scenes().size();
    const std::string& key = down->keystroke.key;
    if (key == "escape") {
      // After close m_window is null, so nothing past this point may use it.
      close();
      return {false, true};
    }
    if (key != "right" && key != "left")
      return {};
    // The index is unsigned, so a step left adds count - 1 instead of subtracting 1: with 5
    // scenes, left from 0 gives (0 + 4) % 5 = 4. The window keeps its size across the step.
    m_scene_index = (m_scene_index + (key == "right" ? 1 : count - 1)) % count;
    m_window->set_title(title_of(demo_scenes()[m_scene_index]));
    m_window->schedule_frame();
    return {false, true};
  }

  void close() {
    // The shell lets a window go from inside its own callbacks; the loop ends
    // with the last window.
    m_window.reset();
    m_platform.quit();
  }

  sdl::SdlPlatform& m_platform;
  std::unique_ptr<PlatformWindow> m_window;
  std::size_t m_scene_index;
  std::optional<float> m_scale;
  // Kept between frames and cleared by paint_demo_scene at the start of each paint.
  Scene m_frame;
};

}  // namespace

base::Result<void> run_window(const DemoScene& scene, std::optional<Size<Pixels>> size,
                              std::optional<float> scale) {
  auto platform = TRY(sdl::SdlPlatform::create());
  std::span<const DemoScene> scenes = demo_scenes();
  // The index comes from the address, so scene must be an element of demo_scenes() itself; a copy
  // would give a meaningless index.
  std::size_t index = static_cast<std::size_t>(&scene - scenes.data());
  base::Result<void> outcome;
  std::unique_ptr<DemoWindow> demo;
  platform->run([&] {
    WindowParams params;
    params.bounds = {{}, size.value_or(scene.size)};
    params.titlebar = TitlebarOptions{};
    params.titlebar->title = SharedString(title_of(scene));
    params.app_id = "fendrel-demo";
    auto window = platform->open_window(WindowId{1, 1}, params);
    if (!window) {
      // Without a window nothing would ever end the loop, so the failure is stored and the loop is
      // told to quit.
      outcome = std::unexpected(window.error());
      platform->quit();
      return;
    }
    demo = std::make_unique<DemoWindow>(*platform, std::move(*window), index, scale);
  });
  // Drops the DemoWindow while the platform it refers to still exists; it is null when opening
  // failed.
  demo.reset();
  return outcome;
}

base::Result<void> run_view_window(const DemoView& view, std::optional<Size<Pixels>> size,
                                   std::optional<float> scale) {
  sdl::SdlPlatformOptions options;
  options.text_system = std::make_shared<fonts::FontSystem>();
  std::shared_ptr<sdl::SdlPlatform> platform = TRY(sdl::SdlPlatform::create(std::move(options)));
  base::Result<void> outcome;
  // Declared outside the callback so that the task outlives it and runs along with the loop.
  std::optional<Task<void>> ticking;
  Application::with_platform(platform).run([&](App& app) {
    const Size<Pixels> view_size = size.value_or(view.size);
    base::Result<AnyWindowHandle> opened =
        app.open_window(demo_view_options(view, view_size), [&](Window&, App& app) { return view.make(app); });
    if (!opened) {
      outcome = std::unexpected(opened.error());
      app.platform()->quit();
      return;
    }
    if (scale) {
      static_cast<void>(app.update_window(*opened, [&](AnyView&, Window& window, App& app) {
        // At a desktop scale of 2 and a chosen scale of 3 the zoom is 1.5, and a 320 pixel wide
        // view gets a window of 480.
        const float zoom = *scale / window.platform_window().scale_factor();
        window.set_zoom(zoom, app);
        window.platform_window().resize(view_size * zoom);
      }));
    }
    // When this view has a list demo, its task takes the only slot and the counter setup is
    // skipped.
    if (std::optional<Task<void>> demo = start_list_demo(app, view.name, *opened)) {
      ticking = std::move(demo);
      return;
    }
    if (view.name != "counter")
      return;
    // A second window that reads nothing of the counter: the ticks below
    // redraw only the first.
    const DemoView* cards = find_demo_view("cards");
    static_cast<void>(
        app.open_window(demo_view_options(*cards, cards->size), [&](Window&, App& app) { return cards->make(app); }));
    const AnyWindowHandle counter_window = *opened;
    // Ticks twice a second. The result of update_window is dropped, so a closed counter window
    // does not stop the loop; a failed async.update does.
    ticking = app.spawn([counter_window](AsyncApp& async) -> Task<void> {
      for (;;) {
        co_await async.background_executor().timer(std::chrono::milliseconds(500));
        base::Result<void> ticked = async.update([&](App& app) {
          static_cast<void>(app.update_window(counter_window,
                                              [](AnyView& root, Window&, App& app) { tick_demo_counter(app, root); }));
        });
        if (!ticked)
          co_return;
      }
    });
  });
  // The task is let go before the platform and its executor.
  ticking.reset();
  return outcome;
}

}  // namespace fendrel::demo
