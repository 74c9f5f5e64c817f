// The window state's layers and hooks on the test platform: the order in
// which the sheet, the dialogs and the content draw, the one tinted overlay,
// what the layer overrides of a builder's dialog, the notifications' margin
// beside a sheet, the selection scope and the rem size.
#include "fendrel_component/root/layers.h"

#include <chrono>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/test_window.h"
#include "fendrel_base/text_selection/text_selection.h"
#include "fendrel_component/theme/theme.h"
#include "window_state_fixture.h"

namespace fendrel_component::root::testing {
namespace {

using fendrel_base::text_selection::TextSelectionScopeId;
using fendrel_base::text_selection::WindowSelectionState;

const Hsla k_sheet_mark{0.0f, 1, 0.5f, 1};
const Hsla k_dialog_mark{0.33f, 1, 0.5f, 1};

// The draw order of the first quad of `color`, or none.
std::optional<DrawOrder> layers_order_of(fendrel::testing::TestWindow& window, Hsla color) {
  for (const Quad& quad : window.last_drawn_scene()->quads()) {
    if (quad.background.solid == color)
      return quad.order;
  }
  return std::nullopt;
}

// A builder that marks its dialog with a box of `color`, with the overlay
// setting `overlay`.
DialogBuilder marked_dialog(Hsla color, bool overlay = true) {
  return dialog_builder([color, overlay](dialog::Dialog d, Window&, App&) {
    return std::move(d).overlay(overlay).child(sized(div(), 30, 30).background(Fill(color)));
  });
}

class LayersTest : public ComponentWindowTest {
 protected:
  std::vector<dialog::Dialog> built_dialogs() {
    const Entity<WindowState> entity = state();
    return in_window(cx, window, [&](Window& w, App& app) { return WindowState::build_dialogs(entity, w, app); });
  }
  std::vector<bool> tinted() {
    std::vector<bool> flags;
    for (const dialog::Dialog& d : built_dialogs())
      flags.push_back(d.overlay_visible());
    return flags;
  }
  std::optional<TextSelectionScopeId> active_scope() {
    return cx.with_app([&](App& app) -> std::optional<TextSelectionScopeId> {
      std::optional<Entity<WindowSelectionState>> selection = WindowSelectionState::existing(window.id, app);
      if (!selection)
        throw std::runtime_error("the window has no selection state");
      return app.read_entity(*selection).active_scope;
    });
  }
};

TEST_F(LayersTest, TheSheetDrawsAboveTheContentAndTheDialogsAboveTheSheet) {
  open();
  in_window(cx, window, [](Window& w, App& app) {
    WindowExt::open_sheet(w, app, sheet_builder([](sheet::Sheet s, Window&, App&) {
                            return std::move(s).child(sized(div(), 30, 30).background(Fill(k_sheet_mark)));
                          }));
    WindowExt::open_dialog(w, app, marked_dialog(k_dialog_mark));
  });
  // Drawn once the dialog's entrance has faded it in.
  frame();
  cx.advance_clock(std::chrono::milliseconds(300));
  frame();
  fendrel::testing::TestWindow& tw = test_window(cx, window);
  const std::optional<DrawOrder> sheet = layers_order_of(tw, k_sheet_mark);
  const std::optional<DrawOrder> dialog = layers_order_of(tw, k_dialog_mark);
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(dialog);
  EXPECT_LT(*sheet, *dialog);
  // The theme's background on the root, below both.
  const Hsla background = cx.with_app([](App& app) { return theme::Theme::global(app).colors.background; });
  const std::optional<DrawOrder> root = layers_order_of(tw, background);
  ASSERT_TRUE(root);
  EXPECT_LT(*root, *sheet);
}

TEST_F(LayersTest, OnlyTheTopmostDialogThatWantsAnOverlayTintsIt) {
  open();
  EXPECT_TRUE(built_dialogs().empty());
  for (int i = 0; i < 3; ++i)
    open_dialog(marked_dialog(k_dialog_mark));
  EXPECT_EQ(tinted(), (std::vector<bool>{false, false, true}));
  close_dialog();
  EXPECT_EQ(tinted(), (std::vector<bool>{false, true}));
  // A top dialog that turns its overlay off leaves the tint to the highest
  // one below that wants it.
  open_dialog(marked_dialog(k_dialog_mark, false));
  EXPECT_EQ(tinted(), (std::vector<bool>{false, true, false}));
  // None wants one: none is tinted.
  for (int i = 0; i < 3; ++i)
    close_dialog();
  open_dialog(marked_dialog(k_dialog_mark, false));
  EXPECT_EQ(tinted(), (std::vector<bool>{false}));

  // The tint shows as the theme's overlay colour, once.
  open_dialog(marked_dialog(k_dialog_mark));
  open_dialog(marked_dialog(k_dialog_mark));
  frame();
  cx.advance_clock(std::chrono::milliseconds(300));
  frame();
  const Hsla overlay = cx.with_app([](App& app) { return theme::Theme::global(app).colors.overlay; });
  int tints = 0;
  for (const Quad& quad : test_window(cx, window).last_drawn_scene()->quads())
    tints += quad.background.solid == overlay ? 1 : 0;
  EXPECT_EQ(tints, 1);
}

TEST_F(LayersTest, TheEntrysFocusHandleIndexAndScopeWinOverTheBuilders) {
  open();
  const FocusHandle stray = cx.with_app([](App& app) { return FocusHandle(app.focus_handles()); });
  const DialogBuilder meddling = dialog_builder([stray](dialog::Dialog d, Window&, App&) {
    return std::move(d).focus_handle(stray).layer_ix(7).selection_scope(TextSelectionScopeId{99999}).width(px(300));
  });
  open_dialog(meddling);
  open_dialog(meddling);
  const std::vector<ActiveDialog> entries = read([](const WindowState& s) { return s.active_dialogs(); });
  const std::vector<dialog::Dialog> dialogs = built_dialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  for (std::size_t i = 0; i < dialogs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(dialogs[i].focus_handle().id(), entries[i].focus_handle.id());
    EXPECT_EQ(dialogs[i].layer_ix(), i);
    EXPECT_EQ(dialogs[i].selection_scope(), entries[i].selection_scope);
    // What the layer does not own stays the builder's.
    EXPECT_EQ(dialogs[i].width(), px(300));
  }
  EXPECT_NE(entries[0].selection_scope, entries[1].selection_scope);
}

TEST_F(LayersTest, TheNotificationsKeepClearOfTheSheetFromTheFrameAfterItsFirstPrepaint) {
  open();
  read([](const WindowState& s) { EXPECT_FALSE(s.notification_margin()); });
  in_window(cx, window, [](Window& w, App& app) {
    WindowExt::open_sheet(w, app, sheet_builder([](sheet::Sheet s, Window&, App&) { return s; }),
                          sheet::SheetPlacement::Left);
  });
  // Before any sheet was drawn: no size, no margin.
  read([](const WindowState& s) { EXPECT_FALSE(s.notification_margin()); });
  frame();
  read([](const WindowState& s) {
    EXPECT_EQ(s.notification_margin(), (SheetMargin{sheet::SheetPlacement::Left, DefiniteLength(px(350))}));
  });
  // A sheet with another placement and size: its side, the last size drawn.
  in_window(cx, window, [](Window& w, App& app) {
    WindowExt::close_sheet(w, app);
    WindowExt::open_sheet(w, app, sheet_builder([](sheet::Sheet s, Window&, App&) {
                            return std::move(s).size(DefiniteLength(px(120)));
                          }),
                          sheet::SheetPlacement::Bottom);
  });
  read([](const WindowState& s) {
    EXPECT_EQ(s.notification_margin(), (SheetMargin{sheet::SheetPlacement::Bottom, DefiniteLength(px(350))}));
  });
  frame();
  read([](const WindowState& s) {
    EXPECT_EQ(s.notification_margin(), (SheetMargin{sheet::SheetPlacement::Bottom, DefiniteLength(px(120))}));
  });
  in_window(cx, window, [](Window& w, App& app) { WindowExt::close_sheet(w, app); });
  frame();
  read([](const WindowState& s) {
    EXPECT_FALSE(s.notification_margin());
    EXPECT_TRUE(s.sheet_size());
  });
}

TEST_F(LayersTest, TheSelectionScopeFollowsTheTopmostDialogElseTheSheet) {
  open();
  EXPECT_FALSE(active_scope());
  in_window(cx, window, [](Window& w, App& app) { WindowExt::open_sheet(w, app, plain_sheet()); });
  frame();
  const TextSelectionScopeId sheet = read([](const WindowState& s) { return s.active_sheet()->selection_scope; });
  EXPECT_EQ(active_scope(), std::optional(sheet));
  open_dialog();
  open_dialog();
  frame();
  const std::vector<ActiveDialog> dialogs = read([](const WindowState& s) { return s.active_dialogs(); });
  EXPECT_EQ(active_scope(), std::optional(dialogs[1].selection_scope));
  close_dialog();
  frame();
  EXPECT_EQ(active_scope(), std::optional(dialogs[0].selection_scope));
  close_dialog();
  frame();
  EXPECT_EQ(active_scope(), std::optional(sheet));
  in_window(cx, window, [](Window& w, App& app) { WindowExt::close_sheet(w, app); });
  frame();
  EXPECT_FALSE(active_scope());
}

TEST_F(LayersTest, TheRemSizeFollowsTheThemesFontSize) {
  open();
  EXPECT_EQ(in_window(cx, window, [](Window& w, App&) { return w.rem_size(); }), px(16));
  cx.update([](App& app) { theme::Theme::edit(app, [](theme::Theme& t) { t.font_size = px(20); }); });
  frame();
  EXPECT_EQ(in_window(cx, window, [](Window& w, App&) { return w.rem_size(); }), px(20));
}

}  // namespace
}  // namespace fendrel_component::root::testing
