// The window the gallery draws headless over a state folder, whose layout,
// fonts and renderer are the real program's: where it places a labelled
// element, and whether the real window on a private X server shows what the
// headless picture shows in a rectangle. For the tests that drive the real
// program with real keys and clicks and need to know where to press and
// what the program drew.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop_gallery.h"
#include "desktop_testing/desktop_run.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/x_client.h"
#include "gallery_script.h"

namespace desktop::testing {

// `shell`'s "desktop" view after `script` ("wait 1500; click 10,20"), with
// its accessibility tree and, when `pixels`, its picture; none when it
// could not be drawn.
inline std::optional<fendrel_base::gallery::HeadlessRunResult> desktop_view_window(
    const fendrel_base::gallery::GalleryShell& shell, const std::string& script, bool pixels) {
  fendrel::testing::use_test_fonts();
  fendrel_base::gallery::ShellRunOptions options;
  options.a11y = true;
  options.pixels = pixels;
  options.reduce_motion = true;
  base::Result<std::vector<fendrel_base::gallery::ScriptStep>> steps = fendrel_base::gallery::parse_script(script);
  if (!steps)
    return std::nullopt;
  options.script = std::move(*steps);
  base::Result<fendrel_base::gallery::HeadlessRunResult> drawn =
      run_shell_headless(shell, *shell.find_view("desktop"), options);
  if (!drawn || !drawn->a11y)
    return std::nullopt;
  return std::move(*drawn);
}

// The gallery's "desktop" view over the state folder `data` after `script`.
inline std::optional<fendrel_base::gallery::HeadlessRunResult> gallery_window(const std::filesystem::path& data,
                                                                              const std::string& script, bool pixels) {
  base::Result<gallery::GalleryShell> shell = gallery::desktop_gallery_shell_with({"--data", data.string()});
  if (!shell)
    return std::nullopt;
  return desktop_view_window(*shell, script, pixels);
}

// The labels that window holds, for a failure's report.
inline std::string gallery_labels(const fendrel_base::gallery::HeadlessRunResult& drawn) {
  std::string labels;
  for (const auto& [id, node] : drawn.a11y->nodes)
    if (node.label && !node.label->empty())
      labels += "\n  " + *node.label;
  return labels;
}

// Where that window draws the element labelled `label`.
inline std::optional<fendrel::A11yRect> gallery_place(const fendrel_base::gallery::HeadlessRunResult& drawn,
                                                      std::string_view label) {
  for (const auto& [id, node] : drawn.a11y->nodes)
    if (node.label == label && node.bounds)
      return *node.bounds;
  return std::nullopt;
}

// The middle of `place` as a script step's position ("640,412").
inline std::string gallery_point(const fendrel::A11yRect& place) {
  return std::to_string(static_cast<int>((place.x0 + place.x1) / 2)) + "," +
         std::to_string(static_cast<int>((place.y0 + place.y1) / 2));
}

// Where the gallery's `view`, with its own options `arguments`, laid out
// headless at `width` × `height` over the same fonts as the real program,
// puts the middle of the element labelled `label`: where a test clicks in
// the real window of that size.
inline std::optional<std::pair<int, int>> gallery_view_place(std::string_view view,
                                                             const std::vector<std::string_view>& arguments,
                                                             int width, int height, std::string_view label) {
  base::Result<gallery::GalleryShell> shell = gallery::desktop_gallery_shell_with(arguments);
  if (!shell)
    return std::nullopt;
  fendrel_base::gallery::ShellRunOptions options;
  options.size = fendrel::Size<fendrel::Pixels>{fendrel::Pixels(static_cast<float>(width)),
                                                fendrel::Pixels(static_cast<float>(height))};
  options.a11y = true;
  options.pixels = false;
  const base::Result<fendrel_base::gallery::HeadlessRunResult> drawn =
      run_shell_headless(*shell, *shell->find_view(view), options);
  if (!drawn || !drawn->a11y)
    return std::nullopt;
  const std::optional<fendrel::A11yRect> bounds = gallery_place(*drawn, label);
  if (!bounds)
    return std::nullopt;
  return std::pair{static_cast<int>((bounds->x0 + bounds->x1) / 2), static_cast<int>((bounds->y0 + bounds->y1) / 2)};
}

// Whether the screen's rectangle at (left, top) of the window shows what the
// headless picture shows there: at most `most_off` of its pixels (3 % unless
// the caller asks for less, where a few lines of text are the difference)
// off by more than a little.
inline bool gallery_matches(fendrel::testing::XClient& x, const WindowFacts& facts,
                            const fendrel::headless::Pixmap& picture, int left, int top, int width, int height,
                            double most_off = 0.03) {
  base::Result<fendrel::testing::ScreenImage> shown = x.capture(facts.x + left, facts.y + top, width, height);
  if (!shown || left + width > picture.width() || top + height > picture.height())
    return false;
  int off = 0;
  for (int y = 0; y < height; ++y)
    for (int column = 0; column < width; ++column) {
      const fendrel::testing::ScreenColor c = shown->at(column, y);
      const std::span<const std::uint8_t, 4> p = picture.pixel(left + column, top + y);
      const int diff = std::max({std::abs(c.r - p[0]), std::abs(c.g - p[1]), std::abs(c.b - p[2])});
      off += diff > 24;
    }
  return off <= most_off * width * height;
}

}  // namespace desktop::testing
