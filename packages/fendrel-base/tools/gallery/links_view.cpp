/*
 * Makes one text state from a fixed markdown source when the root entity is built, then wraps that
 * same state in a new text view at each render.
 */
#include "links_view.h"

#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text/state.h"
#include "fendrel_base/text/text_view.h"
#include "gallery_style.h"

namespace fendrel_base::gallery {

// The blank lines keep the links in separate paragraphs, since a single line feed would join two
// into one. The header's extern declaration gives this const external linkage; without it the name
// would be local to this file.
const std::string_view k_links_source =
    "[Write to the team at team@example.com](mailto:team@example.com)\n"
    "\n"
    "[Read the guide at example.com](https://example.com/guide)\n"
    "\n"
    "[Open the local notes file](file:///tmp/notes.txt)\n";

namespace {

using namespace fendrel;
using text::state::TextViewState;

class LinksView {
 public:
  explicit LinksView(Entity<TextViewState> text) : state(std::move(text)) {}

  // Held here rather than made in render, so the parsed source outlives each frame's elements.
  Entity<TextViewState> state;

  AnyElement render(Window&, Context<LinksView>&) {
    return into_any_element(div()
                                .size(Size<Length>{fraction(1), fraction(1)})
                                .background(Fill(k_surface))
                                .padding(DefiniteLength(px(16)))
                                .child(text::text_view::TextView(state)));
  }
};

}  // namespace

AnyView make_links_view(App& app) {
  return AnyView(app.new_entity<LinksView>([](Context<LinksView>& cx) {
    return LinksView(TextViewState::create(cx.app(), false, k_links_source));
  }));
}

}  // namespace fendrel_base::gallery
