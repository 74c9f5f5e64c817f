// Touch selection drawn headless through the gallery's window root against
// its references: the "touch" view with its stand-in input's handles and
// three-entry menu; handles on a one-line and a two-line selection; edit
// menus of one and three entries; a menu flipped below a selection near the
// window's top. The stand-in's drags and entries, run through the program,
// reach its standard output.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/tool_run.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_component/theme/theme.h"
#include "fendrel_component/touch/overlay.h"
#include "gallery_views.h"
#include "touch_view.h"

namespace fendrel_component::gallery {
namespace {

using namespace fendrel;
using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

// Takes left, top, width and height. The scenes below pass a width of 0, so each rectangle is a
// caret-like line standing at one end of a selection.
Bounds<Pixels> touch_rect(float x, float y, float w, float h) { return {{px(x), px(y)}, {px(w), px(h)}}; }

// One fixed touch selection over a light page.
struct TouchScene {
  // Both ends of the selection and the three visibility flags, filled in by touch_scene_range.
  touch::TouchSelectionGeometry geometry;
  // Handed to SharedString::from_static, so the pointers must stay valid for as long as the
  // program runs; the scenes below pass string literals. Left empty when a scene has no menu.
  std::vector<const char*> labels;
  // On by default: a scene that wants its menu alone has to pass false as the third initialiser.
  bool handles = true;

  // Builds a new overlay on each render from the scene's fixed values, so nothing carries over
  // from one frame to the next.
  Div render(Window& window, Context<TouchScene>& cx) {
    // A local copy for the geometry callback to capture by value, so the callback needs neither
    // this entity nor this stack frame when it is called.
    const touch::TouchSelectionGeometry shown = geometry;
    std::vector<touch::EditMenuItem> items;
    for (const char* label : labels)
      items.push_back(touch::EditMenuItem::make(SharedString::from_static(label), [](Window&, App&) {}));
    touch::TouchSelectionOverlay overlay(ElementId("touch-scene"),
                                         [shown](const Window&, const App&) { return std::optional(shown); });
    // The builder call runs on a temporary that overlay was moved into, so its result is assigned
    // back without the assignment reading from the object it writes to.
    overlay = auto(std::move(overlay)).items(std::move(items));
    // The callback does nothing because these scenes are never dragged. With handles false no drag
    // callback is given to the overlay at all.
    if (handles)
      overlay = auto(std::move(overlay)).handles([](touch::SelectionEdge, TouchPhase, Point<Pixels>, Window&, App&) {});
    // Fills the window in both directions, and takes the overlay's elements as its children.
    Div page = div().size(Size<Length>{Length(relative(1)), Length(relative(1))});
    for (AnyElement& element : std::move(overlay).into_elements(window, cx.app()))
      page.push_child(std::move(element));
    return page;
  }
};

// Marks both ends visible in every scene, so the scenes differ only in where the ends lie and
// whether the menu is up.
touch::TouchSelectionGeometry touch_scene_range(Bounds<Pixels> start, Bounds<Pixels> end, bool menu) {
  touch::TouchSelectionGeometry g;
  g.start = start;
  g.end = end;
  g.start_visible = true;
  g.end_visible = true;
  g.menu_visible = menu;
  return g;
}

// The scene is moved out of the by-value parameter into the new entity, so the builder callback
// can run only once for each call.
AnyView touch_scene(App& app, TouchScene scene) {
  return AnyView(app.new_entity<TouchScene>([&](Context<TouchScene>&) { return std::move(scene); }));
}

AnyView make_one_line_handles(App& app) {
  // Both ends share y 60, so the selection is a single run 120 wide, from x 60 to x 180. The
  // handles come from the field's default.
  return touch_scene(app, {touch_scene_range(touch_rect(60, 60, 0, 20), touch_rect(180, 60, 0, 20), false), {}});
}
AnyView make_two_line_handles(App& app) {
  // The end lies left of the start (70 against 150) but 24 lower, which makes it the end of a
  // second line: the first caret spans y 40 to 60, the second 64 to 84.
  return touch_scene(app, {touch_scene_range(touch_rect(150, 40, 0, 20), touch_rect(70, 64, 0, 20), false), {}});
}
AnyView make_one_entry_menu(App& app) {
  // Start and end are the same rectangle, so this is a bare caret at x 120 with nothing selected.
  return touch_scene(app, {touch_scene_range(touch_rect(120, 90, 0, 20), touch_rect(120, 90, 0, 20), true),
                           {"Paste"},
                           false});
}
AnyView make_three_entry_menu(App& app) {
  // The selection's top at y 90 leaves 90 pixels of the window above it for the menu.
  return touch_scene(app, {touch_scene_range(touch_rect(60, 90, 0, 20), touch_rect(180, 90, 0, 20), true),
                           {"Cut", "Copy", "Paste"},
                           false});
}
AnyView make_flipped_menu(App& app) {
  // Only 14 pixels lie above this selection, while its bottom at y 34 leaves 106 of the window's
  // 140 below. The handles stay on here, unlike in the other two menu scenes, so the picture also
  // covers the menu together with them.
  return touch_scene(
      app, {touch_scene_range(touch_rect(60, 14, 0, 20), touch_rect(180, 14, 0, 20), true), {"Copy", "Select All"}});
}

// Makes a shell of its own for each draw, so no run inherits state from an earlier shell. Reduced
// motion keeps the picture from depending on how far an animation has got.
base::Result<HeadlessRunResult> touch_draw(const GalleryView& view) {
  GalleryShell shell = component_gallery_shell();
  ShellRunOptions options;
  options.reduce_motion = true;
  return run_shell_headless(shell, view, options);
}

TEST(TouchView, TheStandInsHandlesAndMenuMatchTheirReference) {
  fendrel::testing::use_test_fonts();
  GalleryShell shell = component_gallery_shell();
  // The pointer comes from this shell, which therefore has to stay in scope until the draw is
  // done.
  const GalleryView* view = shell.find_view("touch");
  ASSERT_NE(view, nullptr);
  const base::Result<HeadlessRunResult> drawn = touch_draw(*view);
  ASSERT_TRUE(drawn) << drawn.error().message;
  fendrel::testing::expect_matches_reference(drawn->pixels,
                                             {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                             "gallery-touch");
}

TEST(TouchView, HandlesAndMenusMatchTheirReferences) {
  fendrel::testing::use_test_fonts();
  struct Case {
    const char* reference;
    // A plain function pointer, which fits the make member of GalleryView used below.
    AnyView (*make)(App&);
  };
  for (const Case& c : {Case{"touch-handles-one-line", &make_one_line_handles},
                        Case{"touch-handles-two-lines", &make_two_line_handles},
                        Case{"touch-menu-one-entry", &make_one_entry_menu},
                        Case{"touch-menu-three-entries", &make_three_entry_menu},
                        Case{"touch-menu-flipped-below", &make_flipped_menu}}) {
    SCOPED_TRACE(c.reference);
    // Built on the spot rather than looked up in the shell, so these scenes need no entry in the
    // gallery. The reference name doubles as the view's name, and the 240 by 140 size is what the
    // scenes' coordinates are laid out for.
    const GalleryView view{c.reference, "", {Pixels(240), Pixels(140)}, c.make};
    const base::Result<HeadlessRunResult> drawn = touch_draw(view);
    ASSERT_TRUE(drawn) << drawn.error().message;
    fendrel::testing::expect_matches_reference(drawn->pixels,
                                               {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                               c.reference);
  }
}

// Through the program: a drag from the end handle's knob, then a click on
// the menu's last "Copy", each reported on standard output.
TEST(TouchView, TheStandInPrintsItsDragsAndEntries) {
  fendrel::testing::use_test_fonts();
  // Five pixels below the bottom of the end caret. The casts drop any fraction, and the same
  // string serves both as the drag's start in the script and as the position expected in the
  // output, so the two cannot drift apart.
  const std::string knob = std::to_string(static_cast<int>(k_touch_owner_end_x)) + "," +
                           std::to_string(static_cast<int>(k_touch_owner_caret_y + k_touch_owner_caret_height + 5));
  std::filesystem::create_directories(FENDREL_COMPONENT_GALLERY_OUTPUT);
  // Both display variables are removed from the program's environment, so the run cannot depend on
  // a desktop session. The single quotes keep the script, with its spaces and semicolon, one
  // argument.
  const fendrel::testing::ToolRun run = fendrel::testing::run_tool(
      "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(FENDREL_COMPONENT_GALLERY),
      "--headless --view touch --png " +
          (std::filesystem::path(FENDREL_COMPONENT_GALLERY_OUTPUT) / "touch-script.png").string() +
          " --script 'drag " + knob + " 300,330; click 226,264'");
  EXPECT_NE(run.output.find("touch: drag end started " + knob), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("touch: drag end moved"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("touch: drag end ended 300,330"), std::string::npos) << run.output;
  // Entries are counted from 0, so the last of the three is number 2.
  EXPECT_NE(run.output.find("touch: entry 2 Copy"), std::string::npos) << run.output;
  // The click must report its own entry and not the first one as well.
  EXPECT_EQ(run.output.find("touch: entry 0"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace fendrel_component::gallery
