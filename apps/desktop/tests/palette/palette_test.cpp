// The palettes' shared views: key texts, an action's binding as text, query
// matches and their marks, the hint row, the palette button and the overlay
// a palette sits in.
#include "desktop/palette/palette.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/commands/actions.h"
#include "desktop/shell/look.h"
#include "fendrel/app/app.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"
#include "tavrolith_ui/assets/assets.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::palette {
namespace {

using namespace fendrel;
using fendrel::testing::PointerWindow;

// The built-in look (a dark palette without glass) and the icons, once.
void palette_test_look(App& app) {
  // The palette global doubles as the mark that the set-up has run. The tests call this from
  // inside their view builders, so a later call on the same App has to return here instead of
  // setting everything up again.
  if (app.has_global<tavrolith_ui::theme::Palette>())
    return;
  app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
  fendrel_component::init(app);
  shell::apply_look(shell::built_in_look(), app);
}

const tavrolith_ui::theme::Palette& palette_test_colours(PointerWindow& w) {
  // The return type is spelled out because a lambda without one would return the palette by value,
  // and the reference handed to the caller would then point at a temporary.
  return w.cx.update([](App& app) -> const tavrolith_ui::theme::Palette& {
    return app.global<tavrolith_ui::theme::Palette>();
  });
}

struct PaletteBox {
  float x = 0, y = 0, w = 0, h = 0;
};
PaletteBox palette_box(const Bounds<ScaledPixels>& b) {
  return {b.origin.x.value(), b.origin.y.value(), b.size.width.value(), b.size.height.value()};
}

// Finds what was drawn by its solid fill alone. Hsla values are compared exactly, so a test must
// work out the wanted colour by the same arithmetic as the code that draws it; a nearly equal
// colour gives an empty list.
std::vector<PaletteBox> quads_of(PointerWindow& w, Hsla colour) {
  std::vector<PaletteBox> found;
  for (const Quad& quad : w.scene().quads()) {
    if (quad.background.solid == colour)
      found.push_back(palette_box(quad.bounds));
  }
  // Sorting by the left edge lets a test index the boxes from left to right, whatever order the
  // scene holds them in.
  std::sort(found.begin(), found.end(), [](const PaletteBox& a, const PaletteBox& b) { return a.x < b.x; });
  return found;
}

TEST(PaletteKeyTexts, ChordsAsTextCapsAndHints) {
  struct Case {
    std::string_view chord;
    std::string_view cap;
    std::string_view hint;
  };
  // The modifiers come out in one fixed order, Ctrl, Alt, Shift, Win, however the chord lists
  // them, and "fn" leaves no text. "secondary" reads as Ctrl here, and both "super" and "win" read
  // as Win. Upper-casing may lengthen a key name: "ß" becomes "SS".
  const Case cases[] = {
      {"alt-down", "Alt Down", "Alt+Down"},
      {"f5", "F5", "F5"},
      {"ctrl-`", "Ctrl `", "Ctrl+`"},
      {"secondary-shift-p", "Ctrl Shift P", "Ctrl+Shift+P"},
      {"super-alt-ctrl-shift-fn-k", "Ctrl Alt Shift Win K", "Ctrl+Alt+Shift+Win+K"},
      {"win-e", "Win E", "Win+E"},
      {"enter", "Enter", "Enter"},
      {"pageup", "Pageup", "Pageup"},
      {"ß", "SS", "SS"},
      {"ctrl-a-b", "ctrl-a-b", "ctrl-a-b"},  // rejected by the parser: unchanged
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key_cap(c.chord), c.cap) << c.chord;
    EXPECT_EQ(key_hint(c.chord), c.hint) << c.chord;
  }
  // These call the function with modifiers and key already apart, which allows states that no row
  // above has: no key at all, or a modifier without a key. The function modifier is dropped here
  // too, so "f1" gives just "F1".
  EXPECT_EQ(keys_label(Modifiers{}, ""), "");
  EXPECT_EQ(keys_label(Modifiers{.function = true}, "f1"), "F1");
  EXPECT_EQ(keys_label(Modifiers{.shift = true}, ""), "Shift");
  // The literal is split in two because "\xffa" would be read as one hex escape that swallows the
  // "a".
  EXPECT_EQ(keys_label(Modifiers{}, "\xff" "a"), "\xff" "a") << "a name that is not UTF-8 stays";
}

TEST(PaletteMatches, RangesOfTheQueryInTheLowerCaseText) {
  struct Case {
    std::string_view text;
    std::string_view query;
    Matches ranges;
    const char* why;
  };
  // Ranges are byte offsets, start included and end excluded, and the search goes on at the end of
  // the last match: in "aaaa" the query "aa" gives 0 to 2, then 2 to 4, never 1 to 3. Only the
  // text is lowered, so a caller has to pass a query already in lower case. "é" takes two bytes,
  // so "café" covers 0 to 5 and, after the space, 6 to 11.
  const Case cases[] = {
      {"Readme.md", "read", {{0, 4}}, "matched regardless of the text's case"},
      {"Readme.md", "Read", {}, "the query is not lowered"},
      {"Readme.md", "", {}, "an empty query"},
      {"aaaa", "aa", {{0, 2}, {2, 4}}, "no overlapping third range"},
      {"src/main.rs main", "main", {{4, 8}, {12, 16}}, "every occurrence"},
      {"\u212a.txt", "k", {}, "the Kelvin sign lowers to fewer bytes"},
      {"caf\u00e9 CAF\u00c9", "caf\u00e9", {{0, 5}, {6, 11}}, "two-byte letters keep their length"},
      {"", "a", {}, "an empty text"},
      {"ab", "abc", {}, "a query longer than the text"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matches(c.text, c.query), c.ranges) << c.why;
}

TEST(PaletteBindingLabel, TheActionsBindingAsTextOrNothing) {
  PointerWindow w([](Window&, App& app) {
    palette_test_look(app);
    return into_any_element(div());
  });
  // The bindings must be in place before the labels are asked for below. The first one is a
  // sequence of two chords, whose texts the label joins with a comma.
  w.cx.update([](App& app) {
    app.bind_keys({KeyBinding("ctrl-k ctrl-s", commands::SaveFile{}), KeyBinding("alt-down", commands::ShowAi{}),
                   KeyBinding("ctrl-shift-`", commands::NewTerminal{})});
  });
  w.with_window([](Window& window, App& app) {
    EXPECT_EQ(binding_label(window, commands::SaveFile{}, app), SharedString("Ctrl K, Ctrl S"));
    EXPECT_EQ(binding_label(window, commands::ShowAi{}, app), SharedString("Alt Down"));
    EXPECT_EQ(binding_label(window, commands::NewTerminal{}, app), SharedString("Ctrl Shift `"));
    // ShowGit has no binding above, and the answer is then no value at all rather than an empty
    // text.
    EXPECT_EQ(binding_label(window, commands::ShowGit{}, app), std::nullopt) << "unbound";
  });
}

TEST(PaletteMarked, OneHighlightPerRangeAndNoneForAnEmptyList) {
  // "Readme.md" is 9 bytes long. The second list fits whole, its last range ending exactly at 9.
  // In the third, 2 to 40 runs past the end and 5 to 3 is reversed, so the expected counts are 0,
  // 2 and 0.
  for (const Matches& ranges : {Matches{}, Matches{{0, 4}, {7, 9}}, Matches{{2, 40}, {5, 3}}}) {
    PointerWindow w([ranges](Window&, App& app) {
      palette_test_look(app);
      return into_any_element(div().child(marked(SharedString("Readme.md"), ranges, app)));
    });
    const tavrolith_ui::theme::Palette& p = palette_test_colours(w);
    // A highlight is the accent with its own alpha scaled by 0.28, not set to it, so an accent
    // that is already translucent gives a fainter mark.
    const Hsla mark = p.accent.with_alpha(p.accent.a * 0.28f);
    // Counts the ranges that are neither empty nor reversed and that end within the 9 bytes of the
    // text. One quad is expected for each.
    const std::size_t fitting = static_cast<std::size_t>(
        std::count_if(ranges.begin(), ranges.end(), [](ByteRange r) { return r.start < r.end && r.end <= 9; }));
    EXPECT_EQ(quads_of(w, mark).size(), fitting) << ranges.size() << " ranges, the bad ones dropped";
  }
}

TEST(PaletteHints, ThreeHintsInTheirOrderOverABorder) {
  // Keys of one, two and three glyphs give each cap a width of its own, so a swapped order shows
  // up in the widths. The array is static, which lets the builder use it without capturing it.
  static constexpr Hint k_three[] = {{"Navigate", "x"}, {"Open", "yy"}, {"Close", "zzz"}};
  PointerWindow w(
      [](Window&, App& app) {
        palette_test_look(app);
        Div holder = div();
        holder.style().size.width = Length(px(600));
        return into_any_element(std::move(holder).child(hints(k_three, app)));
      },
      {px(600), px(100)});
  const tavrolith_ui::theme::Palette& p = palette_test_colours(w);
  // The key caps in the kit's cap colour, left to right: their widths grow
  // with their texts (the test text system draws 10 pixels per glyph).
  const std::vector<PaletteBox> caps = quads_of(w, p.hover);
  ASSERT_EQ(caps.size(), 3u);
  // 12 pixels of a cap do not depend on its text, so at 10 pixels per glyph the caps are 22, 32
  // and 42 wide. The first one starts at 100, which puts the second at 100 + 22 + 16 + 40 + 6 =
  // 184.
  EXPECT_FLOAT_EQ(caps[0].w, 12 + 10);
  EXPECT_FLOAT_EQ(caps[1].w, 12 + 20);
  EXPECT_FLOAT_EQ(caps[2].w, 12 + 30);
  // Label "Navigate" (80) and a 6-pixel gap after the 14-pixel padding.
  EXPECT_FLOAT_EQ(caps[0].x, 14 + 80 + 6);
  // 16 between hints: "Open" (40) after the first cap.
  EXPECT_FLOAT_EQ(caps[1].x, caps[0].x + caps[0].w + 16 + 40 + 6);
  // All three conditions have to hold for the same quad: a row of the right height without the
  // border, or a border on some other box, does not count.
  bool bordered = false;
  for (const Quad& quad : w.scene().quads())
    bordered |=
        quad.border_widths.top.value() == 1 && palette_box(quad.bounds).h == 36 && quad.border_color == p.border;
  EXPECT_TRUE(bordered) << "a 36-pixel row with a 1-pixel top border";
}

TEST(PaletteTrigger, TheSearchButtonOnItsColour) {
  const Hsla colour{0.6f, 0.5f, 0.4f, 1};
  PointerWindow w(
      [colour](Window&, App& app) {
        palette_test_look(app);
        fendrel_component::button::Button button =
            trigger(ElementId("file-search"), SharedString("Search files"), "find-file", colour, app);
        // The fixed width makes the button's own quad recognisable below, where it must be the
        // single one filled with the given colour.
        button.style().size.width = Length(px(240));
        return into_any_element(div().child(std::move(button)));
      },
      {px(300), px(80)}, false);
  w.move(290, 70);  // off the button, which a hover would tint
  const std::vector<PaletteBox> filled = quads_of(w, colour);

  ASSERT_EQ(filled.size(), 1u);
  EXPECT_FLOAT_EQ(filled[0].w, 240);
  int icons = 0;
  for (const MonochromeSprite& sprite : w.scene().monochrome_sprites())
    icons += palette_box(sprite.bounds).w == 14 && palette_box(sprite.bounds).h == 14;
  EXPECT_EQ(icons, 1) << "the search icon at 14 pixels";
}

TEST(PaletteOverlay, TheFrameFollowsTheViewport) {
  struct Case {
    float width, height;
    OverlayFrame frame;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The top gap is a tenth of the height, held between 16 and 96. The width is 640 or the viewport
  // less 32, whichever is smaller, and the height is what remains under the gap less 16. For 1000
  // × 800 that is 80, 640 and 800 - 80 - 16 = 704; for 400 × 100 the gap of 10 rises to 16,
  // leaving 368 and 68. Results below zero become 0.
  const Case cases[] = {
      {1000, 800, {80, 640, 704}},
      {400, 100, {16, 368, 68}},    // the gap's floor; narrower than 640 + 32
      {3000, 2000, {96, 640, 1888}},  // the gap's ceiling
      {10, 10, {16, 0, 0}},         // nothing left
      {nan, -5, {16, 0, 0}},        // not numbers count as 0
  };
  for (const Case& c : cases) {
    const OverlayFrame frame = overlay_frame({px(c.width), px(c.height)});
    EXPECT_FLOAT_EQ(frame.top, c.frame.top) << c.width << " × " << c.height;
    EXPECT_FLOAT_EQ(frame.max_width, c.frame.max_width) << c.width << " × " << c.height;
    EXPECT_FLOAT_EQ(frame.max_height, c.frame.max_height) << c.width << " × " << c.height;
  }
  // True stands for a dark palette: the overlay test below runs under the dark built-in look and
  // finds its backdrop at 0.45.
  EXPECT_FLOAT_EQ(backdrop_alpha(true), 0.45f);
  EXPECT_FLOAT_EQ(backdrop_alpha(false), 0.2f);
}

TEST(PaletteOverlay, ABackdropThatDismissesAndACentredPanel) {
  // The counter is shared because the callback is copied into the view, while the test reads the
  // count from outside.
  auto dismissed = std::make_shared<int>(0);
  PointerWindow w(
      [dismissed](Window& window, App& app) {
        palette_test_look(app);
        Div content = div();
        // With this height the panel reaches from y 60 to y 260, which decides where the clicks
        // below land.
        content.style().size.height = Length(px(200));
        return into_any_element(div().child(overlay(
            "file-palette", [dismissed](Window&, App&) { ++*dismissed; }, into_any_element(std::move(content)),
            window, app)));
      },
      {px(800), px(600)});
  const std::vector<PaletteBox> backdrop = quads_of(w, Hsla::black().with_alpha(0.45f));
  ASSERT_EQ(backdrop.size(), 1u);
  EXPECT_FLOAT_EQ(backdrop[0].w, 800);
  EXPECT_FLOAT_EQ(backdrop[0].h, 600);
  std::optional<PaletteBox> panel;
  // The panel is recognised by its width of 640 in an 800-pixel window. Centring leaves (800 -
  // 640) / 2 = 80 on its left, and a tenth of 600 puts its top at 60.
  for (const Quad& quad : w.scene().quads()) {
    if (palette_box(quad.bounds).w == 640)
      panel = palette_box(quad.bounds);
  }
  ASSERT_TRUE(panel);
  EXPECT_FLOAT_EQ(panel->x, 80) << "centred";
  EXPECT_FLOAT_EQ(panel->y, 60) << "10 % of the height below the top";

  w.click(400, 150);
  EXPECT_EQ(*dismissed, 0) << "a press on the panel stays in the panel";
  w.click(20, 20);
  EXPECT_EQ(*dismissed, 1);
  // This point is in the panel's column but below its end, so the free space under the panel has
  // to dismiss as well, not only the sides.
  w.click(400, 500);
  EXPECT_EQ(*dismissed, 2);
  // Only the left button dismisses.
  for (const MouseButton button : {MouseButton::Right, MouseButton::Middle}) {
    // Both halves of the press are sent, so the check holds whether a dismissal would come on the
    // press or on the release.
    w.input(MouseDownEvent{{px(20), px(20)}, button, 1, {}, false});
    w.input(MouseUpEvent{{px(20), px(20)}, button, 1, {}});
  }
  EXPECT_EQ(*dismissed, 2) << "another button leaves the palette open";
}

}  // namespace
}  // namespace desktop::palette
