// fendrel-demo: draws the framework's named demo scenes, headless into a PNG
// (`--headless --png out.png`), or in a window.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "demo_input.h"
#include "demo_scenes.h"
#include "demo_views.h"
#include "demo_window.h"
#include "fendrel/headless/headless_platform.h"
#include "fendrel/headless/headless_window.h"
#include "fendrel/scene/scene.h"
#include "fendrel/util/number_text.h"

namespace {

using namespace fendrel;

// The command line. Plain value.
struct Options {
  // Needs png as well, which is checked when the drawing starts and not while parsing.
  bool headless = false;
  bool list = false;
  // Read in headless mode only; a window ignores it.
  std::optional<std::string> png;
  // When none, the chosen scene's or view's own size is used.
  std::optional<Size<Pixels>> size;
  // Headless: the scale drawn at (1 when none); in a window, the desktop's
  // scale is replaced by it.
  std::optional<float> scale;
  // Must name an existing scene, since a run without arguments looks it up like any other name.
  std::string scene = "quads";
  // A demo view drawn through the window's frame pipeline, instead of a scene.
  std::optional<std::string> view;
};

constexpr std::string_view k_usage =
    "usage: fendrel-demo [--scene NAME | --view NAME] [--size WxH] [--scale S] "
    "[--headless --png OUT.png | --list]\n"
    "without --headless the scene opens in a window (right and left change it, "
    "Escape closes), drawn at the desktop's scale or at --scale\n";

// Stops at the first bad argument. Flags may come in any order, and when one is repeated the last
// value wins.
base::Result<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    // Takes the next argument and moves i past it, so the loop does not see it as a flag. The text
    // is taken as it is: in "--png --list" the file name becomes "--list".
    auto value = [&]() -> base::Result<std::string_view> {
      if (i + 1 >= argc)
        return base::failure(fmt::format("{} needs a value", argument));
      return std::string_view(argv[++i]);
    };
    if (argument == "--headless") {
      options.headless = true;
    } else if (argument == "--list") {
      options.list = true;
    } else if (argument == "--png") {
      options.png = std::string(TRY(value()));
    } else if (argument == "--size") {
      std::string_view text = TRY(value());
      options.size = parse_size(text);
      if (!options.size)
        return base::failure(fmt::format("--size wants WxH in logical pixels, not {}", text));
    } else if (argument == "--scale") {
      std::string_view text = TRY(value());
      std::optional<float> scale = parse_float(text);
      // The test is written as a negated "above 0" so that NaN, for which every comparison is
      // false, is refused too. A scale of exactly 8 is accepted.
      if (!scale || !(*scale > 0) || *scale > 8)
        return base::failure(fmt::format("--scale wants a factor above 0 and at most 8, not {}", text));
      options.scale = *scale;
    } else if (argument == "--scene") {
      options.scene = std::string(TRY(value()));
    } else if (argument == "--view") {
      options.view = std::string(TRY(value()));
    } else {
      return base::failure(fmt::format("unknown argument {}", argument));
    }
  }
  return options;
}

// Draws one scene in a headless GPU window and writes what it shows.
base::Result<void> run_headless(const Options& options, const demo::DemoScene& scene) {
  // Checked first, so a missing file name is reported before a platform is started.
  if (!options.png)
    return base::failure("--headless needs --png OUT.png");
  Size<Pixels> size = options.size.value_or(scene.size);
  const float scale = options.scale.value_or(1);
  // No font system is passed here, whereas draw_demo_view_headless gives its platform one.
  headless::HeadlessPlatform platform(headless::HeadlessPlatformOptions{
      headless::Rendering::Gpu, scale, Rgba{0, 0, 0, 0}, {Pixels(1920), Pixels(1080)}, nullptr});
  base::Result<void> outcome;
  platform.run([&] {
    // TRY returns from this inner lambda, not from the run callback, so the quit below is reached
    // on failure as well.
    outcome = [&]() -> base::Result<void> {
      WindowParams params;
      params.bounds = {{}, size};
      std::unique_ptr<PlatformWindow> opened = TRY(platform.open_window(WindowId{1, 1}, params));
      // The cast relies on the headless platform opening HeadlessWindow objects; read_pixels is
      // called through that type.
      auto& window = static_cast<headless::HeadlessWindow&>(*opened);
      Scene frame;
      // The window was opened at this same scale, so the size serves as the viewport unchanged,
      // without the conversion that DemoWindow needs.
      TRY(demo::paint_demo_scene(scene, frame, *window.sprite_atlas(), scale, size,
                                 demo::default_assets_folder()));
      window.draw(frame);
      // The pixels must be read while the window is still open; it is destroyed when this lambda
      // returns.
      headless::Pixmap pixels = TRY(window.read_pixels());
      TRY(headless::write_png(pixels, *options.png));
      return {};
    }();
    platform.quit();
  });
  return outcome;
}

// Draws one view through a headless GPU window and writes what it shows.
base::Result<void> run_view_headless(const Options& options, const demo::DemoView& view) {
  if (!options.png)
    return base::failure("--headless needs --png OUT.png");
  // An empty size is passed on as it is, and the callee puts the view's own size in its place.
  headless::Pixmap pixels = TRY(demo::draw_demo_view_headless(view, options.scale.value_or(1), options.size));
  return headless::write_png(pixels, *options.png);
}

// The order of the checks sets what wins: --list ignores the rest, and --view is taken over
// --scene even when both are given. Names are resolved before any window or platform is created.
base::Result<void> run(int argc, char** argv) {
  Options options = TRY(parse_options(argc, argv));
  if (options.list) {
    for (const demo::DemoScene& scene : demo::demo_scenes())
      fmt::print("{:<12} {}\n", scene.name, scene.description);
    for (const demo::DemoView& view : demo::demo_views())
      fmt::print("--view {:<12} {}\n", view.name, view.description);
    // Printed separately because demo_views() does not contain it, although find_demo_view does
    // find it by name.
    const demo::DemoView& input = demo::input_demo_view();
    fmt::print("--view {:<12} {}\n", input.name, input.description);
    return {};
  }
  if (options.view) {
    const demo::DemoView* view = demo::find_demo_view(*options.view);
    if (view == nullptr)
      return base::failure(fmt::format("no demo view is called {} (--list names them)", *options.view));
    // The same lookup serves both modes; from here they differ only in where the view is drawn.
    if (options.headless)
      return run_view_headless(options, *view);
    return demo::run_view_window(*view, options.size, options.scale);
  }
  const demo::DemoScene* scene = demo::find_demo_scene(options.scene);
  if (scene == nullptr)
    return base::failure(fmt::format("no demo scene is called {} (--list names them)", options.scene));
  if (options.headless)
    return run_headless(options, *scene);
  // Pass the scene that was found and not a copy, because run_window works out its position from
  // its address.
  return demo::run_window(*scene, options.size, options.scale);
}

}  // namespace

int main(int argc, char** argv) {
  // Every failure ends here, so the usage text also follows errors that have nothing to do with
  // the arguments, such as a picture that cannot be read. Messages go to stderr, which keeps the
  // --list output on stdout apart.
  if (base::Result<void> outcome = run(argc, argv); !outcome) {
    fmt::print(stderr, "fendrel-demo: {}\n{}", outcome.error().message, k_usage);
    return 1;
  }
  return 0;
}
