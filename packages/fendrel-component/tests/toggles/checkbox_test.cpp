// The themed check box as a user meets it in a window: the box's size,
// margin, radius and colours read back from the drawn quads, the label
// column, what a click hands the handler, and the check mark's fade on the
// virtual clock.
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/pointer_fixture.h"
#include "fendrel_component/checkbox.h"
#include "fendrel_component/icon/builtin_assets.h"
#include "fendrel_component/theme/oklab.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using checkbox::Checkbox;
using fendrel::testing::PointerWindow;

// Called at the start of each build function, before the check box reads the theme. Builds repeat
// as the window redraws, and the guard limits the setup to once per app.
void checkbox_setup(App& app) {
  if (!app.has_global<theme::Theme>()) {
    theme::init(app);
    app.set_asset_source(icon::builtin_asset_source());
  }
}

// The indicator's border: the drawn quad with a 1-pixel border.
std::optional<Quad> checkbox_box(PointerWindow& w) {
  // Takes the first match, so a test window should hold one check box and nothing else with a
  // 1-pixel border.
  for (const Quad& quad : w.scene().quads())
    if (quad.border_widths.top.value() == 1.0f && quad.border_widths.left.value() == 1.0f)
      return quad;
  return std::nullopt;
}

// The indicator's fill: the borderless quad of the box's bounds.
std::optional<Quad> checkbox_fill(PointerWindow& w) {
  // The fill is looked up through the border's bounds, so it also yields nothing when no box was
  // drawn.
  const std::optional<Quad> box = checkbox_box(w);
  if (!box)
    return std::nullopt;
  for (const Quad& quad : w.scene().quads())
    if (quad.border_widths.top.value() == 0.0f && quad.bounds == box->bounds)
      return quad;
  return std::nullopt;
}

// The check mark's sprite, when it draws: 12 pixels, inside the border.
std::optional<MonochromeSprite> checkbox_mark(PointerWindow& w) {
  // In a 16-pixel box the mark starts at (16 - 12) / 2 = 2. The lookup therefore works only for
  // the medium size with the box at the window's left edge.
  for (const MonochromeSprite& sprite : w.scene().monochrome_sprites())
    if (sprite.bounds.size.width.value() == 12.0f && sprite.bounds.origin.x.value() == 2.0f)
      return sprite;
  return std::nullopt;
}

// The caller's state changed: draw the view again.
void checkbox_redraw(PointerWindow& w) {
  // The state lives in a plain shared bool that the window cannot watch, so a change to it shows
  // only after an explicit refresh.
  w.with_window([](Window& window, App&) { window.refresh(); });
}

// Halves the alpha the colour already has instead of setting it to 0.5, so 0.8 becomes 0.4.
Hsla checkbox_half(Hsla color) { return color.with_alpha(color.a * 0.5f); }

TEST(CheckboxTest, TheLabelColumnAndTheBoxMarginComeWithALabelOrChildren) {
  struct Case {
    const char* name;
    bool label;
    bool child;
    // One child is the box alone. The second is the column, shared by the label and the children,
    // which is why having both still gives 2.
    std::size_t root_children;
    // The box's top margin: 0 when it stands alone, 2 beside a column.
    float box_top;
  };
  const Case cases[] = {
      {"neither", false, false, 1, 0},
      {"children only", false, true, 2, 2},
      {"label only", true, false, 2, 2},
      {"both", true, true, 2, 2},
  };
  for (const Case& c : cases) {
    auto children = std::make_shared<std::size_t>(0);
    PointerWindow w(
        [c, children](Window& window, App& app) {
          checkbox_setup(app);
          Checkbox box = Checkbox("box");
          // The setters change the box in place when called on the moved value, so their result
          // can be dropped and the same variable used afterwards.
          if (c.label)
            std::move(box).label(SharedString::from_static("Stage all"));
          if (c.child)
            std::move(box).child(div().size(Size<Length>{Length(px(40)), Length(px(10))}));
          // Rendered by hand here, because the number of children has to be read before the root
          // turns into a plain element.
          Stateful<Div> root = std::move(box).render(window, app);
          *children = root.child_count();
          return into_any_element(std::move(root));
        },
        {px(300), px(100)}, false);
    EXPECT_EQ(*children, c.root_children) << c.name;
    const std::optional<Quad> box = checkbox_box(w);
    ASSERT_TRUE(box) << c.name;
    EXPECT_EQ(box->bounds.origin.y.value(), c.box_top) << c.name;
    EXPECT_EQ(box->bounds.size.width.value(), 16.0f) << c.name;
  }
}

TEST(CheckboxTest, EmptyAndBrokenLabelsDrawASaneBox) {
  // In the second string FF is never valid in UTF-8, and C3 needs a continuation byte but is
  // followed by 28, a plain bracket. The bracket itself stays readable.
  for (const std::string& label : {std::string(), std::string("bad \xFF\xC3\x28 bytes")}) {
    PointerWindow w(
        [label](Window&, App& app) {
          checkbox_setup(app);
          return into_any_element(Checkbox("box").checked(true).label(label));
        },
        {px(200), px(100)}, false);
    const std::optional<Quad> box = checkbox_box(w);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->bounds.origin.y.value(), 2.0f) << "a label, even an empty one, brings the column";
    std::size_t glyphs = 0;
    // The box is 16 wide, so counting only sprites beyond x 16 leaves out the check mark, which
    // starts at 2.
    for (const MonochromeSprite& sprite : w.scene().monochrome_sprites())
      glyphs += sprite.bounds.origin.x.value() > 16 ? 1 : 0;
    if (label.empty()) {
      EXPECT_EQ(glyphs, 0u);
    } else {
      // The readable part has nine visible characters, bad, the bracket and bytes, so 8 is a loose
      // lower bound that does not depend on how the bad bytes are grouped.
      EXPECT_GE(glyphs, 8u) << "the readable bytes and a replacement character for each bad run";
    }
  }
}

TEST(CheckboxTest, SizesAndTheRadiusFollowTheTables) {
  struct Case {
    const char* name;
    styled::ComponentSize size;
    // The theme's radius goes in and the drawn radius comes out in the last field.
    float theme_radius;
    float edge;
    float radius;
  };
  // The radius is the smaller of the theme's value and 4, so 6 gives 4, 2 stays 2 and 0 stays 0. A
  // custom size of 40 does not scale the box, which keeps the medium edge of 16.
  const Case cases[] = {
      {"XSmall", styled::ComponentSize::XSmall, 6, 12, 4},
      {"Small", styled::ComponentSize::Small, 6, 14, 4},
      {"Medium, radius 6 capped", styled::ComponentSize::Medium, 6, 16, 4},
      {"Large, radius 2 kept", styled::ComponentSize::Large, 2, 18, 2},
      {"Custom", styled::ComponentSize::custom(px(40)), 0, 16, 0},
  };
  for (const Case& c : cases) {
    PointerWindow w(
        [c](Window&, App& app) {
          checkbox_setup(app);
          // Set after the setup, which creates the theme, and before the check box that reads it.
          theme::Theme::global_mut(app).radius = px(c.theme_radius);
          return into_any_element(Checkbox("box").with_size(c.size).checked(true));
        },
        {px(100), px(100)}, false);
    const std::optional<Quad> box = checkbox_box(w);
    ASSERT_TRUE(box) << c.name;
    EXPECT_EQ(box->bounds.size.width.value(), c.edge) << c.name;
    EXPECT_EQ(box->bounds.size.height.value(), c.edge) << c.name;
    EXPECT_EQ(box->corner_radii.top_left.value(), c.radius) << c.name;
  }
}

TEST(CheckboxTest, TheBoxColoursFollowStateModeAndCustomColours) {
  // The hues differ from each other, so using the wrong field for the border or the fill would
  // show.
  const checkbox::CheckboxColors custom{Hsla{0.3f, 0.5f, 0.5f, 1}, Hsla{0.6f, 0.5f, 0.5f, 1},
                                        Hsla{0.9f, 0.5f, 0.5f, 1}};
  struct Case {
    const char* name;
    bool dark;
    bool checked;
    bool disabled;
    bool custom;
  };
  const Case cases[] = {
      {"light unchecked", false, false, false, false}, {"dark unchecked", true, false, false, false},
      {"checked", false, true, false, false},          {"disabled unchecked", false, false, true, false},
      {"disabled checked", false, true, true, false},  {"custom unchecked", false, false, false, true},
      {"custom checked", false, true, false, true},
  };
  for (const Case& c : cases) {
    PointerWindow w(
        [&](Window&, App& app) {
          checkbox_setup(app);
          // The build runs again on redraws, and the mode check keeps it from switching the theme
          // each time.
          if (c.dark && theme::Theme::global(app).mode != theme::ThemeMode::Dark)
            theme::Theme::change(theme::ThemeMode::Dark, app);
          Checkbox box = Checkbox("box").checked(c.checked).disabled(c.disabled);
          if (c.custom)
            std::move(box).colors(custom);
          return into_any_element(std::move(box));
        },
        {px(100), px(100)}, false);
    // The lambda returns the theme by value, so this is a snapshot of what the window was drawn
    // with.
    const theme::Theme& t = w.cx.update([](App& app) { return theme::Theme::global(app); });
    const Hsla border = c.custom ? custom.border : t.colors.input_border;
    const Hsla fill = c.custom ? custom.fill : t.colors.primary_background;
    Hsla want_fill;
    Hsla want_border;
    // A checked box uses the fill colour for its border too, and disabling halves both. An
    // unchecked box keeps its full fill when disabled and halves only the border. Custom colours
    // do not reach the unchecked fill.
    if (c.checked) {
      want_fill = c.disabled ? checkbox_half(fill) : fill;
      want_border = c.disabled ? checkbox_half(fill) : fill;
    } else {
      want_fill = c.dark ? theme::mix_oklab(t.colors.input_border, t.transparent, 0.3f) : t.colors.background;
      want_border = c.disabled ? checkbox_half(border) : border;
    }
    const std::optional<Quad> box = checkbox_box(w);
    const std::optional<Quad> filled = checkbox_fill(w);
    ASSERT_TRUE(box && filled) << c.name;
    EXPECT_EQ(filled->background.solid, want_fill) << c.name;
    EXPECT_EQ(box->border_color, want_border) << c.name;
    // Makes sure the dark case proves something: if the tint equalled the plain background, a box
    // that ignored the mode would pass as well.
    if (c.dark) {
      EXPECT_NE(want_fill, t.colors.background) << "the dark fill is the faint border tint";
    }
  }
}

TEST(CheckboxTest, ADisabledLabelIsMutedUnlessTheCallerSetsAColour) {
  const Hsla own{0.55f, 0.7f, 0.4f, 1};
  for (const bool caller_colour : {false, true}) {
    PointerWindow w(
        [&](Window&, App& app) {
          checkbox_setup(app);
          Checkbox box = Checkbox("box").disabled(true).label(SharedString::from_static("Amend"));
          // Set on the box's own style, which has to win over the muted colour that a disabled
          // label gets.
          if (caller_colour)
            box.style().text.color = own;
          return into_any_element(std::move(box));
        },
        {px(200), px(100)}, false);
    const Hsla muted = w.cx.update([](App& app) { return theme::Theme::global(app).colors.muted_foreground; });
    std::vector<Hsla> glyphs;
    for (const MonochromeSprite& sprite : w.scene().monochrome_sprites())
      if (sprite.bounds.origin.x.value() > 16)
        glyphs.push_back(sprite.color);
    // Without any glyphs the loop below would check nothing and the test would pass.
    ASSERT_FALSE(glyphs.empty());
    for (const Hsla& color : glyphs)
      EXPECT_EQ(color, caller_colour ? own : muted) << caller_colour;
  }
}

// The handler receives the value the user asks for. The box keeps drawing the state the caller
// passed, so a checked box reports false.
TEST(CheckboxTest, AClickAsksForTheNegationUnlessDisabledOrUnhandled) {
  struct Case {
    const char* name;
    bool checked;
    bool disabled;
    bool handler;
    // An empty list means the click must not reach a handler at all.
    std::vector<bool> calls;
  };
  const Case cases[] = {
      {"checked", true, false, true, {false}},
      {"unchecked", false, false, true, {true}},
      {"disabled", false, true, true, {}},
      {"no handler", true, false, false, {}},
  };
  for (const Case& c : cases) {
    auto calls = std::make_shared<std::vector<bool>>();
    PointerWindow w(
        [&c, calls](Window&, App& app) {
          checkbox_setup(app);
          Checkbox box = Checkbox("box").checked(c.checked).disabled(c.disabled).label(SharedString::from_static("x"));
          if (c.handler)
            std::move(box).on_change([calls](const bool& value, Window&, App&) { calls->push_back(value); });
          return into_any_element(std::move(box));
        },
        {px(100), px(100)}, false);
    // The label moves the box down by 2, so it covers y 2 to 18 and the point (8, 8) still hits
    // it.
    w.click(8, 8);
    EXPECT_EQ(*calls, c.calls) << c.name;
  }
}

TEST(CheckboxTest, TheMarkFadesInOverFramesAndAtOnceUnderReducedMotion) {
  for (const bool reduced : {false, true}) {
    // Starts unchecked and is flipped later, so the test watches a change instead of a box that
    // was checked from the start.
    auto checked = std::make_shared<bool>(false);
    PointerWindow w(
        [checked](Window&, App& app) {
          checkbox_setup(app);
          return into_any_element(Checkbox("box").checked(*checked));
        },
        {px(100), px(100)}, false);
    // Has to be set before the flip, since it decides whether that change is animated.
    if (reduced)
      w.set_reduced_motion(true);
    EXPECT_FALSE(checkbox_mark(w)) << "unchecked: no mark at all";
    *checked = true;
    checkbox_redraw(w);
    // The frame of the change itself is the spring's start.
    if (!reduced)
      w.advance(16ms);
    const std::optional<MonochromeSprite> first = checkbox_mark(w);
    ASSERT_TRUE(first) << reduced;
    if (reduced) {
      // Full opacity without moving the clock at all. There is no fade to follow, so the rest of
      // the loop is skipped.
      EXPECT_FLOAT_EQ(first->color.a, 1.0f);
      continue;
    }
    EXPECT_LT(first->color.a, 0.5f) << "a low opacity in the first frame";
    // A spring closes in on its end value gradually, so the check after this long step allows a
    // difference of 0.01.
    w.advance(300ms);
    const std::optional<MonochromeSprite> settled = checkbox_mark(w);
    ASSERT_TRUE(settled);
    EXPECT_NEAR(settled->color.a, 1.0f, 0.01f) << "full once the spring rests";
    EXPECT_GT(settled->color.a, first->color.a);
  }
}

}  // namespace
}  // namespace fendrel_component
