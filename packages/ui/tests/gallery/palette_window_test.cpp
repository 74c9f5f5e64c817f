// The kit gallery in real SDL windows under a private Xvfb, in one
// application: the "palette" view started with --theme tavrolith_glass
// shows the glass palette, and "]" pressed through the X server until the
// preset is "gruvbox" repaints the swatches in gruvbox's colours; then the
// "loaders" view's loaders move by themselves.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fendrel/app/application.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/sdl/sdl_window.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/x11/x_session.h"
#include "fendrel/window/window.h"
#include "kit_gallery_views.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::gallery {
namespace {

using namespace std::chrono_literals;
using namespace fendrel;
namespace ft = fendrel::testing;

// The centre of the swatch of palette field `index`, in window pixels.
std::pair<int, int> swatch_centre(std::size_t index) {
  // Fields fill the grid row by row: index 0 is the top left cell, and index k_palette_columns
  // starts the second row, one cell height and one gap lower. This has to follow the way the view
  // lays out its cells.
  const float column = static_cast<float>(index % k_palette_columns);
  const float row = static_cast<float>(index / k_palette_columns);
  const float x = k_palette_padding + column * (k_palette_cell.width.value() + k_palette_gap) +
                  k_palette_cell.width.value() / 2;
  // The half is taken of the swatch's height and not of the cell's, so the point falls in the
  // colour at the top of the cell.
  const float y = k_palette_padding + row * (k_palette_cell.height.value() + k_palette_gap) + k_palette_swatch_height / 2;
  return {static_cast<int>(x), static_cast<int>(y)};
}

// The position in palette_fields() serves both as the swatch's place in the grid and as the way to
// its colour in a palette, so the view must draw the fields in that order.
std::size_t field_index(std::string_view name) {
  const auto fields = theme::palette_fields();
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name == name)
      return i;
  return 0;
}

// The three sampled swatches show `p`'s opaque colours, each channel within
// 3 of 255.
bool shows(const ft::ScreenImage& image, const theme::Palette& p, std::string* report) {
  // The loop goes on after a mismatch, so the report covers all three swatches.
  bool all = true;
  for (const char* name : {"text", "accent", "danger"}) {
    const auto [x, y] = swatch_centre(field_index(name));
    const ft::ScreenColor seen = image.at(x, y);
    // The field table holds member pointers, so one name gives both the place on screen and the
    // wanted colour in `p`. Channels run from 0 to 1 and are scaled and rounded: 0.5 becomes 128,
    // and anything seen from 125 to 131 passes.
    const Rgba want = (p.*theme::palette_fields()[field_index(name)].member).to_rgba();
    const int r = static_cast<int>(std::lround(want.r * 255)), g = static_cast<int>(std::lround(want.g * 255)),
              b = static_cast<int>(std::lround(want.b * 255));
    const bool same = std::abs(seen.r - r) <= 3 && std::abs(seen.g - g) <= 3 && std::abs(seen.b - b) <= 3;
    all = all && same;
    if (report)
      *report += fmt::format(" {}: {:02x}{:02x}{:02x} want {:02x}{:02x}{:02x};", name, seen.r, seen.g, seen.b, r, g, b);
  }
  return all;
}

// Counts the pixels whose red, green or blue differ. A pixel counts once however many of its
// channels changed, and if the sizes differ only the shared length is compared.
std::size_t changed(const ft::ScreenImage& a, const ft::ScreenImage& b) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
    count += a.pixels[i].r != b.pixels[i].r || a.pixels[i].g != b.pixels[i].g || a.pixels[i].b != b.pixels[i].b;
  return count;
}

TEST(PaletteWindow, ThePresetKeysRepaintThePaletteAndTheLoadersMove) {
  auto session = ft::XSession::start();
  ASSERT_TRUE(session) << session.error().message;
  ft::XClient* client = &session->client;
  std::shared_ptr<sdl::SdlPlatform> shared = session->platform;

  GalleryShell shell = kit_gallery_shell();
  const base::Result<bool> taken =
      shell.parse_option("--theme", []() -> base::Result<std::string_view> { return std::string_view("tavrolith_glass"); });
  ASSERT_TRUE(taken && *taken);
  const GalleryView* palette = shell.find_view("palette");
  const GalleryView* loaders = shell.find_view("loaders");
  ASSERT_TRUE(palette && loaders);
  const theme::Palette glass = theme::Palette::for_theme(theme::ThemeChoice::TavrolithGlass, false);
  const theme::Palette gruvbox = theme::Palette::for_theme(theme::ThemeChoice::Gruvbox, false);

  // The coroutine writes its findings here and they are checked once run() has returned, because
  // the fatal assertions use a plain `return`, which a coroutine doesn't allow.
  bool glass_shown = false, gruvbox_shown = false;
  std::optional<theme::ThemeChoice> applied;
  std::string report;
  std::size_t loader_change = 0;
  std::string failure;
  // Held outside the run callback, which returns while the coroutine still has its waits ahead of
  // it.
  std::optional<Task<void>> watching;
  Application::with_platform(shared).run([&](App& app) {
    shell.start(app);
    base::Result<AnyWindowHandle> opened =
        app.open_window(fendrel_base::gallery::shell_window_options(shell, *palette, palette->size),
                        [&](Window& window, App& app) { return shell.make_root(*palette, window, app); });
    if (!opened) {
      // The coroutine that normally quits is not spawned on this path, so the application is told
      // to quit here.
      failure = opened.error().message;
      app.platform()->quit();
      return;
    }
    const AnyWindowHandle handle = *opened;
    // `handle` is captured by value because it is a local of the callback, which ends first. The
    // names captured by reference belong to the test body and outlast the run.
    watching = app.spawn([&, handle](AsyncApp& async) -> Task<void> {
      const int width = static_cast<int>(palette->size.width.value());
      const int height = static_cast<int>(palette->size.height.value());
      // Up to 200 turns of 50 ms, so at least 10 s before giving up. A miss doesn't stop the
      // coroutine; the check after the run reports it.
      for (int attempt = 0; attempt < 200 && !glass_shown; ++attempt) {
        co_await async.background_executor().timer(50ms);
        // Captures start at the screen's origin, so swatch_centre's window pixels serve as screen
        // pixels only while the window sits in the top left corner.
        if (base::Result<ft::ScreenImage> image = client->capture(0, 0, width, height))
          glass_shown = shows(*image, glass, nullptr);
      }
      unsigned long x_window = 0;
      // The X id is reached through the SDL window behind the platform's interface. It stays 0 if
      // the window is of another kind.
      static_cast<void>(async.update([&](App& app) {
        static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App&) {
          if (auto* sdl = dynamic_cast<sdl::SdlWindow*>(&window.platform_window()))
            x_window = ft::x_window_of(sdl->sdl_window());
        }));
      }));
      // The key presses below are meant for the focused window, so focus is set first and given
      // 100 ms to take effect.
      client->focus(x_window);
      co_await async.background_executor().timer(100ms);
      // tavrolith_glass is the third preset, gruvbox the ninth. Each press
      // waits for its switch, so a slow machine never loses one.
      auto current = [&]() {
        std::optional<theme::ThemeChoice> choice;
        static_cast<void>(async.update([&](App& app) { choice = app.global<theme::Palette>().choice; }));
        return choice;
      };
      // Six steps lead from the third preset to the ninth. A preset added between them, or a
      // change of order, changes this number.
      for (int press = 0; press < 6; ++press) {
        // Read before the key goes down. Read afterwards, it could already be the new preset, and
        // the wait below would run its full 5 s for a change that had happened.
        const std::optional<theme::ThemeChoice> before = current();
        static_cast<void>(client->key("bracketright", true));
        co_await async.background_executor().timer(30ms);
        // The key is released before the wait for the switch, since a key held down that long
        // could repeat and step past gruvbox.
        static_cast<void>(client->key("bracketright", false));
        for (int attempt = 0; attempt < 200 && current() == before; ++attempt)
          co_await async.background_executor().timer(25ms);
      }
      // The palette's choice can change before the new colours are on the screen, so the pixels
      // are polled separately.
      for (int attempt = 0; attempt < 200 && !gruvbox_shown; ++attempt) {
        co_await async.background_executor().timer(25ms);
        if (base::Result<ft::ScreenImage> image = client->capture(0, 0, width, height)) {
          // Keeps only the last capture's colours, so a failure shows what was on the screen at
          // the end.
          report.clear();
          gruvbox_shown = shows(*image, gruvbox, &report);
        }
      }
      // Checked apart from the pixels, which tells a key press that didn't arrive from a repaint
      // that didn't happen.
      static_cast<void>(async.update([&](App& app) { applied = app.global<theme::Palette>().choice; }));

      // The loaders' window opens over the palette's.
      static_cast<void>(async.update([&](App& app) {
        static_cast<void>(app.open_window(fendrel_base::gallery::shell_window_options(shell, *loaders, loaders->size),
                                          [&](Window& window, App& app) { return shell.make_root(*loaders, window, app); }));
      }));
      // Gives the new window time to cover the palette before the first pair of screens is taken.
      co_await async.background_executor().timer(1000ms);
      const int lw = static_cast<int>(loaders->size.width.value());
      const int lh = static_cast<int>(loaders->size.height.value());
      // The window may still be coming up on a busy machine: a few pairs of
      // screens are taken until two of them differ.
      for (int attempt = 0; attempt < 20 && loader_change == 0; ++attempt) {
        // Each turn takes a new pair 200 ms apart, so 20 turns last at least 4 s. A failed capture
        // leaves the count at 0 and uses up its turn.
        base::Result<ft::ScreenImage> first = client->capture(0, 0, lw, lh);
        co_await async.background_executor().timer(200ms);
        base::Result<ft::ScreenImage> second = client->capture(0, 0, lw, lh);
        if (first && second)
          loader_change = changed(*first, *second);
      }
      // Reached whatever the checks above found, since no loop leaves the coroutine early, so a
      // failed check can't keep run() from ending.
      static_cast<void>(async.update([](App& app) { app.platform()->quit(); }));
    });
  });
  // Drops the coroutine while the locals it refers to are still alive and before an assertion can
  // leave the test.
  watching.reset();
  // Comes first because, if the palette's window didn't open, none of the other results were
  // filled in.
  ASSERT_TRUE(failure.empty()) << failure;
  EXPECT_TRUE(glass_shown) << "the glass palette never showed";
  EXPECT_EQ(applied, theme::ThemeChoice::Gruvbox);
  EXPECT_TRUE(gruvbox_shown) << report;
  EXPECT_GT(loader_change, 0u) << "two screens 200 ms apart were the same";
}

}  // namespace
}  // namespace tavrolith_ui::gallery
