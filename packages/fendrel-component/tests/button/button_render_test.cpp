// The themed button rendered on the test platform: its sizes and paddings,
// corners and borders, skin shadows, the bare-buttons switch, the caller's
// style over every state, its accessible name and role, and the scene it
// draws; then clicks and presses through the window's input callback, with
// the rules for disabled, selected and loading buttons.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/div.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/util/log.h"
#include "fendrel_base/dialog/dialog.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/icon/builtin_assets.h"
#include "fendrel_component/progress/progress_circle.h"
#include "fendrel_component/select/caret.h"
#include "fendrel_component/spinner/spinner.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::button {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel::testing::PointerWindow;
using fendrel::testing::TestWindow;
using theme::Theme;
using BaseButton = fendrel_base::button::Button;
using BaseStyles = fendrel_base::button::ButtonStyles;

// Fed into custom sizes and radii, where it has to count as 0.
constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();

// Called from the build functions, so it runs again on each frame. The guard keeps `theme::init`
// to one call per app; without it a frame drawn after a theme switch would run the setup once
// more.
void render_setup(App& app) {
  if (!app.has_global<Theme>())
    theme::init(app);
  app.set_asset_source(icon::builtin_asset_source());
}

// What a button's render gave the base button.
struct RenderProbe {
  // `root` is the base button's own style at rest. `styles` holds the separate slots, such as
  // selected and disabled, which stay off the root.
  StyleRefinement root;
  BaseStyles styles;
};

// Renders `make()` once in a window (after `setup`) and keeps the probe.
RenderProbe render_probe(const std::function<Button()>& make, const std::function<void(App&)>& setup = {}) {
  // The themed button needs a window and an app to render, so `make` runs inside the window's
  // build function. The root style is copied first, since reading the slots consumes the button as
  // an rvalue; the callback there returns the styles unchanged. Should the window draw more than
  // once, the last render is the one kept. The probe is copied out before the window goes away.
  auto probe = std::make_shared<RenderProbe>();
  PointerWindow w(
      [&, probe](Window& window, App& app) {
        render_setup(app);
        if (setup)
          setup(app);
        BaseButton base = make().render(window, app);
        probe->root = base.style();
        std::move(base).styles([&](BaseStyles styles) {
          probe->styles = styles;
          return styles;
        });
        return into_any_element(std::move(base));
      },
      {px(400), px(200)}, false);
  return *probe;
}

// `element` with a fixed width.
template <class E>
E render_wide(E element, float width) {
  element.style().size.width = Length(px(width));
  return element;
}

// Style fields hold lengths of different types, and the expectations are written in one. These
// three wrap a set field in a common type so the two compare, and pass on an unset field as none,
// which the tests keep apart from a length of 0.
template <class C>
std::optional<Length> render_length(const C& component) {
  if (!component)
    return std::nullopt;
  return Length(*component);
}
template <class C>
std::optional<DefiniteLength> render_definite(const C& component) {
  if (!component)
    return std::nullopt;
  return DefiniteLength(*component);
}
template <class C>
std::optional<AbsoluteLength> render_absolute(const C& component) {
  if (!component)
    return std::nullopt;
  return AbsoluteLength(*component);
}

// ---------------------------------------------------------------------------
// Sizes

TEST(ButtonRenderTest, SizesAndPaddingsPerSizeWithAndWithoutCompact) {
  // An expectation of none means that the button must leave the property unset, not that it is 0.
  struct Case {
    const char* name;
    ComponentSize size;
    bool compact;
    std::optional<Length> height;
    std::optional<DefiniteLength> side;
    std::optional<Length> min_width;
    AbsoluteLength text;
    DefiniteLength gap;
  };
  // Compact adds a minimum width equal to the height for the four named sizes, so a short label
  // never makes the button narrower than a square. It also narrows the sides of all but XSmall:
  // Small goes from 0.5 to 0.375 rem, Large from 0.75 to 0.5. A custom size keeps its padding and
  // gets no minimum.
  const Case cases[] = {
      {"XSmall", ComponentSize::XSmall, false, rems(1.25f), rems(0.25f), std::nullopt, rems(0.75f), rems(0.25f)},
      {"XSmall compact", ComponentSize::XSmall, true, rems(1.25f), rems(0.25f), rems(1.25f), rems(0.75f),
       rems(0.25f)},
      {"Small", ComponentSize::Small, false, rems(1.5f), rems(0.5f), std::nullopt, rems(0.875f), rems(0.25f)},
      {"Small compact", ComponentSize::Small, true, rems(1.5f), rems(0.375f), rems(1.5f), rems(0.875f), rems(0.25f)},
      {"Medium", ComponentSize::Medium, false, rems(2), rems(0.625f), std::nullopt, rems(1), rems(0.5f)},
      {"Medium compact", ComponentSize::Medium, true, rems(2), rems(0.5f), rems(2), rems(1), rems(0.5f)},
      // As tall as Medium, only wider at the sides.
      {"Large", ComponentSize::Large, false, rems(2), rems(0.75f), std::nullopt, rems(1), rems(0.5f)},
      {"Large compact", ComponentSize::Large, true, rems(2), rems(0.5f), rems(2), rems(1), rems(0.5f)},
      {"Custom 40", ComponentSize::custom(px(40)), false, std::nullopt, px(8), std::nullopt, rems(1), rems(0.5f)},
      {"Custom 40 compact", ComponentSize::custom(px(40)), true, std::nullopt, px(8), std::nullopt, rems(1),
       rems(0.5f)},
      // A bad custom length counts as 0.
      {"Custom -5", ComponentSize::custom(px(-5)), false, std::nullopt, px(0), std::nullopt, rems(1), rems(0.5f)},
      {"Custom NaN", ComponentSize::custom(px(k_nan)), false, std::nullopt, px(0), std::nullopt, rems(1),
       rems(0.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StyleRefinement content;
    const RenderProbe probe = render_probe([&] {
      return button("b").label("Save").with_size(c.size).compact(c.compact);
    });
    EXPECT_EQ(render_length(probe.root.size.height), c.height);
    // With a label the width stays open, so that the text decides it.
    EXPECT_EQ(render_length(probe.root.size.width), std::nullopt);
    EXPECT_EQ(render_definite(probe.root.padding.left), c.side);
    EXPECT_EQ(render_definite(probe.root.padding.right), c.side);
    EXPECT_EQ(render_definite(probe.root.padding.top), std::nullopt);
    EXPECT_EQ(render_length(probe.root.min_size.width), c.min_width);
    // A shrink factor of 0 keeps a crowded row from squeezing the button.
    EXPECT_EQ(probe.root.flex_shrink, std::optional<float>(0.0f));
    EXPECT_EQ(probe.root.text.line_height, std::optional<DefiniteLength>(relative(1.25f)));
  }
}

// With neither label nor child the button takes one edge length for both directions and sets no
// padding, whether or not it has an icon. A custom size is the edge itself, so 28 gives 28 by 28
// pixels, and -3 gives 0.
TEST(ButtonRenderTest, WithoutLabelOrChildrenTheButtonIsSquare) {
  struct Case {
    const char* name;
    ComponentSize size;
    bool icon;
    Length edge;
  };
  const Case cases[] = {
      {"XSmall", ComponentSize::XSmall, true, rems(1.25f)},  {"Small", ComponentSize::Small, true, rems(1.5f)},
      {"Medium", ComponentSize::Medium, true, rems(2)},      {"Large", ComponentSize::Large, true, rems(2)},
      {"Custom 28", ComponentSize::custom(px(28)), true, px(28)},
      {"no icon", ComponentSize::Medium, false, rems(2)},   {"Custom -3", ComponentSize::custom(px(-3)), false, px(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RenderProbe probe = render_probe([&] {
      Button b = button("b").with_size(c.size);
      return c.icon ? std::move(b).icon(icon::IconName::Plus) : std::move(b);
    });
    EXPECT_EQ(render_length(probe.root.size.width), std::optional<Length>(c.edge));
    EXPECT_EQ(render_length(probe.root.size.height), std::optional<Length>(c.edge));
    EXPECT_EQ(render_definite(probe.root.padding.left), std::nullopt);
    EXPECT_EQ(render_length(probe.root.min_size.width), std::nullopt);
  }
  // A child, like a label, makes it a padded button again.
  const RenderProbe with_child = render_probe([] { return button("b").with_size(ComponentSize::Small).child("x"); });
  EXPECT_EQ(render_length(with_child.root.size.width), std::nullopt);
  EXPECT_EQ(render_definite(with_child.root.padding.left), std::optional<DefiniteLength>(rems(0.5f)));
}

// The size asked for is Large, yet neither variant sets a height, width or padding from it, not
// even without a label, where other variants become square.
TEST(ButtonRenderTest, LinkAndTextAreUnsizedAndLinkIsUnderlined) {
  for (const ButtonVariant& variant : {ButtonVariant::Link, ButtonVariant::Text}) {
    for (bool label : {false, true}) {
      const RenderProbe probe = render_probe([&] {
        Button b = button("b").variant(variant).with_size(ComponentSize::Large);
        return label ? std::move(b).label("Open") : std::move(b);
      });
      EXPECT_EQ(render_length(probe.root.size.height), std::nullopt);
      EXPECT_EQ(render_length(probe.root.size.width), std::nullopt);
      EXPECT_EQ(render_definite(probe.root.padding.left), std::nullopt);
      const bool link = variant.is(ButtonVariant::Kind::Link);
      ASSERT_EQ(probe.root.text.underline.has_value(), link);
      if (link) {
        EXPECT_EQ(probe.root.text.underline->thickness, px(1));
        EXPECT_FALSE(probe.root.text.underline->wavy);
      }
    }
  }
  // The caller's underline colour and wavy flag stay.
  const Hsla tint{0.3f, 0.5f, 0.5f, 1};
  const RenderProbe wavy = render_probe([&] {
    Button b = button("b").link().label("Docs");
    b.style().text.underline = UnderlineStyle{px(3), tint, true};
    return b;
  });
  ASSERT_TRUE(wavy.root.text.underline);
  EXPECT_EQ(wavy.root.text.underline->color, std::optional<Hsla>(tint));
  EXPECT_TRUE(wavy.root.text.underline->wavy);
}

// At a custom size of 40 the icon is 40 × 3/4 = 30 pixels. An explicit icon size wins over that:
// XSmall gives 12. The named sizes have their own fixed edges.
TEST(ButtonRenderTest, ACustomSizesIconIsThreeQuartersUnlessGiven) {
  // Drawn in a scene: the icon's sprite edge.
  struct Case {
    const char* name;
    std::function<Button()> make;
    float edge;
  };
  const Case cases[] = {
      {"Custom 40", [] { return button("b").with_size(ComponentSize::custom(px(40))).icon(icon::IconName::Star); }, 30},
      {"Custom 40, icon XSmall",
       [] {
         return button("b").with_size(ComponentSize::custom(px(40))).icon_size(ComponentSize::XSmall).icon(
             icon::IconName::Star);
       },
       12},
      {"Medium", [] { return button("b").icon(icon::IconName::Star); }, 16},
      {"Small", [] { return button("b").small().icon(icon::IconName::Star); }, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointerWindow w(
        [&](Window&, App& app) {
          render_setup(app);
          return into_any_element(c.make());
        },
        {px(300), px(100)}, false);
    // None of these buttons has a label, so the icon is the one sprite expected; glyphs would be
    // counted here too.
    const auto sprites = w.scene().monochrome_sprites();
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0].bounds.size.width.value(), c.edge);
  }
}

// ---------------------------------------------------------------------------
// Corners and borders

TEST(ButtonRenderTest, CornerAndBorderFlags) {
  const RenderProbe all = render_probe([] { return button("b").label("A"); });
  // The theme's radius (6 pixels) on every corner; a 1-pixel border all round.
  for (const auto* corner : {&all.root.corner_radii.top_left, &all.root.corner_radii.top_right,
                             &all.root.corner_radii.bottom_right, &all.root.corner_radii.bottom_left})
    EXPECT_EQ(render_absolute(*corner), std::optional<AbsoluteLength>(px(6)));
  for (const auto* side : {&all.root.border_widths.top, &all.root.border_widths.right, &all.root.border_widths.bottom,
                           &all.root.border_widths.left})
    EXPECT_EQ(render_absolute(*side), std::optional<AbsoluteLength>(px(1)));

  // A flag that is off leaves the corner or side unset rather than writing 0, so the expectations
  // below are none and not `px(0)`.
  const RenderProbe some = render_probe([] {
    return button("b")
        .label("A")
        .rounded(ButtonRounded::Large)
        .corners({.top_left = false, .top_right = true, .bottom_right = true, .bottom_left = false})
        .borders({.top = true, .right = false, .bottom = true, .left = false});
  });
  EXPECT_EQ(render_absolute(some.root.corner_radii.top_left), std::nullopt);
  EXPECT_EQ(render_absolute(some.root.corner_radii.top_right), std::optional<AbsoluteLength>(px(12)));
  EXPECT_EQ(render_absolute(some.root.corner_radii.bottom_right), std::optional<AbsoluteLength>(px(12)));
  EXPECT_EQ(render_absolute(some.root.corner_radii.bottom_left), std::nullopt);
  EXPECT_EQ(render_absolute(some.root.border_widths.top), std::optional<AbsoluteLength>(px(1)));
  EXPECT_EQ(render_absolute(some.root.border_widths.right), std::nullopt);
  EXPECT_EQ(render_absolute(some.root.border_widths.left), std::nullopt);

  struct Rounding {
    ButtonRounded rounded;
    float radius;
  };
  // The theme radius passed in is 6, which Small turns into 3, Medium into 6 and Large into 12. A
  // custom radius ignores it, and a negative or non-finite one becomes 0.
  for (const Rounding& r : {Rounding{ButtonRounded::None, 0}, Rounding{ButtonRounded::Small, 3},
                            Rounding{ButtonRounded::Medium, 6}, Rounding{ButtonRounded::Large, 12},
                            Rounding{ButtonRounded::custom(px(9)), 9}, Rounding{ButtonRounded::custom(px(-4)), 0},
                            Rounding{ButtonRounded::custom(px(k_nan)), 0},
                            Rounding{ButtonRounded::custom(px(std::numeric_limits<float>::infinity())), 0}})
    EXPECT_EQ(r.rounded.radius(px(6)), px(r.radius));
}

// Ghost with the outline flag has a border width of 1 even though the colour tests expect its
// border to be transparent, so the width follows the flag and not what can be seen.
TEST(ButtonRenderTest, BordersOnlyForDefaultAndOutlineButtons) {
  struct Case {
    const char* name;
    ButtonVariant variant;
    bool outline;
    bool border;
  };
  const Case cases[] = {
      {"Default", ButtonVariant::Default, false, true},  {"Primary", ButtonVariant::Primary, false, false},
      {"Primary outline", ButtonVariant::Primary, true, true}, {"Ghost", ButtonVariant::Ghost, false, false},
      {"Ghost outline", ButtonVariant::Ghost, true, true},  {"Danger", ButtonVariant::Danger, false, false},
      {"Link", ButtonVariant::Link, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RenderProbe probe = render_probe([&] { return button("b").label("A").variant(c.variant).outline(c.outline); });
    EXPECT_EQ(render_absolute(probe.root.border_widths.top),
              c.border ? std::optional<AbsoluteLength>(px(1)) : std::nullopt);
  }
  // An outline Primary button's border is "primary.background".
  Hsla primary;
  // The expected colour is read from the same app the button renders in, through the setup step
  // that runs before it.
  const RenderProbe outline = render_probe([&] { return button("b").label("A").primary().outline(); },
                                           [&](App& app) { primary = Theme::global(app).colors.primary_background; });
  EXPECT_EQ(outline.root.border_color, std::optional<Hsla>(primary));
}

// ---------------------------------------------------------------------------
// Skins and bare buttons

const BoxShadow k_skin_a{Hsla{0, 0, 0, 0.2f}, {px(0), px(1)}, px(2), px(0), false};
const BoxShadow k_skin_b{Hsla{0, 0, 0, 0.3f}, {px(0), px(2)}, px(4), px(0), false};
const BoxShadow k_skin_primary{Hsla{0.6f, 1, 0.5f, 0.4f}, {px(0), px(2)}, px(6), px(0), false};
// The skin's shadows each have a colour of their own, because the press test below tells them
// apart by colour. This one differs from the others in being an inset shadow.
const BoxShadow k_skin_pressed{Hsla{0, 0, 0, 0.5f}, {px(0), px(0)}, px(1), px(0), true};

// The three lists are the default, the primary and the pressed shadows. The guard keeps the skin
// from being set again when a window builds another frame.
void render_install_skin(App& app) {
  if (!app.has_global<ButtonSkin>())
    app.set_global(ButtonSkin{{k_skin_a, k_skin_b}, {k_skin_primary}, {k_skin_pressed}});
}

// A skin's shadows need an enabled button with a visible fill and no square corner. A button
// stretched by a relative width or by growing loses them too, except a filled Primary. The outline
// flag moves Primary from its own list to the default one. An expectation of none stands for an
// unset shadow property.
TEST(ButtonRenderTest, SkinShadowsAndWhenTheyAreLeftOut) {
  using Shadows = std::vector<BoxShadow>;
  struct Case {
    const char* name;
    std::function<Button()> make;
    std::optional<Shadows> shadows;
  };
  const Case cases[] = {
      {"Default", [] { return button("b").label("A"); }, Shadows{k_skin_a, k_skin_b}},
      {"Primary", [] { return button("b").label("A").primary(); }, Shadows{k_skin_primary}},
      {"Primary outline", [] { return button("b").label("A").primary().outline(); }, Shadows{k_skin_a, k_skin_b}},
      {"disabled", [] { return button("b").label("A").disabled(true); }, std::nullopt},
      {"full width",
       [] { return button("b").label("A").size(Size<Length>{Length(relative(1)), Length(px(30))}); }, std::nullopt},
      {"flex grow", [] { return button("b").label("A").flex_grow(1.0f); }, std::nullopt},
      // A filled Primary button keeps its shadows at full width.
      {"Primary full width", [] { return button("b").label("A").primary().flex_grow(1.0f); },
       Shadows{k_skin_primary}},
      {"zero corner",
       [] {
         Button b = button("b").label("A");
         b.style().corner_radii.bottom_left = AbsoluteLength(px(0));
         return b;
       },
       std::nullopt},
      {"Ghost (no visible fill)", [] { return button("b").label("A").ghost(); }, std::nullopt},
      {"Ghost with an invisible caller fill",
       [] { return button("b").label("A").ghost().background(Fill(Hsla{0.5f, 1, 0.5f, 0})); }, std::nullopt},
      {"Ghost with a caller fill",
       [] { return button("b").label("A").ghost().background(Fill(Hsla{0.5f, 1, 0.5f, 1})); },
       Shadows{k_skin_a, k_skin_b}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RenderProbe probe = render_probe(c.make, render_install_skin);
    if (c.shadows)
      EXPECT_EQ(probe.root.box_shadow, std::optional<Shadows>(*c.shadows));
    else
      EXPECT_FALSE(probe.root.box_shadow.has_value());
  }
  // Without a skin no button has shadows, a custom one with its shadow flag
  // excepted (the extra-small drop shadow).
  EXPECT_FALSE(render_probe([] { return button("b").label("A").primary(); }).root.box_shadow.has_value());
  // No skin is installed here, so the expected shadow can come only from the custom variant's own
  // flag, the last value.
  const ButtonCustomVariant custom{Hsla{0.1f, 0.5f, 0.5f, 1}, Hsla::white(), Hsla{0.1f, 0.5f, 0.4f, 1},
                                   Hsla{0.1f, 0.5f, 0.3f, 1}, true};
  EXPECT_EQ(render_probe([&] { return button("b").label("A").custom(custom); }).root.box_shadow,
            std::optional<Shadows>(Shadows{{Hsla{0, 0, 0, 0.05f}, {px(0), px(1)}, px(2), px(0), false}}));
}

TEST(ButtonRenderTest, PressingASkinnedButtonAppendsThePressedShadows) {
  PointerWindow w(
      [](Window&, App& app) {
        render_setup(app);
        render_install_skin(app);
        return into_any_element(div().padding(DefiniteLength(px(20))).child(button("b").label("Press")));
      },
      {px(300), px(100)}, false);
  // Reads the colours from the scene as it stands at the call, in drawing order, so the
  // comparisons also fix that the pressed shadow comes after the resting ones.
  const auto shadows_now = [&] {
    std::vector<Hsla> colours;
    for (const Shadow& s : w.scene().shadows())
      colours.push_back(s.color);
    return colours;
  };
  EXPECT_EQ(shadows_now(), (std::vector<Hsla>{k_skin_a.color, k_skin_b.color}));
  // The padding puts the button's corner at (20, 20), so (40, 30) is well inside it.
  w.move(40, 30);
  w.press(40, 30);
  EXPECT_EQ(shadows_now(), (std::vector<Hsla>{k_skin_a.color, k_skin_b.color, k_skin_pressed.color}));
  w.release(40, 30);
  EXPECT_EQ(shadows_now(), (std::vector<Hsla>{k_skin_a.color, k_skin_b.color}));
}

TEST(ButtonRenderTest, BareButtonsTurnDefaultAndSecondaryIntoPlainGhosts) {
  // Runs as the setup of a render and may be called for each frame, hence the guard before the
  // global is set.
  const auto bare = [](App& app) {
    if (!app.has_global<BareButtons>())
      app.set_global(BareButtons{});
  };
  // The outline flag is given on purpose: the result must equal a ghost without it, so the switch
  // drops the flag along with the variant. The ghost compared against is rendered without the
  // switch.
  const RenderProbe secondary = render_probe([] { return button("b").label("A").secondary().outline(); }, bare);
  const RenderProbe ghost = render_probe([] { return button("b").label("A").ghost(); });
  EXPECT_EQ(secondary.root, ghost.root);
  EXPECT_EQ(secondary.styles.selected, ghost.styles.selected);
  EXPECT_EQ(secondary.styles.disabled, ghost.styles.disabled);
  const RenderProbe plain = render_probe([] { return button("b").label("A"); }, bare);
  EXPECT_EQ(plain.root, ghost.root);
  // Primary is left as it is.
  EXPECT_EQ(render_probe([] { return button("b").label("A").primary(); }, bare).root,
            render_probe([] { return button("b").label("A").primary(); }).root);
}

// ---------------------------------------------------------------------------
// The caller's style and accessibility

TEST(ButtonRenderTest, TheCallersBackgroundWinsAtRestSelectedAndDisabled) {
  // One background set by the caller replaces the fill on the root and in both slots, so it does
  // not give way when the button becomes selected or disabled.
  const Fill mine(Hsla{0.9f, 0.6f, 0.5f, 1});
  const RenderProbe probe = render_probe([&] { return button("b").label("A").primary().background(mine); });
  EXPECT_EQ(probe.root.background, std::optional<Fill>(mine));
  EXPECT_EQ(probe.styles.selected.background, std::optional<Fill>(mine));
  EXPECT_EQ(probe.styles.disabled.background, std::optional<Fill>(mine));
  // The slots keep the look's own border and text colours.
  Theme theme_copy;
  // The theme is copied from the app this button renders in, so the expected looks are computed
  // from the same colours.
  const RenderProbe own = render_probe([] { return button("b").label("A").primary(); },
                                       [&](App& app) { theme_copy = Theme::global(app); });
  const ButtonStateColors disabled = ButtonVariant::Primary.disabled(false, theme_copy);
  EXPECT_EQ(own.styles.disabled.background, std::optional<Fill>(Fill(disabled.background)));
  EXPECT_EQ(own.styles.disabled.border_color, std::optional<Hsla>(disabled.border));
  EXPECT_EQ(own.styles.disabled.text.color, std::optional<Hsla>(disabled.text));
  EXPECT_EQ(own.styles.selected.background,
            std::optional<Fill>(Fill(ButtonVariant::Primary.selected(false, theme_copy).background)));
  // Not interactive: no resting colours on the root.
  EXPECT_FALSE(render_probe([] { return button("b").label("A").selected(true); }).root.background.has_value());
  // A selected or disabled button has its fill in the matching slot alone. A resting fill on the
  // root as well would be a second source for the same colour.
  EXPECT_FALSE(render_probe([] { return button("b").label("A").disabled(true); }).root.background.has_value());
}

struct A11yButtons {
  // Accessibility has to be switched on first: the activation is simulated, the tasks it queued
  // run until none is left, and the frame after that builds a tree to read.
  explicit A11yButtons(PointerWindow::Build build) : window(std::move(build)) {
    window.window().simulate_a11y_activation();
    window.cx.run_until_parked();
    window.frame();
  }
  // Reads the newest update only. Buttons, links and tabs are kept by role; a label starting with
  // "role " also lets a node through, so that a button whose role was cleared can still be found.
  // The pointers lead into the window's own updates and must not be kept past another frame.
  std::vector<const A11yNode*> nodes() {
    std::vector<const A11yNode*> found;
    const auto& updates = window.window().a11y_updates();
    if (!updates.empty())
      for (const auto& [id, node] : updates.back()->nodes)
        if (node.role == A11yRole::Button || node.role == A11yRole::Link || node.role == A11yRole::Tab ||
            (node.label && node.label->starts_with("role ")))
          found.push_back(&node);
    return found;
  }
  // The first node with exactly this label, or null. A node without a label matches no text, so
  // unnamed buttons have to be counted through `nodes`.
  const A11yNode* node(std::string_view label) {
    for (const A11yNode* n : nodes())
      if (n->label == label)
        return n;
    return nullptr;
  }
  PointerWindow window;
};

TEST(ButtonRenderTest, AccessibleNameAndRole) {
  A11yButtons a11y([](Window&, App& app) {
    render_setup(app);
    return into_any_element(div()
                                .child(button("named").label("Shown").accessibility_label("Spoken"))
                                .child(button("labelled").label("Save"))
                                .child(button("link").link().label("Docs"))
                                .child(button("tab").label("role tab").role(ButtonRole::named(A11yRole::Tab)))
                                .child(button("cleared").label("role cleared").role(ButtonRole::cleared()))
                                .child(button("bare").icon(icon::IconName::Plus)));
  });
  ASSERT_NE(a11y.node("Spoken"), nullptr);
  EXPECT_EQ(a11y.node("Spoken")->role, A11yRole::Button);
  // The spoken name replaces the visible label rather than adding to it, so no button may still
  // answer to "Shown".
  EXPECT_EQ(a11y.node("Shown"), nullptr);
  ASSERT_NE(a11y.node("Save"), nullptr);
  EXPECT_EQ(a11y.node("Save")->role, A11yRole::Button);
  ASSERT_NE(a11y.node("Docs"), nullptr);
  EXPECT_EQ(a11y.node("Docs")->role, A11yRole::Link);
  ASSERT_NE(a11y.node("role tab"), nullptr);
  EXPECT_EQ(a11y.node("role tab")->role, A11yRole::Tab);
  // A cleared role leaves no node with the button's name as a button.
  const A11yNode* cleared = a11y.node("role cleared");
  EXPECT_TRUE(cleared == nullptr || (cleared->role != A11yRole::Button && cleared->role != A11yRole::Link));
  // The icon-only button has a button node without a name.
  std::size_t unnamed = 0;
  // Of the six buttons only the one with just an icon should add 1 here: the others have a name,
  // and the cleared one is not a button node.
  for (const A11yNode* n : a11y.nodes())
    unnamed += n->role == A11yRole::Button && !n->label ? 1 : 0;
  EXPECT_EQ(unnamed, 1u);
}

TEST(ButtonRenderTest, TheContentRowHoldsIconLabelChildrenAndCaretInOrder) {
  // A medium button with a label, two children and a caret, drawn: the icon
  // first, then text, then the caret's chevron at the right end.
  PointerWindow w(
      [](Window&, App& app) {
        render_setup(app);
        return into_any_element(render_wide(div(), 300).child(render_wide(button("b")
                                                                    .icon(icon::IconName::Star)
                                                                    .label("Menu")
                                                                    .child("x")
                                                                    .child(icon::Icon(icon::IconName::Check))
                                                                    .dropdown_caret(true), 200)));
      },
      {px(300), px(100)}, false);
  const auto drawn = w.scene().monochrome_sprites();
  std::vector<MonochromeSprite> sprites(drawn.begin(), drawn.end());
  // The scene need not list sprites from left to right, so they are sorted by their left edge
  // before the order is checked.
  std::sort(sprites.begin(), sprites.end(), [](const MonochromeSprite& a, const MonochromeSprite& b) {
    return a.bounds.origin.x.value() < b.bounds.origin.x.value();
  });
  // From the left: the star, the glyphs of "Menu" and "x" (10 pixels each on
  // the test platform), the check, then the chevron.
  std::vector<float> widths;
  for (const MonochromeSprite& s : sprites)
    widths.push_back(s.bounds.size.width.value());
  EXPECT_EQ(widths, (std::vector<float>{16, 10, 10, 10, 10, 10, 16, 16}));
  // The caret is pushed to the far end (space between), inside the padding.
  ASSERT_FALSE(sprites.empty());
  // The parts before the chevron are 16 + 50 + 16 = 82 pixels wide plus padding and gaps. Packed
  // right behind them it would start well short of 170, so this passes only when it is pushed
  // towards the end of the 200 pixel button.
  EXPECT_GT(sprites.back().bounds.origin.x.value(), 170.0f);
  EXPECT_EQ(select::caret_icon_size(ComponentSize::Large), ComponentSize::Medium);
  EXPECT_EQ(select::caret_icon_size(ComponentSize::custom(px(40))), ComponentSize::Medium);
  EXPECT_EQ(select::caret_icon_size(ComponentSize::Small), ComponentSize::Small);
  EXPECT_EQ(select::caret_icon_size(ComponentSize::XSmall), ComponentSize::XSmall);
}

// Both buttons share the id "same", so they have to resolve to one focus handle, within a frame
// and from one frame to the next.
TEST(ButtonRenderTest, AButtonRenderedTwiceWithOneIdKeepsOneFocusHandle) {
  std::vector<std::optional<FocusId>> ids;
  PointerWindow w(
      [&](Window& window, App& app) {
        render_setup(app);
        Button first = button("same").label("One");
        Button second = button("same").label("Two");
        BaseButton a = std::move(first).render(window, app);
        BaseButton b = std::move(second).render(window, app);
        // Taken from the rendered base buttons before they are moved into the tree; each build
        // adds two ids.
        ids.push_back(a.focus_handle(window, app).id());
        ids.push_back(b.focus_handle(window, app).id());
        return into_any_element(div().child(std::move(a)).child(std::move(b)));
      },
      {px(300), px(100)}, false);
  const std::size_t logs_after_first = w.cx.logs().records().size();
  w.frame();
  w.frame();
  // The first draw and two more frames give at least 3 × 2 = 6 ids. Comparing each with the first
  // covers both the pair and the frames.
  ASSERT_GE(ids.size(), 6u);
  for (const std::optional<FocusId>& id : ids)
    EXPECT_EQ(id, ids[0]);
  // Repeated frames with a doubled id must not write a log record each time.
  EXPECT_EQ(w.cx.logs().records().size(), logs_after_first);
}

// ---------------------------------------------------------------------------
// Clicks and presses

// A button inside a container that counts the clicks and the left presses
// that bubble up to it.
struct ClickCounts {
  // Shared between a test and the handlers in its window. The outer counts belong to the
  // container, so they show what bubbled past the button.
  int clicks = 0;
  int outer_presses = 0;
  int outer_clicks = 0;
  std::vector<bool> hovers;
};

// `dress` is applied last, after the label and both handlers, so a case can change the state of a
// button that is otherwise ready to be clicked. The counts are captured as a shared pointer by
// value because the handlers outlive the build call that made them. The padding places the
// button's corner at (20, 20).
PointerWindow click_window(const std::shared_ptr<ClickCounts>& counts, std::function<Button(Button)> dress) {
  return PointerWindow(
      [counts, dress](Window&, App& app) {
        render_setup(app);
        Button b = dress(button("b")
                             .label("Go")
                             .on_click([counts](const ClickEvent&, Window&, App&) { ++counts->clicks; })
                             .on_hover([counts](bool hovered, Window&, App&) { counts->hovers.push_back(hovered); }));
        return into_any_element(div()
                                    .id("outer")
                                    .size(Size<Length>{Length(px(300)), Length(px(100))})
                                    .padding(DefiniteLength(px(20)))
                                    .on_mouse_down(MouseButton::Left,
                                                   [counts](const MouseDownEvent&, Window&, App&) {
                                                     ++counts->outer_presses;
                                                   })
                                    .on_click([counts](const ClickEvent&, Window&, App&) { ++counts->outer_clicks; })
                                    .child(std::move(b)));
      },
      {px(300), px(100)}, false);
}

// An enabled button lets its press and click go on to the container, so the outer counts are 1 as
// well. Disabled and loading buttons report nothing and let nothing through.
TEST(ButtonClickTest, ClickRulesForEachKindOfButton) {
  struct Case {
    const char* name;
    std::function<Button(Button)> dress;
    int clicks;
    int outer_presses;
    int outer_clicks;
    bool hover_callback;
  };
  const Case cases[] = {
      {"enabled", [](Button b) { return b; }, 1, 1, 1, true},
      {"selected", [](Button b) { return std::move(b).selected(true); }, 1, 1, 1, true},
      {"toggled", [](Button b) { return std::move(b).toggled(true); }, 1, 1, 1, true},
      // The base button keeps a disabled button's presses, and so its
      // clicks, from its ancestors.
      {"disabled", [](Button b) { return std::move(b).disabled(true); }, 0, 0, 0, false},
      {"loading", [](Button b) { return std::move(b).loading(true); }, 0, 0, 0, false},
      {"loading and disabled", [](Button b) { return std::move(b).loading(true).disabled(true); }, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto counts = std::make_shared<ClickCounts>();
    PointerWindow w = click_window(counts, c.dress);
    w.move(30, 30);
    w.click(30, 30);
    // (250, 80) is still in the container but off the button, which is what makes the hover
    // callback report that the pointer left.
    w.move(250, 80);
    EXPECT_EQ(counts->clicks, c.clicks);
    EXPECT_EQ(counts->outer_presses, c.outer_presses);
    EXPECT_EQ(counts->outer_clicks, c.outer_clicks);
    // Entering reports true, leaving false; nothing when not clickable.
    EXPECT_EQ(counts->hovers.empty(), !c.hover_callback);
    if (c.hover_callback) {
      EXPECT_TRUE(counts->hovers.front());
      EXPECT_FALSE(counts->hovers.back());
    }
  }
}

// The button has no click handler of its own here, so what stops the click is the loading state
// and not a handler that happened to be there.
TEST(ButtonClickTest, AClickWithoutAHandlerOnALoadingButtonStopsThere) {
  auto counts = std::make_shared<ClickCounts>();
  PointerWindow w(
      [counts](Window&, App& app) {
        render_setup(app);
        return into_any_element(div()
                                    .id("outer")
                                    .size(Size<Length>{Length(px(300)), Length(px(100))})
                                    .padding(DefiniteLength(px(20)))
                                    .on_click([counts](const ClickEvent&, Window&, App&) { ++counts->outer_clicks; })
                                    .child(button("b").label("Wait").loading(true)));
      },
      {px(300), px(100)}, false);
  w.click(30, 30);
  EXPECT_EQ(counts->outer_clicks, 0);
}

TEST(ButtonClickTest, OpacityOnlyWhenLoadingAndNotDisabled) {
  struct Case {
    bool loading;
    bool disabled;
    std::optional<float> opacity;
  };
  // The four combinations of the two flags. Loading alone dims to 0.8; with disabled as well the
  // dimming is left out, since that state has a look of its own.
  for (const Case& c : {Case{false, false, std::nullopt}, Case{true, false, 0.8f}, Case{true, true, std::nullopt},
                        Case{false, true, std::nullopt}}) {
    const RenderProbe probe =
        render_probe([&] { return button("b").label("A").loading(c.loading).disabled(c.disabled); });
    EXPECT_EQ(probe.root.opacity, c.opacity) << c.loading << c.disabled;
    // No hover or press look while loading; the pointing hand only when clickable.
    EXPECT_EQ(probe.root.mouse_cursor,
              std::optional<CursorStyle>(!c.loading && !c.disabled ? CursorStyle::PointingHand : CursorStyle::Arrow));
  }
}

// The colour under (30, 30) is read before the pointer arrives, while it hovers and while it
// presses. A button without these looks has to keep the first colour through all three.
TEST(ButtonClickTest, HoverAndPressLooksOnlyWhenInteractiveAndClickable) {
  struct Case {
    const char* name;
    std::function<Button(Button)> dress;
    bool looks;
  };
  const Case cases[] = {
      {"enabled", [](Button b) { return b; }, true},
      {"loading", [](Button b) { return std::move(b).loading(true); }, false},
      {"selected", [](Button b) { return std::move(b).selected(true); }, false},
      {"disabled", [](Button b) { return std::move(b).disabled(true); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto counts = std::make_shared<ClickCounts>();
    Theme theme_now;
    PointerWindow w(
        [&](Window&, App& app) {
          render_setup(app);
          // The colours expected below are computed from the theme the button was drawn with,
          // copied out during the build.
          theme_now = Theme::global(app);
          return into_any_element(div().padding(DefiniteLength(px(20))).child(c.dress(button("b").primary().label("Go"))));
        },
        {px(300), px(100)}, false);
    const Hsla hover = ButtonVariant::Primary.hovered(false, theme_now).background.solid;
    const Hsla press = ButtonVariant::Primary.active(false, theme_now).background.solid;
    // If the theme gave both looks one colour, the checks below could not tell a press from a
    // hover.
    ASSERT_NE(hover, press);
    const std::optional<Hsla> before = w.color_at(30, 30);
    w.move(30, 30);
    const std::optional<Hsla> hovered = w.color_at(30, 30);
    w.press(30, 30);
    const std::optional<Hsla> pressed = w.color_at(30, 30);
    w.release(30, 30);
    if (c.looks) {
      EXPECT_EQ(hovered, std::optional<Hsla>(hover));
      EXPECT_EQ(pressed, std::optional<Hsla>(press));
    } else {
      // The look of its state, unchanged under the pointer.
      EXPECT_EQ(hovered, before);
      EXPECT_EQ(pressed, before);
    }
  }
}

// The star and the spinner stand in the same place, before the label, so the first sprite is the
// one to watch. Its transformation is the identity at the start in both runs; after 200 ms only
// the loading button's may have changed.
TEST(ButtonClickTest, TheSpinnerReplacesTheIconWhileLoadingAndTurns) {
  for (bool loading : {false, true}) {
    PointerWindow w(
        [loading](Window&, App& app) {
          render_setup(app);
          return into_any_element(button("b").icon(icon::IconName::Star).label("Sync").loading(loading));
        },
        {px(200), px(60)}, false);
    const auto first = w.scene().monochrome_sprites();
    ASSERT_FALSE(first.empty());
    // Copied before time moves on, since advancing the clock can draw a new scene.
    const TransformationMatrix at_start = first[0].transformation;
    w.advance(200ms);
    const TransformationMatrix later = w.scene().monochrome_sprites()[0].transformation;
    EXPECT_EQ(later != at_start, loading);
    EXPECT_EQ(at_start, TransformationMatrix::identity());
  }
}

TEST(ButtonClickTest, KeyboardActivationOfTheFocusedButton) {
  auto counts = std::make_shared<ClickCounts>();
  PointerWindow w = click_window(counts, [](Button b) { return b; });
  // Tab focuses it; Space and Enter then click it.
  w.with_window([](Window& window, App&) { window.focus_next(); });
  ASSERT_TRUE(w.focused().has_value());
  fendrel::testing::simulate_keystrokes(w.window(), "space");
  w.frame();
  EXPECT_EQ(counts->clicks, 1);
  fendrel::testing::simulate_keystrokes(w.window(), "enter");
  w.frame();
  EXPECT_EQ(counts->clicks, 2);
}

// The build function takes no colours from outside: the button looks them up when it renders, so
// the same function gives the new fill after the switch.
TEST(ButtonRenderTest, ColoursAreReadAtRenderSoAThemeSwitchShowsNextFrame) {
  PointerWindow w(
      [](Window&, App& app) {
        render_setup(app);
        return into_any_element(div().padding(DefiniteLength(px(20))).child(button("b").primary().label("Go")));
      },
      {px(200), px(80)}, false);
  const std::optional<Hsla> light = w.color_at(30, 30);
  Hsla dark_fill;
  // The switch happens between frames. The theme global already exists then, so `render_setup`
  // does not set it up again at the next build. The expected fill is computed after the change,
  // from the theme now in force.
  w.with_window([&](Window&, App& app) {
    Theme::change(theme::ThemeMode::Dark, app);
    dark_fill = ButtonVariant::Primary.resting(false, Theme::global(app)).background.solid;
  });
  EXPECT_NE(w.color_at(30, 30), light);
  EXPECT_EQ(w.color_at(30, 30), std::optional<Hsla>(dark_fill));
}

TEST(ButtonRenderTest, AGroupHoverTintsItsMembersAndTintedShowsItAtRest) {
  Theme t;
  PointerWindow w(
      [&](Window&, App& app) {
        render_setup(app);
        t = Theme::global(app);
        // The strip at (20, 20), 300 × 60; its buttons at x 30 and 110.
        return into_any_element(div().padding(DefiniteLength(px(20))).child(
            div()
                .group("strip")
                .padding(DefiniteLength(px(10)))
                .display(Display::Flex)
                .gap(DefiniteLength(px(20)))
                .size(Size<Length>{Length(px(300)), Length(px(60))})
                .child(render_wide(button("plain").ghost().group("strip").label("A"), 60))
                .child(render_wide(button("tinted").ghost().group("strip").tinted(true).label("B"), 60))));
      },
      {px(360), px(120)}, false);
  // A group hover shows the Ghost hover fill at half strength, a weaker tint than the pointer over
  // the button itself would give.
  const Hsla half = fade_fill(ButtonVariant::Ghost.hovered(false, t).background, 0.5f).solid;
  // (5, 5) is outside the strip, so the group is not hovered. The strip's padding puts the first
  // button at x 30 to 90 and, after the gap of 20, the second at 110 to 170, so x = 35 and x = 115
  // each lie inside one of them.
  w.move(5, 5);
  // At rest: the tinted one only.
  EXPECT_NE(w.color_at(35, 45), std::optional<Hsla>(half));
  EXPECT_EQ(w.color_at(115, 45), std::optional<Hsla>(half));
  // The pointer over the strip but off both buttons: both tinted.
  w.move(250, 60);
  EXPECT_EQ(w.color_at(35, 45), std::optional<Hsla>(half));
  EXPECT_EQ(w.color_at(115, 45), std::optional<Hsla>(half));
}

// The function is checked in both uses: handed to the dialog's close element as its trigger, and
// called directly on a base button.
TEST(ButtonRenderTest, TheDialogCloseControlIsASmallGhostSquareThatKeepsItsLabelAndClick) {
  // Inside a dialog's close element, as the dialog builds it.
  A11yButtons a11y([](Window&, App& app) {
    render_setup(app);
    return into_any_element(fendrel_base::dialog::DialogClose().trigger(&dialog_close_button));
  });
  ASSERT_NE(a11y.node("Close"), nullptr);
  EXPECT_EQ(a11y.node("Close")->role, A11yRole::Button);

  // A base button of our own: its label and handler survive the dressing.
  auto counts = std::make_shared<ClickCounts>();
  const RenderProbe probe = render_probe([&] {
    return dialog_close_button(fendrel_base::button::button("close").on_click(
        [counts](const ClickEvent&, Window&, App&) { ++counts->clicks; }));
  });
  // 1.5 rem both ways is the square edge of the Small size, and the missing border below fits a
  // Ghost without the outline.
  EXPECT_EQ(render_length(probe.root.size.width), std::optional<Length>(rems(1.5f)));
  EXPECT_EQ(render_length(probe.root.size.height), std::optional<Length>(rems(1.5f)));
  EXPECT_FALSE(render_absolute(probe.root.border_widths.top).has_value());
  PointerWindow w(
      [counts](Window&, App& app) {
        render_setup(app);
        return into_any_element(div().padding(DefiniteLength(px(20))).child(dialog_close_button(
            fendrel_base::button::button("close").on_click(
                [counts](const ClickEvent&, Window&, App&) { ++counts->clicks; }))));
      },
      {px(100), px(80)}, false);
  // The click lands on the handler that was set on the base button before it was dressed, so the
  // dressing must carry it over.
  w.click(30, 30);
  EXPECT_EQ(counts->clicks, 1);
  // The close icon at the small size.
  ASSERT_EQ(w.scene().monochrome_sprites().size(), 1u);
  EXPECT_EQ(w.scene().monochrome_sprites()[0].bounds.size.width.value(), 14);
}

// Setting a label or a click handler twice keeps the last one. The earlier handler counts into
// `outer_clicks` here, so a button that collected both would show up as a 1 there.
TEST(ButtonRenderTest, ALaterLabelOrHandlerReplacesTheEarlierOne) {
  auto counts = std::make_shared<ClickCounts>();
  A11yButtons a11y([counts](Window&, App& app) {
    render_setup(app);
    return into_any_element(div().padding(DefiniteLength(px(20))).child(
        button("b")
            .label("First")
            .label("Second")
            .on_click([counts](const ClickEvent&, Window&, App&) { counts->outer_clicks += 1; })
            .on_click([counts](const ClickEvent&, Window&, App&) { counts->clicks += 1; })));
  });
  // Looked up before the click, on the tree the helper built when it was constructed.
  EXPECT_EQ(a11y.node("First"), nullptr);
  EXPECT_NE(a11y.node("Second"), nullptr);
  a11y.window.click(30, 30);
  EXPECT_EQ(counts->clicks, 1);
  EXPECT_EQ(counts->outer_clicks, 0);
}

TEST(ButtonClickTest, ALoadingIconOrARingInPlaceOfTheIcon) {
  // A progress ring stays a ring while loading (its paths), and no spinner
  // sprite appears; a custom loading icon turns in place of the icon.
  PointerWindow ring(
      [](Window&, App& app) {
        render_setup(app);
        return into_any_element(
            button("b").icon(ButtonIcon(progress::progress_circle("ring").value(50))).label("Up").loading(true));
      },
      {px(200), px(60)}, false);
  EXPECT_FALSE(ring.scene().paths().empty());
  // A medium button's icon or spinner would be a sprite 16 pixels wide, while the glyphs of the
  // label are 10 wide, so counting by width leaves the text out.
  std::size_t icon_sprites = 0;
  for (const MonochromeSprite& s : ring.scene().monochrome_sprites())
    icon_sprites += s.bounds.size.width.value() == 16 ? 1 : 0;
  EXPECT_EQ(icon_sprites, 0u);

  PointerWindow custom(
      [](Window&, App& app) {
        render_setup(app);
        return into_any_element(button("b")
                                    .icon(icon::IconName::Star)
                                    .loading_icon(icon::Icon(icon::IconName::LoaderCircle))
                                    .with_size(ComponentSize::Small)
                                    .loading(true));
      },
      {px(200), px(60)}, false);
  const auto sprites = custom.scene().monochrome_sprites();
  // There is no label, so a single sprite means that the loading icon took the star's place
  // instead of being drawn beside it.
  ASSERT_EQ(sprites.size(), 1u);
  // The spinner at the button's size (small: 14 pixels), turning.
  EXPECT_EQ(sprites[0].bounds.size.width.value(), 14);
  // The change over 200 ms shows that a custom loading icon turns like the default spinner.
  custom.advance(std::chrono::milliseconds(200));
  EXPECT_NE(custom.scene().monochrome_sprites()[0].transformation, TransformationMatrix::identity());
}

// A style installed as a global is handed the edge length and the colour meant for the spinner,
// which makes that colour visible to the test.
TEST(ButtonClickTest, AnInstalledSpinnerStyleGetsTheRestingTextColourOverAVisibleFill) {
  // The icon colour reaches a loading button's spinner only through an
  // installed style: the resting text colour when the resting fill shows,
  // none over a transparent one.
  auto colours = std::make_shared<std::vector<std::optional<Hsla>>>();
  Theme t;
  PointerWindow w(
      [colours, &t](Window&, App& app) {
        render_setup(app);
        t = Theme::global(app);
        // Installed on the first build only. The render function is held through a shared pointer
        // and records the colour each time it is called.
        if (!app.has_global<spinner::SpinnerStyle>()) {
          spinner::SpinnerStyle style;
          style.render = std::make_shared<const std::function<AnyElement(Pixels, std::optional<Hsla>)>>(
              [colours](Pixels edge, std::optional<Hsla> color) {
                colours->push_back(color);
                return into_any_element(div().size(Size<Length>{Length(edge), Length(edge)}));
              });
          app.set_global(std::move(style));
        }
        // The list is emptied as a build starts, and the buttons ask for their spinners
        // afterwards, so it ends up with the calls of the last frame alone: two, Primary's first
        // and then Ghost's.
        colours->clear();
        return into_any_element(div()
                                    .child(button("p").primary().icon(icon::IconName::Star).loading(true))
                                    .child(button("g").ghost().icon(icon::IconName::Star).loading(true)));
      },
      {px(200), px(100)}, false);
  ASSERT_EQ(colours->size(), 2u);
  EXPECT_EQ((*colours)[0], std::optional<Hsla>(ButtonVariant::Primary.text_color(false, t)));
  EXPECT_EQ((*colours)[1], std::nullopt);
}

// Focus shows in two ways: a ring in the theme's ring colour at half alpha, and the border in that
// colour at full strength. Both are counted apart, and switching the ring off must remove both.
TEST(ButtonClickTest, AFocusedButtonShowsTheRingUnlessItsRingIsOff) {
  for (bool ring : {true, false}) {
    Theme t;
    PointerWindow w(
        [ring, &t](Window&, App& app) {
          render_setup(app);
          t = Theme::global(app);
          return into_any_element(
              div().padding(DefiniteLength(px(20))).child(button("b").label("Go").focus_ring(ring)));
        },
        {px(200), px(80)}, false);
    const auto ring_quads = [&] {
      std::size_t n = 0;
      for (const Quad& q : w.scene().quads())
        n += q.border_color == t.colors.ring.with_alpha(0.5f) ? 1 : 0;
      return n;
    };
    const auto ring_borders = [&] {
      std::size_t n = 0;
      for (const Quad& q : w.scene().quads())
        n += q.border_color == t.colors.ring ? 1 : 0;
      return n;
    };
    // Nothing may carry the ring's colour before the button has focus, or the later count would
    // prove nothing.
    EXPECT_EQ(ring_quads(), 0u);
    w.with_window([](Window& window, App&) { window.focus_next(); });
    ASSERT_TRUE(w.focused().has_value());
    // (A hollow border is drawn as bands, several quads each.)
    EXPECT_EQ(ring_quads() > 0, ring) << ring;
    // With the ring off the border does not change colour either.
    EXPECT_EQ(ring_borders() > 0, ring) << ring;
  }
}

// The handler removes its own window while the click is still being handled, so the rest of that
// click's work must cope with a window that is going away.
TEST(ButtonClickTest, AClickAfterTheWindowClosedDoesNothing) {
  auto counts = std::make_shared<ClickCounts>();
  PointerWindow w(
      [counts](Window&, App& app) {
        render_setup(app);
        return into_any_element(div().padding(DefiniteLength(px(20))).child(
            button("close").label("Close").on_click([counts](const ClickEvent&, Window& window, App&) {
              ++counts->clicks;
              window.remove_window();
            })));
      },
      {px(300), px(100)}, false);
  TestWindow& platform_window = w.window();
  // The id is kept because the platform window may be gone after the first click. The second click
  // therefore looks it up again by id instead of using the reference above.
  const WindowId id = w.handle.id;
  // Two clicks arrive together: the first closes the window.
  platform_window.simulate_input(MouseDownEvent{{px(30), px(30)}, MouseButton::Left, 1, {}, false});
  platform_window.simulate_input(MouseUpEvent{{px(30), px(30)}, MouseButton::Left, 1, {}});
  // Runs the queued work until none is left, which gives the removal a chance to finish before the
  // count is read.
  w.cx.run_until_parked();
  EXPECT_EQ(counts->clicks, 1);
  // The second click is sent only if the platform still knows the window. Either way the count has
  // to stay at 1.
  if (TestWindow* still = w.cx.platform()->window(id)) {
    still->simulate_input(MouseDownEvent{{px(30), px(30)}, MouseButton::Left, 1, {}, false});
    still->simulate_input(MouseUpEvent{{px(30), px(30)}, MouseButton::Left, 1, {}});
    w.cx.run_until_parked();
  }
  EXPECT_EQ(counts->clicks, 1);
  // The app must have let go of the window too, not merely stopped passing input to it.
  EXPECT_TRUE(w.cx.with_app([](App& app) { return app.windows().empty(); }));
}

}  // namespace
}  // namespace fendrel_component::button
