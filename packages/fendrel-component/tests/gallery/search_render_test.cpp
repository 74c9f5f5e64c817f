// The find panel of a code editor drawn headless through the gallery's
// window root against its references, light and dark: the editor with its
// search closed, the panel open on a query with three matches, and the
// panel in replace mode with the replacement field under the query field.
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_component/input/input.h"
#include "gallery_views.h"

namespace fendrel_component::gallery {
namespace {

using namespace fendrel;
using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;
using fendrel_base::input::EditorMode;
using fendrel_base::input::InputBaseState;
using fendrel_base::input::SearchRequest;

enum class SearchPicture { Closed, Open, Replace };

// A code editor whose search is opened, on its first render, on the
// selected "ab".
struct SearchPictureScene {
  SearchPicture picture = SearchPicture::Closed;
  std::optional<Entity<InputBaseState<EditorMode>>> editor;

  // The editor is made here and not in make_search_picture because InputBaseState::make needs a
  // Window, which exists only once rendering starts. The optional guards the setup, so a second
  // render reuses the entity and does not reset its text, selection or panel.
  Div render(Window& window, Context<SearchPictureScene>& cx) {
    if (!editor) {
      editor = cx.app().new_entity<InputBaseState<EditorMode>>(
          [&](Context<InputBaseState<EditorMode>>& ecx) { return InputBaseState<EditorMode>::make(window, ecx); });
      editor->update(cx, [&](InputBaseState<EditorMode>& s, Context<InputBaseState<EditorMode>>& ecx) {
        s.set_value(std::string_view("ab ab AB\nfn main() {\n    let ab = 1;\n}\n"), window, ecx);
        s.set_searchable(true, ecx);
        // Selects the two characters from 0 to 2, the first "ab". This has to come before
        // open_search, which takes its query from the selection.
        fendrel_base::input::CursorSelection first;
        first.end = 2;
        s.set_selections(fendrel_base::input::Selections({first}));
        s.focus(window, cx.app());
        // Closed skips this call, so that picture still has the same text, selection and focus as
        // the other two and differs from them by the panel alone.
        if (picture != SearchPicture::Closed)
          s.open_search(picture == SearchPicture::Replace ? SearchRequest::Replace : SearchRequest::Find, ecx);
      });
    }
    // The page fills the window and keeps 12 px free on each side. In the 184 px high window of
    // the test that leaves 184 - 2 * 12 = 160 px, exactly the height given to the input, so a
    // change to one of the three numbers needs the others changed too.
    Div page = div().size(Size<Length>{Length(relative(1)), Length(relative(1))});
    page.style().padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(AbsoluteLength(px(12))));
    page.push_child(into_any_element(input::Input(input::TextInputState(*editor)).height(px(160))));
    return page;
  }
};

// The picture is a template argument so that each instance is a plain function, whose address fits
// Case::make. A lambda capturing the picture would not convert to that pointer.
template <SearchPicture P>
AnyView make_search_picture(App& app) {
  return AnyView(app.new_entity<SearchPictureScene>(
      [](Context<SearchPictureScene>&) { return SearchPictureScene{.picture = P, .editor = std::nullopt}; }));
}

TEST(SearchPanelPictures, ClosedOpenAndReplaceInBothModes) {
  fendrel::testing::use_test_fonts();
  struct Case {
    const char* reference;
    AnyView (*make)(App&);
  };
  for (const char* mode : {"light", "dark"}) {
    for (const Case& c : {Case{"search-panel-closed", &make_search_picture<SearchPicture::Closed>},
                          Case{"search-panel-open", &make_search_picture<SearchPicture::Open>},
                          Case{"search-panel-replace", &make_search_picture<SearchPicture::Replace>}}) {
      // Joins case and theme, for example "search-panel-open" and "dark" to
      // "search-panel-open-dark". The result names the reference, the view and the failure trace,
      // so renaming a case means renaming its two references.
      const std::string reference = std::string(c.reference) + "-" + mode;
      SCOPED_TRACE(reference);
      GalleryShell shell = component_gallery_shell();
      ASSERT_TRUE(*shell.parse_option("--theme", [&]() -> base::Result<std::string_view> { return mode; }));
      const GalleryView view{reference, "", {Pixels(520), Pixels(184)}, c.make};
      ShellRunOptions options;
      options.reduce_motion = true;
      const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, view, options);
      // A failed draw ends the whole test, not just this round of the loop, so the pictures after
      // it are not compared in that run.
      ASSERT_TRUE(drawn) << drawn.error().message;
      fendrel::testing::expect_matches_reference(
          drawn->pixels, {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT}, reference);
    }
  }
}

}  // namespace
}  // namespace fendrel_component::gallery
