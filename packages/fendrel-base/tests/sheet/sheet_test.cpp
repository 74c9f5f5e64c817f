// The base sheet in a window on the test platform: every closing request
// (Escape, backdrop presses of each button above, at and below a title
// band, with and without one) with the callbacks it calls and whether the
// input went on past the sheet, the flags that change that, and the host
// following the viewport.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialog/modal_fixture.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/view/view.h"
#include "fendrel_base/dialog/dialog.h"
#include "fendrel_base/sheet/sheet.h"

namespace fendrel_base::sheet {
namespace {

using namespace fendrel;
using fendrel::testing::PointerWindow;
using fendrel_base::testing::Beneath;
using fendrel_base::testing::ModalInput;

using fendrel_base::testing::k_backdrop;
using fendrel_base::testing::k_panel;

// The defaults describe a sheet whose backdrop captures presses and closes it, under a 34 px band.
// Cases name just the fields that differ, so a changed default alters the cases written as {} too.
struct Config {
  bool backdrop = true;
  // With no value, pass_through_height is not called at all and a press at y = 10 closes like one
  // lower down.
  std::optional<float> band = 34.0f;
  bool capture = true;
  bool close_on_backdrop = true;
  // `on_dismiss` stops the action it was called for.
  bool dismiss_stops = false;
};

// Held by shared_ptr in the harness, the view builder and the sheet's callbacks, so it outlives
// the element tree of a single frame. The callbacks write to the same log as the view beneath,
// which lets one comparison check both what ran and in which order.
struct Owner {
  explicit Owner(Config setup) : setup(setup) {}
  Config setup;
  // Empty until the first build, because a handle comes from the App. The harness dereferences it,
  // so a build has to run before that.
  std::optional<FocusHandle> focus;
  std::shared_ptr<Beneath> seen = std::make_shared<Beneath>();
  std::vector<std::string>& log() { return seen->log; }
};

// A sheet whose panel is the window's right 120 px, (280, 0) to (400, 300),
// blocking the mouse.
AnyElement build(const std::shared_ptr<Owner>& owner, App& app) {
  Owner& o = *owner;
  const Config& s = o.setup;
  fendrel_base::testing::ensure_trap_register(app);
  // Made once and reused by later builds. A new handle per build would leave the window's focus on
  // an old one, and Escape would no longer start from the sheet.
  if (!o.focus)
    o.focus.emplace(app.focus_handles());
  // The cases press at x = 100 to miss this panel and at x = 330 to hit it.
  Div panel = div().occlude().background(Fill(k_panel));
  panel.style().position = Position::Absolute;
  panel.style().inset.top = Length(px(0));
  panel.style().inset.right = Length(px(0));
  panel.style().size.width = Length(px(120));
  panel.style().size.height = Length(relative(1));
  // The qualified name is needed: the variable being declared is already in scope in its own
  // initializer, so a plain sheet(app) would name the variable instead of the function.
  Sheet sheet = fendrel_base::sheet::sheet(app)
                    .focus_handle(*o.focus)
                    .capture_backdrop_presses(s.capture)
                    .close_on_backdrop(s.close_on_backdrop)
                    .on_dismiss([owner](Window&, App& app) {
                      // Logged before propagation is stopped. Stopping affects who hears the
                      // action further out and not the sheet's own closing, so the dismiss_stops
                      // case still expects both entries.
                      owner->log().push_back("dismiss");
                      if (owner->setup.dismiss_stops)
                        app.set_propagate_event(false);
                    })
                    .on_close([owner](const ClickEvent& click, Window&, App&) {
                      owner->log().push_back(fendrel_base::testing::close_entry(click));
                    })
                    .content(std::move(panel));
  // auto(std::move(sheet)) moves the variable into a temporary for the builder call, so assigning
  // the result back is not a move from the variable into itself.
  if (s.band)
    sheet = auto(std::move(sheet)).pass_through_height(px(*s.band));
  if (s.backdrop) {
    Div backdrop = fendrel_base::testing::full_size(k_backdrop);
    sheet = auto(std::move(sheet)).backdrop(std::move(backdrop));
  }
  std::vector<AnyElement> children;
  children.push_back(into_any_element(std::move(sheet)));
  return fendrel_base::testing::beneath(o.seen, std::move(children));
}

struct Harness {
  explicit Harness(Config setup)
      : owner(std::make_shared<Owner>(setup)), window([o = owner](Window&, App& app) { return build(o, app); }) {
    // The key cases need this step and the next: bindings that turn keystrokes into actions, and
    // focus inside the sheet for those actions to start from.
    window.cx.update([](App& app) { fendrel_base::testing::bind_modal_keys(app); });
    window.with_window([&](Window& w, App&) { w.focus(*owner->focus); });
  }
  // Must stay declared before window: members are initialized in declaration order, and the
  // window's build lambda copies this pointer while it is constructed.
  std::shared_ptr<Owner> owner;
  PointerWindow window;
};

TEST(SheetTest, ClosingRequestsAskTheOwnerAndEscapeGoesOn) {
  const std::vector<std::string> closed = {"dismiss", "close"};
  const std::vector<std::string> none = {};
  // At x = 100 the three helpers land left of the panel, so y alone decides between the band and
  // the rest of the backdrop.
  const auto left = [](float y) { return ModalInput::press(100, y); };
  const auto right = [](float y) { return ModalInput::press(100, y, MouseButton::Right); };
  const auto middle = [](float y) { return ModalInput::press(100, y, MouseButton::Middle); };
  const ModalInput escape = ModalInput::keys("escape");

  struct Case {
    const char* why;
    Config setup;
    ModalInput input;
    std::vector<std::string> log;
    // Empty when the input was consumed; otherwise the kind of input that got past the sheet.
    const char* went_on;
  };
  // The band excludes its lower edge: with a height of 34, a press at y = 10 passes through and
  // one at y = 34 is captured.
  const Case cases[] = {
      {"Escape asks to close and reaches the Cancel listener further out", {}, escape, closed, "action"},
      {"a callback that stops Escape keeps it from going further", {.dismiss_stops = true}, escape, closed, ""},
      {"Enter means nothing to a sheet", {}, ModalInput::keys("enter"), none, ""},
      {"a left press on the backdrop closes", {}, left(250), closed, ""},
      {"a left press at the band's edge counts", {}, left(34), closed, ""},
      {"a left press in the band reaches the title bar", {}, left(10), {"band"}, "press"},
      {"without a band a press near the top closes", {.band = std::nullopt}, left(10), closed, ""},
      {"a right press is consumed", {}, right(250), none, ""},
      {"a middle press is consumed", {}, middle(250), none, ""},
      {"a right press in the band reaches the title bar", {}, right(10), {"band"}, "press"},
      {"a press on the content is not a backdrop press", {}, ModalInput::press(330, 250), none, "press"},
      {"close_on_backdrop off: consumed, stays open", {.close_on_backdrop = false}, left(250), none, ""},
      {"close_on_backdrop off, right press: consumed", {.close_on_backdrop = false}, right(250), none, ""},
      {"not capturing: presses go on beneath", {.capture = false}, left(250), {"hovered"}, "press"},
      {"not capturing: the band is beneath as usual", {.capture = false}, left(10), {"band"}, "press"},
      {"no backdrop: presses outside the content are not seen", {.backdrop = false}, left(250), {"hovered"}, "press"},
      {"no backdrop: Escape still asks", {.backdrop = false}, escape, closed, "action"},
  };
  // A new harness per case starts with an empty log and an open sheet. The log is compared whole,
  // so an extra entry or a changed order fails too.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.why) + " (" + c.input.describe() + ")");
    Harness h(c.setup);
    fendrel_base::testing::deliver(h.window, c.input);
    EXPECT_EQ(h.owner->log(), c.log);
    EXPECT_EQ(h.owner->seen->went_on(), c.went_on);
  }
}

// The sheet lets Escape go on by default, so one keystroke runs its two callbacks and then the
// dialog's, from the inside out.
TEST(SheetTest, EscapeInASheetInsideADialogClosesBoth) {
  std::vector<std::string> log;
  std::optional<FocusHandle> focus;
  // The callbacks hold log and focus by reference, so both are declared before the window and
  // outlive it.
  PointerWindow window([&](Window&, App& app) {
    fendrel_base::testing::ensure_trap_register(app);
    if (!focus)
      focus.emplace(app.focus_handles());
    Sheet inner = sheet(app)
                      .focus_handle(*focus)
                      .on_dismiss([&](Window&, App&) { log.push_back("sheet dismiss"); })
                      .on_close([&](const ClickEvent&, Window&, App&) { log.push_back("sheet close"); });
    return into_any_element(dialog::dialog(app)
                                .on_cancel([&](const ClickEvent&, Window&, App&) {
                                  log.push_back("dialog cancel");
                                  return true;
                                })
                                .child(std::move(inner)));
  });
  window.cx.update([](App& app) { fendrel_base::testing::bind_modal_keys(app); });
  window.with_window([&](Window& w, App&) { w.focus(*focus); });
  fendrel_base::testing::deliver(window, ModalInput::keys("escape"));
  EXPECT_EQ(log, (std::vector<std::string>{"sheet dismiss", "sheet close", "dialog cancel"}));
}

TEST(SheetTest, TheHostCoversTheViewportInEveryFrame) {
  Harness h(Config{});
  // Finds the backdrop by its colour in the latest scene. If no quad has it, the bounds are zero
  // and the size checks fail.
  const auto backdrop_bounds = [&] {
    for (const Quad& quad : h.window.scene().quads())
      if (quad.background.solid == k_backdrop)
        return quad.bounds;
    return Bounds<ScaledPixels>{};
  };
  EXPECT_EQ(backdrop_bounds().size.width.value(), 400);
  EXPECT_EQ(backdrop_bounds().size.height.value(), 300);
  // One side shrinks and the other grows (400 × 300 to 300 × 500), so bounds kept from the first
  // frame would fail both checks.
  h.window.window().simulate_resize({px(300), px(500)});
  h.window.frame();
  EXPECT_EQ(backdrop_bounds().size.width.value(), 300);
  EXPECT_EQ(backdrop_bounds().size.height.value(), 500);
  // The press catcher follows: a press low in the taller window closes.
  fendrel_base::testing::deliver(h.window, ModalInput::press(50, 450));
  // y = 450 lies below the old height of 300, and x = 50 is left of the panel, which now starts at
  // 300 - 120 = 180.
  EXPECT_EQ(h.owner->log(), (std::vector<std::string>{"dismiss", "close"}));
}

}  // namespace
}  // namespace fendrel_base::sheet
