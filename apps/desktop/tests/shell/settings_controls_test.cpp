// The settings page's controls over the test platform: each writes its key
// of settings.json and applies the look once per change; the theme cards,
// the light and dark picker and the typeface menus; the zoom stepper, the
// switches and "Run again"; the row kit's cards, rows and slider cells;
// and a window whose settings.json could not be read, which shows why on
// its page and writes nothing whatever is changed.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/preferences.h"
#include "desktop/shell/settings_page/rows.h"
#include "fendrel/scene/scene.h"
#include "fendrel/window/frame.h"
#include "fendrel_base/reduce_motion/reduce_motion.h"
#include "fendrel/testing/window_fixture.h"
#include "settings_fixture.h"
#include "tavrolith_components/typeface/typeface.h"

namespace desktop::shell {
namespace {

using fendrel::A11yRole;
using fendrel::Window;

// One size for all the page tests, so the bounds, quads and press points they compare come from
// the same layout; the row tests at the end open smaller windows of their own.
constexpr fendrel::Size<fendrel::Pixels> k_controls_tall{fendrel::Pixels(1360), fendrel::Pixels(2600)};

// The steps that make one change: clicks on labelled buttons (or other
// roles), in order.
struct ControlsStep {
  // Compared with the control's accessible label, which for a typeface button includes the value
  // in force: "Text typeface: Inter" is only found while Inter is the text typeface.
  const char* label;
  // Button is the default so that a plain step can be written as {"Zoom in"}; cards, switches,
  // tabs and menu items must name their role.
  A11yRole role = A11yRole::Button;
};

// Each case runs on a page of its own, and both halves are checked after its last step: the key in
// the file, and how far the apply count moved.
TEST(SettingsControls, EachControlWritesItsKeyAndAppliesOncePerChange) {
  struct Case {
    const char* why;
    // Members of settings.json without the enclosing braces; an empty text leaves each setting at
    // its default.
    const char* members;
    // The apply count covers all the steps together. Choosing a typeface takes two clicks but
    // expects one apply, so opening the menu must apply nothing.
    std::vector<ControlsStep> steps;
    // The key's value as written, and how often the look is applied.
    const char* written;
    // A difference, not a total: applies made while the page opened are left out.
    std::uint64_t applies;
  };
  // Clicking the card already chosen still counts as one apply; its file text is the same before
  // and after, so the count is what shows that the click was acted on. The zoom is written too,
  // but without applying the look, hence 0.
  const std::vector<Case> cases = {
      {"a theme card", R"("theme": "vs_code")", {{"Tokyo Night theme", A11yRole::RadioButton}},
       R"("theme": "tokyo_night")", 1},
      {"the current card again", R"("theme": "vs_code")", {{"VS Code theme", A11yRole::RadioButton}},
       R"("theme": "vs_code")", 1},
      {"light by button", R"("theme": "vs_code")", {{"Light", A11yRole::RadioButton}}, R"("dark": false)", 1},
      {"light by segment", R"("theme": "tavrolith_glass")", {{"Light", A11yRole::RadioButton}}, R"("dark": false)", 1},
      {"a text typeface", "", {{"Text typeface: Inter"}, {"Geist", A11yRole::RadioButton}}, R"("text_font": "geist")", 1},
      {"a title typeface", "", {{"Title typeface: Geist"}, {"Instrument Serif", A11yRole::RadioButton}},
       R"("title_font": "instrument_serif")", 1},
      {"reduced motion", "", {{"Reduce motion", A11yRole::Switch}}, R"("reduce_motion": true)", 1},
      {"alert sounds", "", {{"Alert sounds", A11yRole::Switch}}, R"("alert_sounds": true)", 1},
      {"a surface colour", "", {{"Blue surface", A11yRole::RadioButton}}, R"("hue": 215)", 1},
      {"the glass border", "", {{"Glass border", A11yRole::Switch}}, R"("glass_border": false)", 1},
      {"a border style", "", {{"Glow border", A11yRole::RadioButton}}, R"("border_style": "glow")", 1},
      {"a glass layer, reset", R"("theme": "tavrolith_glass", "glass": {"tint": 40})", {{"Reset glass"}}, R"("tint": 100)", 1},
      {"the zoom, by its own road", "", {{"Zoom in"}}, R"("zoom_percent": 110)", 0},
  };
  // A failed ASSERT below leaves the whole test, so the cases after it do not run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The fixture is built by hand here, and googletest's TestBody is pure virtual, so an empty
    // one is needed to make an object of it. A new object for each case keeps settings and counts
    // from carrying over. googletest does not call SetUp on such an object.
    struct Run : SettingsFixture {
      void TestBody() override {}
    } run;
    run.open_page(c.members, k_controls_tall);
    // Read after the page is open, so that only the steps are counted.
    const std::uint64_t before = run.applied();
    for (const ControlsStep& step : c.steps)
      ASSERT_TRUE(run.click_shown(step.label, step.role)) << step.label;
    // A plain text search, so the expected text must match the writer's spacing, with one space
    // after the colon.
    EXPECT_NE(run.settings_file().find(c.written), std::string::npos) << run.settings_file();
    EXPECT_EQ(run.applied(), before + c.applies);
  }
}

// The labels come from the accessibility nodes and the ring and preview colours from the quads of
// the rendered frame; the two are joined by position, a quad belonging to the card whose bounds
// hold its origin.
TEST_F(SettingsFixture, NineteenCardsInOrderWithOneChosenAndTheirPreviewsFollowTheMode) {
  open_page(R"("theme": "cursor", "dark": true)", k_controls_tall);
  std::vector<std::string> cards;
  std::optional<fendrel::A11yRect> cursor;
  // Theme cards are told from the other radio buttons by the ending " theme", with its leading
  // space. The names are kept in node order, so the comparison below checks the order as well as
  // the set.
  for (const fendrel::A11yNode& found : nodes()) {
    if (found.role != A11yRole::RadioButton || !found.label || !found.label->ends_with(" theme"))
      continue;
    cards.push_back(*found.label);
    if (*found.label == "Cursor theme")
      cursor = found.bounds;
  }
  const std::vector<std::string> expected = {
      "Tavrolith theme", "Viduzevava theme", "Tavrolith Glass theme", "VS Code theme", "Cursor theme",
      "GitHub theme", "Tokyo Night theme", "Catppuccin theme", "Gruvbox theme", "Claude Code theme",
      "Codex theme", "Midnight theme", "Inset theme", "Ember theme", "Graphite theme",
      "Cocoa theme", "Sage theme", "Dusk theme", "Cobalt theme"};
  EXPECT_EQ(cards, expected);
  // Exactly one card shows a ring, the chosen one.
  std::vector<fendrel::A11yRect> card_bounds;
  // Only cards with bounds can be matched to quads, so a node without them is passed over.
  for (const fendrel::A11yNode& found : nodes())
    if (found.role == A11yRole::RadioButton && found.label && found.label->ends_with(" theme") && found.bounds)
      card_bounds.push_back(*found.bounds);
  std::vector<fendrel::Bounds<fendrel::ScaledPixels>> rings;
  in_desktop([&](Desktop&, Window& w, auto&) {
    for (const fendrel::Quad& quad : w.rendered_frame().scene.quads()) {
      // A ring is known by its shape: a border of 2, a corner radius of 10 and a border colour
      // that is not fully transparent. Changing the ring's look means changing these numbers too.
      if (quad.border_widths.top.value() != 2 || quad.corner_radii.top_left.value() != 10 || !(quad.border_color.a > 0))
        continue;
      const double x = quad.bounds.origin.x.value();
      const double y = quad.bounds.origin.y.value();
      // The right and bottom edges are left out, so a point on an edge shared by two cards belongs
      // to one of them. Bounds already listed are not added again, so several quads on the same
      // spot count as one ring.
      for (const fendrel::A11yRect& card : card_bounds)
        if (x >= card.x0 && x < card.x1 && y >= card.y0 && y < card.y1 &&
            std::find(rings.begin(), rings.end(), quad.bounds) == rings.end())
          rings.push_back(quad.bounds);
    }
  });
  // An ASSERT, because rings[0] is read next.
  ASSERT_EQ(rings.size(), 1u);
  ASSERT_TRUE(cursor);
  EXPECT_GE(rings[0].origin.x.value(), cursor->x0);
  EXPECT_LE(rings[0].origin.x.value() + rings[0].size.width.value(), cursor->x1);

  // Every preview is drawn in its preset's own window colour for the mode.
  auto preview_fills = [&] {
    // The cards are looked up again on each call, since the function is used once before and once
    // after the mode changes.
    std::vector<fendrel::A11yRect> cards_now;
    for (const fendrel::A11yNode& found : nodes())
      if (found.role == A11yRole::RadioButton && found.label && found.label->ends_with(" theme") && found.bounds)
        cards_now.push_back(*found.bounds);
    std::vector<fendrel::Hsla> fills;
    in_desktop([&](Desktop&, Window& w, auto&) {
      // Cards are the outer loop, so the colours come out in card order and not in the order the
      // quads were painted.
      for (const fendrel::A11yRect& card : cards_now)
        for (const fendrel::Quad& quad : w.rendered_frame().scene.quads()) {
          const double x = quad.bounds.origin.x.value();
          const double y = quad.bounds.origin.y.value();
          // A preview is the quad 80 high with a corner radius of 6 and a visible solid fill.
          if (quad.bounds.size.height.value() == 80 && quad.corner_radii.top_left.value() == 6 &&
              quad.background.solid.a > 0 && x >= card.x0 && x < card.x1 && y >= card.y0 && y < card.y1) {
            fills.push_back(quad.background.solid);
            // Leaves only the loop over quads, so a card gives at most one colour. A card without
            // a preview makes the list shorter, and the comparison with the expected list then
            // fails.
            break;
          }
        }
    });
    return fills;
  };
  auto expected_fills = [](bool dark) {
    std::vector<fendrel::Hsla> out;
    // Walks the theme values by number, from 0 up to the count. The comparison therefore holds
    // only while the cards stand in the same order as the enum's values.
    for (std::size_t i = 0; i < tavrolith_ui::theme::k_theme_choices; ++i)
      out.push_back(tavrolith_ui::theme::Palette::for_theme(static_cast<settings::ThemeChoice>(i), dark).outer);
    return out;
  };
  // The page was opened with "dark": true, so the dark palettes come first.
  EXPECT_EQ(preview_fills(), expected_fills(true));
  ASSERT_TRUE(click("Light", A11yRole::RadioButton));
  EXPECT_EQ(preview_fills(), expected_fills(false)) << "switching the mode redraws every preview";
}

// There are three outcomes, not two: a segmented control, a row of two buttons, or no picker at
// all.
TEST(SettingsControls, TheModePickerIsASegmentedControlOnlyUnderTheGlassPreset) {
  struct Case {
    const char* theme;
    bool segmented;
    bool buttons;
  };
  // For cobalt both flags are false, so no "Light" control may be shown.
  const Case cases[] = {{"tavrolith_glass", true, false}, {"vs_code", false, true}, {"cobalt", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme);
    struct Run : SettingsFixture {
      void TestBody() override {}
    } run;
    // Builds a single member from the theme's name, for example "theme": "cobalt".
    run.open_page(std::string("\"theme\": \"") + c.theme + "\"", k_controls_tall);
    // Both read as a set of radio buttons; the two buttons stand in a
    // row of their own.
    EXPECT_EQ(run.shown("Light", A11yRole::RadioButton), c.segmented || c.buttons);
    // "Light" is a radio button in both forms, so this element's id is what tells the row of
    // buttons from the segmented control.
    EXPECT_EQ(run.authored("appearance-modes").has_value(), c.buttons);
    if (c.segmented) {
      // The file names no mode, so this also fixes dark as the default. A node that does not
      // report a selected state counts as not chosen.
      EXPECT_TRUE(run.node("Dark", A11yRole::RadioButton)->selected.value_or(false)) << "dark is the chosen mode";
    }
  }
}

// Both menus are opened in turn and their items kept, then compared; a typeface that is stored but
// not installed is named on its button without being offered in the menu.
TEST_F(SettingsFixture, TheTypefaceMenusOfferWhatIsThereAndShowWhatIsStored) {
  // SF Pro is not installed on the test fonts: stored, it is still named.
  open_page(R"("title_font": "theme", "text_font": "sf_pro")", k_controls_tall);
  EXPECT_TRUE(shown("Title typeface: Same as text"));
  EXPECT_TRUE(shown("Text typeface: SF Pro"));

  // The items a menu shows, of every typeface's labels.
  auto menu = [&] {
    // The result follows the fixed list below and not the menu's own order, so it says which items
    // are there and nothing about how they are sorted. Radio buttons elsewhere on the page are
    // dropped because their labels are not in the list.
    std::vector<std::string> items;
    const std::vector<std::string> buttons = labels(A11yRole::RadioButton);
    for (const char* label : {"Same as text", "Theme default", "SF Pro", "Segoe UI Variable", "Inter", "Geist",
                              "Mona Sans", "Plus Jakarta Sans", "Ombrel", "Instrument Serif"})
      if (std::find(buttons.begin(), buttons.end(), label) != buttons.end())
        items.emplace_back(label);
    return items;
  };
  ASSERT_TRUE(click("Title typeface: Same as text"));
  // font_menu holds three states: true for the title menu, false for the text menu and empty when
  // neither is open.
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, auto&) { return d.font_menu; }), std::optional(true));
  const std::vector<std::string> titles = menu();
  // A press outside the open menu closes it; the next opens the other.
  ASSERT_TRUE(click("Text typeface: SF Pro"));
  // The press that closes the title menu does not also open the text menu under it, which is why
  // the same button is clicked a second time.
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, auto&) { return d.font_menu; }), std::nullopt);
  ASSERT_TRUE(click("Text typeface: SF Pro"));
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, auto&) { return d.font_menu; }), std::optional(false));
  const std::vector<std::string> texts = menu();

  auto has = [](const std::vector<std::string>& list, const char* label) {
    return std::find(list.begin(), list.end(), label) != list.end();
  };
  EXPECT_TRUE(has(titles, "Same as text"));
  EXPECT_TRUE(has(texts, "Theme default"));
  EXPECT_TRUE(has(titles, "Instrument Serif")) << "offered for titles";
  EXPECT_FALSE(has(texts, "Instrument Serif")) << "never for text";
  EXPECT_FALSE(has(titles, "SF Pro")) << "not installed";
  EXPECT_FALSE(has(texts, "SF Pro"));
  EXPECT_FALSE(has(texts, "Ombrel"));
  EXPECT_TRUE(has(texts, "Inter"));

  // Choosing closes the menu and applies the typeface.
  ASSERT_TRUE(click("Mona Sans", A11yRole::RadioButton));
  // The text menu was the open one, so the choice goes to text_font and the title's setting is not
  // involved.
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, auto&) { return d.font_menu; }), std::nullopt);
  EXPECT_NE(settings_file().find(R"("text_font": "mona_sans")"), std::string::npos);
}

// The ends are 50 and 200 and a step is 10. A button is enabled whenever the zoom can still move
// its way, even by less than a full step, as at 55.
TEST_F(SettingsFixture, TheZoomStepperStopsAtItsEndsAndStepsFromTheZoomInForce) {
  struct Case {
    std::uint16_t zoom;
    bool out_enabled;
    bool in_enabled;
  };
  open_page("", k_controls_tall);
  for (const Case& c : {Case{50, false, true}, Case{55, true, true}, Case{200, true, false}}) {
    SCOPED_TRACE(c.zoom);
    // Sets the field and asks for a redraw without going through set_zoom, so that only the state
    // of the buttons is tried here.
    in_desktop([&](Desktop& d, Window&, Desktop::Cx& dcx) {
      d.settings.zoom_percent = c.zoom;
      dcx.notify();
    });
    const std::optional<fendrel::A11yNode> out = node("Zoom out");
    const std::optional<fendrel::A11yNode> in = node("Zoom in");
    ASSERT_TRUE(out && in);
    // A disabled button is recognised by not offering the click action in its accessibility node.
    EXPECT_EQ(out->supports(fendrel::A11yAction::Click), c.out_enabled);
    EXPECT_EQ(in->supports(fendrel::A11yAction::Click), c.in_enabled);
  }
  // At 55 the step asks for 45, which the zoom keeps at 50.
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_zoom(55, w, dcx); });
  frame();
  ASSERT_TRUE(click("Zoom out"));
  EXPECT_EQ(saved().zoom_percent, 50);
  // The zoom moved since the frame was drawn: the click steps from there.
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_zoom(100, w, dcx); });
  frame();
  // The button's place is kept from the frame drawn at 100, so the press below needs no newer
  // frame.
  const std::optional<fendrel::A11yNode> plus = node("Zoom in");
  ASSERT_TRUE(plus && plus->bounds);
  // No notify here, on purpose: the frame on screen still belongs to 100. A handler that had
  // captured the zoom when it was drawn would give 110; reading it at the click gives 160.
  in_desktop([](Desktop& d, Window&, auto&) { d.settings.zoom_percent = 150; });
  press(at(*plus->bounds));
  EXPECT_EQ(saved().zoom_percent, 160);
}

// The switch belongs to a file of its own, so the test checks that file, the preference held in
// the app, and that neither settings.json nor the look was touched.
TEST_F(SettingsFixture, TheHandOffSwitchWritesTheAgentPreferencesAndNotTheSettings) {
  open_page("", k_controls_tall);
  with_app([](fendrel::App& app) {
    // Starts from an app with no preferences held, which is the state where the switch has to fall
    // back on its default.
    if (app.has_global<ai::preferences::Preferences>())
      static_cast<void>(app.remove_global<ai::preferences::Preferences>());
  });
  frame();
  // Kept to show at the end that settings.json has not changed.
  const std::string file = settings_file();
  const std::optional<fendrel::A11yNode> ask = node("Ask before handing off", A11yRole::Switch);
  ASSERT_TRUE(ask);
  EXPECT_EQ(ask->toggled, fendrel::A11yToggled::True) << "on while no preferences exist";
  // The file holds another choice already: the switch keeps it.
  const std::filesystem::path stored = data() / ai::preferences::k_file_name;
  // Written behind the app's back, after the page opened. The click can keep "provider": "pi" only
  // by reading the file before it writes, since nothing in memory knows of it.
  desktop::testing::write_bytes(stored, R"({"provider": "pi"})");
  const std::uint64_t before = applied();
  ASSERT_TRUE(click("Ask before handing off", A11yRole::Switch));
  // Loaded afresh from disk, so that this checks what was written and not what the app holds.
  const ai::preferences::Preferences read = ai::preferences::Preferences::load(stored);
  EXPECT_FALSE(read.confirm_handoff) << desktop::testing::file_bytes(stored);
  EXPECT_EQ(read.provider, engine::protocol::Provider::Pi) << "the other choice in the file is kept";
  EXPECT_FALSE(with_app([](fendrel::App& app) {
    return app.global<ai::preferences::Preferences>().confirm_handoff;
  })) << "the held preference is the one the hand-off dialog reads";
  EXPECT_EQ(settings_file(), file);
  EXPECT_EQ(applied(), before);
  EXPECT_EQ(node("Ask before handing off", A11yRole::Switch)->toggled, fendrel::A11yToggled::False);
}

// The user's choice of reduced motion is theirs: a later change of the
// desktop's preference does not undo it.
TEST_F(SettingsFixture, TheReduceMotionSwitchKeepsTheUsersChoiceOverTheDesktops) {
  open_page("", k_controls_tall);
  with_app([](fendrel::App& app) { fendrel_base::reduce_motion::apply_preference(true, app); });
  frame();
  // The page stores no choice yet, so the switch shows the value just given as the desktop's
  // preference.
  EXPECT_EQ(node("Reduce motion", A11yRole::Switch)->toggled, fendrel::A11yToggled::True)
      << "unset, the desktop's preference shows";
  // Switched on again while already on: stored and applied only.
  in_desktop([](Desktop& d, Window&, Desktop::Cx&) { d.settings.reduce_motion.reset(); });
  const std::uint64_t before = applied();
  ASSERT_TRUE(click("Reduce motion", A11yRole::Switch));
  // With nothing stored, the switch showed the desktop's true, and the click stores the opposite
  // of what was shown: false.
  EXPECT_EQ(saved().reduce_motion, std::optional(false));
  EXPECT_EQ(applied(), before + 1);
  // The preference goes back and forth, so the stored false is held against changes in both
  // directions and not only against one value.
  for (const bool desktop_prefers : {false, true, false, true}) {
    with_app([&](fendrel::App& app) { fendrel_base::reduce_motion::apply_preference(desktop_prefers, app); });
    EXPECT_FALSE(with_app([](fendrel::App& app) { return app.reduced_motion(); })) << desktop_prefers;
  }
}

// After the click the page must be closed, and the newest entry in the setup log must be the
// welcome step marked as a rerun.
TEST_F(SettingsFixture, RunAgainClosesThePageBeforeTheSetupOpensAtItsStart) {
  open_page("", k_controls_tall);
  ASSERT_TRUE(click("Run again"));
  EXPECT_FALSE(in_desktop([](Desktop& d, Window&, auto&) { return d.settings_open; }));
  EXPECT_EQ(setup_log().back(), "welcome (rerun)");
}

// The row kit drawn alone: a card's dividers, a row's height, a wide
// control wrapping under its text, and a cell that takes no input.
struct ControlsRowsView {
  // With 0 the card is still drawn, with no rows in it.
  std::size_t rows = 0;
  // When set, its cell is placed in the first row only.
  std::optional<fendrel::Entity<fendrel_base::slider::SliderState>> slider;
  bool enabled = true;
  fendrel::Div render(Window&, fendrel::Context<ControlsRowsView>& cx) {
    std::vector<fendrel::AnyElement> children;
    for (std::size_t i = 0; i < rows; ++i) {
      // The first row has no note, so its text is a single line; the wrapping test relies on that
      // when it works out where the text ends.
      fendrel::Div row = settings_page::setting(fendrel::SharedString("Row " + std::to_string(i)),
                                                i == 0 ? std::nullopt : std::optional(fendrel::SharedString("Note")),
                                                cx.app());
      // auto(...) makes a temporary from the row, the cell is added to it, and the result is
      // assigned back, so row holds a whole element again before it is pushed below.
      if (slider && i == 0)
        row = auto(std::move(row)).child(settings_page::slider_cell(fendrel::SharedString::from_static("cell"), *slider,
                                                                    0, enabled, fendrel::SharedString::from_static("Cell"),
                                                                    cx.app()));
      children.push_back(fendrel::into_any_element(std::move(row)));
    }
    // Fills the window in both directions, so the card is as wide as the window and the tests can
    // work out positions from the window's size.
    return fendrel::div()
        .size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::relative(1)), fendrel::Length(fendrel::relative(1))})
        .child(settings_page::group(children, cx.app()));
  }
};

// Dividers stand between rows only: none for an empty card or a single row, and one fewer than the
// rows otherwise, so 7 rows give 6.
TEST(SettingsRows, CardsRowsAndCellsKeepTheirShape) {
  struct Case {
    std::size_t rows;
    std::size_t dividers;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{4, 3}, Case{7, 6}}) {
    SCOPED_TRACE(c.rows);
    fendrel::testing::TestAppContext cx;
    // The components and the palette are set up before the window opens, since the view draws with
    // the app's palette.
    cx.update([&](fendrel::App& app) {
      fendrel_component::init(app);
      app.set_global(tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true));
    });
    const std::optional<fendrel::AnyWindowHandle> window = fendrel::testing::open_view<ControlsRowsView>(
        cx, [&](fendrel::Context<ControlsRowsView>&) { return ControlsRowsView{c.rows, std::nullopt, true}; }, {fendrel::px(600), fendrel::px(600)});
    fendrel::testing::draw_frame(cx, *window, true);
    // Taken from the same theme and mode as the palette set above; a different one would match no
    // divider.
    const fendrel::Hsla line = tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true).divider;
    std::size_t dividers = 0;
    std::vector<float> heights;
    fendrel::testing::in_window(cx, *window, [&](Window& w, fendrel::App&) {
      for (const fendrel::Quad& quad : w.rendered_frame().scene.quads()) {
        // A divider is a quad one pixel high in the palette's divider colour; either test alone
        // could match something else.
        if (quad.bounds.size.height.value() == 1 && quad.background.solid == line) {
          ++dividers;
          // Inset 16 from both edges of the 600-wide card (its border is 1).
          EXPECT_EQ(quad.bounds.origin.x.value(), 17);
          // Each side loses 17, the 1 of border and the 16 of inset, so the line is 600 - 34 = 566
          // wide.
          EXPECT_EQ(quad.bounds.size.width.value(), 600 - 34);
        }
      }
    });
    EXPECT_EQ(dividers, c.dividers);
  }
}

// Uses one row with the slider cell disabled, in a window narrow enough to force the wrap.
TEST(SettingsRows, AWideCellWrapsUnderItsTextAndADisabledOneTakesNoInput) {
  fendrel::testing::TestAppContext cx;
  std::optional<fendrel::Entity<fendrel_base::slider::SliderState>> slider;
  cx.update([&](fendrel::App& app) {
    fendrel_component::init(app);
    app.set_global(tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true));
    // Starts at 0, the low end of 0 to 200, so a press in the middle of the cell would show as a
    // clear change if it were let through.
    slider = app.new_entity<fendrel_base::slider::SliderState>([](auto&) {
      return fendrel_base::slider::SliderState().min(0).max(200).step(5).default_amount(0);
    });
  });
  // At 360 the window is only 80 wider than the cell, which leaves too little room for the row's
  // text beside it.
  const std::optional<fendrel::AnyWindowHandle> window = fendrel::testing::open_view<ControlsRowsView>(
      cx, [&](fendrel::Context<ControlsRowsView>&) { return ControlsRowsView{1, slider, false}; }, {fendrel::px(360), fendrel::px(400)});
  fendrel::testing::TestWindow& w = fendrel::testing::test_window(cx, *window);
  // Turned on before the frame is drawn, so that drawing it produces the update read below; the
  // last update is the current tree.
  w.simulate_a11y_activation();
  fendrel::testing::draw_frame(cx, *window, true);
  std::optional<fendrel::A11yRect> cell;
  for (const auto& [id, n] : w.a11y_updates().back()->nodes)
    if (n.label == "Cell")
      cell = n.bounds;
  ASSERT_TRUE(cell);
  // The row's text ends 30 down (the card's border, 8 of padding and a
  // 13-pixel line); the cell would sit beside it otherwise.
  EXPECT_GE(cell->y0, 30) << "the 280-wide cell went under the row's text";
  // A press on the disabled slider changes nothing.
  const fendrel::Point<fendrel::Pixels> middle{fendrel::px(static_cast<float>((cell->x0 + cell->x1) / 2)),
                                               fendrel::px(static_cast<float>((cell->y0 + cell->y1) / 2))};
  // Both halves of a click are sent, so neither a handler on press nor one on release may move the
  // slider.
  w.simulate_input(fendrel::MouseDownEvent{middle, fendrel::MouseButton::Left, 1, {}, false});
  w.simulate_input(fendrel::MouseUpEvent{middle, fendrel::MouseButton::Left, 1, {}});
  // Lets work set off by the click finish, so that a late change would be seen too.
  cx.run_until_parked();
  EXPECT_EQ(cx.update([&](fendrel::App& app) { return slider->read(app).amount().end(); }), 0.0f);
}

// A window whose settings.json could not be read says so on both sections
// and writes nothing, whatever is changed.
TEST_F(SettingsFixture, AnUnreadableSettingsFileIsShownAndNeverWritten) {
  // This is well-formed JSON with bad values: the theme is given by its display name and not as
  // tokyo_night, and dark is a number and not a boolean.
  const std::string broken = R"({"theme": "Tokyo Night", "dark": 3})";
  // Takes the whole text of the file, unlike open_page, which is given members only.
  open_raw(broken, k_controls_tall);
  ASSERT_EQ(in_desktop([](Desktop& d, Window&, auto&) { return d.settings_error; }),
            std::optional<std::string>(std::string(settings::k_read_error)));
  for (const bool shortcuts : {false, true}) {
    in_desktop([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.show_section(shortcuts, w, dcx); });
    EXPECT_TRUE(shown(settings::k_read_error, A11yRole::Alert)) << (shortcuts ? "shortcuts" : "appearance");
  }
  // The loop above ended on the shortcuts section, and the steps begin with controls of the
  // Appearance section.
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.show_section(false, w, dcx); });
  // The order matters. The glass theme is chosen before the glass controls are used, the typeface
  // menu is opened before "Geist" is picked, and the shortcuts tab is opened before "Change Save
  // file".
  const std::vector<ControlsStep> every = {
      {"Zoom in"}, {"Tokyo Night theme", A11yRole::RadioButton}, {"Light", A11yRole::RadioButton}, {"Dark", A11yRole::RadioButton},
      {"Tavrolith Glass theme", A11yRole::RadioButton},
      {"Light", A11yRole::RadioButton}, {"Glass border", A11yRole::Switch}, {"Glass border", A11yRole::Switch},
      {"Glow border", A11yRole::RadioButton}, {"Reset surfaces"}, {"Cards", A11yRole::RadioButton}, {"Teal surface", A11yRole::RadioButton},
      {"Text typeface: Inter"}, {"Geist", A11yRole::RadioButton}, {"Reduce motion", A11yRole::Switch},
      {"Alert sounds", A11yRole::Switch}, {"Keyboard shortcuts", A11yRole::Tab}, {"Change Save file"}};
  // Uses EXPECT, so one control that is not found does not keep the rest from being tried.
  for (const ControlsStep& step : every) {
    SCOPED_TRACE(step.label);
    EXPECT_TRUE(click_shown(step.label, step.role));
  }
  // Follows straight on "Change Save file", so the chord is given as the new shortcut; "Reset all"
  // then exercises the other way of changing shortcuts.
  keys("ctrl-alt-j");
  ASSERT_TRUE(click("Reset all"));
  // A slider's step and the glass reset, back on the Appearance section.
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.show_section(false, w, dcx); });
  // The first of the glass sliders is the tint, as the check of glass.tint below confirms.
  const fendrel::Entity<fendrel_base::slider::SliderState> tint =
      in_desktop([](Desktop& d, Window&, auto&) { return d.glass_sliders.at(0); });
  with_app([&](fendrel::App& app) {
    tint.update(app, [](fendrel_base::slider::SliderState& s, fendrel::Context<fendrel_base::slider::SliderState>& scx) {
      // Sets the slider's state directly instead of dragging it; the page has to notice the change
      // and carry it into the settings.
      s.set_amount(fendrel_base::slider::SliderAmount::single(150), scx);
    });
  });
  frame();
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, auto&) { return d.settings.glass.tint; }), 150);
  EXPECT_TRUE(click_shown("Reset glass", A11yRole::Button));
  // The whole glass is compared with its defaults, so the tint must be back from 150 and no other
  // layer may differ.
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, auto&) { return d.settings.glass; }), settings::Glass{});
  frame();
  EXPECT_EQ(settings_file(), broken) << "the file is byte for byte as it was";
  // The glass preset was the last theme card clicked, and none of the resets since then has taken
  // the choice back.
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, auto&) { return d.settings.theme; }), settings::ThemeChoice::TavrolithGlass)
      << "the controls still change this window";
}

}  // namespace
}  // namespace desktop::shell
