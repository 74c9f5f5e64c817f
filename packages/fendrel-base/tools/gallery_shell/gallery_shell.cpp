// The gallery shell: the command line, the headless run and the window run.
#include "gallery_shell.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "fendrel/app/application.h"
#include "fendrel/asset_cache/asset_cache.h"
#include "fendrel/fonts/font_system.h"
#include "fendrel/headless/headless_platform.h"
#include "fendrel/headless/headless_window.h"
#include "fendrel/platform/clipboard.h"
#include "fendrel/platform/platform_input_handler.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/util/number_text.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/reduce_motion/reduce_motion.h"
#include "gallery_a11y.h"

namespace fendrel_base::gallery {

using namespace fendrel;

void GalleryShell::add_view(GalleryView view) { m_views.push_back(view); }

const GalleryView* GalleryShell::find_view(std::string_view name) const {
  for (const GalleryView& view : m_views) {
    if (view.name == name)
      return &view;
  }
  return nullptr;
}

base::Result<ShellOptions> parse_shell_options(const GalleryShell& shell, int argc, char** argv) {
  ShellOptions options;
  options.view = shell.default_view;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    const std::function<base::Result<std::string_view>()> value = [&]() -> base::Result<std::string_view> {
      if (i + 1 >= argc)
        return base::failure(fmt::format("{} needs a value", argument));
      return std::string_view(argv[++i]);
    };
    if (argument == "--headless") {
      options.headless = true;
    } else if (argument == "--list") {
      options.list = true;
    } else if (argument == "--reduce-motion") {
      options.reduce_motion = true;
    } else if (argument == "--png") {
      options.png = std::string(TRY(value()));
    } else if (argument == "--a11y") {
      options.a11y = std::string(TRY(value()));
      options.headless = true;
    } else if (argument == "--size") {
      std::string_view text = TRY(value());
      options.size = parse_size(text);
      if (!options.size)
        return base::failure(fmt::format("--size wants WxH in logical pixels (each above 0, at most 8192), not {}", text));
    } else if (argument == "--scale") {
      std::string_view text = TRY(value());
      std::optional<float> scale = parse_float(text);
      if (!scale || !(*scale > 0) || *scale > 8)
        return base::failure(fmt::format("--scale wants a factor above 0 and at most 8, not {}", text));
      options.scale = *scale;
    } else if (argument == "--view") {
      options.view = std::string(TRY(value()));
    } else if (argument == "--script") {
      options.script = TRY(parse_script(TRY(value())));
    } else if (!shell.parse_option || !TRY(shell.parse_option(argument, value))) {
      return base::failure(fmt::format("unknown argument {}", argument));
    }
  }
  if (shell.check_options)
    TRY(shell.check_options());
  if (options.script && !options.headless)
    return base::failure("--script runs only with --headless");
  if (options.headless && !options.list && !options.png && !options.a11y)
    return base::failure("--headless needs --png OUT.png or --a11y OUT.json");
  return options;
}

WindowOptions shell_window_options(const GalleryShell& shell, const GalleryView& view, Size<Pixels> size) {
  WindowOptions options;
  options.window_bounds = WindowBounds::windowed({{}, size});
  options.titlebar = TitlebarOptions{};
  options.titlebar->title = SharedString(fmt::format("{}: {}", shell.program, view.name));
  options.app_id = shell.program;
  options.window_decorations = view.decorations;
  return options;
}

namespace {

using namespace std::chrono_literals;

// Long enough that the loop turns once (the queued frame is drawn) before
// the next event: the loop draws what was scheduled after running its queue.
constexpr auto k_turn = 1ms;
// At most this many frames end a run: the first, and those that what it set
// going asks for (an animating view would ask for ever).
constexpr int k_settle_frames = 3;
// How long the last frames wait for loads and a view's work to end: a load
// that never ends (an address that does not answer) leaves its picture out
// after this.
constexpr auto k_load_deadline = 20s;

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

// The program's start-up, then the user's reduced-motion setting when asked:
// after the start-up, so that the portal follower it starts cannot undo it,
// and before any window draws.
void start_shell_app(const GalleryShell& shell, App& app, bool reduce_motion) {
  if (shell.start)
    shell.start(app);
  if (reduce_motion)
    reduce_motion::set_user_reduce_motion(true, app);
}

// Draws the window now and shows the frame; with `only_if_dirty`, only
// when something asked for a frame. Whether it drew.
bool draw_frame(App& app, AnyWindowHandle handle, bool only_if_dirty) {
  return app
      .update_window(handle,
                     [&](AnyView&, Window& window, App& app) {
                       if (only_if_dirty && !window.invalidator().is_dirty())
                         return false;
                       ArenaClearNeeded clear = window.draw(app);
                       window.platform_window().draw(window.rendered_frame().scene);
                       std::move(clear).clear(app);
                       return true;
                     })
      .value_or(false);
}

AnyView make_shell_root(const GalleryShell& shell, const GalleryView& view, Window& window, App& app) {
  if (shell.make_root)
    return shell.make_root(view, window, app);
  return view.make(app);
}

}  // namespace

base::Result<HeadlessRunResult> run_shell_headless(const GalleryShell& shell, const GalleryView& view,
                                                   const ShellRunOptions& options) {
  auto platform = std::make_shared<headless::HeadlessPlatform>(headless::HeadlessPlatformOptions{
      options.pixels ? headless::Rendering::Gpu : headless::Rendering::None, options.scale, Rgba{0, 0, 0, 0},
      {Pixels(1920), Pixels(1080)}, std::make_shared<fonts::FontSystem>(),
      // Only the last frame's picture is read: the frames before it are laid
      // out and painted, never rasterised.
      true});
  base::Result<HeadlessRunResult> outcome = base::failure("the view was not drawn");
  std::optional<Task<void>> driving;
  Application::with_platform(platform).run([&](App& app) {
    start_shell_app(shell, app, options.reduce_motion);
    base::Result<AnyWindowHandle> opened =
        app.open_window(shell_window_options(shell, view, options.size.value_or(view.size)),
                        [&](Window& window, App& app) { return make_shell_root(shell, view, window, app); });
    if (!opened) {
      outcome = std::unexpected(opened.error());
      app.platform()->quit();
      return;
    }
    const AnyWindowHandle handle = *opened;
    if (options.record_text)
      static_cast<void>(app.update_window(handle, [](AnyView&, Window& window, App&) { window.set_records_text(true); }));
    if (options.a11y) {
      if (headless::HeadlessWindow* window = platform->window(handle.id))
        window->connect_a11y();
    }
    driving = app.spawn([&, handle](AsyncApp& async) -> Task<void> {
      co_await async.background_executor().timer(k_turn);
      // One frame drawn before anything else, which on a loaded machine the
      // loop may not have drawn yet: the script's input goes to what a drawn
      // frame placed (hitboxes, listeners), and what shows from a view's
      // second frame on (popovers placed by their trigger's bounds) is in
      // the picture whether or not the loop drew first.
      static_cast<void>(async.update([&](App& app) { return draw_frame(app, handle, false); }));
      auto busy = [&shell](App& app) {
        return app.asset_loads().any_loading() || (shell.settling && shell.settling(app));
      };
      for (const ScriptStep& step : options.script) {
        if (step.settle) {
          // Until nothing loads or works, up to the deadline, with the frames
          // that what ends asks for drawn (as at the end of the run): a
          // frame may set more going.
          const Instant until = async.background_executor().now() + k_load_deadline;
          for (int frame = 0; frame < k_settle_frames; ++frame) {
            while (async.background_executor().now() < until && async.update(busy).value_or(false))
              co_await async.background_executor().timer(k_turn);
            if (!async.update([&](App& app) { return draw_frame(app, handle, true); }).value_or(false))
              break;
          }
          continue;
        }
        if (step.calls.empty() && step.inputs.empty()) {
          co_await async.background_executor().timer(step.wait);
          continue;
        }
        // After each call and input the frame it asked for is drawn here, as
        // before the first: on a loaded machine the loop may not have turned
        // yet, and the next input must go to what that frame placed (a click
        // on a button of the sheet the click before opened).
        for (const PlatformCall& call : step.calls) {
          make_call(call, *platform, handle.id);
          co_await async.background_executor().timer(k_turn);
          static_cast<void>(async.update([&](App& app) { return draw_frame(app, handle, true); }));
        }
        for (const PlatformInput& input : step.inputs) {
          headless::HeadlessWindow* window = platform->window(handle.id);
          if (window == nullptr || !window->deliver_input(input))
            break;
          co_await async.background_executor().timer(k_turn);
          static_cast<void>(async.update([&](App& app) { return draw_frame(app, handle, true); }));
        }
      }
      // The picture is taken from a frame drawn now, whatever the loop drew
      // before. What that frame sets going (a focus change's listeners, the
      // events a view shows) lands at the end of its update, so while the
      // window is left dirty one more frame is drawn: on a loaded machine
      // the loop may not have turned since the last input.
      // Pictures load on worker threads, and a load that ends only asks for
      // a frame: before each frame the run waits, up to its deadline, until
      // no load is left and the view's own work has ended, so that what
      // ends after the first frame is in the one taken. The first waits
      // too: work still running behind a window that is not dirty yet
      // would otherwise be drawn half done.
      const Instant deadline = async.background_executor().now() + k_load_deadline;
      for (int frame = 0; frame < k_settle_frames; ++frame) {
        while (async.background_executor().now() < deadline && async.update(busy).value_or(false))
          co_await async.background_executor().timer(k_turn);
        const base::Result<bool> dirty =
            async.update([&](App& app) { return draw_frame(app, handle, frame > 0); });
        if (!dirty.value_or(false))
          break;
      }
      auto take_picture = [&](App& app) {
        outcome = [&]() -> base::Result<HeadlessRunResult> {
          fendrel::TextRecord text;
          TRY(app.update_window(handle, [&](AnyView&, Window& window, App&) {
            if (options.record_text)
              text = window.rendered_text_record();
          }));
          headless::HeadlessWindow* window = platform->window(handle.id);
          if (window == nullptr)
            return base::failure("the headless window is gone");
          if (window->last_draw_error())
            return base::failure(*window->last_draw_error());
          HeadlessRunResult result{{}, window->last_a11y_update(), std::move(text)};
          if (options.pixels)
            result.pixels = TRY(window->read_pixels());
          if (options.a11y && !result.a11y)
            return base::failure("the window sent no accessibility tree");
          return result;
        }();
        app.platform()->quit();
      };
      // The run ends in a turn with nothing loading or working, up to the
      // deadline: work that a timer of the view set going after the last
      // frame (a poll) would otherwise still be waiting on a worker when the
      // application goes, its task never resumed nor freed.
      for (bool ended = false; !ended;) {
        const auto turned = async.update([&](App& app) {
          if (async.background_executor().now() < deadline && busy(app))
            return;
          ended = true;
          take_picture(app);
        });
        if (!turned)
          break;
        if (!ended)
          co_await async.background_executor().timer(k_turn);
      }
    });
  });
  driving.reset();
  return outcome;
}

base::Result<void> run_shell_window(const GalleryShell& shell, const GalleryView& view,
                                    std::optional<Size<Pixels>> size, std::optional<float> scale,
                                    bool reduce_motion) {
  sdl::SdlPlatformOptions options;
  options.text_system = std::make_shared<fonts::FontSystem>();
  std::shared_ptr<sdl::SdlPlatform> platform = TRY(sdl::SdlPlatform::create(std::move(options)));
  base::Result<void> outcome;
  Application::with_platform(platform).run([&](App& app) {
    start_shell_app(shell, app, reduce_motion);
    const Size<Pixels> view_size = size.value_or(view.size);
    base::Result<AnyWindowHandle> opened =
        app.open_window(shell_window_options(shell, view, view_size),
                        [&](Window& window, App& app) { return make_shell_root(shell, view, window, app); });
    if (!opened) {
      outcome = std::unexpected(opened.error());
      app.platform()->quit();
      return;
    }
    if (!scale)
      return;
    static_cast<void>(app.update_window(*opened, [&](AnyView&, Window& window, App& app) {
      const float zoom = *scale / window.platform_window().scale_factor();
      window.set_zoom(zoom, app);
      window.platform_window().resize(view_size * zoom);
    }));
  });
  return outcome;
}

namespace {

base::Result<void> shell_write_text(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    return base::failure(fmt::format("cannot write {}", path));
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed)
    return base::failure(fmt::format("cannot write {}", path));
  return {};
}

base::Result<void> shell_run(GalleryShell& shell, int argc, char** argv) {
  const ShellOptions options = TRY(parse_shell_options(shell, argc, argv));
  if (options.list) {
    for (const GalleryView& view : shell.views())
      fmt::print("{}\n", view.name);
    return {};
  }
  const GalleryView* view = shell.find_view(options.view);
  if (view == nullptr)
    return base::failure(fmt::format("no gallery view is called {} (--list names them)", options.view));
  if (shell.prepare)
    TRY(shell.prepare(*view));
  if (!options.headless)
    return run_shell_window(shell, *view, options.size, options.scale, options.reduce_motion);
  ShellRunOptions run;
  run.scale = options.scale.value_or(1);
  run.size = options.size;
  run.a11y = options.a11y.has_value();
  run.reduce_motion = options.reduce_motion;
  run.pixels = options.png.has_value();
  if (options.script)
    run.script = *options.script;
  const HeadlessRunResult result = TRY(run_shell_headless(shell, *view, run));
  if (options.png)
    TRY(headless::write_png(result.pixels, *options.png));
  if (options.a11y)
    TRY(shell_write_text(*options.a11y, a11y_tree_json(*result.a11y)));
  return {};
}

}  // namespace

int gallery_main(GalleryShell& shell, int argc, char** argv) {
  if (base::Result<void> outcome = shell_run(shell, argc, argv); !outcome) {
    fmt::print(stderr, "{}: {}\n{}{}", shell.program, outcome.error().message, shell.usage, script_usage());
    return 1;
  }
  return 0;
}

}  // namespace fendrel_base::gallery
