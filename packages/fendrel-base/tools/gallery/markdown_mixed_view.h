// The gallery's `markdown-mixed` view: rich text as agents write it, on a
// page that scrolls. Paragraphs mix inline code with text, put small
// pictures from data URLs beside their words and carry "link-chip" objects
// drawn by a markdown extension; a linked picture answers clicks through a
// link callback that records each URL and prints it on standard output
// ("link: URL"); one table shares the column by its text, and another, in
// the scroll layout, is wider than the window and scrolls sideways.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel_base::gallery {

// What the view shows, read by tests. Plain value.
struct MarkdownMixedSnapshot {
  // How far the page is scrolled down, in logical pixels.
  float page_scrolled = 0;
  // How far the wide table is scrolled sideways; none before it is drawn.
  std::optional<float> table_scrolled;
  // The URLs the link callback received, in order.
  std::vector<std::string> links;
};

fendrel::AnyView make_markdown_mixed_view(fendrel::App& app);
// None when the root is not the markdown-mixed view.
std::optional<MarkdownMixedSnapshot> markdown_mixed_snapshot(fendrel::App& app, const fendrel::AnyView& root);

}  // namespace fendrel_base::gallery
