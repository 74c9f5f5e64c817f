// The named views of `fendrel-base-gallery`: each shows the base controls in
// a setting of its own, drawn through the window's frame pipeline, by the
// program in a window or headless and by the gallery's tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fendrel/geometry/size.h"
#include "fendrel/view/any_view.h"
#include "fendrel/window/window_options.h"
#include "gallery_shell.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_base::gallery {

// What the command line hands the views beyond choosing one; kept as an
// application global by `start_gallery`. Plain value.
struct GalleryInput {
  // The text (UTF-8) the `token-lines` view shows in place of its own
  // sample, and the text input views preset in their empty input.
  std::optional<std::string> text;
  // The form view's preset texts by input name ("single", "area",
  // "editor"), and the input focused at start (the single-line one when
  // none is named).
  std::map<std::string, std::string> form_texts;
  std::optional<std::string> focus;
  // The bytes of the `--html` file the `document-outline` view reads in
  // place of its sample.
  std::optional<std::string> html;
  // The bytes of the `--markdown` file the `document-outline` view reads,
  // as markdown, in place of its sample.
  std::optional<std::string> markdown;
  // The markdown-fixture view draws in dark colours (`--dark`).
  bool dark = false;
  // The program (with its arguments, split on spaces) whose output the
  // stream view shows (`--stream-command`).
  std::optional<std::string> stream_command;
  // A markdown file the `document-outline` view streams into a rich-text
  // view (`--stream FILE --piece N --every MS`). Plain value.
  struct Stream {
    std::string text;
    // Bytes per piece, at least 1.
    std::size_t piece = 16;
    // Between pieces.
    std::uint32_t every_ms = 20;
  };
  std::optional<Stream> stream;
  // The text the markdown-select view finds and highlights, and the
  // input-state view's code editor finds (`--find`).
  std::optional<std::string> find;
  // The form view's code editor gets stand-in language sources
  // (`--fake-language-server`).
  bool fake_language_server = false;
};

// Every view, in the order `--list` prints them.
std::span<const GalleryView> gallery_views();
// The view of that name, or null.
const GalleryView* find_gallery_view(std::string_view name);
// What the gallery does at start-up, in a window or headless: the base
// library's start-up (which follows the desktop's reduced-motion setting, as
// the desktop program will), the demo root plugin and `input` for the views.
void start_gallery(fendrel::App& app, GalleryInput input = {});
// The window's root: a window root over `view` made, under a view that logs
// "reduce-motion: on" or "reduce-motion: off" to standard error whenever the
// flag differs from what it last saw, off before the first render (a change
// refreshes every window, so the root renders after each). `made`, when given, receives the view made, for tests that read
// its state.
fendrel::AnyView make_gallery_root(const GalleryView& view, fendrel::Window& window, fendrel::App& app,
                                   std::optional<fendrel::AnyView>* made = nullptr);
// The options of a window of `size` that shows `view`.
fendrel::WindowOptions gallery_window_options(const GalleryView& view, fendrel::Size<fendrel::Pixels> size);
// The shell of fendrel-base-gallery over `input`, which must outlive it: its
// views registered in `--list` order, its start-up and its window root. The
// program adds its own options.
GalleryShell base_gallery_shell(const GalleryInput& input);

}  // namespace fendrel_base::gallery
