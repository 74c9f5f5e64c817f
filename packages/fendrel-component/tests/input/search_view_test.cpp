// What the find panel's bar shows and which of its buttons answer, read
// from the window's accessibility tree and its drawn glyphs on the test
// platform: the counter and its colour, the disabled buttons, the case
// toggle, the replace row over inputs that may not be changed, the
// replacement field's width, the labels by locale and a closed panel.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/keystrokes.h"
#include "fendrel_component/input/overlay.h"
#include "fendrel_component/input/search.h"
#include "fendrel_component/locale.h"
#include "fendrel_component/theme/theme.h"
#include "input_fixture.h"

namespace fendrel_component::input::testing {
namespace {

using SearchViewEditor = InputBaseState<EditorMode>;
using SearchViewPanel = search::SearchPanel<EditorMode>;

// Keeps a copy of the node next to its id, because the id is what an action request is aimed at.
// The zero-rectangle fallback in bounds() is not reached for nodes that come from nodes_of(),
// which drops nodes without bounds.
struct SearchViewNode {
  A11yNodeId id;
  A11yNode node;

  A11yRect bounds() const { return node.bounds.value_or(A11yRect{}); }
  bool clickable() const { return node.supports(A11yAction::Click); }
  double width() const { return bounds().x1 - bounds().x0; }
};

class SearchViewTest : public InputWindowTest {
 protected:
  // Accessibility is switched on before any element is shown, since the helpers below read their
  // nodes from that tree. The 640 px width matters later: the width test shrinks the window to 480
  // px and expects the query area to lose exactly the difference.
  SearchViewTest() {
    open(true, {px(640), px(300)});
    test_window(cx, window).simulate_a11y_activation();
    cx.run_until_parked();
  }

  // The editor is focused inside the window before the frame is drawn, so that the strokes a test
  // sends next, starting with ctrl-f, reach this editor.
  Entity<SearchViewEditor> show_searchable(std::string_view text) {
    Entity<SearchViewEditor> editor = make_state<EditorMode>(text);
    show([editor](Window&, App&) { return into_any_element(Input(TextInputState(editor)).height(px(200))); });
    in_win([&](Window& w, App& app) { editor.update(app, [&](SearchViewEditor& s, auto&) { s.focus(w, app); }); });
    frame();
    return editor;
  }

  // Strokes are separated by spaces, so "a b" types the two letters "ab". Pending work is run
  // before the frame is drawn; the tree and scene read afterwards therefore already reflect the
  // keys.
  void type(std::string_view strokes) {
    fendrel::testing::simulate_keystrokes(test_window(cx, window), strokes);
    cx.run_until_parked();
    frame();
  }

  // Nodes of `role` in the latest tree, top to bottom, left to right.
  std::vector<SearchViewNode> nodes_of(A11yRole role) {
    std::vector<SearchViewNode> found;
    for (auto& [id, node] : a11y_nodes())
      if (node.role == role && node.bounds)
        found.push_back({id, node});
    // Tops within 4 px of each other count as one row and are ordered by their left edge: nodes at
    // (50, 10) and (20, 12) come out with the second one first. The order is consistent only while
    // the tops within a row stay that close and separate rows lie further apart.
    std::sort(found.begin(), found.end(), [](const SearchViewNode& a, const SearchViewNode& b) {
      const A11yRect ra = a.bounds(), rb = b.bounds();
      return ra.y0 + 4 < rb.y0 || (std::abs(ra.y0 - rb.y0) <= 4 && ra.x0 < rb.x0);
    });
    return found;
  }
  // The bar's buttons: the case toggle, the replace-mode toggle (when the
  // input may be changed), previous, next, close, then the two replace
  // buttons in replace mode.
  std::vector<SearchViewNode> buttons() { return nodes_of(A11yRole::Button); }

  // Clicks through an accessibility action on the button's id, not through a mouse position. It
  // ends with a new frame, so a caller can read the result at once, but nodes fetched earlier
  // still describe the frame before.
  void press(const SearchViewNode& button) {
    test_window(cx, window).simulate_a11y_action(
        std::make_shared<const A11yActionRequest>(A11yActionRequest{A11yAction::Click, button.id, std::nullopt}));
    cx.run_until_parked();
    frame();
  }

  // The colours of the glyphs drawn between the next and the close buttons:
  // the counter's characters.
  std::vector<Hsla> counter_glyphs() {
    std::vector<SearchViewNode> top = buttons();
    // Keeps the first row: whatever starts below the bottom of the first button goes, which
    // removes the replace buttons. The first button never meets that condition itself, so front()
    // stays the same element while the others are being removed.
    std::erase_if(top, [&](const SearchViewNode& b) { return b.bounds().y0 > top.front().bounds().y1; });
    EXPECT_GE(top.size(), 4u);
    // EXPECT_GE does not stop the function, so this return keeps the index size() - 2 below from
    // wrapping around on a short list.
    if (top.size() < 4)
      return {};
    // Counted from the end because the row has four buttons without the replace-mode toggle and
    // five with it; next and close are the last two either way.
    const SearchViewNode& next = top[top.size() - 2];
    const SearchViewNode* close = &top.back();
    std::vector<Hsla> colours;
    in_win([&](Window& w, App&) {
      // Each drawn character is one sprite, so "3/17" gives four colours. Only the glyph's origin
      // is tested, with 4 px of slack above and below the next button because text and button need
      // not share a top edge.
      for (const MonochromeSprite& glyph : w.rendered_frame().scene.monochrome_sprites()) {
        const double x = glyph.bounds.origin.x.value();
        const double y = glyph.bounds.origin.y.value();
        if (x >= next.bounds().x1 && x < close->bounds().x0 && y >= next.bounds().y0 - 4 && y < next.bounds().y1 + 4)
          colours.push_back(glyph.color);
      }
    });
    return colours;
  }

  // Gives nullopt both when no overlay registry has been set up and when it holds no host for this
  // editor. The registry is looked up by the editor's entity id.
  std::optional<Entity<SearchViewPanel>> panel_of(const Entity<SearchViewEditor>& editor) {
    return cx.update([&](App& app) -> std::optional<Entity<SearchViewPanel>> {
      if (!app.has_global<overlay::InputOverlayRegistry<EditorMode>>())
        return std::nullopt;
      const auto& hosts = app.global<overlay::InputOverlayRegistry<EditorMode>>().hosts;
      const auto found = hosts.find(editor.entity_id());
      if (found == hosts.end())
        return std::nullopt;
      return found->second.host.search_panel;
    });
  }

  // The pair is the current match counted from zero and the number of matches, so {2, 17} here is
  // what the bar shows as 3/17.
  std::pair<std::size_t, std::size_t> place(const Entity<SearchViewPanel>& panel) {
    return cx.update([&](App& app) {
      const SearchSession& s = panel.read(app).session();
      return std::pair{s.matcher().current(), s.matcher().matches()->size()};
    });
  }

  Hsla colour(Hsla theme::ThemeColor::*key) {
    return cx.update([&](App& app) { return theme::Theme::global(app).colors.*key; });
  }
};

TEST_F(SearchViewTest, WithoutMatchesTheCounterIsMutedAndOnlyTheTogglesAndCloseAnswer) {
  Entity<SearchViewEditor> editor = show_searchable("ab ab");
  // "zz" occurs nowhere in "ab ab", which gives 0/0, and ctrl-h then adds the replace row,
  // bringing the bar to seven buttons.
  type("ctrl-f z z ctrl-h");
  std::vector<SearchViewNode> none = buttons();
  ASSERT_EQ(none.size(), 7u);
  struct Row {
    const char* what;
    bool clickable;
  };
  const Row rows[] = {{"case toggle", true}, {"replace mode", true}, {"previous", false}, {"next", false},
                      {"close", true},       {"replace", false},     {"replace all", false}};
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(none[i].clickable(), rows[i].clickable) << rows[i].what;
  EXPECT_EQ(none[5].node.label, std::optional<std::string>("Replace"));
  EXPECT_EQ(none[6].node.label, std::optional<std::string>("Replace All"));
  const Hsla muted = colour(&theme::ThemeColor::muted_foreground);
  std::vector<Hsla> glyphs = counter_glyphs();
  EXPECT_EQ(glyphs.size(), 3u) << "0/0";
  for (const Hsla& c : glyphs)
    EXPECT_EQ(c, muted);

  // With matches every button answers and the counter takes the bar's colour.
  type("tab backspace backspace a b");
  // After ctrl-h the keys no longer go to the query, so the tab is needed to return there; the two
  // backspaces then remove "zz" before "ab" is typed.
  EXPECT_EQ(place(*panel_of(editor)), (std::pair<std::size_t, std::size_t>{0, 2}));
  std::vector<SearchViewNode> some = buttons();
  ASSERT_EQ(some.size(), 7u);
  for (const SearchViewNode& b : some)
    EXPECT_TRUE(b.clickable());
  glyphs = counter_glyphs();
  EXPECT_EQ(glyphs.size(), 3u) << "1/2";
  for (const Hsla& c : glyphs)
    EXPECT_NE(c, muted);
  // The typed letters and backspaces all went to the panel's fields; had any reached the editor,
  // its text would differ.
  EXPECT_EQ(cx.update([&](App& app) { return editor.read(app).text().to_string(); }), "ab ab");
}

TEST_F(SearchViewTest, AMiddleMatchIsCountedFromOneAndTheButtonsStepIt) {
  std::string text;
  // Seventeen copies make the total two digits long, so the glyph count also shows that the whole
  // number is drawn.
  for (int i = 0; i < 17; ++i)
    text += "ab ";
  Entity<SearchViewEditor> editor = show_searchable(text);
  // Typing the query selects match 0, and each enter moves one match on, ending at index 2.
  type("ctrl-f a b enter enter");
  const std::optional<Entity<SearchViewPanel>> panel = panel_of(editor);
  ASSERT_TRUE(panel);
  EXPECT_EQ(place(*panel), (std::pair<std::size_t, std::size_t>{2, 17}));
  std::vector<Hsla> glyphs = counter_glyphs();
  EXPECT_EQ(glyphs.size(), 4u) << "3/17";
  for (const Hsla& c : glyphs)
    EXPECT_NE(c, colour(&theme::ThemeColor::muted_foreground));
  // Next, then previous twice: 4/17, 2/17.
  std::vector<SearchViewNode> bar = buttons();
  ASSERT_EQ(bar.size(), 5u);
  // With five buttons, index 3 is next and index 2 is previous. The index goes from 2 to 3 here,
  // then to 2 and 1 with the two presses below.
  press(bar[3]);
  EXPECT_EQ(place(*panel).first, 3u);
  press(buttons()[2]);
  press(buttons()[2]);
  EXPECT_EQ(place(*panel).first, 1u);
  EXPECT_EQ(counter_glyphs().size(), 4u) << "2/17";
}

TEST_F(SearchViewTest, TheCaseToggleRerunsTheQueryAtOnce) {
  Entity<SearchViewEditor> editor = show_searchable("ab AB Ab ab");
  type("ctrl-f a b");
  const std::optional<Entity<SearchViewPanel>> panel = panel_of(editor);
  ASSERT_TRUE(panel);
  // All four words match while ASCII case is folded. With exact case only the first and last
  // remain, which is the 2 expected after the click.
  EXPECT_EQ(place(*panel).second, 4u);
  auto folding = [&] { return cx.update([&](App& app) { return panel->read(app).session().folding(); }); };
  EXPECT_EQ(folding(), fendrel_base::input::CaseFolding::AsciiFolded);
  press(buttons()[0]);
  EXPECT_EQ(place(*panel).second, 2u) << "no key typed since the click";
  // The editor's own matcher is checked as well as the panel's session, as both must follow the
  // toggle.
  EXPECT_EQ(cx.update([&](App& app) { return editor.read(app).search().matcher().matches()->size(); }), 2u);
  EXPECT_EQ(folding(), fendrel_base::input::CaseFolding::Exact);
  press(buttons()[0]);
  EXPECT_EQ(place(*panel).second, 4u);
}

TEST_F(SearchViewTest, InputsThatMayNotBeChangedHaveNoReplaceToggleAndLoseReplaceMode) {
  enum class Lock { None, ReadOnly, Disabled, NoReplacing };
  for (const Lock lock : {Lock::ReadOnly, Lock::Disabled, Lock::NoReplacing}) {
    SCOPED_TRACE(static_cast<int>(lock));
    // Shared with the element builder below, which reads it on each build, so assigning a new
    // value takes effect at the next frame without showing a new element.
    auto now = std::make_shared<Lock>(Lock::None);
    Entity<SearchViewEditor> editor = show_searchable("ab ab");
    // Read-only and disabled are the element's options, pushed every frame.
    show([editor, now](Window&, App&) {
      return into_any_element(Input(TextInputState(editor))
                                  .height(px(200))
                                  .readonly(*now == Lock::ReadOnly)
                                  .disabled(*now == Lock::Disabled));
    });
    type("ctrl-f a b ctrl-h");
    ASSERT_EQ(buttons().size(), 7u) << "replace mode on while the input may be changed";
    *now = lock;
    // This lock is state held by the editor and not an option of the element, so it has to be set
    // on the entity itself.
    if (lock == Lock::NoReplacing)
      cx.update([&](App& app) {
        editor.update(app, [&](SearchViewEditor& s, Context<SearchViewEditor>& ecx) { s.set_replace_enabled(false, ecx); });
      });
    frame();
    EXPECT_EQ(buttons().size(), 4u) << "case toggle, previous, next, close";
    const std::optional<Entity<SearchViewPanel>> panel = panel_of(editor);
    ASSERT_TRUE(panel);
    EXPECT_FALSE(cx.update([&](App& app) { return panel->read(app).session().replace_mode(); }));
    // The editor's own node is not counted under this role: one node means the query field alone,
    // and replace mode would make it two.
    EXPECT_EQ(nodes_of(A11yRole::TextInput).size(), 1u) << "no replacement field";
    // Replace, from the keys, changes nothing.
    type("ctrl-h");
    EXPECT_EQ(buttons().size(), 4u);
    EXPECT_EQ(cx.update([&](App& app) { return editor.read(app).text().to_string(); }), "ab ab");
  }
}

TEST_F(SearchViewTest, TheReplacementFieldTakesTheQueryAreasWidthFromTheLatestPrepaint) {
  // Short labels, so that the replace row's buttons fit beside the field in
  // the test font's wide glyphs.
  const std::string before = locale::current_locale();
  locale::set_locale("zh-CN");
  Entity<SearchViewEditor> editor = show_searchable("ab ab");
  type("ctrl-f a b ctrl-h");
  const std::optional<Entity<SearchViewPanel>> panel = panel_of(editor);
  ASSERT_TRUE(panel);
  // The assertion inside returns from this lambda only, so the test body carries on after a failed
  // check.
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    const std::vector<SearchViewNode> fields = nodes_of(A11yRole::TextInput);
    ASSERT_EQ(fields.size(), 2u);
    const float measured = cx.update([&](App& app) { return panel->read(app).query_width(); });
    EXPECT_GT(measured, 100.0f);
    EXPECT_NEAR(fields[0].width(), measured, 0.5) << "the query field fills its area";
    EXPECT_NEAR(fields[1].width(), measured, 0.5);
    EXPECT_NEAR(fields[1].bounds().x0, fields[0].bounds().x0, 0.5) << "the left edges line up";
  };
  frame();
  check("open");
  const float wide = cx.update([&](App& app) { return panel->read(app).query_width(); });
  test_window(cx, window).simulate_resize({px(480), px(300)});
  cx.run_until_parked();
  // Two frames are needed: the first measures the query area in the resized window, and the second
  // lays out the replacement field with that measurement.
  frame();
  frame();
  check("narrower window");
  // The window lost 640 - 480 = 160 px, and the query area absorbs all of it because the rest of
  // the row keeps its width.
  EXPECT_NEAR(cx.update([&](App& app) { return panel->read(app).query_width(); }), wide - 160.0f, 0.5);
  locale::set_locale(before);
}

TEST_F(SearchViewTest, TheReplaceButtonsAreLabelledInTheCurrentLocale) {
  const std::string before = locale::current_locale();
  show_searchable("ab");
  type("ctrl-f a ctrl-h");
  struct Case {
    const char* locale;
    const char* replace;
    const char* replace_all;
  };
  // The last case is a locale without translations, which must fall back to the English labels.
  for (const Case c : {Case{"en", "Replace", "Replace All"}, Case{"zh-CN", "替换", "全部替换"},
                       Case{"zh-HK", "替換", "全部替換"}, Case{"xx-YY", "Replace", "Replace All"}}) {
    SCOPED_TRACE(c.locale);
    locale::set_locale(c.locale);
    frame();
    const std::vector<SearchViewNode> bar = buttons();
    ASSERT_EQ(bar.size(), 7u);
    EXPECT_EQ(bar[5].node.label, std::optional<std::string>(c.replace));
    EXPECT_EQ(bar[6].node.label, std::optional<std::string>(c.replace_all));
  }
  // The locale outlives this test, and other tests compare against English labels, so the earlier
  // value is put back.
  locale::set_locale(before);
}

TEST_F(SearchViewTest, AClosedPanelTakesNoSpace) {
  Entity<SearchViewEditor> editor = make_state<EditorMode>("ab ab");
  Entity<InputBaseState<InputMode>> below = make_state<InputMode>();
  cx.update([&](App& app) {
    below.update(app, [](auto& s, auto&) { s.set_placeholder(SharedString("Below")); });
  });
  // The panel is built directly and placed in a column above a second input, so the top edge of
  // that input equals the height the panel takes up.
  Entity<SearchViewPanel> panel = in_win([&](Window& w, App& app) { return SearchViewPanel::make(editor, w, app); });
  show([panel, below](Window&, App&) {
    Div column = div();
    column.style().display = Display::Flex;
    column.style().flex_direction = FlexDirection::Column;
    column.push_child(into_any_element(panel));
    column.push_child(into_any_element(Input(TextInputState(below))));
    return into_any_element(std::move(column));
  });
  auto top_of_below = [&] {
    frame();
    const auto node = a11y_node("Below");
    EXPECT_TRUE(node && node->second.bounds);
    // A missing node gives -1, which satisfies neither the comparison with 0 nor the one with 20,
    // so it cannot pass for a closed or an open panel.
    return node && node->second.bounds ? node->second.bounds->y0 : -1.0;
  };
  EXPECT_EQ(top_of_below(), 0.0) << "a new panel is closed";
  in_win([&](Window& w, App& app) {
    // The editor is made searchable and its search opened before the panel is shown with the query
    // "ab".
    editor.update(app, [](SearchViewEditor& s, Context<SearchViewEditor>& ecx) {
      s.set_searchable(true, ecx);
      s.open_search(fendrel_base::input::SearchRequest::Find, ecx);
    });
    panel.update(app, [&](SearchViewPanel& p, Context<SearchViewPanel>& pcx) {
      p.show_with_focus("ab", false, std::nullopt, false, w, pcx);
    });
  });
  EXPECT_GT(top_of_below(), 20.0);
  // Five buttons mean the find row alone, including the replace-mode toggle but without the
  // replace row.
  EXPECT_EQ(buttons().size(), 5u);
  in_win([&](Window& w, App& app) {
    panel.update(app, [&](SearchViewPanel& p, Context<SearchViewPanel>& pcx) { p.hide_with_focus(false, w, pcx); });
  });
  EXPECT_EQ(top_of_below(), 0.0);
  EXPECT_TRUE(buttons().empty());
}


}  // namespace
}  // namespace fendrel_component::input::testing
