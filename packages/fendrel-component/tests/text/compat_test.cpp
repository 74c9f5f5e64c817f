// The component text view over its base view: the motion each setting
// lays the view out with (read back from the view's state), the element's
// own inner view left as it was, the resolved style with the theme-wide
// highlighter kept, the label text of each kind, and ids per entity.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fendrel/testing/pointer_fixture.h"
#include "fendrel_base/text/state.h"
#include "fendrel_base/text/text_view.h"
#include "fendrel_component/text/compat.h"
#include "fendrel_component/text/style.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::text::compat {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel::testing::PointerWindow;

// Called from the draw functions, which run again for each frame; the check keeps the theme from
// being initialised a second time.
void compat_setup(App& app) {
  if (!app.has_global<theme::Theme>())
    theme::init(app);
}

// Needs the window's app, so a state can only be made once the window exists. Draw functions that
// use one therefore return an empty div until it is set.
Entity<TextViewState> compat_state(PointerWindow& w, std::string_view text) {
  return w.cx.update([&](App& app) {
    return app.new_entity<TextViewState>([&](Context<TextViewState>& cx) { return TextViewState(false, text, cx); });
  });
}

// The stagger is a tenth of the duration in whole milliseconds: 50 gives 5, 120 gives 12, and 7
// gives 0.
TextViewMotion compat_motion(int ms) {
  TextViewMotion motion;
  motion.duration = std::chrono::milliseconds(ms);
  motion.stagger = std::chrono::milliseconds(ms / 10);
  return motion;
}

// An explicit motion beats the stream fade setting, and that setting beats the inner view's own
// motion: with fade off, an inner motion of 50 still ends as 0.
TEST(CompatTextViewTest, EachSettingLaysTheViewOutWithItsMotion) {
  struct Case {
    const char* name;
    // This one is set on the inner base view, the next two on the component view. An empty value
    // means the setter is not called at all, which differs from passing false.
    std::optional<int> own;
    std::optional<int> explicit_motion;
    std::optional<bool> stream_fade;
    int duration_ms, stagger_ms;
  };
  const Case cases[] = {
      {"nothing set: the inner view's own", 50, std::nullopt, std::nullopt, 50, 5},
      {"stream fade on", std::nullopt, std::nullopt, true, 280, 10},
      {"stream fade off", 50, std::nullopt, false, 0, 0},
      {"an explicit motion wins over on", std::nullopt, 120, true, 120, 12},
      {"an explicit motion wins over off", std::nullopt, 120, false, 120, 12},
  };
  for (const Case& c : cases) {
    std::optional<Entity<TextViewState>> state;
    PointerWindow w([&](Window&, App& app) -> AnyElement {
      compat_setup(app);
      if (!state)
        return into_any_element(div());
      TextView view(*state);
      // The setters change the view in place, so their results can be dropped here and the view
      // itself returned below.
      if (c.own)
        std::move(view).with_inner([&](BaseTextView inner) { return std::move(inner).motion(compat_motion(*c.own)); });
      if (c.explicit_motion)
        std::move(view).motion(compat_motion(*c.explicit_motion));
      // Called after the explicit motion, which still wins: precedence does not follow the order
      // of the calls.
      if (c.stream_fade)
        std::move(view).stream_fade(*c.stream_fade);
      return into_any_element(std::move(view));
    });
    state = compat_state(w, "Hello **there**");
    w.frame();
    // The motion reaches the state when the view is laid out, so it is read only after the frame
    // above.
    const TextViewMotion laid = w.cx.update([&](App& app) { return state->read(app).stream_fade().motion(); });
    EXPECT_EQ(laid.duration, std::chrono::milliseconds(c.duration_ms)) << c.name;
    EXPECT_EQ(laid.stagger, std::chrono::milliseconds(c.stagger_ms)) << c.name;
  }
}

TEST(CompatTextViewTest, LayoutLeavesTheElementsInnerViewAsItWas) {
  std::optional<Entity<TextViewState>> state;
  std::optional<TextView> kept;
  // Selects what a frame does: 0 draws an empty div, 1 lays out the kept element itself, and 2
  // draws a copy of its inner base view.
  auto phase = std::make_shared<int>(0);
  PointerWindow w([&](Window& window, App& app) -> AnyElement {
    compat_setup(app);
    if (*phase == 1) {
      // The element itself is laid out here, not a copy of it.
      static_cast<void>(kept->request_layout(std::nullopt, window, app));
    } else if (*phase == 2) {
      return into_any_element(BaseTextView(kept->inner()));
    }
    return into_any_element(div());
  });
  state = compat_state(w, "text");
  kept = TextView(*state).stream_fade(true);
  *phase = 1;
  w.frame();
  // 280 is the duration that stream fade on stands for, so the kept element really was laid out in
  // this frame.
  EXPECT_EQ(w.cx.update([&](App& app) { return state->read(app).stream_fade().motion().duration; }), 280ms);
  // The inner view has no motion of its own: laying it out bare leaves the
  // state's motion alone.
  w.cx.update([&](App& app) {
    state->update(app, [](TextViewState& s, Context<TextViewState>&) { s.stream_fade().set_motion(compat_motion(7)); });
  });
  *phase = 2;
  w.frame();
  // Had the first layout written its motion into the inner view, this frame would have put 280
  // back in place of 7.
  EXPECT_EQ(w.cx.update([&](App& app) { return state->read(app).stream_fade().motion().duration; }), 7ms);
  // The motion worked out during layout is not stored on the element either; it still holds just
  // the setting it was given.
  EXPECT_FALSE(kept->component_motion());
  EXPECT_EQ(kept->stream_fade_setting(), std::optional<bool>(true));
}

TEST(CompatTextViewTest, AStyleOnTheDefaultHighlightThemeResolvesAndKeepsTheThemeWideHook) {
  std::optional<Entity<TextViewState>> state;
  style::TextViewStyle chosen;
  // The component style's names differ from the base style's: block_gap arrives as paragraph_gap
  // and is_dark as dark. No highlight theme is chosen, so the default one stays.
  chosen.block_gap = 3.0f;
  chosen.is_dark = true;
  PointerWindow w([&](Window&, App& app) -> AnyElement {
    compat_setup(app);
    if (!state)
      return into_any_element(div());
    return into_any_element(TextView(*state).style(chosen));
  });
  state = compat_state(w, "```rust\nfn main() {}\n```\n");
  w.frame();
  w.cx.update([&](App& app) {
    const TextViewState& s = state->read(app);
    // A failed ASSERT leaves only this lambda, but that is enough to keep the lines below from
    // reading a missing style.
    ASSERT_TRUE(s.style());
    // Each resolution makes its own heading function: the rest is equal.
    fendrel_base::text::TextViewStyle want = style::resolve_component_style(chosen, app);
    // With the heading function taken over from the view's style, the comparison covers all the
    // other fields; the heading is checked by its result further down.
    want.heading = s.style()->heading;
    EXPECT_TRUE(*s.style() == want);
    EXPECT_EQ(s.style()->paragraph_gap, 3.0f);
    EXPECT_TRUE(s.style()->dark);
    ASSERT_TRUE(s.style()->heading);
    // A level 1 heading comes to 28 pixels when the rem size is 16.
    EXPECT_EQ((*s.style()->heading)(1).text.font_size->to_pixels(px(16)).value(), 28.0f);
    const auto& defaults = app.global<fendrel_base::text::text_view::TextViewDefaults>();
    // Compares pointers: the view must hold the very function installed in the defaults, not an
    // equal one.
    EXPECT_EQ(s.callbacks().code_highlighter, defaults.code_highlighter) << "the theme-wide hook applies";
  });
}

TEST(CompatTextViewTest, TheLabelTextOfEachKind) {
  PointerWindow w([](Window&, App& app) {
    compat_setup(app);
    return into_any_element(div());
  });
  const Entity<TextViewState> state = compat_state(w, "# Reply\n\nbody");
  w.cx.update([&](App& app) {
    EXPECT_EQ(Text(SharedString::from_static("Stage")).get_text(app).view(), "Stage");
    // A view over an entity gives its markdown source, with the heading mark and blank line
    // intact, not the rendered text.
    EXPECT_EQ(Text(TextView(state)).get_text(app).view(), "# Reply\n\nbody");
    EXPECT_EQ(Text(TextView::markdown(SharedString::from_static("m"), SharedString::from_static("*x*"))).get_text(app).view(),
              "") << "a markdown view's state lives in the window";
  });
}

TEST(CompatTextViewTest, ViewsOfOneEntityShareTheirId) {
  PointerWindow w([](Window&, App& app) {
    compat_setup(app);
    return into_any_element(div());
  });
  const Entity<TextViewState> a = compat_state(w, "a");
  const Entity<TextViewState> b = compat_state(w, "b");
  // The id comes from the entity, not from the view object or its settings, so a view rebuilt each
  // frame keeps its id.
  EXPECT_EQ(TextView(a).id(), TextView(a).stream_fade(true).id());
  EXPECT_NE(TextView(a).id(), TextView(b).id());
  EXPECT_EQ(TextView(a).id(), TextView(a).inner().id()) << "the same id text as the base view";
}

TEST(CompatTextViewTest, BadLabelsAndHugeTextsDrawASaneFrame) {
  // 10 MB of markdown: paragraphs with marks, a list and code.
  auto huge = std::make_shared<std::string>();
  const std::string block = "Paragraph with **bold**, `code` and a [link](https://example.com).\n\n- item\n\n";
  // The loop can overshoot 10 MB by less than one block, so the extra block of room means the text
  // never has to be reallocated.
  huge->reserve(10 * 1024 * 1024 + block.size());
  while (huge->size() < 10 * 1024 * 1024)
    *huge += block;
  // The second label is not valid UTF-8: C3 needs a continuation byte but is followed by 28, an
  // opening parenthesis, and FF occurs in no UTF-8 text. The window must still draw it, beside an
  // empty label.
  PointerWindow w(
      [huge](Window&, App& app) {
        compat_setup(app);
        return into_any_element(div()
                                    .child(Text(SharedString::from_static("")))
                                    .child(Text(std::string("bad \xC3\x28 bytes \xFF")))
                                    .child(TextView::markdown(SharedString::from_static("huge"), SharedString(*huge))
                                               .stream_fade(true)));
      },
      {px(400), px(300)}, false);
  // The first frame comes at once, the labels in it; the parse of the
  // 10 MB runs off the frame (a parse that long under the sanitizers is
  // left to the benchmark).
  const std::size_t first = w.scene().monochrome_sprites().size();
  EXPECT_GT(first, 10u);
  w.frame();
  // Parsed text may have joined the frame by now, so the count may grow, but the glyphs of the
  // first frame must not drop out.
  EXPECT_GE(w.scene().monochrome_sprites().size(), first);
}

}  // namespace
}  // namespace fendrel_component::text::compat
