// The gallery's `markdown-select` view: one rich-text view to select and
// copy from — a paragraph with an https link and a file link, a code block,
// a list and a table — and a "Copy mode" button that switches copying
// between plain text and markdown source. Links open through the view's
// ordinary release path, so only the web link reaches the desktop.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_base::gallery {

// The markdown the view shows.
extern const std::string_view k_markdown_select_source;

// What the view shows, read by tests. Plain value.
struct MarkdownSelectSnapshot {
  bool copy_mode = false;
  // The window's selected text, as a copy would give it before trimming.
  std::string selected;
};

fendrel::AnyView make_markdown_select_view(fendrel::App& app);
// None when the root is not the markdown-select view.
std::optional<MarkdownSelectSnapshot> markdown_select_snapshot(fendrel::Window& window, fendrel::App& app,
                                                               const fendrel::AnyView& root);

}  // namespace fendrel_base::gallery
