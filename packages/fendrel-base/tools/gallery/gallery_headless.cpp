// Running a gallery view headless.
#include "gallery_headless.h"

#include <chrono>
#include <memory>
#include <utility>
#include <variant>

#include "fendrel/app/application.h"
#include "fendrel/fonts/font_system.h"
#include "fendrel/headless/headless_platform.h"
#include "fendrel/headless/headless_window.h"
#include "fendrel/platform/clipboard.h"
#include "fendrel/platform/platform_input_handler.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace fendrel_base::gallery {

using namespace fendrel;

namespace {

using namespace std::chrono_literals;

// Long enough that the loop turns once (the queued frame is drawn) before
// the next event: the loop draws what was scheduled after running its queue.
constexpr auto k_turn = 1ms;
// At most this many frames end a run: the first, and those that what it set
// going asks for (an animating view would ask for ever).
constexpr int k_settle_frames = 3;

// Makes `call` as the platform would: an input method's call goes to the
// window's text-input handler, taken out while it runs and put back unless
// the call left a new one (as the window's own code does); with no handler
// (nothing focused) it reaches nothing.
void make_call(const PlatformCall& call, headless::HeadlessPlatform& platform, WindowId window_id) {
  if (const auto* write = std::get_if<WriteClipboard>(&call)) {
    platform.write_to_clipboard(ClipboardItem::new_string(write->text));
    return;
  }
  headless::HeadlessWindow* window = platform.window(window_id);
  std::unique_ptr<PlatformInputHandler> handler = window ? window->take_input_handler() : nullptr;
  if (!handler)
    return;
  if (const auto* compose = std::get_if<ComposeText>(&call))
    handler->replace_and_mark_text_in_range(std::nullopt, compose->text, std::nullopt);
  else if (const auto* commit = std::get_if<CommitText>(&call))
    handler->replace_text_in_range(std::nullopt, commit->text);
  else
    handler->unmark_text();
  window = platform.window(window_id);
  if (window == nullptr)
    return;
  std::unique_ptr<PlatformInputHandler> left = window->take_input_handler();
  window->set_input_handler(left ? std::move(left) : std::move(handler));
}

}  // namespace

base::Result<HeadlessRunResult> run_gallery_headless(const GalleryView& view, const HeadlessRunOptions& options) {
  auto platform = std::make_shared<headless::HeadlessPlatform>(headless::HeadlessPlatformOptions{
      headless::Rendering::Gpu, options.scale, Rgba{0, 0, 0, 0}, {Pixels(1920), Pixels(1080)},
      std::make_shared<fonts::FontSystem>()});
  base::Result<HeadlessRunResult> outcome = base::failure("the view was not drawn");
  std::optional<Task<void>> driving;
  Application::with_platform(platform).run([&](App& app) {
    start_gallery(app, options.input);
    base::Result<AnyWindowHandle> opened = app.open_window(
        gallery_window_options(view, options.size.value_or(view.size)),
        [&](Window& window, App& app) { return make_gallery_root(view, window, app); });
    if (!opened) {
      outcome = std::unexpected(opened.error());
      app.platform()->quit();
      return;
    }
    const AnyWindowHandle handle = *opened;
    if (options.a11y) {
      if (headless::HeadlessWindow* window = platform->window(handle.id))
        window->connect_a11y();
    }
    driving = app.spawn([&, handle](AsyncApp& async) -> Task<void> {
      co_await async.background_executor().timer(k_turn);
      for (const ScriptStep& step : options.script) {
        if (step.calls.empty() && step.inputs.empty()) {
          co_await async.background_executor().timer(step.wait);
          continue;
        }
        for (const PlatformCall& call : step.calls) {
          make_call(call, *platform, handle.id);
          co_await async.background_executor().timer(k_turn);
        }
        for (const PlatformInput& input : step.inputs) {
          headless::HeadlessWindow* window = platform->window(handle.id);
          if (window == nullptr || !window->deliver_input(input))
            break;
          co_await async.background_executor().timer(k_turn);
        }
      }
      // The picture is taken from a frame drawn now, whatever the loop drew
      // before. What that frame sets going (a focus change's listeners, the
      // events a view shows) lands at the end of its update, so while the
      // window is left dirty one more frame is drawn: on a loaded machine
      // the loop may not have turned since the last input.
      for (int frame = 0; frame < k_settle_frames; ++frame) {
        const base::Result<bool> dirty = async.update([&](App& app) {
          return app
              .update_window(handle,
                             [&](AnyView&, Window& window, App& app) {
                               if (frame > 0 && !window.invalidator().is_dirty())
                                 return false;
                               ArenaClearNeeded clear = window.draw(app);
                               window.platform_window().draw(window.rendered_frame().scene);
                               std::move(clear).clear(app);
                               return true;
                             })
              .value_or(false);
        });
        if (!dirty.value_or(false))
          break;
      }
      static_cast<void>(async.update([&](App& app) {
        outcome = [&]() -> base::Result<HeadlessRunResult> {
          TRY(app.update_window(handle, [](AnyView&, Window&, App&) {}));
          headless::HeadlessWindow* window = platform->window(handle.id);
          if (window == nullptr)
            return base::failure("the headless window is gone");
          if (window->last_draw_error())
            return base::failure(*window->last_draw_error());
          HeadlessRunResult result{TRY(window->read_pixels()), window->last_a11y_update()};
          if (options.a11y && !result.a11y)
            return base::failure("the window sent no accessibility tree");
          return result;
        }();
        app.platform()->quit();
      }));
    });
  });
  driving.reset();
  return outcome;
}

}  // namespace fendrel_base::gallery
