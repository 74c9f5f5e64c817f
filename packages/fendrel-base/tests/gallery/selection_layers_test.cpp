// The `selection` view's dialog and side sheet in a window on the test
// platform, driven through the window's input: each layer's text registers
// with the scope of the innermost layer around it, the top layer's scope is
// the active one, a drag that starts in the dialog stays in its text, and
// closing a layer leaves no selection of its text behind.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "fendrel/app/app.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text_selection/text_selection.h"
#include "gallery_views.h"
#include "selection_layers.h"
#include "selection_view.h"

namespace fendrel_base::gallery {
namespace {

using namespace fendrel;
using fendrel::testing::in_window;
using fendrel::testing::test_window;
using fendrel::testing::TestAppContext;

class GallerySelectionLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    const GalleryView* view = find_gallery_view("selection");
    ASSERT_NE(view, nullptr);
    handle = cx.update([&](App& app) {
      start_gallery(app);
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, view->size});
      base::Result<AnyWindowHandle> opened = app.open_window(
          std::move(options), [&](Window& window, App& app) { return make_gallery_root(*view, window, app, &root); });
      EXPECT_TRUE(opened) << opened.error().message;
      return *opened;
    });
    ASSERT_TRUE(root);
    // The buttons are found by their names, as an assistive technology
    // finds them.
    test_window(cx, handle).simulate_a11y_activation();
    cx.run_until_parked();
    frame();
  }

  void frame() {
    test_window(cx, handle).simulate_request_frame({.must_present = false, .must_render = true});
    cx.run_until_parked();
  }
  void input(PlatformInput event) {
    test_window(cx, handle).simulate_input(std::move(event));
    cx.run_until_parked();
    frame();
  }
  void down(float x, float y) { input(MouseDownEvent{{px(x), px(y)}, MouseButton::Left, 1, {}, false}); }
  void up(float x, float y) { input(MouseUpEvent{{px(x), px(y)}, MouseButton::Left, 1, {}}); }
  void drag(float x0, float y0, float x1, float y1) {
    down(x0, y0);
    input(MouseMoveEvent{{px((x0 + x1) / 2), px((y0 + y1) / 2)}, MouseButton::Left, {}});
    input(MouseMoveEvent{{px(x1), px(y1)}, MouseButton::Left, {}});
    up(x1, y1);
  }
  void keys(std::string_view typed) {
    fendrel::testing::simulate_keystrokes(test_window(cx, handle), typed);
    cx.run_until_parked();
    frame();
  }

  // A click in the middle of the control the window names `label`.
  void click(const std::string& label) {
    const auto& updates = test_window(cx, handle).a11y_updates();
    for (auto update = updates.rbegin(); update != updates.rend(); ++update) {
      for (const auto& [id, node] : (*update)->nodes) {
        if (node.label != label || !node.bounds)
          continue;
        const float x = static_cast<float>((node.bounds->x0 + node.bounds->x1) / 2);
        const float y = static_cast<float>((node.bounds->y0 + node.bounds->y1) / 2);
        down(x, y);
        up(x, y);
        return;
      }
    }
    ADD_FAILURE() << "no control is named " << label;
  }

  SelectionViewSnapshot seen() {
    return in_window(cx, handle,
                     [&](Window& window, App& app) { return *selection_view_snapshot(window, app, *root); });
  }
  // The window point just right of the boundary before character `index`
  // of `text` on its first row.
  std::pair<float, float> at(const std::string& text, std::size_t index) {
    const SelectionViewSnapshot s = seen();
    auto xs = s.boundaries.find(text);
    auto y = s.middles.find(text);
    if (xs == s.boundaries.end() || y == s.middles.end() || index >= xs->second.size()) {
      ADD_FAILURE() << "no text " << text << " with a character " << index;
      return {0, 0};
    }
    return {xs->second[index] + 1, y->second};
  }
  std::uint64_t scope_of(const std::string& text) {
    const SelectionViewSnapshot s = seen();
    auto found = s.layers.scopes.find(text);
    if (found == s.layers.scopes.end()) {
      ADD_FAILURE() << text << " is not registered";
      return ~std::uint64_t{0};
    }
    return found->second;
  }
  bool registered(const std::string& text) { return seen().layers.scopes.contains(text); }

  TestAppContext cx;
  AnyWindowHandle handle;
  std::optional<AnyView> root;
};

TEST_F(GallerySelectionLayers, EachLayersTextRegistersWithTheInnermostScopeAndTheTopLayersScopeIsActive) {
  ASSERT_EQ(scope_of("alpha"), 0u);
  EXPECT_EQ(seen().layers.active_scope, 0u);
  EXPECT_FALSE(registered(k_selection_dialog_text)) << "closed layers are not drawn";

  click("Open selection dialog");
  SelectionLayersSnapshot layers = seen().layers;
  ASSERT_TRUE(layers.dialog_open);
  EXPECT_NE(layers.dialog_scope, 0u);
  EXPECT_EQ(layers.active_scope, layers.dialog_scope);
  EXPECT_EQ(scope_of(k_selection_dialog_text), layers.dialog_scope);
  EXPECT_EQ(scope_of("alpha"), 0u) << "the page keeps no scope";
  const std::uint64_t first_dialog = layers.dialog_scope;

  keys("escape");
  layers = seen().layers;
  EXPECT_FALSE(layers.dialog_open);
  EXPECT_EQ(layers.active_scope, 0u);
  EXPECT_FALSE(registered(k_selection_dialog_text));

  click("Open selection dialog");
  EXPECT_GT(seen().layers.dialog_scope, first_dialog) << "every opening takes a new scope";
  keys("escape");

  click("Open selection sheet");
  layers = seen().layers;
  ASSERT_TRUE(layers.sheet_open);
  EXPECT_NE(layers.sheet_scope, 0u);
  EXPECT_EQ(layers.active_scope, layers.sheet_scope);
  EXPECT_EQ(scope_of(k_selection_sheet_text), layers.sheet_scope);

  click("Open dialog in the sheet");
  layers = seen().layers;
  ASSERT_TRUE(layers.sheet_dialog_open);
  EXPECT_NE(layers.sheet_dialog_scope, 0u);
  EXPECT_NE(layers.sheet_dialog_scope, layers.sheet_scope);
  EXPECT_EQ(layers.active_scope, layers.sheet_dialog_scope);
  EXPECT_EQ(scope_of(k_selection_sheet_dialog_text), layers.sheet_dialog_scope) << "the innermost scope";
  EXPECT_EQ(scope_of(k_selection_sheet_text), layers.sheet_scope);
  EXPECT_EQ(scope_of("alpha"), 0u);

  click("Close");
  layers = seen().layers;
  EXPECT_FALSE(layers.sheet_dialog_open);
  EXPECT_TRUE(layers.sheet_open);
  EXPECT_EQ(layers.active_scope, layers.sheet_scope) << "the sheet is on top again";

  click("Close the sheet");
  layers = seen().layers;
  EXPECT_FALSE(layers.sheet_open);
  EXPECT_EQ(layers.active_scope, 0u);
  EXPECT_FALSE(registered(k_selection_sheet_text));
}

TEST_F(GallerySelectionLayers, ADragInTheDialogStaysInItsTextAndClosingItLeavesNothingSelected) {
  const std::string text = k_selection_dialog_text;
  auto selected = [&] {
    return in_window(cx, handle, [](Window& window, App& app) {
      return text_selection::TextSelection::selected_text(window, app);
    });
  };
  click("Open selection dialog");
  ASSERT_TRUE(registered(text));

  // Down past the window's bottom left, over the page behind the dialog:
  // the selection runs to the end of the dialog's text and no further.
  const auto [x, y] = at(text, 5);
  drag(x, y, 20, 540);
  EXPECT_EQ(selected(), text.substr(5));
  // Up over the labels at the top: back to the start of the dialog's text.
  drag(x, y, at("alpha", 2).first, at("alpha", 2).second);
  EXPECT_EQ(selected(), text.substr(0, 5));

  // Closed by the keyboard, with no press that would clear it: the
  // selection goes with the dialog at once, before the next frame.
  test_window(cx, handle).simulate_input(MouseMoveEvent{{px(x), px(y)}, std::nullopt, {}});
  fendrel::testing::simulate_keystrokes(test_window(cx, handle), "escape");
  EXPECT_EQ(selected(), "");
  frame();
  EXPECT_EQ(selected(), "");
  EXPECT_EQ(seen().layers.active_scope, 0u);

  // The page takes part again.
  const auto [ax, ay] = at("alpha", 1);
  drag(ax, ay, at("alpha", 4).first, ay);
  EXPECT_EQ(selected(), "lph");
}

}  // namespace
}  // namespace fendrel_base::gallery
