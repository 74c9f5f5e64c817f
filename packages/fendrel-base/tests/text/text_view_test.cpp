// The text view element and its state's render in windows on the test
// platform, in the monospace test font (10 px per character, 26 px lines at
// the 16 px rem): the error view, the remeasure after a rem change, line
// limits and where an overflowing view is cut, a long document and a long
// table drawn by what is on screen at their full height, quotes and lists
// past eight levels drawn flat, the state entities that
// elements keep by id and the view stack they paint under, the style chosen
// from the element, the defaults and the theme, the copy and select-all
// actions in the view's container, and a list-mode view that keeps its
// scroll position while a reply grows below it.
#include "fendrel_base/text/text_view.h"
#include "fendrel_base/text/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/panic.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/global_state/global_state.h"
#include "fendrel_base/global_state/init.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_base/root/root.h"
#include "fendrel_base/selectable_text.h"
#include "fendrel_base/theme/theme.h"

namespace fendrel_base::text::text_view {
namespace {

using namespace fendrel;
using fendrel::testing::draw_frame;
using fendrel::testing::in_window;
using fendrel::testing::open_view;
using fendrel::testing::TestAppContext;
using fendrel::testing::Tree;

constexpr float k_line = 26;
constexpr float k_rem = 16;
const Hsla k_follower = {0.8f, 1, 0.5f, 1};

struct ViewGlyph {
  float x = 0;
  float y = 0;
};

// A window with a 400 x `height` column: the element that `make` gives, then
// a 10 px marker box whose top tells where the element ends. Outer
// handlers count the copy and select-all actions that reach them.
class ViewWindow {
 public:
  using Make = std::function<AnyElement(Window&, App&)>;

  ViewWindow() {
    cx.update([](App& app) { state::init(app); });
  }
  ViewWindow(const ViewWindow&) = delete;
  ViewWindow& operator=(const ViewWindow&) = delete;

  void open(Make make, float height = 300) {
    handle = open_view<Tree>(
        cx,
        [this, make = std::move(make), height](auto&) {
          return Tree{[this, make, height](Window& window, App& app) {
            Div column = div();
            column.style().size = SizeRefinement<Length>{Length(px(400)), Length(px(height))};
            Div follower = div();
            follower.style().size = SizeRefinement<Length>{Length(px(10)), Length(px(10))};
            follower.style().background = Fill(k_follower);
            return into_any_element(
                std::move(column)
                    .on_action<input::Copy>([this](const input::Copy&, Window&, App&) { ++outer_copies; })
                    .template on_action<input::SelectAll>([this](const input::SelectAll&, Window&, App&) { ++outer_select_alls; })
                    .child(make(window, app))
                    .child(std::move(follower)));
          }};
        },
        {px(400), px(height)});
  }

  void frame() { draw_frame(cx, handle, true); }

  std::vector<ViewGlyph> glyphs() {
    frame();
    return in_window(cx, handle, [](Window& w, App&) {
      std::vector<ViewGlyph> out;
      for (const MonochromeSprite& sprite : w.rendered_frame().scene.monochrome_sprites())
        out.push_back({sprite.bounds.origin.x.value(), sprite.bounds.origin.y.value()});
      std::sort(out.begin(), out.end(),
                [](const ViewGlyph& a, const ViewGlyph& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
      return out;
    });
  }

  // The number of glyphs on each line, top to bottom, with each line's top.
  std::vector<std::pair<float, std::size_t>> rows() {
    std::vector<std::pair<float, std::size_t>> out;
    for (const ViewGlyph& glyph : glyphs()) {
      if (out.empty() || glyph.y > out.back().first + 2)
        out.push_back({glyph.y, 0});
      ++out.back().second;
    }
    return out;
  }

  // Where the marker box after the element starts.
  std::optional<float> follower_y() {
    frame();
    return in_window(cx, handle, [](Window& w, App&) -> std::optional<float> {
      for (const Quad& quad : w.rendered_frame().scene.quads())
        if (quad.background.solid == k_follower)
          return quad.bounds.origin.y.value();
      return std::nullopt;
    });
  }

  template <class F>
  decltype(auto) read(const Entity<TextViewState>& entity, F&& f) {
    return cx.update([&](App& app) { return f(entity.read(app)); });
  }
  template <class F>
  void act(const Entity<TextViewState>& entity, F&& f) {
    cx.update([&](App& app) {
      entity.update(app, [&](TextViewState& s, Context<TextViewState>& c) { f(s, c); });
    });
  }

  TestAppContext cx;
  AnyWindowHandle handle;
  int outer_copies = 0;
  int outer_select_alls = 0;
};

Entity<TextViewState> view_test_state(ViewWindow& w, std::string_view text) {
  return w.cx.update([&](App& app) { return TextViewState::create(app, false, text); });
}

std::size_t view_test_visible_chars(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; }));
}

std::string view_test_paragraphs(std::size_t count, std::string_view word) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0)
      out += "\n\n";
    out += std::string(word) + std::to_string(i);
  }
  return out;
}

int g_text_view_panics = 0;
void text_view_count_panic(const base::PanicInfo&) { ++g_text_view_panics; }

TEST(TextViewRoot, AFailedParseShowsTheMessageUnderAHeadingWithAQuarterRemGap) {
  const base::PanicHook previous = base::set_panic_hook(&text_view_count_panic);
  state::testing::set_reader_hook([](std::string_view) { base::panic("reader fault for the test"); });
  ViewWindow w;
  Entity<TextViewState> view = view_test_state(w, "some *text*");
  state::testing::set_reader_hook(nullptr);
  base::set_panic_hook(previous);
  ASSERT_TRUE(w.read(view, [](const TextViewState& s) { return s.error().has_value(); }));

  w.open([view](Window&, App&) { return into_any_element(TextView(view)); });
  const auto rows = w.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].second, view_test_visible_chars("Failed to parse content"));
  EXPECT_EQ(rows[1].second, view_test_visible_chars(state::k_unreadable_text));
  EXPECT_FLOAT_EQ(rows[1].first - rows[0].first, k_line + 0.25f * k_rem);
}

float view_test_list_height(ViewWindow& w, const Entity<TextViewState>& view) {
  w.frame();
  return w.read(view, [](const TextViewState& s) { return s.list_state().inner()->borrow()->total_height(); });
}

TEST(TextViewRoot, ChangingOnlyTheRemSizeRemeasuresEveryListItem) {
  // Far more blocks than the list lays out around its viewport, so items
  // out of view keep their old sizes unless the view remeasures them.
  const std::string text = view_test_paragraphs(100, "p");
  struct Seen {
    float before = 0;
    float after = 0;
  };
  // `rem_first`: the rem size is set before the first frame; `rem_later`:
  // after it.
  auto run = [&](std::optional<float> rem_first, std::optional<float> rem_later) {
    ViewWindow w;
    Entity<TextViewState> view = view_test_state(w, text);
    w.handle = open_view<Tree>(w.cx, [view](auto&) {
      return Tree{[view](Window&, App&) { return into_any_element(TextView(view).list_mode(true)); }};
    }, {px(400), px(300)});
    if (rem_first)
      in_window(w.cx, w.handle, [&](Window& window, App&) { window.set_rem_size(px(*rem_first)); });
    Seen seen;
    seen.before = view_test_list_height(w, view);
    if (rem_later)
      in_window(w.cx, w.handle, [&](Window& window, App&) { window.set_rem_size(px(*rem_later)); });
    seen.after = view_test_list_height(w, view);
    return seen;
  };
  const Seen same = run(std::nullopt, std::nullopt);
  EXPECT_FLOAT_EQ(same.before, 100 * k_line + 99 * k_rem);
  EXPECT_FLOAT_EQ(same.after, same.before);
  const Seen fresh = run(20.0f, std::nullopt);
  const Seen changed = run(std::nullopt, 20.0f);
  EXPECT_FLOAT_EQ(changed.before, same.before);
  EXPECT_GT(fresh.before, same.before);
  EXPECT_FLOAT_EQ(changed.after, fresh.before) << "every item measured again at the new rem size";
}

TEST(TextViewLimit, ALineLimitCapsTheHeightAndOverflowCountsBeyondOnePixel) {
  auto heading_of = [](float line_height) {
    return default_text_view_style()->with_heading([line_height](std::uint8_t) {
      StyleRefinement refinement;
      refinement.text.line_height = DefiniteLength(px(line_height));
      refinement.text.font_size = AbsoluteLength(px(k_rem));
      refinement.padding.bottom = DefiniteLength(px(0));
      return refinement;
    });
  };
  TextViewStyle gapless = *default_text_view_style();
  gapless.paragraph_gap = 0;
  struct Case {
    const char* what;
    std::string text;
    std::size_t max_lines;
    std::optional<TextViewStyle> style;
    float height;
    bool overflowing;
  };
  const std::vector<Case> cases = {
      {"three paragraphs under two lines", "a\n\nb\n\nc", 2, std::nullopt, 2 * k_line, true},
      {"one line under five", "a", 5, std::nullopt, k_line, false},
      {"exactly two lines", "a\n\nb", 2, gapless, 2 * k_line, false},
      // Text lines are whole pixels high.
      {"one pixel over: fits", "# h", 2, heading_of(2 * k_line + 1), 2 * k_line, false},
      {"two pixels over: overflows", "# h", 2, heading_of(2 * k_line + 2), 2 * k_line, true},
  };
  for (const Case& c : cases) {
    ViewWindow w;
    Entity<TextViewState> view = view_test_state(w, c.text);
    w.handle = open_view<Tree>(w.cx, [view, &c](auto&) {
      return Tree{[view, c](Window&, App&) {
        Div column = div();
        TextView element = TextView(view).max_lines(c.max_lines);
        if (c.style)
          element = auto(std::move(element)).text_view_style(*c.style);
        Div follower = div();
        follower.style().size = SizeRefinement<Length>{Length(px(10)), Length(px(10))};
        follower.style().background = Fill(k_follower);
        return into_any_element(std::move(column).child(std::move(element)).child(std::move(follower)));
      }};
    }, {px(400), px(300)});
    w.frame();
    const std::optional<float> follower = w.follower_y();
    ASSERT_TRUE(follower) << c.what;
    EXPECT_FLOAT_EQ(*follower, c.height) << c.what;
    EXPECT_EQ(w.read(view, [](const TextViewState& s) { return s.overflowing(); }), c.overflowing) << c.what;
    EXPECT_EQ(w.read(view, [](const TextViewState& s) { return s.max_lines(); }), c.max_lines) << c.what;
  }

  // In list mode the limit is not handed over.
  ViewWindow w;
  Entity<TextViewState> view = view_test_state(w, "a\n\nb\n\nc");
  w.handle = open_view<Tree>(w.cx, [view](auto&) {
    return Tree{[view](Window&, App&) { return into_any_element(TextView(view).max_lines(2).list_mode(true)); }};
  }, {px(400), px(300)});
  w.frame();
  EXPECT_EQ(w.read(view, [](const TextViewState& s) { return s.max_lines(); }), std::nullopt);
}

TEST(TextViewLimit, AnOverflowingViewPaintsDownToTheLastWholeLineItsLinesReport) {
  struct Case {
    const char* what;
    std::vector<LineSpan> reported;
    float mask_bottom;
  };
  const std::vector<Case> cases = {
      // The code's text reports its own line: 26 px under the block's
      // 7 px of padding.
      {"only the code's line: cut below it", {}, 33},
      {"a tall line cut by the limit: its top line only", {LineSpan{px(0), px(90), px(45)}}, 45},
  };
  for (const Case& c : cases) {
    ViewWindow w;
    Entity<TextViewState> view = view_test_state(w, "```\nx\n```\n\nb\n\nc");
    auto stacked = std::make_shared<bool>(false);
    // Reports lines as the inline text does while the view prepaints: to
    // the innermost view on the stack.
    TextView::CodeBlockActions reporter = [view, stacked, reported = c.reported](const CodeBlock&, Window&, App&) {
      auto report = canvas(
          [view, stacked, reported](Bounds<Pixels>, Window&, App& app) {
            const auto& stack = GlobalState::init(app).text_view_stack;
            *stacked = !stack.empty() && stack.back().entity_id() == view.entity_id();
            auto spans = view.read(app).line_spans()->lock();
            spans->insert(spans->end(), reported.begin(), reported.end());
          },
          [](Bounds<Pixels>, NoState&, Window&, App&) {});
      report.style().size = SizeRefinement<Length>{Length(px(4)), Length(px(4))};
      return into_any_element(std::move(report));
    };
    w.handle = open_view<Tree>(w.cx, [view, reporter](auto&) {
      return Tree{[view, reporter](Window&, App&) {
        return into_any_element(TextView(view).max_lines(2).code_block_actions(reporter));
      }};
    }, {px(400), px(300)});
    w.frame();
    w.frame();
    EXPECT_TRUE(*stacked) << c.what << ": the view is on the stack while it prepaints";
    ASSERT_TRUE(w.read(view, [](const TextViewState& s) { return s.overflowing(); })) << c.what;
    const std::vector<float> bottoms = in_window(w.cx, w.handle, [](Window& window, App&) {
      std::vector<float> out;
      for (const MonochromeSprite& glyph : window.rendered_frame().scene.monochrome_sprites())
        out.push_back(glyph.content_mask.bounds.origin.y.value() + glyph.content_mask.bounds.size.height.value());
      return out;
    });
    ASSERT_FALSE(bottoms.empty()) << c.what;
    for (const float bottom : bottoms)
      EXPECT_FLOAT_EQ(bottom, c.mask_bottom) << c.what;
  }
}

TEST(TextViewClip, AnOverflowingViewIsCutAtAWholeLine) {
  struct Case {
    const char* what;
    std::vector<LineSpan> spans;
    float bottom;
    float cut;
  };
  auto span = [](float top, float bottom, float line) { return LineSpan{px(top), px(bottom), px(line)}; };
  const std::vector<Case> cases = {
      {"no lines: the bottom edge", {}, 52, 52},
      {"lines ending at the edge", {span(0, 52, 26), span(52, 104, 26)}, 52, 52},
      {"a paragraph cut in a line: its line above", {span(0, 130, 26)}, 60, 52},
      {"the heading cut: its last whole line", {span(0, 90, 45)}, 52, 45},
      {"a heading after a line: cut at the heading's top", {span(0, 26, 26), span(26, 116, 45)}, 52, 26},
      {"within a pixel of a line boundary: kept", {span(0, 78, 26)}, 52.5f, 52.5f},
      {"a line ending half a pixel below: not cut", {span(0, 52.5f, 26.25f)}, 52, 52},
      {"padding below the last line: up to its end", {span(0, 40, 20)}, 50, 40},
      {"less than a pixel of padding: left", {span(0, 49.5f, 24.75f)}, 50, 50},
      {"a line of zero height counts for nothing", {span(0, 100, 0)}, 50, 50},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(text_view_clip_bottom(c.spans, px(c.bottom)).value(), c.cut) << c.what;
}

// What a code block's actions element saw: the element path at its prepaint
// and the innermost text view at its paint.
struct Seen {
  std::vector<ElementId> path;
  std::optional<EntityId> painting_view;
};

TextView::CodeBlockActions view_test_recorder(std::shared_ptr<Seen> seen) {
  return [seen](const CodeBlock&, Window&, App&) {
    auto recorder = canvas([seen](Bounds<Pixels>, Window& window, App&) { seen->path = window.element_id_stack(); },
                           [seen](Bounds<Pixels>, NoState&, Window&, App& app) {
                             const auto& stack = GlobalState::init(app).text_view_stack;
                             if (!stack.empty())
                               seen->painting_view = stack.back().entity_id();
                           });
    recorder.style().size = SizeRefinement<Length>{Length(px(4)), Length(px(4))};
    return into_any_element(std::move(recorder));
  };
}

bool view_test_path_has(const std::vector<ElementId>& path, const ElementId& id) {
  return std::find(path.begin(), path.end(), id) != path.end();
}

TEST(TextViewElement, ElementsKeepOneStateEntityPerIdAndPaintUnderIt) {
  const std::string code = "```\nx\n```";
  auto seen_a = std::make_shared<Seen>();
  auto seen_b = std::make_shared<Seen>();
  bool second = false;
  ViewWindow w;
  w.open([&](Window&, App&) {
    // The second frame swaps which element comes first: ids, not order,
    // pick the entities.
    TextView a = TextView::markdown("a", SharedString(code)).code_block_actions(view_test_recorder(seen_a));
    TextView b = TextView::markdown("b", SharedString(code)).code_block_actions(view_test_recorder(seen_b));
    if (second)
      return into_any_element(div().child(std::move(b)).child(std::move(a)));
    return into_any_element(div().child(std::move(a)).child(std::move(b)));
  });
  w.frame();
  ASSERT_TRUE(seen_a->painting_view && seen_b->painting_view);
  const EntityId first_a = *seen_a->painting_view;
  const EntityId first_b = *seen_b->painting_view;
  EXPECT_NE(first_a, first_b);
  second = true;
  w.frame();
  w.frame();
  EXPECT_EQ(*seen_a->painting_view, first_a);
  EXPECT_EQ(*seen_b->painting_view, first_b);
  // The container of each view carries its entity's number; the state sits
  // under the element's own id.
  EXPECT_TRUE(view_test_path_has(seen_a->path, ElementId::name(SharedString::from_static("a"))));
  EXPECT_TRUE(view_test_path_has(
      seen_a->path, ElementId::named_integer(SharedString::from_static("text-view-scroll"), first_a.as_u64())));
  EXPECT_TRUE(view_test_path_has(
      seen_b->path, ElementId::named_integer(SharedString::from_static("text-view-scroll"), first_b.as_u64())));

  // An element over a given state paints under that entity, with the
  // decimal form of its id as its own id.
  auto seen = std::make_shared<Seen>();
  Entity<TextViewState> given = view_test_state(w, code);
  w.handle = open_view<Tree>(w.cx, [given, seen](auto&) {
    return Tree{[given, seen](Window&, App&) {
      return into_any_element(TextView(given).code_block_actions(view_test_recorder(seen)));
    }};
  }, {px(400), px(300)});
  w.frame();
  EXPECT_EQ(seen->painting_view, given.entity_id());
  EXPECT_TRUE(view_test_path_has(seen->path, ElementId::name(SharedString(std::to_string(given.entity_id().as_u64())))));
  EXPECT_TRUE(w.cx.update([](App& app) { return GlobalState::init(app).text_view_stack.empty(); }))
      << "every push is popped";
}

TEST(TextViewElement, AStateKeptByIdRedrawsTheWindowWhenItNotifies) {
  const std::string code = "```\nx\n```";
  auto seen = std::make_shared<Seen>();
  ViewWindow w;
  w.open([&](Window&, App&) {
    return into_any_element(TextView::markdown("kept", SharedString(code)).code_block_actions(view_test_recorder(seen)));
  });
  w.frame();
  ASSERT_TRUE(seen->painting_view.has_value());
  auto dirty = [&] { return in_window(w.cx, w.handle, [](Window& window, App&) { return window.invalidator().is_dirty(); }); };
  ASSERT_FALSE(dirty());
  w.cx.update([&](App& app) { app.notify(*seen->painting_view); });
  EXPECT_TRUE(dirty()) << "the window observes the state it made";
  w.frame();
  EXPECT_FALSE(dirty());
}

TEST(TextViewElement, TheStyleComesFromTheElementTheDefaultsOrTheTheme) {
  theme::ColorTokens dark_colors = theme::ColorTokens::light();
  dark_colors.foreground = Hsla{0, 0, 0.9f, 1};
  dark_colors.background = Hsla{0, 0, 0.1f, 1};
  TextViewStyle own = *default_text_view_style();
  own.paragraph_gap = 2;
  TextViewStyle from_defaults = *default_text_view_style();
  from_defaults.paragraph_gap = 3;
  struct Case {
    const char* what;
    bool element_style;
    bool defaults;
    TextViewStyle expected;
  };
  const std::vector<Case> cases = {
      {"the dark theme", false, false, TextViewStyle::from_colors(dark_colors, true)},
      {"the defaults over the theme", false, true, from_defaults},
      {"the element over the defaults", true, true, own},
  };
  for (const Case& c : cases) {
    ViewWindow w;
    auto highlighter = std::make_shared<const CodeHighlighter>([](const CodeBlock&) {
      return std::vector<HighlightedRange>{};
    });
    w.cx.update([&](App& app) {
      theme::Theme& theme = theme::Theme::global_mut(app);
      theme.mode = 1;
      theme.tokens.colors = dark_colors;
      if (c.defaults) {
        TextViewDefaults defaults;
        defaults.style = from_defaults;
        defaults.code_highlighter = highlighter;
        app.set_global(std::move(defaults));
      }
    });
    Entity<TextViewState> view = view_test_state(w, "a");
    w.handle = open_view<Tree>(w.cx, [view, &c, own](auto&) {
      return Tree{[view, element_style = c.element_style, own](Window&, App&) {
        TextView element(view);
        if (element_style)
          element = auto(std::move(element)).text_view_style(own);
        return into_any_element(std::move(element));
      }};
    }, {px(400), px(300)});
    w.frame();
    const std::uint64_t epoch = w.read(view, [](const TextViewState& s) { return s.content_epoch(); });
    EXPECT_TRUE(w.read(view, [&](const TextViewState& s) { return *s.style() == c.expected; })) << c.what;
    EXPECT_EQ(w.read(view, [](const TextViewState& s) { return s.style()->dark; }), c.expected.dark) << c.what;
    EXPECT_EQ(w.read(view, [](const TextViewState& s) { return s.callbacks().code_highlighter; }),
              c.defaults ? highlighter : nullptr)
        << c.what << ": the defaults' highlighter stands in for the element's";
    w.frame();
    EXPECT_EQ(w.read(view, [](const TextViewState& s) { return s.content_epoch(); }), epoch)
        << c.what << ": an equal style is not handed over again";
  }
}

TEST(TextViewElement, CopyAndSelectAllAreHandledInTheContainer) {
  struct Case {
    const char* what;
    bool selectable;
    const char* keys;
    int outer_copies;
    int outer_select_alls;
    bool all_selected;
  };
  const std::vector<Case> cases = {
      {"select-all in a selectable view", true, "ctrl-a", 0, 0, true},
      {"select-all goes on from a view that is not selectable", false, "ctrl-a", 0, 1, false},
      {"copy with nothing selected goes on", true, "ctrl-c", 1, 0, false},
  };
  for (const Case& c : cases) {
    ViewWindow w;
    Entity<TextViewState> view = view_test_state(w, "some text");
    ViewWindow* self = &w;
    w.handle = open_view<Tree>(w.cx, [view, self, &c](auto&) {
      return Tree{[view, self, selectable = c.selectable](Window&, App&) {
        return into_any_element(
            div()
                .on_action<input::Copy>([self](const input::Copy&, Window&, App&) { ++self->outer_copies; })
                .template on_action<input::SelectAll>([self](const input::SelectAll&, Window&, App&) { ++self->outer_select_alls; })
                .child(TextView(view).selectable(selectable)));
      }};
    }, {px(400), px(300)});
    w.frame();
    in_window(w.cx, w.handle, [&](Window& window, App& app) { window.focus(view.read(app).focus_handle()); });
    w.frame();
    fendrel::testing::simulate_keystrokes(fendrel::testing::test_window(w.cx, w.handle), c.keys);
    w.cx.run_until_parked();
    EXPECT_EQ(w.outer_copies, c.outer_copies) << c.what;
    EXPECT_EQ(w.outer_select_alls, c.outer_select_alls) << c.what;
    EXPECT_EQ(w.read(view, [](const TextViewState& s) { return s.all_selected(); }), c.all_selected) << c.what;
  }
}

TEST(TextViewElement, CopyInAFocusedViewWritesTheTrimmedWindowSelection) {
  TestAppContext cx;
  cx.update([](App& app) { fendrel_base::init(app); });
  auto global_copies = std::make_shared<int>(0);
  cx.update([&](App& app) {
    app.on_action<input::Copy>([global_copies](const input::Copy&, App&) { ++*global_copies; });
  });
  Entity<TextViewState> view = cx.update([](App& app) { return TextViewState::create(app, false, "view text"); });
  // Counts what passes between the view and the root, whose own copy
  // handler would write the same text.
  auto between = std::make_shared<int>(0);
  // The window root carries the window selection; a selectable text below
  // the view holds what gets selected.
  const AnyWindowHandle window = cx.update([&](App& app) {
    WindowOptions options;
    options.window_bounds = WindowBounds::windowed({{}, {px(200), px(100)}});
    base::Result<AnyWindowHandle> opened = app.open_window(std::move(options), [&](Window& w, App& app) {
      Entity<Tree> content = app.new_entity<Tree>([view, between](Context<Tree>&) {
        return Tree{[view, between](Window&, App&) {
          Div below = div().position(Position::Absolute).child(
              selectable_text::SelectableText("text", SharedString(" \n selected text\t ")));
          below.style().inset.top = Length(px(40));
          below.style().inset.left = Length(px(0));
          return into_any_element(div()
                                      .on_action<input::Copy>([between](const input::Copy&, Window&, App&) { ++*between; })
                                      .child(TextView(view))
                                      .child(std::move(below)));
        }};
      });
      return AnyView(
          app.new_entity<root::Root>([&](Context<root::Root>& rcx) { return root::Root(AnyView(content), w, rcx); }));
    });
    if (!opened)
      throw std::runtime_error(opened.error().message);
    return *opened;
  });
  auto frame = [&] {
    in_window(cx, window, [](Window& w, App&) { w.refresh(); });
    fendrel::testing::test_window(cx, window).simulate_request_frame();
    cx.run_until_parked();
  };
  frame();
  fendrel::testing::TestWindow& shown = fendrel::testing::test_window(cx, window);
  shown.simulate_input(MouseDownEvent{{px(0), px(41)}, MouseButton::Left, 1, {}, false});
  frame();
  shown.simulate_input(MouseMoveEvent{{px(199), px(99)}, MouseButton::Left, {}});
  frame();
  shown.simulate_input(MouseUpEvent{{px(199), px(99)}, MouseButton::Left, 1, {}});
  frame();
  in_window(cx, window, [&](Window& w, App& app) { w.focus(view.read(app).focus_handle()); });
  frame();
  fendrel::testing::simulate_keystrokes(shown, "ctrl-c");
  cx.run_until_parked();
  const std::optional<ClipboardItem> item = cx.platform()->read_from_clipboard();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text().value_or(""), "selected text");
  EXPECT_EQ(*between, 0) << "handled in the view's container";
  EXPECT_EQ(*global_copies, 0);
}

TEST(TextViewListMode, AViewScrolledUpKeepsItsPlaceWhileBlocksArriveBelow) {
  struct Case {
    const char* what;
    bool append;
    bool keeps_place;
    // Appended while streaming, then the stream ends (a whole re-read).
    bool streamed = false;
  };
  const std::vector<Case> cases = {
      {"appended blocks keep the place", true, true},
      {"a new document with other blocks starts at the top", false, false},
      {"the end of a stream keeps the place", true, true, true},
  };
  for (const Case& c : cases) {
    ViewWindow w;
    Entity<TextViewState> view = view_test_state(w, view_test_paragraphs(30, "p"));
    w.handle = open_view<Tree>(w.cx, [view](auto&) {
      return Tree{[view](Window&, App&) {
        Div box = div();
        box.style().size = SizeRefinement<Length>{Length(px(400)), Length(px(200))};
        return into_any_element(std::move(box).child(TextView(view).list_mode(true)));
      }};
    }, {px(400), px(200)});
    w.frame();
    w.act(view, [](TextViewState& s, Context<TextViewState>&) { s.list_state().scroll_by(px(300)); });
    w.frame();
    const ListOffset before = w.read(view, [](const TextViewState& s) { return s.list_state().scroll_position(); });
    ASSERT_GT(before.item_ix, 0u) << c.what;
    if (c.streamed)
      w.act(view, [](TextViewState& s, Context<TextViewState>& cx) { s.set_streaming(true, cx); });
    for (int round = 0; round < 4; ++round) {
      w.act(view, [&](TextViewState& s, Context<TextViewState>& cx) {
        if (c.append)
          s.append_text("\n\nmore " + std::to_string(round), cx);
        else
          s.set_text(view_test_paragraphs(20 + round, "q"), cx);
      });
      w.cx.run_until_parked();
      w.frame();
    }
    if (c.streamed) {
      w.act(view, [](TextViewState& s, Context<TextViewState>& cx) { s.set_streaming(false, cx); });
      w.cx.run_until_parked();
      w.frame();
    }
    const ListOffset after = w.read(view, [](const TextViewState& s) { return s.list_state().scroll_position(); });
    const std::size_t blocks = w.read(view, [](const TextViewState& s) { return s.content().document.blocks->size(); });
    EXPECT_EQ(blocks, c.append ? 34u : 23u) << c.what;
    EXPECT_EQ(w.read(view, [](const TextViewState& s) { return s.list_state().len(); }), blocks) << c.what;
    if (c.keeps_place) {
      EXPECT_EQ(after, before) << c.what;
    } else {
      EXPECT_EQ(after, ListOffset{}) << c.what;
    }
  }
}

TEST(TextViewListMode, AnIndexPastTheBlocksDrawsAnEmptyItemAndIsLogged) {
  ViewWindow w;
  Entity<TextViewState> view = view_test_state(w, "one\n\ntwo");
  w.open([view](Window&, App&) { return into_any_element(TextView(view).list_mode(true)); });
  w.frame();
  const state::ParsedContent content = w.read(view, [](const TextViewState& s) { return s.content(); });
  ASSERT_EQ(content.document.blocks->size(), 2u);
  ParsedDocument::ItemRenderer render = content.document.render_root(content.context);
  auto warnings = [&] { return w.cx.logs().messages(LogLevel::Warn, "fendrel_base::text").size(); };
  in_window(w.cx, w.handle, [&](Window& window, App& app) {
    for (const std::size_t ix : {std::size_t{1}, std::size_t{2}, std::size_t{1000}})
      static_cast<void>(render(ix, window, app));
  });
  EXPECT_EQ(warnings(), 2u) << "the two indices past the end, and only they";
}

TEST(TextViewRoot, OnlyBlocksBeforeTheLastHaveAGapBelow) {
  struct Case {
    const char* source;
    float follower;
  };
  ViewWindow probe;
  Entity<TextViewState> probe_view = view_test_state(probe, "");
  const float gap = probe.read(probe_view, [](const TextViewState& s) {
    return s.style() ? s.style()->paragraph_gap : default_text_view_style()->paragraph_gap;
  });
  const std::vector<Case> cases = {
      {"one", k_line},
      {"one\n\ntwo", k_line + gap * k_rem + k_line},
  };
  for (const Case& c : cases) {
    ViewWindow w;
    w.open([&](Window&, App&) { return into_any_element(TextView::markdown("v", SharedString(c.source))); });
    w.cx.run_until_parked();
    const std::optional<float> follower = w.follower_y();
    ASSERT_TRUE(follower.has_value()) << c.source;
    EXPECT_NEAR(*follower, c.follower, 0.5f) << c.source;
  }
}

// Whether each paragraph of `blocks` (a table's cells among them), in
// reading order, was drawn: only a drawn paragraph has a render.
void view_test_drawn(const std::vector<BlockNode>& blocks, std::vector<bool>& out) {
  for (const BlockNode& block : blocks) {
    if (const auto* paragraph = block.get_if<Paragraph>()) {
      out.push_back(paragraph->render_cache.get() != nullptr);
    } else if (const auto* table = block.get_if<Table>()) {
      for (const TableRow& row : table->rows)
        for (const TableCell& cell : row.cells)
          out.push_back(cell.content.render_cache.get() != nullptr);
    } else if (const std::vector<BlockNode>* children = block.children()) {
      view_test_drawn(*children, out);
    }
  }
}

// A text view of `source` in a 300 px window, moved up by `*shift` as a
// scrolled transcript moves a reply, drawn three frames; `*end` is where
// the view ends, in the view's coordinates (the top of a box after it, too
// far down to be painted).
struct ShiftedView {
  ViewWindow w;
  Entity<TextViewState> view;
  std::shared_ptr<float> shift = std::make_shared<float>(0.0f);
  std::shared_ptr<float> end = std::make_shared<float>(0.0f);

  explicit ShiftedView(std::string_view source) : view(view_test_state(w, source)) {
    w.open([view = view, shift = shift, end = end](Window&, App&) {
      Div moved = div();
      moved.style().margin.top = Length(px(-*shift));
      auto after = canvas([shift, end](Bounds<Pixels> bounds, Window&, App&) { *end = bounds.origin.y.value() + *shift; },
                          [](Bounds<Pixels>, NoState&, Window&, App&) {});
      after.style().size.height = Length(px(1));
      return into_any_element(std::move(moved).child(TextView(view)).child(std::move(after)));
    });
    w.cx.run_until_parked();
    for (int i = 0; i < 3; ++i)
      w.frame();
  }
};

TEST(TextViewRoot, ALongDocumentDrawsWhatIsOnScreenAtItsFullHeight) {
  ViewWindow probe;
  Entity<TextViewState> probe_view = view_test_state(probe, "");
  const float gap = probe.read(probe_view, [](const TextViewState& s) {
    return s.style() ? s.style()->paragraph_gap : default_text_view_style()->paragraph_gap;
  });
  constexpr std::size_t k_count = 2000;
  struct Case {
    const char* name;
    std::string source;
    // The document's height drawn whole.
    float height;
  };
  std::string items;
  std::string quoted;
  // A header and its rule, then a row per line.
  std::string rows = "| cell |\n|---|\n";
  for (std::size_t i = 0; i < k_count; ++i) {
    items += "- item " + std::to_string(i) + "\n";
    quoted += (i > 0 ? ">\n> quote " : "> quote ") + std::to_string(i) + "\n";
    if (i > 0)
      rows += "| row " + std::to_string(i) + " |\n";
  }
  const float paragraphs = k_count * k_line + (k_count - 1) * gap * k_rem;
  // Each row a line and a quarter rem of padding above and below it, a
  // rule under every row but the last, the frame's two borders and the
  // rem of padding under the table.
  const float table = k_count * (k_line + k_rem / 2) + (k_count - 1) + 2 + k_rem;
  const std::vector<Case> cases = {
      {"paragraphs", view_test_paragraphs(k_count, "word"), paragraphs},
      {"list items", items, k_count * k_line},
      {"paragraphs in a quote", quoted, paragraphs},
      {"rows of a table", rows, table},
  };
  for (const Case& c : cases) {
    ShiftedView shifted(c.source);
    ViewWindow& w = shifted.w;
    const Entity<TextViewState>& view = shifted.view;
    const std::shared_ptr<float>& shift = shifted.shift;
    const std::shared_ptr<float>& end = shifted.end;
    // Guessed from the items drawn, so off by the last one's gap at most.
    EXPECT_NEAR(*end, c.height, k_line) << c.name;
    std::vector<bool> drawn;
    w.read(view, [&](const TextViewState& s) { view_test_drawn(*s.content().document.blocks, drawn); });
    ASSERT_EQ(drawn.size(), k_count) << c.name;
    EXPECT_TRUE(drawn.front()) << c.name;
    EXPECT_LT(std::count(drawn.begin(), drawn.end(), true), 100) << c.name << ": a 300 px window shows a dozen";
    EXPECT_FALSE(drawn.back()) << c.name;

    // The end brought into the window is drawn there.
    *shift = c.height - 300;
    for (int i = 0; i < 3; ++i)
      w.frame();
    drawn.clear();
    w.read(view, [&](const TextViewState& s) { view_test_drawn(*s.content().document.blocks, drawn); });
    EXPECT_TRUE(drawn.back()) << c.name;
    EXPECT_NEAR(*end, c.height, 1.0f) << c.name;
  }
}

// A paragraph too long to shape within a frame is shaped on a background
// thread: until then the frames show the text before it and a blank box
// standing for its height, then its rows as a paragraph shaped within the
// frame draws them; a streaming reply, whose text changes every frame,
// shapes it within the frame.
TEST(TextViewRoot, AVeryLongParagraphIsShapedAwayFromTheFrameThenDrawnAsInIt) {
  const std::string source = "Short.\n\n" + std::string(70'000, 'b');
  ShiftedView apart(source);
  const std::vector<std::pair<float, std::size_t>> waiting = apart.w.rows();
  ASSERT_EQ(waiting.size(), 1u) << "the frames before the shaping is done draw the short paragraph alone";
  EXPECT_EQ(waiting[0].second, 6u);
  EXPECT_GT(*apart.end, 10'000) << "a box about the long paragraph's height stands in its place";

  apart.w.cx.run_until_parked();
  const std::vector<std::pair<float, std::size_t>> shaped = apart.w.rows();
  ASSERT_GT(shaped.size(), 5u);
  EXPECT_EQ(shaped[0].second, 6u);
  EXPECT_EQ(shaped[1].second, 40u) << "40 glyphs of 10 px to a row of 400 px";

  ShiftedView streamed("");
  streamed.w.act(streamed.view, [&](TextViewState& s, Context<TextViewState>& c) {
    s.set_streaming(true, c);
    s.set_text(source, c);
  });
  streamed.w.cx.run_until_parked();
  EXPECT_EQ(streamed.w.rows(), shaped);
  EXPECT_EQ(*streamed.end, *apart.end) << "the same height: 1,750 rows under the short paragraph";
}

TEST(TextViewRoot, QuotesAndListsPastEightLevelsAreDrawnFlat) {
  struct Case {
    const char* name;
    std::string marker;
    // Where the text of eight levels starts at most: a quote indents by
    // 2 rem and its 3 px rule, a list by 1 rem and its bullet.
    float most;
  };
  const Case cases[] = {
      {"quotes", "> ", 8 * (2 * k_rem + 3)},
      {"lists", "- ", 8 * k_rem + 3 * 10},
  };
  for (const Case& c : cases) {
    std::string source;
    for (int i = 0; i < 40; ++i)
      source += c.marker;
    source += "deep";
    ViewWindow w;
    w.open([&](Window&, App&) { return into_any_element(TextView::markdown("v", SharedString(source))); });
    w.cx.run_until_parked();
    // The word stands on one line of its own width, not one letter a line
    // in a column indented past the window.
    const std::vector<std::pair<float, std::size_t>> rows = w.rows();
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_GE(rows.front().second, 4u) << c.name;
    const std::vector<ViewGlyph> glyphs = w.glyphs();
    ASSERT_FALSE(glyphs.empty()) << c.name;
    EXPECT_LE(glyphs.back().x - 3 * 10, c.most) << c.name;
  }
}

TEST(TextViewRoot, ALongListAfterDeeplyNestedBlocksIsDrawnWhereverTheWindowLooks) {
  // Blocks whose source is far longer than what they show (ten thousand
  // markers drawn flat as a line) stand before a long list: where the list
  // starts must come from what those blocks measured, not from their
  // source's length, or the list draws its items a screen away from where
  // they are shown and the window shows none of them.
  std::string deep_list;
  std::string deep_quote;
  for (int i = 0; i < 10'000; ++i) {
    deep_list += "- ";
    deep_quote += "> ";
  }
  std::string items;
  for (int i = 0; i < 2000; ++i)
    items += "- item " + std::to_string(i) + "\n";
  struct Case {
    const char* name;
    std::string source;
  };
  const std::vector<Case> cases = {
      {"a deep list first", "Deep:\n\n" + deep_list + "deepest item\n\n" + items},
      {"a deep quote first", "Deep:\n\n" + deep_quote + "deepest quote\n\n" + items},
      {"both", "Deep:\n\n" + deep_list + "deepest item\n\n" + deep_quote + "deepest quote\n\n" + items},
  };
  for (const Case& c : cases) {
    ShiftedView shifted(c.source);
    // 2000 items of one line each and a few lines before them.
    EXPECT_NEAR(*shifted.end, 2000 * k_line, 10 * k_line) << c.name;
    const float height = *shifted.end;
    for (const float at : {0.0f, height / 2, height - 300}) {
      *shifted.shift = at;
      for (int i = 0; i < 3; ++i)
        shifted.w.frame();
      // A 300 px window over lines 26 px high shows ten or more of them.
      EXPECT_GE(shifted.w.rows().size(), 10u) << c.name << " at " << at;
    }
  }
}

TEST(TextViewText, GetTextReadsThePlainStringOrTheViewsSource) {
  ViewWindow w;
  Entity<TextViewState> view = view_test_state(w, "# Title\n\nbody");
  w.cx.update([&](App& app) {
    EXPECT_EQ(Text(SharedString("plain")).get_text(app), "plain");
    EXPECT_EQ(Text(TextView(view)).get_text(app), "# Title\n\nbody");
    EXPECT_EQ(Text(TextView::markdown("later", SharedString("kept by id"))).get_text(app), "")
        << "a view whose state is made when it is laid out";
  });
  // A view of the state being updated cannot be read.
  w.cx.update([&](App& app) {
    view.update(app, [&](TextViewState&, Context<TextViewState>&) {
      EXPECT_FATAL(static_cast<void>(Text(TextView(view)).get_text(app)),
                   "cannot read fendrel_base::text::state::TextViewState while it is already being updated");
    });
  });
}

}  // namespace
}  // namespace fendrel_base::text::text_view
