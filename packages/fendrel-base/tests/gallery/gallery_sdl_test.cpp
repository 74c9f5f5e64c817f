// Gallery views in a real SDL window under a private Xvfb, driven through
// XTest. In `controls`: a click flips a checkbox, Tab and Space toggle a
// switch, a dragged slider thumb changes the value, and a press on the
// disabled switch never reaches the container that counts presses. In
// `scrolling`: a sideways wheel over the wide table scrolls the table and a
// vertical one scrolls the page around it, and the virtual list's thumb
// dragged to the middle of its track shows the rows around 50,000. In
// `modal`: a click opens the dialog, Tab keeps the focus ring inside it,
// Escape closes it. In `overlays`: a tooltip waits for its delay and a
// neighbour's comes at once, and a popover opened at the right edge stays
// inside the window. In `display-map`: narrowing the window re-wraps the
// text into more rows, a wheel notch scrolls whole display rows past a
// folded block, and a fold button hides its block's lines and shows them
// again. In `token-lines`: narrowing the window moves a chip whole to the
// next row, and widening it brings the chip back. In `text-area`: letters
// typed on the keyboard, accented ones too, reach the focused input alone,
// and the window then shows what a headless run of the view preset with the
// same text shows. In `code-editor`: a click on a fold chevron unfolds its
// block and another folds one. In `form`: keyboard editing in each input
// shows what the same script draws headless; text that another X client
// (xclip) holds on the clipboard is pasted into the inputs and dealt out to
// their cursors, and text copied or cut in an input reaches that client,
// except from the masked input; a drag held below the text area scrolls it
// and selects until the release; double and triple clicks select a word and
// a line. In `document-outline`: a reply streamed in pieces on the view's
// timer shows a generation that counts up and ends at the newest one. In
// `markdown-mixed`: a sideways wheel over the wide table moves the table
// and leaves the page, a vertical one scrolls the page and leaves the
// table, and a click on the linked picture reaches the link callback once.
// In `markdown-select`: drags and select-all copy plain text or markdown,
// only the web link opens, and with --find the match below the fold shows
// highlighted in view and "Next" scrolls on to the next one.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <fstream>
#include <iterator>
#include <span>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "controls_view.h"
#include "display_map_view.h"
#include "document_outline_view.h"
#include "form_view.h"
#include "fendrel/app/application.h"
#include "fendrel/color/hsla.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/sdl/sdl_window.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/x11/x_session.h"
#include "base/bounded_file.h"
#include "base/system.h"
#include "fendrel/window/window.h"
#include "gallery_headless.h"
#include "fendrel_base/theme/theme.h"
#include "gallery_script.h"
#include "gallery_window_run.h"
#include "markdown_mixed_view.h"
#include "markdown_select_view.h"
#include "modal_view.h"
#include "overlays_view.h"
#include "scrolling_view.h"
#include "selection_view.h"
#include "stream_view.h"
#include "text_input_views.h"
#include "token_lines_view.h"

namespace fendrel_base::gallery {
namespace {

using namespace std::chrono_literals;
using namespace fendrel;
namespace ft = fendrel::testing;

// Where the controls are, by their accessibility labels: the window draws
// with the same fonts as a headless run of the same process.
using Places = std::map<std::string, A11yRect>;

Places places_of_controls(const GalleryView& view, std::string_view script = "") {
  HeadlessRunOptions options;
  options.a11y = true;
  if (!script.empty()) {
    base::Result<std::vector<ScriptStep>> steps = parse_script(script);
    if (!steps) {
      ADD_FAILURE() << steps.error().message;
      return {};
    }
    options.script = std::move(*steps);
  }
  base::Result<HeadlessRunResult> run = run_gallery_headless(view, options);
  Places places;
  if (!run) {
    ADD_FAILURE() << run.error().message;
    return places;
  }
  for (const auto& [id, node] : run->a11y->nodes) {
    if (node.label && node.bounds)
      places[*node.label] = *node.bounds;
  }
  return places;
}

// What the test reads of the view after each step. Plain value.
struct Seen {
  std::optional<unsigned long> x_window;
  bool active = false;
  checkbox::CheckboxState option_a = checkbox::CheckboxState::Unchecked;
  bool switch_a = false;
  float single = 0;
  int disabled_presses = 0;
  // The scrolling view's parts; none in another view.
  std::optional<ScrollingSnapshot> scrolling;
  // The modal view's state; none in another view.
  std::optional<ModalSnapshot> modal;
  // The overlays view's state; none in another view.
  std::optional<OverlaysSnapshot> overlays;
  // The display-map view's state; none in another view.
  std::optional<DisplayMapSnapshot> display_map;
  // The token-lines view's last layout; none in another view.
  std::optional<TokenLinesSnapshot> token_lines;
  // The text input views' inputs; none in another view.
  std::optional<TextInputsSnapshot> text_inputs;
  // The form view's inputs; none in another view.
  std::optional<FormSnapshot> form;
  // The document-outline view's stream; none in another view or without
  // --stream.
  std::optional<DocumentOutlineSnapshot> document_outline;
  // The selection view's selection and label places; none in another view.
  std::optional<SelectionViewSnapshot> selection;
  // The stream view's feed and scroll position; none in another view.
  std::optional<StreamViewSnapshot> stream;
  // The markdown-mixed view's page, wide table and links; none in another
  // view.
  std::optional<MarkdownMixedSnapshot> markdown_mixed;
  // The markdown-select view's copy mode and selected text; none in another
  // view.
  std::optional<MarkdownSelectSnapshot> markdown_select;
  // The application's clock when the state was read.
  Instant now{};
  // The X client, for steps that read the screen back.
  ft::XClient* client = nullptr;
};

using Step = window_test::Step<Seen>;

// A press, a turn, then the release, so the shell sees them apart.
std::vector<Step> click_at(int x, int y) {
  return {
      {fmt::format("move to {},{}", x, y), [=](ft::XClient& c, const Seen&) { c.move_pointer(x, y); }, nullptr},
      {"press", [](ft::XClient& c, const Seen&) { c.button(1, true); }, nullptr},
      {"release", [](ft::XClient& c, const Seen&) { c.button(1, false); }, nullptr},
  };
}

// Longer than a double click takes, so that the next press counts as a
// first one again.
Step pause_past_double_click() {
  auto start = std::make_shared<std::optional<Instant>>();
  return {"a pause past the double-click time", [start](ft::XClient&, const Seen& seen) { *start = seen.now; },
          [start](const Seen& seen) { return *start && seen.now - **start >= 600ms; }};
}

int centre_x(const A11yRect& r) { return static_cast<int>((r.x0 + r.x1) / 2); }
int centre_y(const A11yRect& r) { return static_cast<int>((r.y0 + r.y1) / 2); }

// Opens the view in a window of a fresh Xvfb, waits until it is drawn and
// has the keyboard focus, then runs `steps`, each until it holds. Returns the
// failure ("" when every step held) and what was seen last.
std::pair<std::string, Seen> run_in_window(const GalleryView& view, std::vector<Step> steps, GalleryInput input = {}) {
  std::optional<Entity<ControlsModel>> model;
  window_test::WindowRun<Seen> run;
  run.input = std::move(input);
  run.made = [&model](App& app, const AnyView& root) { model = controls_model(app, root); };
  run.read = [&model](Window& window, App& app, const AnyView& root, Seen& seen) {
    if (model) {
      const ControlsModel& m = model->read(app);
      seen.option_a = m.checkboxes[0];
      seen.switch_a = m.switches[0];
      seen.single = m.single.read(app).amount().end();
      seen.disabled_presses = m.disabled_presses;
    }
    seen.scrolling = scrolling_snapshot(app, root);
    seen.modal = modal_snapshot(app, root);
    seen.overlays = overlays_snapshot(app, root);
    seen.display_map = display_map_snapshot(app, root);
    seen.token_lines = token_lines_snapshot(app, root);
    seen.text_inputs = text_inputs_snapshot(window, app, root);
    seen.form = form_snapshot(window, app, root);
    seen.document_outline = document_outline_snapshot(app, root);
    seen.selection = selection_view_snapshot(window, app, root);
    seen.stream = stream_view_snapshot(app, root);
    seen.markdown_mixed = markdown_mixed_snapshot(app, root);
    seen.markdown_select = markdown_select_snapshot(window, app, root);
    seen.now = app.background_executor().now();
  };
  return window_test::run_window_steps<Seen>(view, std::move(steps), std::move(run));
}

class GallerySdl : public ::testing::Test {
 protected:
  virtual const char* view_name() const { return "controls"; }

  void SetUp() override {
    ft::use_test_fonts();
    m_view = find_gallery_view(view_name());
    ASSERT_NE(m_view, nullptr);
    m_places = places_of_controls(*m_view);
  }

  const A11yRect& place(const std::string& label) {
    auto found = m_places.find(label);
    if (found == m_places.end()) {
      ADD_FAILURE() << "no control is labelled " << label;
      static const A11yRect nowhere{};
      return nowhere;
    }
    return found->second;
  }

  const GalleryView* m_view = nullptr;
  Places m_places;
};

TEST_F(GallerySdl, AClickFlipsACheckbox) {
  const A11yRect& box = place("Option A");
  std::vector<Step> steps = click_at(centre_x(box), centre_y(box));
  steps.push_back({"the box is checked", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) { return seen.option_a == checkbox::CheckboxState::Checked; }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "");
}

// The first button starts focused: five Tabs reach the first switch (past
// the second button and the three boxes) and Space toggles it.
TEST_F(GallerySdl, TabThenSpaceTogglesASwitch) {
  std::vector<Step> steps;
  for (int i = 0; i < 5; ++i)
    for (Step& step : window_test::tap_key<Seen>("Tab"))
      steps.push_back(std::move(step));
  for (Step& step : window_test::tap_key<Seen>("space"))
    steps.push_back(std::move(step));
  steps.push_back({"the switch is on", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) { return seen.switch_a; }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "");
  EXPECT_EQ(seen.option_a, checkbox::CheckboxState::Unchecked) << "Space clicked only the focused control";
}

// The single slider's thumb stands at 40 % of its 160-pixel track; dragged
// 48 pixels right it stands at 70.
TEST_F(GallerySdl, DraggingASliderThumbChangesItsValue) {
  const A11yRect& track = place("Single value");
  const int y = centre_y(track);
  const int from = static_cast<int>(track.x0 + 0.4 * (track.x1 - track.x0));
  std::vector<Step> steps = {
      {"move onto the thumb", [=](ft::XClient& c, const Seen&) { c.move_pointer(from, y); }, nullptr},
      {"press", [](ft::XClient& c, const Seen&) { c.button(1, true); }, nullptr},
  };
  for (int dx = 8; dx <= 48; dx += 8)
    steps.push_back({fmt::format("drag by {}", dx), [=](ft::XClient& c, const Seen&) { c.move_pointer(from + dx, y); },
                     nullptr});
  steps.push_back({"release", [](ft::XClient& c, const Seen&) { c.button(1, false); },
                   [](const Seen& seen) { return seen.single != 40; }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "");
  EXPECT_NEAR(seen.single, 70, 1);
}

// The disabled switch keeps the press; the disabled checkbox after it lets
// its press through to the container, so once that one is counted the
// switch's press was handled and did not count.
TEST_F(GallerySdl, APressOnTheDisabledSwitchLeavesTheCounterUnchanged) {
  const A11yRect& toggle = place("Disabled switch");
  const A11yRect& box = place("Disabled checkbox");
  std::vector<Step> steps = click_at(centre_x(toggle), centre_y(toggle));
  for (Step& step : click_at(centre_x(box), centre_y(box)))
    steps.push_back(std::move(step));
  steps.push_back({"the checkbox's press is counted", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) { return seen.disabled_presses > 0; }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "");
  EXPECT_EQ(seen.disabled_presses, 1);
}

// ---------------------------------------------------------------------------
// The scrolling view

class GallerySdlScrolling : public GallerySdl {
 protected:
  const char* view_name() const override { return "scrolling"; }
};

// A press and release of a wheel button: X reports each notch of a wheel so
// (4 up, 5 down, 6 left, 7 right).
std::vector<Step> wheel(int button, const char* name) {
  return {
      {fmt::format("{} press", name), [=](ft::XClient& c, const Seen&) { c.button(button, true); }, nullptr},
      {fmt::format("{} release", name), [=](ft::XClient& c, const Seen&) { c.button(button, false); }, nullptr},
  };
}

float page_scrolled(const Seen& seen) { return seen.scrolling ? seen.scrolling->page_scrolled : -1; }
float table_scrolled(const Seen& seen) { return seen.scrolling ? seen.scrolling->table_scrolled : -1; }

// Over the table, a notch to the right (X's button 7) moves the table towards
// its end and leaves the page; a notch down then moves the page and leaves
// the table where it was.
TEST_F(GallerySdlScrolling, OverTheTableASidewaysWheelScrollsTheTableAndAVerticalOneThePage) {
  const A11yRect& page = place("Page");
  const A11yRect& table = place("Wide table");
  // Inside both: the table's top part, which the page shows at rest.
  const int x = centre_x(page);
  const int y = static_cast<int>(table.y0 + (page.y1 - table.y0) / 2);
  auto sideways = std::make_shared<float>(-1);
  std::vector<Step> steps = {
      {fmt::format("move over the table at {},{}", x, y), [=](ft::XClient& c, const Seen&) { c.move_pointer(x, y); },
       nullptr},
  };
  for (Step& step : wheel(7, "wheel right"))
    steps.push_back(std::move(step));
  steps.push_back({"the table has scrolled sideways and the page has not", [](ft::XClient&, const Seen&) {},
                   [sideways](const Seen& seen) {
                     *sideways = table_scrolled(seen);
                     return table_scrolled(seen) > 0 && page_scrolled(seen) == 0;
                   }});
  for (Step& step : wheel(5, "wheel down"))
    steps.push_back(std::move(step));
  steps.push_back({"the page has scrolled down", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) { return page_scrolled(seen) > 0; }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "") << "page " << page_scrolled(seen) << ", table " << table_scrolled(seen);
  EXPECT_EQ(table_scrolled(seen), *sideways) << "the vertical wheel left the table where it was";
}

// The thumb stands at the top of the 200 px track: its 48 px slot, inset by
// 4, centred 24 px down and 8 px in from the list's right edge. Grabbed at
// its centre and dragged to the track's middle, it puts the list half way
// through its 2,000,000 px: the rows around 50,000.
TEST_F(GallerySdlScrolling, DraggingTheVirtualListsThumbToTheMiddleShowsTheRowsAround50000) {
  const A11yRect& list = place("Virtual list");
  const int x = static_cast<int>(list.x1) - 8;
  const int from = static_cast<int>(list.y0) + 24;
  const int to = centre_y(list);
  std::vector<Step> steps = {
      {"move onto the thumb", [=](ft::XClient& c, const Seen&) { c.move_pointer(x, from); }, nullptr},
      {"the first rows show", [](ft::XClient&, const Seen&) {},
       [](const Seen& seen) { return seen.scrolling && seen.scrolling->shown_rows; }},
      {"press", [](ft::XClient& c, const Seen&) { c.button(1, true); }, nullptr},
  };
  for (int y = from + 10; y < to; y += 10)
    steps.push_back({fmt::format("drag to {}", y), [=](ft::XClient& c, const Seen&) { c.move_pointer(x, y); }, nullptr});
  steps.push_back({fmt::format("drag to the middle, {}", to), [=](ft::XClient& c, const Seen&) { c.move_pointer(x, to); },
                   nullptr});
  steps.push_back({"release", [](ft::XClient& c, const Seen&) { c.button(1, false); },
                   [](const Seen& seen) {
                     return seen.scrolling && seen.scrolling->shown_rows && seen.scrolling->shown_rows->first > 40'000;
                   }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "");
  ASSERT_TRUE(seen.scrolling && seen.scrolling->shown_rows);
  const auto [first, last] = *seen.scrolling->shown_rows;
  // A pixel of the pointer is some 660 rows; the middle of the track shows
  // rows 49,996 to 50,005.
  EXPECT_GE(first, 49'000u);
  EXPECT_LE(last, 51'000u);
  EXPECT_LE(last - first, 10u) << first << " to " << last << ": ten rows, or parts of eleven, meet the 200 px";
}

// A drag that starts on the second item and is held near the list's
// bottom edge keeps the list scrolling and the pick growing past the ten
// items in view at rest; the release ends it, the pick still starting at the
// pressed item.
TEST_F(GallerySdlScrolling, ADragHeldAtTheBottomEdgeScrollsThePickListAndExtendsThePick) {
  const A11yRect& list = place("Drag to pick");
  const int x = centre_x(list);
  const int pressed = static_cast<int>(list.y0) + 30;
  const int edge = static_cast<int>(list.y1) - 4;
  std::vector<Step> steps = {
      {"move onto the second item", [=](ft::XClient& c, const Seen&) { c.move_pointer(x, pressed); }, nullptr},
      {"press", [](ft::XClient& c, const Seen&) { c.button(1, true); },
       [](const Seen& seen) { return seen.scrolling && seen.scrolling->picked; }},
      {"drag to the middle", [=](ft::XClient& c, const Seen&) { c.move_pointer(x, centre_y(list)); }, nullptr},
      {"hold near the bottom edge", [=](ft::XClient& c, const Seen&) { c.move_pointer(x, edge); },
       [](const Seen& seen) {
         return seen.scrolling && seen.scrolling->picks_scrolled > 0 && seen.scrolling->picked &&
                seen.scrolling->picked->second > 10;
       }},
      {"release", [](ft::XClient& c, const Seen&) { c.button(1, false); }, nullptr},
  };
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "");
  ASSERT_TRUE(seen.scrolling && seen.scrolling->picked);
  EXPECT_EQ(seen.scrolling->picked->first, 2u);
  EXPECT_LE(seen.scrolling->picked->second, 40u);
}

// ---------------------------------------------------------------------------
// The modal view

class GallerySdlModal : public GallerySdl {
 protected:
  const char* view_name() const override { return "modal"; }

  // Where the dialog's parts are while it is open, from a headless run that
  // opened it with the same click.
  Places dialog_places() {
    const A11yRect& opener = place("Open dialog");
    return places_of_controls(*m_view, fmt::format("click {},{}", centre_x(opener), centre_y(opener)));
  }
};

// The box around every pixel of `image` that `wanted` takes; none when it
// takes none.
template <class Wanted>
std::optional<A11yRect> box_of_pixels(const ft::ScreenImage& image, Wanted&& wanted) {
  std::optional<A11yRect> box;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (!wanted(image.at(x, y)))
        continue;
      const auto fx = static_cast<double>(x);
      const auto fy = static_cast<double>(y);
      if (!box) {
        box = A11yRect{fx, fy, fx + 1, fy + 1};
        continue;
      }
      box->x0 = std::min(box->x0, fx);
      box->y0 = std::min(box->y0, fy);
      box->x1 = std::max(box->x1, fx + 1);
      box->y1 = std::max(box->y1, fy + 1);
    }
  }
  return box;
}

// The focus ring's orange, also seen through a layer's dim backdrop; no
// other part of the view is orange.
bool is_ring(const ft::ScreenColor& c) { return c.r > c.g && c.r - c.b > 100 && c.g - c.b > 50; }

// The box around every pixel of the ring's colour in the window's 600 × 400
// (at the screen's origin); none when the ring shows nowhere.
std::optional<A11yRect> ring_box(ft::XClient& client) {
  base::Result<ft::ScreenImage> image = client.capture(0, 0, 600, 400);
  if (!image)
    return std::nullopt;
  return box_of_pixels(*image, is_ring);
}

bool inside(const A11yRect& inner, const A11yRect& outer) {
  return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

// A click on the trigger opens the dialog with the focus on its box. Each
// Tab then moves the ring, and every pixel of its colour stays inside the
// dialog's panel through five Tabs (the panel's four controls and round
// again); Escape closes the dialog.
TEST_F(GallerySdlModal, TabKeepsTheFocusRingInsideTheOpenDialogAndEscapeClosesIt) {
  const A11yRect& opener = place("Open dialog");
  const Places open = dialog_places();
  ASSERT_TRUE(open.contains("Terms dialog"));
  const A11yRect panel = open.at("Terms dialog");
  std::vector<Step> steps = click_at(centre_x(opener), centre_y(opener));
  steps.push_back({"the dialog is open", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) { return seen.modal && seen.modal->dialog_open; }});
  auto last = std::make_shared<std::optional<A11yRect>>();
  auto ring_moved_inside = [panel, last](const Seen& seen) {
    if (!seen.client)
      return false;
    const std::optional<A11yRect> box = ring_box(*seen.client);
    if (!box || !inside(*box, panel))
      return false;
    if (*last && (*last)->x0 == box->x0 && (*last)->y0 == box->y0 && (*last)->x1 == box->x1 &&
        (*last)->y1 == box->y1)
      return false;
    *last = box;
    return true;
  };
  steps.push_back({"the ring shows on the box, inside the dialog", [](ft::XClient&, const Seen&) {},
                   ring_moved_inside});
  for (int tab = 1; tab <= 5; ++tab) {
    for (Step& step : window_test::tap_key<Seen>("Tab"))
      steps.push_back(std::move(step));
    steps.push_back({fmt::format("after Tab {} the ring has moved and shows only inside the dialog", tab),
                     [](ft::XClient&, const Seen&) {}, ring_moved_inside});
  }
  for (Step& step : window_test::tap_key<Seen>("Escape"))
    steps.push_back(std::move(step));
  steps.push_back({"Escape closed the dialog", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) { return seen.modal && !seen.modal->dialog_open; }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "");
}

// With the dialog open, a press in the 34 px title band passes its backdrop
// and reaches the band's button; the dialog stays open.
TEST_F(GallerySdlModal, APressInTheTitleBandReachesItsButtonWhileTheDialogIsOpen) {
  const A11yRect& opener = place("Open dialog");
  const A11yRect& band_button = place("Title band button");
  std::vector<Step> steps = click_at(centre_x(opener), centre_y(opener));
  steps.push_back({"the dialog is open", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) { return seen.modal && seen.modal->dialog_open; }});
  for (Step& step : click_at(centre_x(band_button), centre_y(band_button)))
    steps.push_back(std::move(step));
  steps.push_back({"the band's button counted the press and the dialog is still open",
                   [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) {
                     return seen.modal && seen.modal->band_presses == 1 && seen.modal->dialog_open;
                   }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "") << "band presses " << (seen.modal ? seen.modal->band_presses : -1);
}

// ---------------------------------------------------------------------------
// The overlays view

class GallerySdlOverlays : public GallerySdl {
 protected:
  const char* view_name() const override { return "overlays"; }
};

// With the pointer resting on a tool there is no tooltip half a second on,
// and one from 700 ms; sliding onto the neighbour switches to the
// neighbour's tooltip without that wait.
TEST_F(GallerySdlOverlays, ATooltipWaitsForItsDelayAndTheNeighboursComesAtOnce) {
  const A11yRect& cut = place("Cut");
  const A11yRect& copy = place("Copy");
  auto shown_at_500 = std::make_shared<std::optional<bool>>();
  auto shown_at_900 = std::make_shared<std::optional<bool>>();
  auto since_entry = [](const Seen& seen) {
    return seen.overlays && seen.overlays->tool_entered_at ? seen.now - *seen.overlays->tool_entered_at
                                                           : Duration::zero();
  };
  std::vector<Step> steps = {
      {"move onto Cut", [&](ft::XClient& c, const Seen&) { c.move_pointer(centre_x(cut), centre_y(cut)); },
       [](const Seen& seen) { return seen.overlays && seen.overlays->tool_entered == "Cut"; }},
      {"500 ms on Cut", [](ft::XClient&, const Seen&) {},
       [=](const Seen& seen) {
         if (since_entry(seen) < 500ms)
           return false;
         *shown_at_500 = seen.overlays->tooltip.has_value();
         return true;
       }},
      {"900 ms on Cut", [](ft::XClient&, const Seen&) {},
       [=](const Seen& seen) {
         if (since_entry(seen) < 900ms)
           return false;
         *shown_at_900 = seen.overlays->tooltip == "Cut";
         return true;
       }},
      {"Cut's tooltip shows", [](ft::XClient&, const Seen&) {},
       [](const Seen& seen) { return seen.overlays && seen.overlays->tooltip == "Cut"; }},
  };
  auto cut_shown = std::make_shared<Duration>();
  steps.push_back({"note when Cut's tooltip came", [](ft::XClient&, const Seen&) {},
                   [=](const Seen& seen) {
                     *cut_shown = *seen.overlays->tooltip_changed_at - *seen.overlays->tool_entered_at;
                     return true;
                   }});
  steps.push_back({"move onto Copy", [&](ft::XClient& c, const Seen&) { c.move_pointer(centre_x(copy), centre_y(copy)); },
                   [](const Seen& seen) { return seen.overlays && seen.overlays->tooltip == "Copy"; }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  ASSERT_EQ(failure, "");
  ASSERT_TRUE(shown_at_500->has_value() && shown_at_900->has_value());
  EXPECT_FALSE(**shown_at_500) << "no tooltip half a second after the pointer came";
  EXPECT_GE(*cut_shown, 700ms) << "the first tooltip waits for its whole delay";
  // A loaded machine may deliver the timer late; the tooltip came within
  // 900 ms, or was seen by the step that waited for it.
  EXPECT_TRUE(**shown_at_900 || *cut_shown < 900ms)
      << "shown " << std::chrono::duration_cast<std::chrono::milliseconds>(*cut_shown).count() << " ms after the pointer came";
  ASSERT_TRUE(seen.overlays && seen.overlays->tool_entered == "Copy");
  EXPECT_LT(*seen.overlays->tooltip_changed_at - *seen.overlays->tool_entered_at, 700ms)
      << "the neighbour's tooltip does not wait for the delay";
  EXPECT_EQ(seen.overlays->tooltip_revision, 2u);
}

// The popover panels' green: the view uses it for nothing else.
bool is_panel(const ft::ScreenColor& c) { return c.g > c.r + 50 && c.g > c.b + 30; }

// The popover of the right edge would open past the window's right edge:
// every pixel of its panel stays inside the window, 8 px from its edge.
TEST_F(GallerySdlOverlays, APopoverOpenedAtTheRightEdgeStaysInsideTheWindow) {
  const A11yRect& trigger = place("Right popover");
  std::vector<Step> steps = click_at(centre_x(trigger), centre_y(trigger));
  auto panel = std::make_shared<std::optional<A11yRect>>();
  steps.push_back({"the right popover is open and drawn", [](ft::XClient&, const Seen&) {},
                   [panel](const Seen& seen) {
                     if (!seen.overlays || !seen.overlays->popover_open[1] || !seen.client)
                       return false;
                     base::Result<ft::ScreenImage> image = seen.client->capture(0, 0, 760, 460);
                     if (!image)
                       return false;
                     std::optional<A11yRect> box;
                     for (int y = 0; y < image->height; ++y) {
                       for (int x = 0; x < image->width; ++x) {
                         if (!is_panel(image->at(x, y)))
                           continue;
                         const auto fx = static_cast<double>(x);
                         const auto fy = static_cast<double>(y);
                         if (!box)
                           box = A11yRect{fx, fy, fx + 1, fy + 1};
                         box->x0 = std::min(box->x0, fx);
                         box->y0 = std::min(box->y0, fy);
                         box->x1 = std::max(box->x1, fx + 1);
                         box->y1 = std::max(box->y1, fy + 1);
                       }
                     }
                     *panel = box;
                     return box.has_value() && box->x1 - box->x0 >= 190;
                   }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  ASSERT_EQ(failure, "");
  ASSERT_TRUE(panel->has_value());
  EXPECT_LE((*panel)->x1, 760 - 8) << "the panel's right edge keeps the window margin";
  EXPECT_GE((*panel)->x0, 8);
  EXPECT_LE((*panel)->x0, trigger.x0) << "pulled in to the left over its trigger";
}

// ---------------------------------------------------------------------------
// The display-map view

class GallerySdlDisplayMap : public GallerySdl {
 protected:
  const char* view_name() const override { return "display-map"; }
};

std::size_t display_rows(const Seen& seen) { return seen.display_map ? seen.display_map->row_count : 0; }

// The window made 260 px narrower re-wraps the long lines at the narrower
// width: the text takes more display rows, the top stays on the first line.
// Every frame pushes the width, and only a new width wraps: the lines were
// counted once as the text came in, once for the first width and once for
// the narrower one, whatever number of frames were drawn.
TEST_F(GallerySdlDisplayMap, NarrowingTheWindowAddsDisplayRows) {
  auto wide = std::make_shared<std::optional<DisplayMapSnapshot>>();
  std::vector<Step> steps = {
      {"the text is wrapped at the window's width", [](ft::XClient&, const Seen&) {},
       [wide](const Seen& seen) {
         *wide = seen.display_map;
         return seen.display_map && seen.display_map->wrap_width > 0;
       }},
      {"narrow the window", [](ft::XClient&, const Seen&) {},
       [wide](const Seen& seen) {
         return *wide && seen.display_map && seen.display_map->wrap_width < (*wide)->wrap_width &&
                display_rows(seen) > (*wide)->row_count;
       },
       [this](Window& window, App&) { window.platform_window().resize({m_view->size.width - px(260), m_view->size.height}); }},
  };
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  ASSERT_EQ(failure, "") << "rows " << display_rows(seen);
  ASSERT_TRUE(wide->has_value() && seen.display_map);
  EXPECT_EQ((*wide)->wrap_width - seen.display_map->wrap_width, 260);
  EXPECT_EQ(seen.display_map->top_line, 0u);
  EXPECT_EQ((*wide)->rewrapped_lines, 2 * k_generated_lines);
  EXPECT_EQ(seen.display_map->rewrapped_lines, 3 * k_generated_lines);
}

// The first block is folded at rest, its header on the second line. A notch
// down scrolls three whole display rows, the fold's rows counted once: the
// top line is then three lines on plus every line the fold hides.
TEST_F(GallerySdlDisplayMap, AWheelNotchScrollsWholeDisplayRowsPastAFold) {
  const A11yRect& area = place("Generated text");
  const int x = centre_x(area);
  const int y = centre_y(area);
  std::vector<Step> steps = {
      {"a fold is closed", [](ft::XClient&, const Seen&) {},
       [](const Seen& seen) { return seen.display_map && !seen.display_map->folded.empty(); }},
      {fmt::format("move over the text at {},{}", x, y), [=](ft::XClient& c, const Seen&) { c.move_pointer(x, y); },
       nullptr},
  };
  for (Step& step : wheel(5, "wheel down"))
    steps.push_back(std::move(step));
  steps.push_back({"the top has moved", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) { return seen.display_map && seen.display_map->top_row > 0; }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  ASSERT_EQ(failure, "");
  ASSERT_TRUE(seen.display_map);
  const input::FoldRange fold = seen.display_map->folded.front();
  ASSERT_EQ(fold.start_line, 1u) << "the first block's header is on the second line";
  EXPECT_EQ(seen.display_map->top_row, 3u) << "one notch is three whole rows";
  EXPECT_EQ(seen.display_map->top_line, 3 + (fold.end_line - fold.start_line - 1))
      << "the rows above the fold's end do not wrap, so the fold's hidden lines are passed at once";
}

// A click on the second block's fold button hides its body (the header on
// line 8, 0-based 7); a click on the same place shows it again.
TEST_F(GallerySdlDisplayMap, AClickOnAFoldButtonHidesTheBlockAndASecondShowsIt) {
  const A11yRect& button = place("Fold line 8");
  auto at_rest = std::make_shared<std::size_t>(0);
  auto is_folded = [](const Seen& seen) {
    if (!seen.display_map)
      return false;
    for (const input::FoldRange& fold : seen.display_map->folded) {
      if (fold.start_line == 7)
        return true;
    }
    return false;
  };
  std::vector<Step> steps = {
      {"the rows are counted", [](ft::XClient&, const Seen&) {},
       [at_rest](const Seen& seen) {
         *at_rest = display_rows(seen);
         return *at_rest > 0;
       }},
  };
  for (Step& step : click_at(centre_x(button), centre_y(button)))
    steps.push_back(std::move(step));
  steps.push_back({"the block is folded and its rows are gone", [](ft::XClient&, const Seen&) {},
                   [=](const Seen& seen) { return is_folded(seen) && display_rows(seen) < *at_rest; }});
  for (Step& step : click_at(centre_x(button), centre_y(button)))
    steps.push_back(std::move(step));
  steps.push_back({"the block is open and its rows are back", [](ft::XClient&, const Seen&) {},
                   [=](const Seen& seen) { return !is_folded(seen) && display_rows(seen) == *at_rest; }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "") << "rows " << display_rows(seen) << " of " << *at_rest;
}

// ---------------------------------------------------------------------------
// The token-lines view

class GallerySdlTokenLines : public GallerySdl {
 protected:
  const char* view_name() const override { return "token-lines"; }
};

// The boxes of the chip labelled `label` in the last layout.
std::vector<TokenChipPlace> chip_boxes(const Seen& seen, std::string_view label) {
  std::vector<TokenChipPlace> boxes;
  if (seen.token_lines) {
    for (const TokenChipPlace& chip : seen.token_lines->chips) {
      if (chip.label == label)
        boxes.push_back(chip);
    }
  }
  return boxes;
}

// The chip "main.cpp" ends the first row. A window 10 px too narrow for it
// (the text column ends inside the chip) wraps it whole onto the second row,
// at its full width and never split; the view's own width brings it back to
// the end of the first row.
TEST_F(GallerySdlTokenLines, NarrowingTheWindowMovesAChipWholeToTheNextRowAndWideningBringsItBack) {
  const A11yRect& chip = place("chip main.cpp");
  const A11yRect& line = place("line 1");
  const int width = static_cast<int>(m_view->size.width.value());
  const int height = static_cast<int>(m_view->size.height.value());
  // The text column keeps the margins it has in the view's own width.
  const double margins = width - (line.x1 - line.x0);
  const int narrow = static_cast<int>(chip.x1 - 10 - line.x0 + margins);
  const float chip_width = static_cast<float>(chip.x1 - chip.x0);
  auto on_row = [chip_width](std::size_t row, float wrap_width) {
    return [=](const Seen& seen) {
      const std::vector<TokenChipPlace> boxes = chip_boxes(seen, "main.cpp");
      return seen.token_lines && seen.token_lines->wrap_width == wrap_width && boxes.size() == 1 &&
             boxes[0].row == row && boxes[0].whole && boxes[0].width == chip_width;
    };
  };
  const auto column = static_cast<float>(line.x1 - line.x0);
  const auto narrow_column = static_cast<float>(narrow - margins);
  std::vector<Step> steps = {
      {"the chip ends the first row", [](ft::XClient&, const Seen&) {}, on_row(1, column)},
      {fmt::format("narrow the window to {} px", narrow),
       [=](ft::XClient& c, const Seen& seen) { c.resize(*seen.x_window, narrow, height); },
       on_row(2, narrow_column)},
      {"every chip is one whole box", [](ft::XClient&, const Seen&) {},
       [](const Seen& seen) {
         return std::ranges::all_of(seen.token_lines->chips, [&](const TokenChipPlace& place) {
           return place.whole && chip_boxes(seen, place.label).size() == 1;
         });
       }},
      {fmt::format("widen the window to {} px", width),
       [=](ft::XClient& c, const Seen& seen) { c.resize(*seen.x_window, width, height); }, on_row(1, column)},
  };
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "");
}

// ---------------------------------------------------------------------------
// The text-area view

class GallerySdlTextArea : public GallerySdl {
 protected:
  const char* view_name() const override { return "text-area"; }
};

// How many pixels of the screen, from its origin, differ from `picture` by
// more than `tolerance` in a channel; every pixel when the sizes differ.
std::size_t pixels_differing(const ft::ScreenImage& screen, const headless::Pixmap& picture, int tolerance) {
  if (screen.width != picture.width() || screen.height != picture.height())
    return static_cast<std::size_t>(std::max(screen.width * screen.height, 1));
  std::size_t differing = 0;
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      const ft::ScreenColor s = screen.at(x, y);
      const std::span<const std::uint8_t, 4> p = picture.pixel(x, y);
      if (std::abs(s.r - p[0]) > tolerance || std::abs(s.g - p[1]) > tolerance || std::abs(s.b - p[2]) > tolerance)
        ++differing;
    }
  }
  return differing;
}

// A step that reads the screen until it shows `picture` (the window's
// top-left `width` × `height`); `fewest` keeps the best count of differing
// pixels for the failure message.
Step shows_picture(const headless::Pixmap& picture, std::shared_ptr<std::size_t> fewest, int width, int height) {
  return {"the window shows the headless picture", [](ft::XClient&, const Seen&) {},
          [&picture, fewest, width, height](const Seen& seen) {
            base::Result<ft::ScreenImage> image = seen.client->capture(0, 0, width, height);
            if (!image)
              return false;
            *fewest = std::min(*fewest, pixels_differing(*image, picture, 2));
            return *fewest == 0;
          }};
}

// Letters typed through XTest, "é" and "ü" among them (keysyms Xvfb's own map
// has no key for), reach the text area that has the focus from the first
// frame and no other box. The window then shows the picture that a headless
// run draws with the same text preset through --text: both with the caret
// at the end of the text in its shown phase, since the screen is read until
// a capture catches the blinking caret shown (the headless picture is taken
// right after the focus, when a caret always shows).
TEST_F(GallerySdlTextArea, TypedLettersReachTheFocusedInputAloneAndShowAsThePresetTextDoes) {
  const std::string typed = "caf\u00e9 \u00fcber";
  HeadlessRunOptions preset;
  preset.input.text = typed;
  base::Result<HeadlessRunResult> expected = run_gallery_headless(*m_view, preset);
  ASSERT_TRUE(expected) << expected.error().message;
  const headless::Pixmap picture = std::move(expected->pixels);
  const int width = static_cast<int>(m_view->size.width.value());
  const int height = static_cast<int>(m_view->size.height.value());

  auto at_rest = std::make_shared<std::optional<TextInputsSnapshot>>();
  std::vector<Step> steps = {
      {"the empty text area has the focus", [](ft::XClient&, const Seen&) {},
       [at_rest](const Seen& seen) {
         *at_rest = seen.text_inputs;
         return seen.text_inputs && seen.text_inputs->focused == 0;
       }},
  };
  for (const char* keysym : {"c", "a", "f", "eacute", "space", "udiaeresis", "b", "e", "r"})
    for (Step& step : window_test::tap_key<Seen>(keysym))
      steps.push_back(std::move(step));
  steps.push_back({"the letters are in the empty box", [](ft::XClient&, const Seen&) {},
                   [typed](const Seen& seen) { return seen.text_inputs && seen.text_inputs->texts[0] == typed; }});
  auto fewest = std::make_shared<std::size_t>(SIZE_MAX);
  steps.push_back(shows_picture(picture, fewest, width, height));
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  ASSERT_EQ(failure, "") << "pixels differing at best: " << *fewest;
  ASSERT_TRUE(*at_rest && seen.text_inputs);
  for (std::size_t row = 1; row < k_text_input_rows; ++row)
    EXPECT_EQ(seen.text_inputs->texts[row], (*at_rest)->texts[row]) << "row " << row << " took none of the typing";
  EXPECT_EQ(seen.text_inputs->texts[1], k_filled_text);
  EXPECT_EQ(seen.text_inputs->focused, 0u);
}

// ---------------------------------------------------------------------------
// The code-editor view

class GallerySdlCodeEditor : public GallerySdl {
 protected:
  const char* view_name() const override { return "code-editor"; }
};

// Where the fold chevron of the editing box's display row `row` stands: the
// middle of its 14 px box, 22 px left of the gutter's right edge.
std::pair<int, int> chevron_at(const TextInputsSnapshot::Extra& extra, int row) {
  const float x = extra.text_origin.x.value() + extra.gutter.value() - 22.0f + 7.0f;
  const float y = extra.text_origin.y.value() + extra.line_height.value() * (static_cast<float>(row) + 0.5f);
  return {static_cast<int>(x), static_cast<int>(y)};
}

// A press and a release on the chevron of `row`, placed from what the
// window last painted.
std::vector<Step> click_chevron(int row) {
  auto place = [row](const Seen& seen) { return chevron_at(*seen.text_inputs->extra, row); };
  return {
      {fmt::format("move onto the chevron of row {}", row),
       [place](ft::XClient& c, const Seen& seen) {
         const auto [x, y] = place(seen);
         c.move_pointer(x, y);
       },
       nullptr},
      {"press", [](ft::XClient& c, const Seen&) { c.button(1, true); }, nullptr},
      {"release", [](ft::XClient& c, const Seen&) { c.button(1, false); }, nullptr},
  };
}

// In the editing box, line 4's block starts folded: a click on its right
// chevron unfolds it, and a click on line 3's chevron (shown while the
// pointer is over the gutter) folds the block around it.
TEST_F(GallerySdlCodeEditor, AChevronClickUnfoldsAndFoldsItsBlock) {
  auto folded = [](const Seen& seen) -> std::optional<std::vector<std::size_t>> {
    if (!seen.text_inputs || !seen.text_inputs->extra)
      return std::nullopt;
    return seen.text_inputs->extra->folded_lines;
  };
  std::vector<Step> steps = {
      {"the editing box is painted with line 4 folded", [](ft::XClient&, const Seen&) {},
       [folded](const Seen& seen) { return folded(seen) == std::vector<std::size_t>{3}; }},
  };
  for (Step& step : click_chevron(3))
    steps.push_back(std::move(step));
  steps.push_back({"line 4 unfolds", [](ft::XClient&, const Seen&) {},
                   [folded](const Seen& seen) { return folded(seen) == std::vector<std::size_t>{}; }});
  for (Step& step : click_chevron(2))
    steps.push_back(std::move(step));
  steps.push_back({"line 3's block folds", [](ft::XClient&, const Seen&) {},
                   [folded](const Seen& seen) { return folded(seen) == std::vector<std::size_t>{2}; }});

  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "");
}

// With the theme showing scrollbars always, the editing box's thumb stands
// at the top of its track by the box's right edge; a press beside it would
// only move the thumb to the pointer. Dragged 40 px down it
// scrolls the text up, and the painted text moves with it.
TEST_F(GallerySdlCodeEditor, DraggingTheScrollbarThumbScrollsTheText) {
  const A11yRect& box = place("Code editor editing text");
  // The thumb's 8 px bar, 10 px in from the box's edge.
  const int x = static_cast<int>(box.x1) - 14;
  const int from = static_cast<int>(box.y0) + 20;
  auto extra = [](const Seen& seen) -> const TextInputsSnapshot::Extra* {
    return seen.text_inputs && seen.text_inputs->extra ? &*seen.text_inputs->extra : nullptr;
  };
  std::optional<float> top_at_rest;
  std::vector<Step> steps = {
      {"scrollbars show always", [](ft::XClient&, const Seen&) {},
       [extra](const Seen& seen) { return extra(seen) != nullptr; },
       [](Window& window, App& app) {
         theme::Theme::global_mut(app).scrollbar_show = theme::ScrollbarShowMode::Always;
         window.refresh();
       }},
      {"the text rests at the top", [](ft::XClient&, const Seen&) {},
       [&, extra](const Seen& seen) {
         if (extra(seen) == nullptr || extra(seen)->scroll_y.value() != 0)
           return false;
         top_at_rest = extra(seen)->text_origin.y.value();
         return true;
       }},
      {"move onto the thumb", [=](ft::XClient& c, const Seen&) { c.move_pointer(x, from); }, nullptr},
      {"press", [](ft::XClient& c, const Seen&) { c.button(1, true); }, nullptr},
  };
  for (int y = from + 10; y <= from + 40; y += 10)
    steps.push_back({fmt::format("drag to {}", y), [=](ft::XClient& c, const Seen&) { c.move_pointer(x, y); }, nullptr});
  steps.push_back({"release", [](ft::XClient& c, const Seen&) { c.button(1, false); },
                   [extra](const Seen& seen) { return extra(seen) != nullptr && extra(seen)->scroll_y.value() < -10; }});
  steps.push_back({"the painted text moved up as far", [](ft::XClient&, const Seen&) {},
                   [&, extra](const Seen& seen) {
                     const TextInputsSnapshot::Extra* e = extra(seen);
                     return e != nullptr && top_at_rest &&
                            std::abs(e->text_origin.y.value() - (*top_at_rest + e->scroll_y.value())) < 0.5f;
                   }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "");
}

// ---------------------------------------------------------------------------
// The form view

class GallerySdlForm : public GallerySdl {
 protected:
  const char* view_name() const override { return "form"; }
};

// One chord ("ctrl-backspace", "shift-left", "tab") pressed and released
// through XTest, modifiers first.
std::vector<Step> form_chord(const std::string& chord) {
  std::vector<std::string> mods;
  std::string key = chord;
  for (std::size_t dash = key.find('-'); dash != std::string::npos && dash + 1 < key.size(); dash = key.find('-')) {
    const std::string mod = key.substr(0, dash);
    mods.push_back(mod == "ctrl" ? "Control_L" : mod == "shift" ? "Shift_L" : "Alt_L");
    key = key.substr(dash + 1);
  }
  static const std::map<std::string, std::string> named = {
      {"backspace", "BackSpace"}, {"delete", "Delete"}, {"enter", "Return"}, {"tab", "Tab"},   {"left", "Left"},
      {"right", "Right"},         {"up", "Up"},         {"down", "Down"},    {"home", "Home"}, {"end", "End"}};
  const std::string keysym = named.contains(key) ? named.at(key) : key;
  std::vector<Step> steps;
  for (const std::string& mod : mods)
    steps.push_back({chord + ": " + mod + " down", [mod](ft::XClient& c, const Seen&) { ASSERT_TRUE(c.key(mod, true)); },
                     nullptr});
  steps.push_back({chord + " down", [keysym](ft::XClient& c, const Seen&) { ASSERT_TRUE(c.key(keysym, true)); },
                   nullptr});
  steps.push_back({chord + " up", [keysym](ft::XClient& c, const Seen&) { ASSERT_TRUE(c.key(keysym, false)); },
                   nullptr});
  for (auto mod = mods.rbegin(); mod != mods.rend(); ++mod)
    steps.push_back({chord + ": " + *mod + " up",
                     [m = *mod](ft::XClient& c, const Seen&) { ASSERT_TRUE(c.key(m, false)); }, nullptr});
  return steps;
}

std::vector<Step> form_type(const std::string& text) {
  std::vector<Step> steps;
  for (char c : text) {
    auto [keysym, shift] = fendrel::testing::keysym_for(c);
    for (Step& step : form_chord(shift ? "shift-" + keysym : keysym))
      steps.push_back(std::move(step));
  }
  return steps;
}

// Keyboard editing in each input of the form, through XTest: typing, word
// deletion, undo and redo, word moves with a selection, Tab leaving the
// single-line input but indenting in the text area, line breaks, and Enter
// keeping the code editor's indentation. The window then shows the picture
// a headless run draws for the same keys given as a script (the screen is
// read until a capture catches the blinking caret in its shown phase).
TEST_F(GallerySdlForm, KeyboardEditingShowsWhatTheSameScriptDrawsHeadless) {
  const A11yRect& editor = place("Code editor");
  const int editor_x = centre_x(editor);
  const int editor_y = centre_y(editor);
  // Each entry: script step, and whether it types text (else a chord).
  const std::vector<std::pair<bool, std::string>> keys = {
      {true, "hello world"}, {false, "ctrl-backspace"}, {true, "there"}, {false, "ctrl-z"}, {false, "ctrl-y"},
      {false, "ctrl-left"},  {false, "ctrl-shift-right"}, {false, "tab"}, {true, "one"}, {false, "tab"},
      {true, "two"},         {false, "enter"},          {true, "three four"}, {false, "ctrl-shift-left"},
      {false, "backspace"},  {false, "ctrl-z"},
  };
  const std::vector<std::pair<bool, std::string>> editor_keys = {
      {true, "  let x = 1"}, {false, "enter"}, {true, "x.go(2)"}, {false, "home"}, {false, "shift-end"},
  };
  std::string script;
  std::vector<Step> steps;
  auto add = [&](const std::pair<bool, std::string>& entry) {
    script += (script.empty() ? "" : "; ") + std::string(entry.first ? "type " : "key ") + entry.second;
    for (Step& step : entry.first ? form_type(entry.second) : form_chord(entry.second))
      steps.push_back(std::move(step));
  };
  for (const auto& entry : keys)
    add(entry);
  script += fmt::format("; click {},{}", editor_x, editor_y);
  for (Step& step : click_at(editor_x, editor_y))
    steps.push_back(std::move(step));
  for (const auto& entry : editor_keys)
    add(entry);

  HeadlessRunOptions scripted;
  base::Result<std::vector<ScriptStep>> parsed = parse_script(script);
  ASSERT_TRUE(parsed) << parsed.error().message;
  scripted.script = std::move(*parsed);
  base::Result<HeadlessRunResult> expected = run_gallery_headless(*m_view, scripted);
  ASSERT_TRUE(expected) << expected.error().message;
  const headless::Pixmap picture = std::move(expected->pixels);
  const int width = static_cast<int>(m_view->size.width.value());
  const int height = static_cast<int>(m_view->size.height.value());

  steps.insert(steps.begin(), Step{"the single-line input has the focus", [](ft::XClient&, const Seen&) {},
                                   [](const Seen& seen) { return seen.form && seen.form->focused == "single"; }});
  steps.push_back({"the texts are in", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) { return seen.form && seen.form->editor.find("x.go(2)") != std::string::npos; }});
  auto fewest = std::make_shared<std::size_t>(SIZE_MAX);
  steps.push_back(shows_picture(picture, fewest, width, height));
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  ASSERT_TRUE(seen.form);
  EXPECT_EQ(failure, "") << "pixels differing at best: " << *fewest << "\nsingle: " << seen.form->single
                         << "\narea: " << seen.form->area << "\neditor: " << seen.form->editor;
  EXPECT_EQ(seen.form->single, "hello there");
  EXPECT_EQ(seen.form->area, "one  two\nthree four") << "Tab indented, the deletion undone";
  EXPECT_EQ(seen.form->editor, "  let x = 1\n  x.go(2)") << "Enter kept the indentation";
  EXPECT_EQ(seen.form->focused, "editor");
}


// The clipboard of the X server as another client sees it, through xclip:
// it can hold a text (xclip then serves it until someone else takes the
// clipboard) and read the clipboard's text into a file, in the background so
// that the window can answer while the test goes on.
class FormClipboard {
 public:
  FormClipboard() {
    base::Result<std::filesystem::path> made =
        base::system::mkdtemp(std::filesystem::temp_directory_path() / "gallery-clipboard-XXXXXX");
    EXPECT_TRUE(made) << made.error().message;
    if (made)
      m_folder = *made;
  }
  ~FormClipboard() {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  // xclip takes the clipboard with `text` and holds it; returns once a
  // read of the clipboard gives the text back.
  bool hold(const std::string& text) {
    const std::filesystem::path held = m_folder / fmt::format("held-{}", m_count++);
    std::ofstream(held, std::ios::binary) << text;
    if (std::system(fmt::format("xclip -selection clipboard -i '{}' >/dev/null 2>&1", held.string()).c_str()) != 0)
      return false;
    for (int attempt = 0; attempt < 40; ++attempt) {
      if (read_now() == text)
        return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // Starts reading the clipboard into a fresh file; `read` gives what has
  // come so far.
  std::filesystem::path start_read() {
    const std::filesystem::path out = m_folder / fmt::format("read-{}", m_count++);
    const std::string command = fmt::format(
        "(timeout 4 xclip -selection clipboard -o > '{0}.part' 2>/dev/null; mv '{0}.part' '{0}') &", out.string());
    EXPECT_EQ(std::system(command.c_str()), 0);
    return out;
  }
  static std::optional<std::string> read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
      return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  // Only while no window of the test holds the clipboard: xclip waits for
  // the owner to answer.
  std::optional<std::string> read_now() {
    const std::filesystem::path out = m_folder / fmt::format("now-{}", m_count++);
    if (std::system(fmt::format("timeout 2 xclip -selection clipboard -o > '{}' 2>/dev/null", out.string()).c_str()) !=
        0)
      return std::nullopt;
    return read(out);
  }

  std::filesystem::path m_folder;
  int m_count = 0;
};

// A step that reads the clipboard through xclip and holds once it gives
// `expected`.
Step clipboard_reads(FormClipboard& clipboard, std::string expected) {
  auto file = std::make_shared<std::filesystem::path>();
  return {fmt::format("the clipboard reads {:?}", expected),
          [&clipboard, file](ft::XClient&, const Seen&) { *file = clipboard.start_read(); },
          [file, expected](const Seen&) { return FormClipboard::read(*file) == expected; }};
}

// A step that has xclip take the clipboard with `text`.
Step clipboard_holds(FormClipboard& clipboard, std::string text) {
  return {fmt::format("xclip holds {:?}", text),
          [&clipboard, text](ft::XClient&, const Seen&) { ASSERT_TRUE(clipboard.hold(text)); }, nullptr};
}

using FormSelections = std::vector<std::pair<std::size_t, std::size_t>>;

FormSelections form_selections(const Seen& seen, const char* input) {
  if (!seen.form)
    return {};
  auto found = seen.form->selections.find(input);
  return found == seen.form->selections.end() ? FormSelections{} : found->second;
}

// Where row `row` of an input's text lies: the box's border and padding
// (5 px) and rows of 20 px.
int form_row_y(const A11yRect& box, int row) { return static_cast<int>(box.y0) + 5 + 20 * row + 10; }

// Text held by another client is pasted whole into the single-line input,
// its lines joined, and one line to each of the text area's two cursors;
// both cursors' lines copied reach the other client joined by a line feed,
// a cut from the single-line input reaches it, and the masked input's copy
// and cut leave the clipboard as it was.
TEST_F(GallerySdlForm, TheClipboardIsSharedWithAnotherXClientExceptForTheMaskedInput) {
  const A11yRect& single = place("Single-line input");
  const A11yRect& area = place("Text area");
  const A11yRect& masked = place("Masked input");
  FormClipboard clipboard;
  auto concat = [](std::vector<Step>& into, std::vector<Step> more) {
    for (Step& step : more)
      into.push_back(std::move(step));
  };
  auto text_is = [](const char* input, std::string expected) {
    return [input, expected](const Seen& seen) {
      if (!seen.form)
        return false;
      const FormSnapshot& f = *seen.form;
      const std::string& text = std::string_view(input) == "single" ? f.single
                                : std::string_view(input) == "area" ? f.area
                                                                    : f.masked;
      return text == expected;
    };
  };
  std::vector<Step> steps = {
      {"the single-line input has the focus", [](ft::XClient&, const Seen&) {},
       [](const Seen& seen) { return seen.form && seen.form->focused == "single"; }},
      clipboard_holds(clipboard, "x\ny"),
  };
  concat(steps, form_chord("ctrl-v"));
  steps.push_back({"the lines are pasted as one", [](ft::XClient&, const Seen&) {}, text_is("single", "xy")});
  concat(steps, click_at(centre_x(area), form_row_y(area, 0)));
  concat(steps, form_type("one"));
  concat(steps, form_chord("enter"));
  concat(steps, form_type("two"));
  concat(steps, form_chord("shift-alt-up"));
  steps.push_back({"two cursors", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) { return form_selections(seen, "area").size() == 2; }});
  concat(steps, form_chord("ctrl-v"));
  steps.push_back({"a line to each cursor", [](ft::XClient&, const Seen&) {}, text_is("area", "onex\ntwoy")});
  concat(steps, form_chord("shift-home"));
  concat(steps, form_chord("ctrl-c"));
  steps.push_back(clipboard_reads(clipboard, "onex\ntwoy"));
  concat(steps, click_at(centre_x(single), centre_y(single)));
  concat(steps, form_chord("ctrl-a"));
  concat(steps, form_chord("ctrl-x"));
  steps.push_back({"the cut took the text", [](ft::XClient&, const Seen&) {}, text_is("single", "")});
  steps.push_back(clipboard_reads(clipboard, "xy"));
  concat(steps, click_at(centre_x(masked), centre_y(masked)));
  concat(steps, form_type("secret"));
  concat(steps, form_chord("ctrl-a"));
  concat(steps, form_chord("ctrl-c"));
  concat(steps, form_chord("ctrl-x"));
  steps.push_back({"the masked input keeps its text", [](ft::XClient&, const Seen&) {}, text_is("masked", "secret")});
  steps.push_back(clipboard_reads(clipboard, "xy"));
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  ASSERT_TRUE(seen.form);
  EXPECT_EQ(failure, "") << "single: " << seen.form->single << "\narea: " << seen.form->area
                         << "\nmasked: " << seen.form->masked;
}

// Forty lines pasted into the text area; a press on its first row, then
// the pointer held 30 px below its bottom edge: the text scrolls and the
// selection grows with no further moves, until the release, after which
// neither changes.
TEST_F(GallerySdlForm, ADragHeldBelowTheTextAreaScrollsAndSelectsUntilTheRelease) {
  const A11yRect& area = place("Text area");
  FormClipboard clipboard;
  std::string lines;
  for (int i = 1; i <= 40; ++i)
    lines += fmt::format("{}line {:02}", i > 1 ? "\n" : "", i);
  const int x = centre_x(area);
  const int below = static_cast<int>(area.y1) + 30;
  auto kept = std::make_shared<std::pair<float, std::size_t>>(-1.0f, 0);
  auto released_at = std::make_shared<Instant>();
  std::vector<Step> steps = {clipboard_holds(clipboard, lines)};
  for (Step& step : click_at(x, form_row_y(area, 0)))
    steps.push_back(std::move(step));
  for (Step& step : form_chord("ctrl-v"))
    steps.push_back(std::move(step));
  for (Step& step : form_chord("ctrl-home"))
    steps.push_back(std::move(step));
  steps.push_back({"the lines are in, the text at its start", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) {
                     return seen.form && seen.form->area.size() > 300 && seen.form->area_scrolled == 0;
                   }});
  steps.push_back({"move onto the first row", [=](ft::XClient& c, const Seen&) { c.move_pointer(x, form_row_y(area, 0)); },
                   nullptr});
  steps.push_back({"press", [](ft::XClient& c, const Seen&) { c.button(1, true); }, nullptr});
  steps.push_back({"hold below the bottom edge", [=](ft::XClient& c, const Seen&) { c.move_pointer(x, below); },
                   [](const Seen& seen) {
                     const FormSelections selections = form_selections(seen, "area");
                     // Past line 20: far beyond the four rows in view.
                     return seen.form && seen.form->area_scrolled > 200 && selections.size() == 1 && selections[0].second > 200;
                   }});
  steps.push_back({"release",
                   [=](ft::XClient& c, const Seen& seen) {
                     c.button(1, false);
                     *released_at = seen.now;
                   },
                   nullptr});
  // Once the release is handled, two reads a turn apart agree.
  steps.push_back({"the release is handled", [](ft::XClient&, const Seen&) {},
                   [=](const Seen& seen) {
                     const std::pair<float, std::size_t> now{seen.form->area_scrolled,
                                                             form_selections(seen, "area").at(0).second};
                     const bool still = now == *kept;
                     *kept = now;
                     return still;
                   }});
  steps.push_back({"nothing moves after the release", [](ft::XClient&, const Seen&) {},
                   [=](const Seen& seen) {
                     const FormSelections selections = form_selections(seen, "area");
                     EXPECT_EQ(seen.form->area_scrolled, kept->first);
                     EXPECT_EQ(selections.at(0).second, kept->second);
                     return seen.now - *released_at > 400ms;
                   }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "");
  ASSERT_TRUE(seen.form);
  const FormSelections selections = form_selections(seen, "area");
  ASSERT_EQ(selections.size(), 1u);
  EXPECT_EQ(selections[0].first, 7u) << "the selection starts where the press was, at the first line's end";
}

// A double click on "these" selects the word; a triple click on the text
// area's second row selects that line.
TEST_F(GallerySdlForm, DoubleAndTripleClicksSelectAWordAndALine) {
  const A11yRect& single = place("Single-line input");
  const A11yRect& area = place("Text area");
  // All presses in one step: a step waits for the window's next frame, and
  // on a loaded machine two frames can lie further apart than the
  // double-click time. The pause before makes the first press a first one.
  auto clicks = [](int x, int y, int count) {
    return std::vector<Step>{
        pause_past_double_click(),
        {fmt::format("move to {},{}", x, y), [=](ft::XClient& c, const Seen&) { c.move_pointer(x, y); }, nullptr},
        {fmt::format("{} presses", count), [count](ft::XClient& c, const Seen&) { c.click(1, count); }, nullptr}};
  };
  std::vector<Step> steps = {
      {"the single-line input has the focus", [](ft::XClient&, const Seen&) {},
       [](const Seen& seen) { return seen.form && seen.form->focused == "single"; }},
  };
  for (Step& step : form_type("copy these words"))
    steps.push_back(std::move(step));
  // "copy " ends some 37 px into the text, "these" some 77 px in.
  for (Step& step : clicks(static_cast<int>(single.x0) + 5 + 57, centre_y(single), 2))
    steps.push_back(std::move(step));
  steps.push_back({"the word is selected", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) { return form_selections(seen, "single") == FormSelections{{5, 10}}; }});
  for (Step& step : click_at(centre_x(area), form_row_y(area, 0)))
    steps.push_back(std::move(step));
  for (Step& step : form_type("one"))
    steps.push_back(std::move(step));
  for (Step& step : form_chord("enter"))
    steps.push_back(std::move(step));
  for (Step& step : form_type("two"))
    steps.push_back(std::move(step));
  for (Step& step : form_chord("enter"))
    steps.push_back(std::move(step));
  for (Step& step : form_type("three"))
    steps.push_back(std::move(step));
  for (Step& step : clicks(static_cast<int>(area.x0) + 20, form_row_y(area, 1), 3))
    steps.push_back(std::move(step));
  steps.push_back({"the second line is selected", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) { return form_selections(seen, "area") == FormSelections{{4, 7}}; }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "") << "single: " << ::testing::PrintToString(form_selections(seen, "single"))
                         << "\narea: " << ::testing::PrintToString(form_selections(seen, "area"));
}

// ---------------------------------------------------------------------------
// The document-outline view

class GallerySdlDocumentOutline : public GallerySdl {
 protected:
  const char* view_name() const override { return "document-outline"; }
};

// The fixture reply fed to the view's text view in 8-byte pieces every 10 ms
// with streaming on: the generation the view shows counts up while pieces
// are still arriving and never goes back, and once the last piece is in and
// streaming is off it reaches the newest generation issued, with the whole
// reply's outline.
TEST_F(GallerySdlDocumentOutline, AStreamedReplyCountsTheGenerationUpUntilTheWholeReplyIsShown) {
  base::Result<std::string> reply =
      base::read_whole_file(std::filesystem::path(FENDREL_BASE_FIXTURES) / "text" / "reply.md", 1 << 20);
  ASSERT_TRUE(reply) << reply.error().message;
  GalleryInput input;
  input.stream = GalleryInput::Stream{*reply, 8, 10};

  auto generations = std::make_shared<std::vector<std::uint64_t>>();
  auto record = [generations](const Seen& seen) {
    if (seen.document_outline)
      generations->push_back(seen.document_outline->generation);
    return seen.document_outline;
  };
  auto first = std::make_shared<std::uint64_t>(0);
  std::vector<Step> steps = {
      {"a first piece is shown", [](ft::XClient&, const Seen&) {},
       [record, first](const Seen& seen) {
         const auto outline = record(seen);
         if (!outline || outline->generation == 0)
           return false;
         *first = outline->generation;
         return true;
       }},
      {"the generation counts up while pieces arrive", [](ft::XClient&, const Seen&) {},
       [record, first](const Seen& seen) {
         const auto outline = record(seen);
         return outline && outline->generation > *first && outline->fed < outline->total;
       }},
      {"the whole reply is shown at the newest generation", [](ft::XClient&, const Seen&) {},
       [record](const Seen& seen) {
         const auto outline = record(seen);
         return outline && outline->finished && outline->generation == outline->issued;
       }},
  };
  auto [failure, seen] = run_in_window(*m_view, std::move(steps), std::move(input));
  ASSERT_EQ(failure, "");
  ASSERT_TRUE(seen.document_outline);
  EXPECT_EQ(seen.document_outline->fed, reply->size());
  EXPECT_GT(seen.document_outline->rows, 10u);
  EXPECT_TRUE(std::ranges::is_sorted(*generations)) << "the shown generation went back";
}

// ---------------------------------------------------------------------------
// The selection view

class GallerySdlSelection : public GallerySdl {
 protected:
  const char* view_name() const override { return "selection"; }
};

// A point on a label: just right of the boundary before character `index`
// of `text` (so that character counts as selected from there), on its first
// row; past the row's end when `index` is beyond the text.
struct LabelPoint {
  std::string text;
  std::size_t index = 0;
  int dx = 1;
};

std::optional<std::pair<int, int>> label_point(const Seen& seen, const LabelPoint& at) {
  if (!seen.selection)
    return std::nullopt;
  auto xs = seen.selection->boundaries.find(at.text);
  auto y = seen.selection->middles.find(at.text);
  if (xs == seen.selection->boundaries.end() || y == seen.selection->middles.end() || xs->second.empty())
    return std::nullopt;
  const float x = at.index < xs->second.size() ? xs->second[at.index] : xs->second.back() + 20;
  return std::pair(static_cast<int>(std::floor(x)) + at.dx, static_cast<int>(y->second));
}

Step move_to_label(LabelPoint at) {
  return {fmt::format("move to {} #{}", at.text, at.index), [at](ft::XClient& c, const Seen& seen) {
            const auto p = label_point(seen, at);
            ASSERT_TRUE(p) << "no label " << at.text;
            c.move_pointer(p->first, p->second);
          },
          nullptr};
}

// A pause, a press, four moves along the way and the release, each a turn
// of its own.
std::vector<Step> drag_between(LabelPoint from, LabelPoint to) {
  std::vector<Step> steps = {pause_past_double_click(), move_to_label(from),
                             {"press", [](ft::XClient& c, const Seen&) { c.button(1, true); }, nullptr}};
  for (int i = 1; i <= 4; ++i) {
    steps.push_back({fmt::format("drag {}/4", i), [from, to, i](ft::XClient& c, const Seen& seen) {
                       const auto a = label_point(seen, from);
                       const auto b = label_point(seen, to);
                       ASSERT_TRUE(a && b);
                       c.move_pointer(a->first + (b->first - a->first) * i / 4,
                                      a->second + (b->second - a->second) * i / 4);
                     },
                     nullptr});
  }
  steps.push_back({"release", [](ft::XClient& c, const Seen&) { c.button(1, false); }, nullptr});
  return steps;
}

std::vector<Step> presses_on(LabelPoint at, int count, bool shift = false) {
  std::vector<Step> steps = {pause_past_double_click(), move_to_label(at)};
  if (shift)
    steps.push_back({"shift down", [](ft::XClient& c, const Seen&) { ASSERT_TRUE(c.key("Shift_L", true)); }, nullptr});
  // All presses in one step: a step waits for the window's next frame, and
  // on a loaded machine two frames can lie further apart than the
  // double-click time.
  steps.push_back({"presses", [count](ft::XClient& c, const Seen&) { c.click(1, count); }, nullptr});
  if (shift)
    steps.push_back({"shift up", [](ft::XClient& c, const Seen&) { ASSERT_TRUE(c.key("Shift_L", false)); }, nullptr});
  return steps;
}

void append(std::vector<Step>& into, std::vector<Step> more) {
  for (Step& step : more)
    into.push_back(std::move(step));
}

// The labels are drawn and placed.
Step labels_drawn() {
  return {"the labels are drawn", [](ft::XClient&, const Seen&) {},
          [](const Seen& seen) {
            return seen.selection && seen.selection->boundaries.contains("alpha") &&
                   seen.selection->boundaries.contains("gamma");
          }};
}

// Ctrl-C, then the clipboard as another client reads it.
std::vector<Step> copy_reads(FormClipboard& clipboard, std::string expected) {
  std::vector<Step> steps = form_chord("ctrl-c");
  steps.push_back(clipboard_reads(clipboard, std::move(expected)));
  return steps;
}

// Each drag, then ctrl-c, twice over: the other client reads exactly the
// selected parts joined by line feeds, the same both times.
TEST_F(GallerySdlSelection, DragsAcrossTheLabelsCopyExactlyTheSelectedParts) {
  struct Case {
    LabelPoint from;
    LabelPoint to;
    std::string copied;
  };
  const Case cases[] = {
      {{"alpha", 1}, {"alpha", 4}, "lph"},
      {{"alpha", 4}, {"alpha", 1}, "lph"},
      {{"alpha", 2}, {"beta", 2}, "pha\nbe"},
      {{"beta", 2}, {"alpha", 2}, "pha\nbe"},
      {{"alpha", 0}, {"gamma", 99}, "alpha\nbeta\ngamma"},
      {{"gamma", 99}, {"alpha", 0}, "alpha\nbeta\ngamma"},
  };
  FormClipboard clipboard;
  std::vector<Step> steps = {labels_drawn()};
  for (const Case& c : cases) {
    for (int round = 0; round < 2; ++round) {
      append(steps, drag_between(c.from, c.to));
      steps.push_back({fmt::format("{:?} is selected", c.copied), [](ft::XClient&, const Seen&) {},
                       [copied = c.copied](const Seen& seen) { return seen.selection->selected == copied; }});
      append(steps, copy_reads(clipboard, c.copied));
    }
  }
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "") << "selected: " << (seen.selection ? seen.selection->selected : "(no view)");
}

// A double press takes the word, a triple press the line, and a shift press
// extends from the press before.
TEST_F(GallerySdlSelection, DoubleTripleAndShiftPressesSelectAWordALineAndAnExtension) {
  const std::string paragraph = k_selection_paragraph;
  const std::string first_line = paragraph.substr(0, paragraph.find('\n'));
  FormClipboard clipboard;
  std::vector<Step> steps = {labels_drawn()};
  append(steps, presses_on({"beta", 2}, 2));
  append(steps, copy_reads(clipboard, "beta"));
  append(steps, presses_on({paragraph, 5}, 3));
  append(steps, copy_reads(clipboard, first_line));
  append(steps, presses_on({"alpha", 1}, 1));
  append(steps, presses_on({"gamma", 3}, 1, true));
  append(steps, copy_reads(clipboard, "lpha\nbeta\ngam"));
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "") << "selected: " << (seen.selection ? seen.selection->selected : "(no view)");
}

// A drag that starts on the button selects nothing: ctrl-c leaves what the
// other client holds. A drag released outside the window ends there: moving
// back in without the button changes nothing.
TEST_F(GallerySdlSelection, TheButtonStartsNothingAndAReleaseOutsideTheWindowEndsTheDrag) {
  const A11yRect& button = place("Button in the text");
  const int bx = centre_x(button);
  const int by = centre_y(button);
  const int outside_x = static_cast<int>(m_view->size.width.value()) + 40;
  FormClipboard clipboard;
  std::vector<Step> steps = {labels_drawn(), clipboard_holds(clipboard, "untouched")};
  steps.push_back({"move to the button", [=](ft::XClient& c, const Seen&) { c.move_pointer(bx, by); }, nullptr});
  steps.push_back({"press", [](ft::XClient& c, const Seen&) { c.button(1, true); }, nullptr});
  steps.push_back({"drag over the labels", [](ft::XClient& c, const Seen& seen) {
                     const auto p = label_point(seen, {"alpha", 0});
                     ASSERT_TRUE(p);
                     c.move_pointer(p->first, p->second);
                   },
                   nullptr});
  steps.push_back({"release", [](ft::XClient& c, const Seen&) { c.button(1, false); }, nullptr});
  steps.push_back({"nothing is selected", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) { return seen.selection->selected.empty(); }});
  append(steps, copy_reads(clipboard, "untouched"));

  steps.push_back(move_to_label({"alpha", 1}));
  steps.push_back({"press", [](ft::XClient& c, const Seen&) { c.button(1, true); }, nullptr});
  steps.push_back({"drag out of the window", [=](ft::XClient& c, const Seen& seen) {
                     const auto p = label_point(seen, {"alpha", 1});
                     ASSERT_TRUE(p);
                     c.move_pointer(outside_x, p->second);
                   },
                   [](const Seen& seen) { return seen.selection->selected == "lpha"; }});
  steps.push_back({"release outside", [](ft::XClient& c, const Seen&) { c.button(1, false); }, nullptr});
  steps.push_back(move_to_label({"gamma", 3}));
  steps.push_back({"a turn to see the move", [](ft::XClient&, const Seen&) {}, nullptr});
  steps.push_back({"the selection stayed", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) { return seen.selection->selected == "lpha"; }});
  append(steps, copy_reads(clipboard, "lpha"));
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "") << "selected: " << (seen.selection ? seen.selection->selected : "(no view)");
}

// With the dialog open, drags that start in its text and run out over the
// page behind it, down to the list and up to the labels, select only the
// dialog's text: ctrl-c hands the other client the dialog's text from the
// press to its end, then from its start to the press, and none of the page.
TEST_F(GallerySdlSelection, ADragStartingInTheDialogNeverSelectsTheTextBehindIt) {
  const A11yRect& opener = place("Open selection dialog");
  const std::string text = k_selection_dialog_text;
  FormClipboard clipboard;
  std::vector<Step> steps = {labels_drawn()};
  append(steps, click_at(centre_x(opener), centre_y(opener)));
  steps.push_back({"the dialog is drawn", [](ft::XClient&, const Seen&) {},
                   [text](const Seen& seen) { return seen.selection->boundaries.contains(text); }});
  append(steps, drag_between({text, 5}, {"Row 2 of 300", 3}));
  append(steps, copy_reads(clipboard, text.substr(5)));
  append(steps, drag_between({text, 5}, {"alpha", 2}));
  // "Text ", copied without the space at its end.
  append(steps, copy_reads(clipboard, text.substr(0, 4)));
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "") << "selected: " << (seen.selection ? seen.selection->selected : "(no view)");
}

// Whether `text` is the rows from `first` on, whole and in order, one to a
// line, and nothing else; `last` gets the last one.
bool whole_rows_from(const std::string& text, int first, int& last) {
  const std::string head = fmt::format("Row {} of 300", first);
  if (!text.starts_with(head))
    return false;
  std::istringstream lines(text);
  std::string line;
  int at = first;
  for (; std::getline(lines, line); ++at) {
    if (line != fmt::format("Row {} of 300", at))
      return false;
  }
  last = at - 1;
  return last >= first;
}

// The pointer held still just below a scroll area keeps it scrolling, one
// wheel event of the window's own per tick, and the selection follows into
// the rows that come into view, until the release; then it stops. Ctrl-C
// copies every row the selection reached, whole, those scrolled in among
// them, and none of the labels above the rows' box, though the first row
// has scrolled far above them.
TEST_F(GallerySdlSelection, ADragHeldBelowTheRowsScrollsThemAndCopiesEveryRowItReached) {
  const A11yRect& rows = place("Rows");
  const LabelPoint start{"Row 2 of 300", 0};
  auto held = std::make_shared<std::optional<std::pair<float, Instant>>>();
  FormClipboard clipboard;
  std::vector<Step> steps = {labels_drawn(), pause_past_double_click(), move_to_label(start),
                             {"press", [](ft::XClient& c, const Seen&) { c.button(1, true); }, nullptr}};
  // Past the rows' ends, so that the rows it reaches are selected whole,
  // and just below the rows' box, over no other text.
  steps.push_back({"drag below the rows",
                   [=](ft::XClient& c, const Seen& seen) {
                     const auto end = label_point(seen, {start.text, 99});
                     ASSERT_TRUE(end);
                     c.move_pointer(end->first, end->second + 40);
                     c.move_pointer(end->first, static_cast<int>(rows.y1) + 7);
                   },
                   [](const Seen& seen) { return seen.selection->rows_scrolled > 0; }});
  steps.push_back({"the rows keep scrolling under the still pointer, the selection with them",
                   [held](ft::XClient&, const Seen& seen) {
                     *held = std::pair(seen.selection->rows_scrolled, seen.now);
                   },
                   [held](const Seen& seen) {
                     int last = 0;
                     return seen.selection->rows_scrolled > (*held)->first + 400 &&
                            whole_rows_from(seen.selection->selected, 2, last) && last > 40;
                   }});
  steps.push_back({"release", [](ft::XClient& c, const Seen&) { c.button(1, false); }, nullptr});
  steps.push_back({"a turn for the release", [](ft::XClient&, const Seen&) {}, nullptr});
  steps.push_back({"the scrolling stopped",
                   [held](ft::XClient&, const Seen& seen) {
                     *held = std::pair(seen.selection->rows_scrolled, seen.now);
                   },
                   [held](const Seen& seen) {
                     return seen.now - (*held)->second >= 400ms && seen.selection->rows_scrolled == (*held)->first;
                   }});
  auto selected = std::make_shared<std::string>();
  steps.push_back({"the selection stayed", [selected](ft::XClient&, const Seen& seen) {
                     *selected = seen.selection->selected;
                   },
                   nullptr});
  append(steps, form_chord("ctrl-c"));
  auto file = std::make_shared<std::filesystem::path>();
  steps.push_back({"the clipboard reads every row the selection reached",
                   [&clipboard, file](ft::XClient&, const Seen&) { *file = clipboard.start_read(); },
                   [file, selected](const Seen& seen) {
                     int last = 0;
                     const std::optional<std::string> read = FormClipboard::read(*file);
                     return read && *read == *selected && *read == seen.selection->selected &&
                            whole_rows_from(*read, 2, last) && last > 40;
                   }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "") << "scrolled " << (seen.selection ? seen.selection->rows_scrolled : -1) << ", selected: "
                         << (seen.selection ? seen.selection->selected : "(no view)");
}

// A drag anchored in the list-mode text view and held in its bottom edge
// zone scrolls the view itself, and the selection runs on into the
// paragraphs that come into view; the release stops it.
TEST_F(GallerySdlSelection, ADragHeldAtTheTextViewsBottomEdgeScrollsTheView) {
  const A11yRect& reader = place("Text view");
  const LabelPoint start{"Paragraph 1 of the text view, which scrolls its own blocks.", 0};
  auto held = std::make_shared<std::optional<std::pair<float, Instant>>>();
  std::vector<Step> steps = {labels_drawn(),
                             {"the text view is drawn", [](ft::XClient&, const Seen&) {},
                              [start](const Seen& seen) { return label_point(seen, start).has_value(); }},
                             pause_past_double_click(), move_to_label(start),
                             {"press", [](ft::XClient& c, const Seen&) { c.button(1, true); }, nullptr}};
  // 4 px above the view's bottom (its box has 8 px of padding and a 1 px
  // border).
  steps.push_back({"drag to the text view's bottom edge",
                   [=](ft::XClient& c, const Seen& seen) {
                     const auto from = label_point(seen, start);
                     ASSERT_TRUE(from);
                     c.move_pointer(from->first + 40, from->second + 40);
                     c.move_pointer(from->first + 40, static_cast<int>(reader.y1) - 13);
                   },
                   [](const Seen& seen) { return seen.selection->reader_scrolled > 0; }});
  steps.push_back({"the view keeps scrolling itself, the selection with it", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) {
                     const std::string& selected = seen.selection->selected;
                     return seen.selection->reader_scrolled > 400 && selected.rfind("Paragraph 1 ", 0) == 0 &&
                            selected.find("Paragraph 12 ") != std::string::npos;
                   }});
  steps.push_back({"release", [](ft::XClient& c, const Seen&) { c.button(1, false); }, nullptr});
  steps.push_back({"a turn for the release", [](ft::XClient&, const Seen&) {}, nullptr});
  steps.push_back({"the view stopped",
                   [held](ft::XClient&, const Seen& seen) {
                     *held = std::pair(seen.selection->reader_scrolled, seen.now);
                   },
                   [held](const Seen& seen) {
                     return seen.now - (*held)->second >= 400ms && seen.selection->reader_scrolled == (*held)->first;
                   }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "") << "scrolled " << (seen.selection ? seen.selection->reader_scrolled : -1)
                         << ", the rows " << (seen.selection ? seen.selection->rows_scrolled : -1)
                         << ", selected: " << (seen.selection ? seen.selection->selected : "(no view)");
}

// ---------------------------------------------------------------------------
// The stream view

class GallerySdlStream : public GallerySdl {
 protected:
  const char* view_name() const override { return "stream"; }
};

std::string stream_command(int bytes, int every_ms, int times = 1) {
  return fmt::format("{} {} {} {} {}", FENDREL_BASE_REPLY_STREAMER,
                     (std::filesystem::path(FENDREL_BASE_FIXTURES) / "text" / "reply.md").string(), bytes, every_ms,
                     times);
}

// Small pieces arriving over a second end in the picture a headless run
// draws with the whole reply written at once.
TEST_F(GallerySdlStream, AStreamedReplyEndsLookingAsTheWholeReplyDrawnAtOnce) {
  HeadlessRunOptions at_once;
  at_once.input.stream_command = stream_command(1 << 20, 0);
  base::Result<std::vector<ScriptStep>> settle = parse_script("wait 1000");
  ASSERT_TRUE(settle) << settle.error().message;
  at_once.script = std::move(*settle);
  base::Result<HeadlessRunResult> expected = run_gallery_headless(*m_view, at_once);
  ASSERT_TRUE(expected) << expected.error().message;
  const headless::Pixmap picture = std::move(expected->pixels);
  const int width = static_cast<int>(m_view->size.width.value());
  const int height = static_cast<int>(m_view->size.height.value());

  GalleryInput input;
  input.stream_command = stream_command(48, 40);
  auto fewest = std::make_shared<std::size_t>(SIZE_MAX);
  std::vector<Step> steps = {
      {"pieces arrive", [](ft::XClient&, const Seen&) {},
       [](const Seen& seen) { return seen.stream && seen.stream->fed > 0 && !seen.stream->ended; }},
      {"the output ends", [](ft::XClient&, const Seen&) {},
       [](const Seen& seen) { return seen.stream && seen.stream->ended; }},
      shows_picture(picture, fewest, width, height),
  };
  auto [failure, seen] = run_in_window(*m_view, std::move(steps), std::move(input));
  ASSERT_EQ(failure, "") << "pixels differing at best: " << *fewest;
  EXPECT_EQ(seen.stream->error, "");
}

// A wheel step taken while the reply still grows scrolls the view before the
// reply has ended, the reader's place holds when it ends (also once the
// final reading of the whole reply, which may split its blocks otherwise
// than the streamed pieces did, is shown), and a drag on the scrollbar
// scrolls further.
TEST_F(GallerySdlStream, TheListScrollsByWheelWhileTheReplyGrowsAndByItsScrollbarAfterwards) {
  GalleryInput input;
  input.stream_command = stream_command(64, 40, 6);
  auto scrolled = std::make_shared<float>(0);
  std::vector<Step> steps = {
      {"more than a window of text has come", [](ft::XClient&, const Seen&) {},
       [](const Seen& seen) { return seen.stream && seen.stream->fed > 2500; }},
      {"move over the text", [](ft::XClient& c, const Seen&) { c.move_pointer(320, 300); }, nullptr},
  };
  for (Step& step : wheel(5, "wheel down"))
    steps.push_back(std::move(step));
  steps.push_back({"the view scrolled before the reply ended", [](ft::XClient&, const Seen&) {},
                   [scrolled](const Seen& seen) {
                     if (!seen.stream || seen.stream->ended)
                       return false;
                     *scrolled = seen.stream->scrolled;
                     return *scrolled >= 10;
                   }});
  steps.push_back({"the reply ends where the reader is", [](ft::XClient&, const Seen&) {},
                   [scrolled](const Seen& seen) {
                     return seen.stream && seen.stream->ended && seen.stream->read_all &&
                            seen.stream->scrolled >= *scrolled;
                   }});
  // The overlay scrollbar shows while the list scrolls. A press on its
  // track a third of the way down moves the thumb there (or takes the thumb
  // when it already stands there), and the drag carries it further: either
  // way the list ends far below where the reader was.
  for (Step& step : wheel(5, "wheel down to show the scrollbar"))
    steps.push_back(std::move(step));
  auto grab = std::make_shared<std::pair<int, int>>();
  steps.push_back({"press on the scrollbar",
                   [grab, scrolled](ft::XClient& c, const Seen& seen) {
                     *scrolled = seen.stream->scrolled;
                     const float top = seen.stream->list_top;
                     const float height = seen.stream->list_bottom - top;
                     *grab = {static_cast<int>(seen.stream->list_right) - 5, static_cast<int>(top + height / 3)};
                     c.move_pointer(grab->first, grab->second);
                     c.button(1, true);
                   },
                   nullptr});
  for (int i = 1; i <= 5; ++i)
    steps.push_back({fmt::format("drag the scrollbar {}/5", i),
                     [grab, i](ft::XClient& c, const Seen&) { c.move_pointer(grab->first, grab->second + 30 * i); },
                     nullptr});
  steps.push_back({"release the scrollbar", [](ft::XClient& c, const Seen&) { c.button(1, false); }, nullptr});
  steps.push_back({"the scrollbar scrolled the list further down", [](ft::XClient&, const Seen&) {},
                   [scrolled](const Seen& seen) { return seen.stream && seen.stream->scrolled > *scrolled + 150; }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps), std::move(input));
  EXPECT_EQ(failure, "") << "scrolled " << *scrolled << (seen.stream && seen.stream->ended ? ", ended" : "");
}

// ---------------------------------------------------------------------------
// Images in documents

// A server on 127.0.0.1 that only counts the connections made to it.
class CountingServer {
 public:
  CountingServer() {
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_socket, 8) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
      while (!m_stop) {
        pollfd waiting{m_socket, POLLIN, 0};
        if (::poll(&waiting, 1, 50) > 0) {
          const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
          if (client >= 0) {
            ++m_connections;
            ::close(client);
          }
        }
      }
    });
  }
  ~CountingServer() {
    m_stop = true;
    if (m_thread.joinable())
      m_thread.join();
    if (m_socket >= 0)
      ::close(m_socket);
  }

  int port() const { return m_port; }
  int connections() const { return m_connections; }

 private:
  int m_socket = -1;
  int m_port = 0;
  std::atomic<bool> m_stop = false;
  std::atomic<int> m_connections = 0;
  std::thread m_thread;
};

class GallerySdlMarkdown : public GallerySdl {
 protected:
  const char* view_name() const override { return "markdown-fixture"; }
};

// The window draws the document a while, as a headless run draws it (with
// the image's alt text), and the server never sees a connection.
TEST_F(GallerySdlMarkdown, ARemoteImageIsNeverRequested) {
  CountingServer server;
  ASSERT_GT(server.port(), 0) << "no loopback server";
  GalleryInput input;
  input.markdown = fmt::format("# Images\n\n![a remote picture](http://127.0.0.1:{0}/picture.png)\n\n"
                               "![another](//127.0.0.1:{0}/other.png)\n",
                               server.port());
  HeadlessRunOptions headless;
  headless.input = input;
  base::Result<HeadlessRunResult> expected = run_gallery_headless(*m_view, headless);
  ASSERT_TRUE(expected) << expected.error().message;
  const headless::Pixmap picture = std::move(expected->pixels);
  auto fewest = std::make_shared<std::size_t>(SIZE_MAX);
  auto start = std::make_shared<std::optional<Instant>>();
  std::vector<Step> steps = {
      shows_picture(picture, fewest, static_cast<int>(m_view->size.width.value()),
                    static_cast<int>(m_view->size.height.value())),
      {"a second of drawing", [start](ft::XClient&, const Seen& seen) { *start = seen.now; },
       [start](const Seen& seen) { return *start && seen.now - **start >= 1000ms; }},
  };
  auto [failure, seen] = run_in_window(*m_view, std::move(steps), std::move(input));
  EXPECT_EQ(failure, "") << "pixels differing at best: " << *fewest;
  EXPECT_EQ(server.connections(), 0);
}

// ---------------------------------------------------------------------------
// The markdown-mixed view

class GallerySdlMarkdownMixed : public GallerySdl {
 protected:
  const char* view_name() const override { return "markdown-mixed"; }
  // The places once the pictures have decoded and taken their room.
  void SetUp() override {
    GallerySdl::SetUp();
    m_places = places_of_controls(*m_view, "wait 500");
  }
};

float mixed_page_scrolled(const Seen& seen) { return seen.markdown_mixed ? seen.markdown_mixed->page_scrolled : -1; }
float mixed_table_scrolled(const Seen& seen) {
  return seen.markdown_mixed ? seen.markdown_mixed->table_scrolled.value_or(-1) : -1;
}

// The wide table's top rows, which the page shows at rest.
std::pair<int, int> mixed_over_table(const A11yRect& page, const A11yRect& table) {
  return {centre_x(page), static_cast<int>(table.y0 + (page.y1 - table.y0) / 2)};
}

// Over the wide table, a notch to the right (X's button 7) moves the table
// sideways and leaves the page where it is.
TEST_F(GallerySdlMarkdownMixed, ASidewaysWheelOverTheWideTableMovesTheTableAlone) {
  const auto [x, y] = mixed_over_table(place("Page"), place("Wide table"));
  std::vector<Step> steps = {
      {fmt::format("move over the table at {},{}", x, y), [=](ft::XClient& c, const Seen&) { c.move_pointer(x, y); },
       [](const Seen& seen) { return mixed_table_scrolled(seen) == 0; }},
  };
  for (Step& step : wheel(7, "wheel right"))
    steps.push_back(std::move(step));
  steps.push_back({"the table has moved sideways", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) { return mixed_table_scrolled(seen) > 0; }});
  steps.push_back({"a few turns more", [](ft::XClient&, const Seen&) {}, nullptr});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "") << "page " << mixed_page_scrolled(seen) << ", table " << mixed_table_scrolled(seen);
  EXPECT_EQ(mixed_page_scrolled(seen), 0) << "the sideways wheel left the page where it was";
}

// Over the same place, a notch down (button 5) scrolls the page, and the
// table keeps its sideways place.
TEST_F(GallerySdlMarkdownMixed, AVerticalWheelOverTheWideTableScrollsThePage) {
  const auto [x, y] = mixed_over_table(place("Page"), place("Wide table"));
  std::vector<Step> steps = {
      {fmt::format("move over the table at {},{}", x, y), [=](ft::XClient& c, const Seen&) { c.move_pointer(x, y); },
       [](const Seen& seen) { return mixed_table_scrolled(seen) == 0; }},
  };
  for (Step& step : wheel(5, "wheel down"))
    steps.push_back(std::move(step));
  steps.push_back({"the page has scrolled down", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) { return mixed_page_scrolled(seen) > 0; }});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "") << "page " << mixed_page_scrolled(seen) << ", table " << mixed_table_scrolled(seen);
  EXPECT_EQ(mixed_table_scrolled(seen), 0) << "the vertical wheel left the table where it was";
}

// A click on the linked picture (the last thing in its box) reaches the
// view's link callback once, with the picture's link.
TEST_F(GallerySdlMarkdownMixed, ClickingTheLinkedPictureReachesTheCallbackOnce) {
  const A11yRect& box = place("Linked picture");
  // The picture decodes off the frame; until it has, it takes no room.
  auto start = std::make_shared<std::optional<Instant>>();
  std::vector<Step> steps = {
      {"half a second of drawing", [start](ft::XClient&, const Seen& seen) { *start = seen.now; },
       [start](const Seen& seen) { return *start && seen.now - **start >= 500ms; }},
  };
  for (Step& step : click_at(static_cast<int>(box.x0) + 24, static_cast<int>(box.y1) - 12))
    steps.push_back(std::move(step));
  steps.push_back({"the callback has the link", [](ft::XClient&, const Seen&) {},
                   [](const Seen& seen) { return seen.markdown_mixed && !seen.markdown_mixed->links.empty(); }});
  steps.push_back({"a few turns more", [](ft::XClient&, const Seen&) {}, nullptr});
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "");
  ASSERT_TRUE(seen.markdown_mixed);
  EXPECT_EQ(seen.markdown_mixed->links, (std::vector<std::string>{"https://example.com/hill"}));
}


// ---------------------------------------------------------------------------
// The markdown-select view: one rich-text view under the window selection.
// Places in the test font: the paragraph's row at y 70 ("in" from x 122,
// "guide" from 301, "local notes" from 404), the code block's rows at 120 to
// 162, and "second step" at y 240 from x 31; the copy-mode button at the top
// left.

namespace {

using window_test::RecordingOpener;

// A press at one point, moves through `via` and the release at `to`.
std::vector<Step> ms_drag(std::vector<std::pair<int, int>> points) {
  std::vector<Step> steps = {pause_past_double_click(),
                             {"move to the start", [p = points.front()](ft::XClient& c, const Seen&) {
                                c.move_pointer(p.first, p.second);
                              },
                              nullptr},
                             {"press", [](ft::XClient& c, const Seen&) { c.button(1, true); }, nullptr}};
  for (std::size_t i = 1; i < points.size(); ++i)
    steps.push_back({fmt::format("drag {}", i), [p = points[i]](ft::XClient& c, const Seen&) {
                       c.move_pointer(p.first, p.second);
                     },
                     nullptr});
  steps.push_back({"release", [](ft::XClient& c, const Seen&) { c.button(1, false); }, nullptr});
  return steps;
}

Step ms_view_drawn() {
  return {"the view is drawn", [](ft::XClient&, const Seen&) {}, [](const Seen& seen) {
            return seen.markdown_select.has_value();
          }};
}

Step ms_copy_mode_is(bool on) {
  return {fmt::format("copy mode is {}", on), [](ft::XClient&, const Seen&) {},
          [on](const Seen& seen) { return seen.markdown_select && seen.markdown_select->copy_mode == on; }};
}

// A pause that only waits.
Step ms_wait(Duration wait) {
  auto start = std::make_shared<std::optional<Instant>>();
  return {"a pause", [start](ft::XClient&, const Seen& seen) { *start = seen.now; },
          [start, wait](const Seen& seen) { return *start && seen.now - **start >= wait; }};
}

constexpr std::pair<int, int> k_ms_paragraph = {124, 70};
constexpr std::pair<int, int> k_ms_code = {200, 140};
constexpr std::pair<int, int> k_ms_list = {106, 240};

}  // namespace

class GallerySdlMarkdownSelect : public GallerySdl {
 protected:
  const char* view_name() const override { return "markdown-select"; }
};

// A drag from the paragraph through the code block into the list, then
// ctrl-c: plain text, and in copy mode the markdown of the same blocks.
TEST_F(GallerySdlMarkdownSelect, ADragThroughTheCodeBlockCopiesPlainTextOrMarkdown) {
  struct Case {
    bool copy_mode;
    std::string copied;
  };
  const Case cases[] = {
      {false, "in rich text: read the guide or the local notes first.\nfn main() {\n    println!(\"hi\");\n}\nfirst "
              "step\nsecond st"},
      {true, "in **rich text**: read the [guide](https://example.com/guide) or the [local "
             "notes](file:///tmp/notes.txt) first.\n\n```\nfn main() {\n    println!(\"hi\");\n}\n```\n\n- first "
             "step\n- second st"},
  };
  for (const Case& c : cases) {
    FormClipboard clipboard;
    std::vector<Step> steps = {ms_view_drawn()};
    if (c.copy_mode) {
      append(steps, click_at(70, 30));
      steps.push_back(ms_copy_mode_is(true));
    }
    append(steps, ms_drag({k_ms_paragraph, k_ms_code, k_ms_list}));
    append(steps, copy_reads(clipboard, c.copied));
    auto [failure, seen] = run_in_window(*m_view, std::move(steps));
    EXPECT_EQ(failure, "") << c.copy_mode << " selected: "
                           << (seen.markdown_select ? seen.markdown_select->selected : "(no view)");
  }
}

TEST_F(GallerySdlMarkdownSelect, SelectAllInCopyModeCopiesTheSource) {
  FormClipboard clipboard;
  std::vector<Step> steps = {ms_view_drawn()};
  append(steps, click_at(70, 30));
  steps.push_back(ms_copy_mode_is(true));
  // A click on the text focuses the view.
  append(steps, click_at(60, 290));
  append(steps, form_chord("ctrl-a"));
  std::string source(k_markdown_select_source);
  while (!source.empty() && source.back() == '\n')
    source.pop_back();
  append(steps, copy_reads(clipboard, source));
  auto [failure, seen] = run_in_window(*m_view, std::move(steps));
  EXPECT_EQ(failure, "") << "selected: " << (seen.markdown_select ? seen.markdown_select->selected : "(no view)");
}

// Releases over the links go through the view's link path: the web link
// reaches xdg-open once, the file link never.
TEST_F(GallerySdlMarkdownSelect, OnlyTheWebLinkOpensOnAClick) {
  struct Case {
    std::pair<int, int> at;
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {{320, 70}, {"https://example.com/guide"}},
      {{440, 70}, {}},
  };
  for (const Case& c : cases) {
    RecordingOpener opener("ms-opener");
    std::vector<Step> steps = {ms_view_drawn()};
    append(steps, click_at(c.at.first, c.at.second));
    steps.push_back(ms_wait(800ms));
    auto [failure, seen] = run_in_window(*m_view, std::move(steps));
    EXPECT_EQ(failure, "");
    EXPECT_EQ(opener.opened(), c.opened) << c.at.first;
  }
}

// The links view: three paragraphs, each a link from the left edge, on
// rows centred at y 29, 71 and 113. Without a link handler a click takes the
// desktop path: the mail and web links reach xdg-open once each, the file
// link never.
class GallerySdlLinks : public GallerySdl {
 protected:
  const char* view_name() const override { return "links"; }
};

TEST_F(GallerySdlLinks, MailAndWebLinksReachTheDesktopAndTheFileLinkDoesNot) {
  struct Case {
    int y;
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {29, {"mailto:team@example.com"}},
      {71, {"https://example.com/guide"}},
      {113, {}},
  };
  for (const Case& c : cases) {
    RecordingOpener opener("ms-opener");
    std::vector<Step> steps = click_at(40, c.y);
    steps.push_back(ms_wait(800ms));
    auto [failure, seen] = run_in_window(*m_view, std::move(steps));
    EXPECT_EQ(failure, "") << c.y;
    EXPECT_EQ(opener.opened(), c.opened) << c.y;
  }
}

// With --find over a word found only below the fold: the first match shows
// in the current match's colour inside the text's area, the view having
// scrolled to it; "Next" scrolls on to the second, and after it back up to
// the first, each time just far enough to show the match's line. Each screen is kept in the build folder
// (gallery-output/markdown-select-find/).

namespace {

// The screen's pixels in `colour` (each channel within 2 of it, as Xvfb's
// 24-bit screen holds it), and the box around them; none when there are
// none.
std::optional<A11yRect> ms_box_of(const ft::ScreenImage& image, fendrel::Hsla colour) {
  const fendrel::Rgba rgb = fendrel::rgba_from_hsla(colour);
  const int r = static_cast<int>(std::lround(rgb.r * 255));
  const int g = static_cast<int>(std::lround(rgb.g * 255));
  const int b = static_cast<int>(std::lround(rgb.b * 255));
  return box_of_pixels(image, [&](const ft::ScreenColor& c) {
    return std::abs(c.r - r) <= 2 && std::abs(c.g - g) <= 2 && std::abs(c.b - b) <= 2;
  });
}

void ms_keep_screen(const ft::ScreenImage& image, const std::string& name) {
  headless::Pixmap picture;
  picture.size = {DevicePixels(image.width), DevicePixels(image.height)};
  picture.rgba.reserve(image.pixels.size() * 4);
  for (const ft::ScreenColor& c : image.pixels) {
    picture.rgba.push_back(static_cast<std::uint8_t>(c.r));
    picture.rgba.push_back(static_cast<std::uint8_t>(c.g));
    picture.rgba.push_back(static_cast<std::uint8_t>(c.b));
    picture.rgba.push_back(255);
  }
  const std::filesystem::path folder = std::filesystem::path(FENDREL_BASE_GALLERY_OUTPUT) / "markdown-select-find";
  std::filesystem::create_directories(folder);
  if (base::Result<void> written = headless::write_png(picture, folder / (name + ".png")); !written)
    ADD_FAILURE() << written.error().message;
}

// What one settled match showed. Plain value.
struct MsFound {
  std::size_t current = 0;
  float scrolled = 0;
  A11yRect box;
};

// A step that holds once match `index` is settled (highlighted, no longer
// being brought into view) and the screen shows the current match's colour
// wholly inside the text's area; keeps that screen as `name`.
Step ms_match_shown(std::size_t index, std::string name, std::shared_ptr<std::optional<MsFound>> found) {
  return {fmt::format("match {} is highlighted in view", index), [](ft::XClient&, const Seen&) {},
          [index, name, found](const Seen& seen) {
            const std::optional<MarkdownSelectSnapshot>& shown = seen.markdown_select;
            if (!shown || shown->current != index || shown->revealing || !shown->highlighted || !seen.client)
              return false;
            base::Result<ft::ScreenImage> image = seen.client->capture(0, 0, 640, 600);
            if (!image)
              return false;
            const std::optional<A11yRect> box = ms_box_of(*image, k_markdown_select_current);
            if (!box || box->y0 < shown->area_top || box->y1 > shown->area_bottom)
              return false;
            ms_keep_screen(*image, name);
            *found = MsFound{index, shown->scrolled, *box};
            return true;
          }};
}

}  // namespace

TEST_F(GallerySdlMarkdownSelect, FindScrollsTheMatchBelowTheFoldIntoViewAndNextGoesOn) {
  GalleryInput input;
  input.find = "lantern";
  HeadlessRunOptions at_rest;
  at_rest.a11y = true;
  at_rest.input = input;
  base::Result<HeadlessRunResult> still = run_gallery_headless(*m_view, at_rest);
  ASSERT_TRUE(still) << still.error().message;
  std::optional<A11yRect> next;
  for (const auto& [id, node] : still->a11y->nodes)
    if (node.label == "Next" && node.bounds)
      next = *node.bounds;
  ASSERT_TRUE(next) << "no Next button";

  auto first = std::make_shared<std::optional<MsFound>>();
  auto second = std::make_shared<std::optional<MsFound>>();
  auto again = std::make_shared<std::optional<MsFound>>();
  std::vector<Step> steps = {ms_view_drawn(), ms_match_shown(0, "first", first)};
  append(steps, click_at(centre_x(*next), centre_y(*next)));
  steps.push_back(ms_match_shown(1, "second", second));
  append(steps, click_at(centre_x(*next), centre_y(*next)));
  steps.push_back(ms_match_shown(0, "first-again", again));
  auto [failure, seen] = run_in_window(*m_view, std::move(steps), input);
  ASSERT_EQ(failure, "");
  ASSERT_TRUE(*first && *second && *again);
  ASSERT_TRUE(seen.markdown_select);
  EXPECT_EQ(seen.markdown_select->matches.size(), 2u);
  EXPECT_GT((*first)->scrolled, 0) << "the first match lay below the fold";
  EXPECT_GT((*second)->scrolled, (*first)->scrolled) << "Next scrolled down to the second";
  EXPECT_LT((*again)->scrolled, (*second)->scrolled) << "and then back up to the first";
  // One word in one line: the box is about a line high.
  for (const auto* each : {&*first, &*second, &*again})
    EXPECT_LT((*each)->box.y1 - (*each)->box.y0, 40) << (*each)->current;
  // Scrolling down just far enough leaves each match's line at the area's
  // bottom, and the second word stands elsewhere in its line than the first.
  const MarkdownSelectSnapshot& area = *seen.markdown_select;
  EXPECT_GT((*first)->box.y1, area.area_bottom - 40);
  EXPECT_GT((*second)->box.y1, area.area_bottom - 40);
  EXPECT_NE((*first)->box.x0, (*second)->box.x0);
  // Back up to the first: the same word, now at the area's top.
  EXPECT_EQ((*again)->box.x0, (*first)->box.x0);
  EXPECT_LT((*again)->box.y0, area.area_top + 40);
}

}  // namespace
}  // namespace fendrel_base::gallery
