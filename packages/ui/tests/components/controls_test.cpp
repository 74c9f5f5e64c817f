// The kit's small controls in a window: menu rows, icon and primary
// buttons, key caps, chevrons on the spring, the column divider's hit zone,
// hover line and drag, the copy button's clipboard write and its check on
// the virtual clock, the outer-panel looks, mascots and revealing rows.
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"
#include "tavrolith_components/theme/theme.h"
#include "tavrolith_ui/assets/assets.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/copy_button.h"
#include "tavrolith_ui/components/switches.h"

namespace tavrolith_ui::components {
namespace {

using namespace fendrel;
using fendrel::testing::PointerWindow;

// The palette of `choice`, the kit and the asset table, installed once.
void kit_globals(App& app, theme::ThemeChoice choice = theme::ThemeChoice::Tavrolith) {
  // The view builders call this each time they run, so the palette serves as the mark that the
  // work is done. A later call with another choice on the same app changes nothing.
  if (app.has_global<theme::Palette>())
    return;
  app.set_asset_source(std::make_shared<assets::Assets>());
  fendrel_component::init(app);
  app.set_global(theme::Palette::for_theme(choice, false));
  app.set_global(tavrolith_components::theme::Active{std::make_shared<const tavrolith_components::theme::Kit>(
      tavrolith_components::theme::build(tavrolith_components::theme::KitKind::Tavrolith, true))});
}

// Left, top, width and height as bare floats, so that bounds from the scene and from the
// accessibility tree can be checked against plain numbers.
struct Box {
  float x = 0, y = 0, w = 0, h = 0;
};
// Takes the scaled pixels as they are; expectations written in layout pixels, such as 240 - 10,
// count on a window scale of 1.
Box box_of(const Bounds<ScaledPixels>& b) {
  return {b.origin.x.value(), b.origin.y.value(), b.size.width.value(), b.size.height.value()};
}

// The bounds and labels the accessibility tree reports.
std::vector<std::pair<std::string, Box>> a11y_boxes(PointerWindow& w) {
  // The order matters: accessibility is switched on, pending work runs, and a new frame is drawn,
  // so the update read below describes the present view.
  w.window().simulate_a11y_activation();
  w.cx.run_until_parked();
  w.frame();
  std::vector<std::pair<std::string, Box>> out;
  const auto& updates = w.window().a11y_updates();
  if (updates.empty())
    return out;
  // Reads the newest update alone. Nodes without a label or without bounds are passed over, and
  // the two corners become a position and a size.
  for (const auto& [id, node] : updates.back()->nodes)
    if (node.label && node.bounds)
      out.push_back({*node.label, {static_cast<float>(node.bounds->x0), static_cast<float>(node.bounds->y0),
                                   static_cast<float>(node.bounds->x1 - node.bounds->x0),
                                   static_cast<float>(node.bounds->y1 - node.bounds->y0)}});
  return out;
}

// Gives the first node with exactly this label. Each call draws another frame through a11y_boxes,
// which matters to a test that counts frames.
std::optional<Box> labelled(PointerWindow& w, std::string_view label) {
  for (const auto& [name, box] : a11y_boxes(w))
    if (name == label)
      return box;
  return std::nullopt;
}

// Makes a window builder around a column 240 px wide that grows with its rows. The globals are
// installed before `fill` runs, because the controls it adds read them from the app. `fill` is
// captured by value, as the builder is used after this function has returned.
PointerWindow::Build column_of(std::function<void(Div&, Window&, App&)> fill) {
  return [fill](Window& window, App& app) {
    kit_globals(app);
    Div column = div().display(Display::Flex).flex_direction(FlexDirection::Column).size(
        Size<Length>{Length(px(240)), Length::automatic()});
    fill(column, window, app);
    return into_any_element(std::move(column));
  };
}

TEST(KitMenuItem, RowHeightsSelectionAndTheSevenForms) {
  PointerWindow w(column_of([](Div& column, Window&, App& app) {
    // Moves the column into a temporary, chains the rows onto it and assigns the result back
    // through the reference, which is where column_of picks it up.
    column = auto(std::move(column))
                 .child(menu_item("plain", "Plain", std::nullopt, false, app))
                 .child(menu_item("empty", "Empty detail", SharedString(""), false, app))
                 .child(menu_item(SharedString("chosen"), std::string("Chosen"), SharedString("detail"), true, app))
                 .child(menu_item(std::pair<const char*, std::size_t>("row", 3), SharedString("Looped"), std::nullopt,
                                  false, app))
                 .child(menu_item("long", "A label far wider than the whole menu column it sits in", std::nullopt,
                                  true, app));
  }), {px(400), px(400)});
  const std::optional<Box> plain = labelled(w, "Plain");
  const std::optional<Box> empty = labelled(w, "Empty detail");
  const std::optional<Box> chosen = labelled(w, "Chosen");
  const std::optional<Box> looped = labelled(w, "Looped");
  // Guards the reads below, and also shows that these four rows are in the tree, which the map
  // lookups further down cannot tell.
  ASSERT_TRUE(plain && empty && chosen && looped);
  // A row without a detail is 34 high and one with a detail 52; what counts is whether a detail
  // was given, not whether it has text.
  EXPECT_EQ(plain->h, 34);
  EXPECT_EQ(empty->h, 52) << "an empty detail still makes the row taller";
  EXPECT_EQ(chosen->h, 52);
  EXPECT_EQ(looped->h, 34);
  // The row fills the column's whole width.
  EXPECT_EQ(plain->w, 240);
  // A reader hears the detail line as the row's description, and every
  // row as a menu item: the current ones, as the check marks show, are
  // checked; the others are commands, neither pressed nor not.
  std::map<std::string, std::optional<std::string>> descriptions;
  // An empty value means that the row is not a toggle at all, which differs from a toggle that is
  // off.
  std::map<std::string, std::optional<A11yToggled>> checked;
  std::map<std::string, A11yRole> roles;
  for (const auto& [id, node] : w.window().a11y_updates().back()->nodes)
    if (node.label) {
      descriptions[std::string(*node.label)] = node.description;
      checked[std::string(*node.label)] = node.toggled;
      roles[std::string(*node.label)] = node.role;
    }
  EXPECT_EQ(descriptions["Chosen"], std::optional<std::string>("detail"));
  // operator[] makes an empty entry for an unknown label, so this line alone would also pass for a
  // row that was absent.
  EXPECT_EQ(descriptions["Plain"], std::nullopt);
  // The empty detail adds height but is not announced as a description.
  EXPECT_EQ(descriptions["Empty detail"], std::nullopt);
  EXPECT_EQ(checked["Chosen"], A11yToggled::True);
  EXPECT_EQ(checked["A label far wider than the whole menu column it sits in"], A11yToggled::True);
  EXPECT_EQ(checked["Plain"], std::nullopt);
  EXPECT_EQ(checked["Looped"], std::nullopt);
  for (const char* label : {"Plain", "Empty detail", "Chosen", "Looped"})
    EXPECT_EQ(roles[label], A11yRole::MenuItem) << label;
  Hsla hover;
  w.cx.update([&](App& app) { hover = app.global<theme::Palette>().hover; });
  int filled = 0;
  // Adds 1 for each solid quad in the hover colour. The pointer has not been moved over the
  // window, so the fills come from selection.
  for (const Quad& q : w.scene().quads())
    filled += q.background.tag == BackgroundTag::Solid && q.background.solid == hover;
  EXPECT_EQ(filled, 2) << "the two selected rows";
  // The check icons: 16 × 16 at the right edge inside the 10 px padding.
  int checks = 0;
  for (const MonochromeSprite& s : w.scene().monochrome_sprites()) {
    const Box b = box_of(s.bounds);
    // Text glyphs may be monochrome sprites too; the exact 16 × 16 size picks out the check icons.
    if (b.w == 16 && b.h == 16) {
      ++checks;
      // Every check must end at x = 230, including the one beside the label that is too long for
      // its row.
      EXPECT_EQ(b.x + b.w, 240 - 10);
    }
  }
  EXPECT_EQ(checks, 2) << "the long label is cut, the check stays visible";
}

TEST(KitButtons, IconPrimaryAndKeycapSizes) {
  // Each key cap sits in a flex row of its own. As a direct child of the column it would be
  // stretched to the full 240 px and its width would say nothing about its text.
  PointerWindow w(column_of([](Div& column, Window&, App& app) {
    column = auto(std::move(column))
                 .child(icon_button("search", "Search", Symbol::Search))
                 .child(primary_button("open", "Open folder"))
                 .child(div().display(Display::Flex).child(keycap("", app).id("empty cap").role(A11yRole::Group).aria_label(
                     SharedString("empty cap"))))
                 .child(div().display(Display::Flex).child(keycap(std::string("⌘K"), app).id("cap").role(A11yRole::Group).aria_label(
                     SharedString("cap"))));
  }), {px(400), px(400)});
  const std::optional<Box> search = labelled(w, "Search");
  ASSERT_TRUE(search);
  EXPECT_EQ(search->w, 36);
  EXPECT_EQ(search->h, 36);
  int icons = 0;
  for (const MonochromeSprite& s : w.scene().monochrome_sprites()) {
    // Counts by size again, since the sprites do not say which icon they show.
    icons += box_of(s.bounds).w == 17 && box_of(s.bounds).h == 17;
  }
  EXPECT_EQ(icons, 2) << "the search and the folder icons at 17 × 17";
  const std::optional<Box> open = labelled(w, "Open folder");
  ASSERT_TRUE(open);
  EXPECT_EQ(open->h, 38);
  const std::optional<Box> empty = labelled(w, "empty cap");
  const std::optional<Box> cap = labelled(w, "cap");
  ASSERT_TRUE(empty && cap);
  EXPECT_EQ(empty->w, 12) << "only its padding";
  EXPECT_GT(cap->w, 12);
}

TEST(KitIcon, PathSizeAndTheClaudeColour) {
  const Icon plain = icon(Symbol::Copy);
  EXPECT_EQ(plain.style().size.width, Length(px(17)));
  EXPECT_EQ(plain.style().size.height, Length(px(17)));
  // An ordinary symbol has no colour set on it, while the mark below brings a fixed one.
  EXPECT_FALSE(plain.color().has_value());
  const Icon claude = icon(Symbol::ClaudeMark);
  ASSERT_TRUE(claude.color().has_value());
  EXPECT_EQ(*claude.color(), (Hsla{0.041026f, 0.631068f, 0.596078f, 1.0f}));
}

// Reads the angle from the first column of the sprite's matrix as atan2 of its sine and cosine
// parts: (0, 1) gives a quarter turn, (1, 0) gives none. It takes the first sprite, so the chevron
// must be the first one drawn. With no sprite it returns NAN, which fails the comparisons made on
// it.
float sprite_turn(PointerWindow& w) {
  for (const MonochromeSprite& s : w.scene().monochrome_sprites())
    return std::atan2(s.transformation.rotation_scale[1][0], s.transformation.rotation_scale[0][0]);
  return NAN;
}

TEST(KitChevron, StartsWhereItIsAndTurnsOnTheSpring) {
  // Shared with the builder, so that the test can flip the state and have the next frame see it.
  auto open = std::make_shared<bool>(true);
  PointerWindow w([open](Window&, App& app) {
    kit_globals(app);
    return into_any_element(div().child(disclosure_chevron("section", *open, icon(Symbol::ChevronRight), app)));
  });
  EXPECT_NEAR(std::abs(sprite_turn(w)), std::numbers::pi / 2, 1e-3) << "first shown open: already down";
  *open = false;
  // This frame notices the change and starts the turn; the 32 ms after it land part of the way
  // through.
  w.frame();
  w.advance(std::chrono::milliseconds(32));
  const float moving = std::abs(sprite_turn(w));
  EXPECT_GT(moving, 0.001);
  // Together the two bounds show movement: a jump would sit at one end, and a turn that never
  // began at the other.
  EXPECT_LT(moving, std::numbers::pi / 2 - 0.001);
  w.advance(std::chrono::milliseconds(1500));
  // By now the spring has settled, to within a thousandth of a quarter turn.
  EXPECT_NEAR(sprite_turn(w), 0, 0.001 * std::numbers::pi / 2);

  // Set before the flip, so that the next change is the one that must not animate.
  w.set_reduced_motion(true);
  *open = true;
  w.frame();
  EXPECT_NEAR(std::abs(sprite_turn(w)), std::numbers::pi / 2, 1e-3) << "reduced motion jumps";
}

TEST(KitColumnDivider, HitZoneHoverLineCursorAndDrag) {
  // Held by a shared pointer, since the drag handler inside the view adds to it while the test
  // reads it.
  auto moves = std::make_shared<std::vector<float>>();
  PointerWindow w([moves](Window&, App& app) {
    kit_globals(app);
    return into_any_element(div()
                                .position(Position::Relative)
                                .size(Size<Length>{Length(px(400)), Length(px(300))})
                                .on_drag_move<SidebarDivider>([moves](const DragMoveEvent<SidebarDivider>& e, Window&,
                                                                      App&) { moves->push_back(e.event.position.x.value()); })
                                .child(column_divider<SidebarDivider>("sidebar-divider", 240, app)));
  }, {px(400), px(300)});
  Hsla line;
  w.cx.update([&](App& app) {
    const theme::Palette& p = app.global<theme::Palette>();
    // with_alpha replaces the alpha, so the palette's own is multiplied in: a muted colour at 0.8
    // gives a line at 0.4. The palette can be read here because building the window installed it.
    line = p.muted.with_alpha(p.muted.a * 0.5f);
  });
  // Finds the line by its colour alone, as a quad carries no name; no match means that it is not
  // drawn.
  const auto line_box = [&]() -> std::optional<Box> {
    for (const Quad& q : w.scene().quads())
      if (q.background.tag == BackgroundTag::Solid && q.background.solid == line)
        return box_of(q.bounds);
    return std::nullopt;
  };
  w.move(100, 50);
  EXPECT_FALSE(line_box()) << "invisible until hovered";
  // The zone reaches 4 px to either side of the divider at 240, from 236 to 244, so 243 still
  // counts as hovering.
  w.move(243, 50);
  const std::optional<Box> shown = line_box();
  ASSERT_TRUE(shown);
  // Two pixels wide and centred on the divider: 239 to 241.
  EXPECT_EQ(shown->x, 239);
  EXPECT_EQ(shown->w, 2);
  EXPECT_EQ(shown->h, 300);
  w.cx.update([](App& app) {
    EXPECT_EQ(divider_zone("d", 240, app).style().mouse_cursor, CursorStyle::ResizeLeftRight);
    // With x taken as 0, the zone's left edge is 0 - 4 = -4.
    EXPECT_EQ(divider_zone("d", NAN, app).style().inset.left, Length(px(-4))) << "a bad x counts as 0";
  });
  w.move(245, 50);
  EXPECT_FALSE(line_box()) << "the zone ends at 244";

  // A drag carries the payload; moves outside the window still arrive and
  // nothing is drawn under the pointer.
  const std::size_t quads_before = w.scene().quads().size();
  // Pressed on the divider itself, then moved 40 px and on past the window's left edge with the
  // button held.
  w.press(240, 50);
  w.input(MouseMoveEvent{{px(200), px(50)}, MouseButton::Left, {}});
  w.input(MouseMoveEvent{{px(-50), px(50)}, MouseButton::Left, {}});
  // Asks only that some move arrived, not how many or at which positions.
  EXPECT_FALSE(moves->empty());
  EXPECT_LE(w.scene().quads().size(), quads_before);
  w.release(-50, 50);
}

TEST(KitMascot, AStableShapeForAnyBytes) {
  // FNV-1a of no bytes is its starting value 0x811c9dc5, and that leaves 5 when divided by 8.
  EXPECT_EQ(mascot_index(""), 5u);
  EXPECT_EQ(k_mascot_shapes[5], "heart");
  // FNV-1a of "a" is 0xe40c292c.
  EXPECT_EQ(mascot_index("a"), 0xe40c292cu % 8);
  // The length is given so that the NUL stays inside the string and does not end it.
  const std::string odd("\xff\x00\xfe", 3);
  EXPECT_EQ(mascot_index(odd), mascot_index(odd));
  // Goes through every single byte, including those that are negative where char is signed; a
  // negative index would wrap to a huge value and fail the bound.
  for (int i = 0; i < 256; ++i)
    EXPECT_LT(mascot_index(std::string(1, static_cast<char>(i))), 8u);
  const Img m = mascot("Ada");
  EXPECT_EQ(const_cast<Img&>(m).style().size.width, Length(px(22)));
}

TEST(KitCopyButton, ThePopCurve) {
  // The curve starts at 0.6, and inputs before the start or not a number give that same value.
  EXPECT_FLOAT_EQ(copy_pop_scale(0), 0.6f);
  EXPECT_FLOAT_EQ(copy_pop_scale(-1), 0.6f);
  EXPECT_FLOAT_EQ(copy_pop_scale(NAN), 0.6f);
  // It reaches full size at 0.22 and holds it for any later input; in between it goes above 1
  // before settling.
  EXPECT_NEAR(copy_pop_scale(0.22f), 1.0f, 1e-6);
  EXPECT_NEAR(copy_pop_scale(100), 1.0f, 1e-6);
  EXPECT_GT(copy_pop_scale(0.15f), 1.0f) << "it overshoots";
}

// Set `text` before calling build(): the builder takes its own copy, so later changes to the host
// do not reach the window.
struct CopyHost {
  std::string text = "copied text";
  PointerWindow::Build build() const {
    return [text = text](Window&, App& app) {
      kit_globals(app);
      return into_any_element(div().child(CopyButton("reply", text, icon_button("copy", "Copy", Symbol::Copy))));
    };
  }
};

// How the icon shows: the copy icon and the check differ in their tiles.
std::optional<AtlasTile> shown_icon(PointerWindow& w) {
  // The first sprite stands for the button's icon, so the view must draw nothing monochrome ahead
  // of it. Tiles can be compared for equality, which is all the tests need.
  for (const MonochromeSprite& s : w.scene().monochrome_sprites())
    return s.tile;
  return std::nullopt;
}

TEST(KitCopyButton, TwoCopiesKeepTheCheckAndItRevertsAfterTheFirst) {
  CopyHost host;
  PointerWindow w(host.build());
  const std::optional<AtlasTile> copy = shown_icon(w);
  ASSERT_TRUE(copy);
  // The middle of the 36 × 36 icon button, which lies at the window's origin.
  w.click(18, 18);
  EXPECT_EQ(w.cx.platform()->read_from_clipboard()->text(), "copied text");
  // Lets the pop finish, so that the check is on show when its tile is taken as the reference.
  w.advance(std::chrono::milliseconds(400));
  const std::optional<AtlasTile> check = shown_icon(w);
  ASSERT_TRUE(check);
  EXPECT_FALSE(*check == *copy);
  // Starts a second reset of its own, due at 1.9 s, while the first stays due at 1.5 s.
  w.click(18, 18);  // 0.4 s after the first
  w.advance(std::chrono::milliseconds(1000));
  EXPECT_TRUE(*shown_icon(w) == *check) << "1.4 s after the first copy";
  // Brings the clock to 0.4 + 1.0 + 0.15 = 1.55 s: past the first reset, but only 1.15 s after the
  // second click.
  w.advance(std::chrono::milliseconds(150));
  w.cx.run_until_parked();
  w.frame();
  EXPECT_TRUE(*shown_icon(w) == *copy) << "1.5 s after the first copy the first reset clears it";
  // Moves on to 2.05 s, so the second reset has also run before the window goes away.
  w.advance(std::chrono::milliseconds(500));
  w.cx.run_until_parked();
}

TEST(KitCopyButton, ReducedMotionShowsTheCheckAtOnceWithoutFrames) {
  CopyHost host;
  PointerWindow w(host.build());
  // Has to be set before the click, because the click is what would start the pop.
  w.set_reduced_motion(true);
  w.click(18, 18);
  w.frame();
  w.frame();
  // Asked after two frames, so that the redraw caused by the click itself is over; a running
  // animation would still be requesting frames.
  const bool asked = fendrel::testing::in_window(w.cx, w.handle, [](Window& window, App&) { return window.needs_frame(); });
  EXPECT_FALSE(asked) << "no pop, so no further frames";
  for (const MonochromeSprite& s : w.scene().monochrome_sprites())
    EXPECT_FLOAT_EQ(s.transformation.rotation_scale[0][0], 1) << "full size at once";
  // Lets the pending reset run before the test ends.
  w.advance(k_copied_for);
  w.cx.run_until_parked();
}

TEST(KitCopyButton, TenMegabytesCopyWhole) {
  CopyHost host;
  // 10 << 20 is 10,485,760 bytes, and the clipboard must give back the same count, so nothing is
  // cut off on the way.
  host.text = std::string(10 << 20, 'x');
  PointerWindow w(host.build());
  w.click(18, 18);
  EXPECT_EQ(w.cx.platform()->read_from_clipboard()->text()->size(), std::size_t{10} << 20);
  w.advance(k_copied_for, k_copied_for);
  w.cx.run_until_parked();
}

TEST(KitOuterButton, OneTonePresetsChangeNothing) {
  // An app without a window is enough, as only the button's variant is compared and nothing is
  // drawn.
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    kit_globals(app);
    // Takes the button by value, so the result of each styling call can be passed straight in and
    // reduced to its variant.
    const auto variant = [](Button b) { return b.button_variant(); };
    // The reference is a ghost button that none of the outer_button functions has touched; under
    // the default choice all three must return the same variant.
    const Button base = Button(ElementId("b")).ghost();
    EXPECT_EQ(variant(outer_button::on_well(Button(ElementId("b")).ghost(), app)), base.button_variant());
    EXPECT_EQ(variant(outer_button::on_outer(Button(ElementId("b")).ghost(), app)), base.button_variant());
    EXPECT_EQ(variant(outer_button::primary_on_outer(Button(ElementId("b")).ghost(), true, app)),
              base.button_variant());
  });
}

// Labels that are empty or not UTF-8, icon sizes that are not numbers or
// negative, and empty texts all draw.
TEST(KitControls, OddInputsDraw) {
  PointerWindow w(column_of([](Div& column, Window&, App& app) {
    // The bytes ff and fe never occur in UTF-8, and c3 opens a two-byte character that does not
    // follow, so no part of this is valid text.
    const std::string bad("\xff\xfe\xc3", 3);
    CopyButton nan_size("nan", std::string(), icon_button("nan button", "", Symbol::Copy));
    // Set directly on the field, so the value reaches the button as it is.
    nan_size.icon_size = NAN;
    CopyButton negative("negative", bad, icon_button("negative button", bad, Symbol::Copy));
    negative.icon_size = -5;
    column = auto(std::move(column))
                 .child(menu_item("bad", bad, SharedString(bad), true, app))
                 .child(menu_item("empty", "", std::nullopt, false, app))
                 .child(keycap(bad, app))
                 .child(working_text(std::string(), app))
                 .child(menu_heading(SharedString(bad), app))
                 .child(section_label(SharedString(""), app))
                 .child(mascot(bad))
                 .child(std::move(nan_size))
                 .child(std::move(negative));
  }), {px(400), px(500)});
  w.click(18, 300);
  // Gives any reset started by the click time to run while the window still exists.
  w.advance(k_copied_for, k_copied_for);
  w.cx.run_until_parked();
  // The main point is to get this far; the check adds only that a frame with something in it came
  // out.
  EXPECT_FALSE(w.scene().quads().empty());
}

TEST(KitMenuRevealRow, ScrollsTheRowClearOfTheFades) {
  ScrollHandle menu;
  // The scroll state is filled in by hand, as no layout runs here: a view 200 px high that can
  // scroll by up to 1000.
  menu.state()->max_offset = {px(0), px(1000)};
  menu.state()->bounds = {{px(0), px(0)}, {px(200), px(200)}};
  menu_reveal_row(menu, 10, 34, 6);  // rows 346 … 380
  // Row 10 starts at 6 + 10 × 34 = 346 and ends at 380. With 24 px kept clear for the fade, the
  // view must scroll by 380 + 24 - 200 = 204, and offsets are negative when scrolled down.
  EXPECT_FLOAT_EQ(menu.offset().y.value(), -(380 + 24 - 200));
  menu_reveal_row(menu, 0, 34, 6);
  // The row's top at 6 less the 24 px margin would be -18, so the scroll stops at the start, 0.
  EXPECT_FLOAT_EQ(menu.offset().y.value(), 0);
}

TEST(KitSwitches, TheGlassPresetDrawsTheKitSwitchOthersTheLibrarys) {
  // kit_globals keeps the first choice that an app is given, so each preset gets a window of its
  // own.
  for (const theme::ThemeChoice choice : {theme::ThemeChoice::TavrolithGlass, theme::ThemeChoice::Tavrolith}) {
    PointerWindow w([choice](Window&, App& app) {
      kit_globals(app, choice);
      return setting_switch(ElementId("s"), true, SharedString("Sync"), nullptr, app);
    });
    w.window().simulate_a11y_activation();
    w.cx.run_until_parked();
    w.frame();
    const auto& updates = w.window().a11y_updates();
    ASSERT_FALSE(updates.empty());
    int named = 0;
    // Label and role must be on the same node. Exactly one match means that a reader meets a
    // single switch, whichever drawing is used.
    for (const auto& [id, node] : updates.back()->nodes)
      named += node.label == "Sync" && node.role == A11yRole::Switch;
    EXPECT_EQ(named, 1) << static_cast<int>(choice);
    int texts = 0;
    // Counts sprites drawn at scale 1, as label glyphs would be; none may appear, because the
    // label is there for the accessibility tree alone.
    for (const MonochromeSprite& s : w.scene().monochrome_sprites())
      texts += s.transformation.rotation_scale[0][0] == 1;
    EXPECT_EQ(texts, 0) << "the label is not drawn";
  }
}

}  // namespace
}  // namespace tavrolith_ui::components
