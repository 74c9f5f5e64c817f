// The gallery's `markdown-select` view: one rich-text view to select and
// copy from — a paragraph with an https link and a file link, a code block,
// a list and a table, then a few paragraphs that run below the window's
// fold — and a "Copy mode" button that switches copying between plain text
// and markdown source. Links open through the view's ordinary release path,
// so only the web link reaches the desktop. With `--find TEXT` every match
// of TEXT in the text is highlighted, the first is scrolled into view, and
// a "Next" button goes on to the next one (round to the first after the
// last).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fendrel/color/hsla.h"
#include "fendrel/style/highlight.h"
#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_base::text {
struct RenderedIndex;
}  // namespace fendrel_base::text

namespace fendrel_base::gallery {

// The markdown the view shows.
extern const std::string_view k_markdown_select_source;

// Behind every match, and behind the one "Next" went to.
inline constexpr fendrel::Hsla k_markdown_select_match = fendrel::hsla(0.15f, 0.95f, 0.7f, 1);
inline constexpr fendrel::Hsla k_markdown_select_current = fendrel::hsla(0.03f, 0.9f, 0.6f, 1);

// Every match of `query` in the flat text of `index` (the text its
// highlights index), left to right and not overlapping. A match lies inside
// the text of one leaf — a paragraph, heading, code block or table cell —
// and covers text that can be highlighted; none for an empty query or one
// that is longer than the text.
std::vector<fendrel::ByteRange> markdown_select_matches(const text::RenderedIndex& index, std::string_view query);

// What the view shows, read by tests. Plain value.
struct MarkdownSelectSnapshot {
  bool copy_mode = false;
  // The window's selected text, as a copy would give it before trimming.
  std::string selected;
  // `--find`'s matches and the one shown; none without a match.
  std::vector<fendrel::ByteRange> matches;
  std::optional<std::size_t> current;
  // The text view is still bringing the current match into view.
  bool revealing = false;
  // Whether the text view holds highlights at all.
  bool highlighted = false;
  // How far the text is scrolled from its top, and where its scrolling
  // area lies in the window (top and bottom), in logical pixels.
  float scrolled = 0;
  float area_top = 0;
  float area_bottom = 0;
};

fendrel::AnyView make_markdown_select_view(fendrel::App& app);
// None when the root is not the markdown-select view.
std::optional<MarkdownSelectSnapshot> markdown_select_snapshot(fendrel::Window& window, fendrel::App& app,
                                                               const fendrel::AnyView& root);

}  // namespace fendrel_base::gallery
