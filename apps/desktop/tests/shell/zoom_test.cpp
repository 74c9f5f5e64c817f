// Zooming a window: the clamp and the requests that change nothing, the
// window's factor and logical size, the save of "zoom_percent", and the
// label's time on the virtual clock.
#include <chrono>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "desktop/shell/desktop.h"
#include "desktop_fixture.h"

namespace desktop::shell {
namespace {

using namespace std::chrono_literals;
using desktop::testing::file_bytes;
using desktop::testing::write_bytes;

// A window whose settings.json holds `percent` (read within 50 … 200).
struct ZoomFixture : DesktopFixture {
  // Writes the settings before `open()`, so the window starts at this percent without a call to
  // `set_zoom`. The number goes into the file as given, which lets a case start from 55.
  void open_at(std::uint16_t percent) {
    write_bytes(data() / "settings.json",
                "{\"zoom_percent\": " + std::to_string(percent) +
                    ", \"onboarding\": {\"version\": 1, \"step\": \"done\", \"outcome\": \"completed\"}}");
    open();
  }
  void zoom(std::uint16_t percent) {
    in_desktop([&](Desktop& d, fendrel::Window& w, fendrel::Context<Desktop>& dcx) { d.set_zoom(percent, w, dcx); });
  }
  // Judged by the pending task, not by what is drawn: the label counts as shown for as long as
  // `zoom_task` holds a value.
  bool label_shown() {
    return in_desktop([](Desktop& d, fendrel::Window&, auto&) { return d.zoom_task.has_value(); });
  }
  std::uint16_t percent() {
    return in_desktop([](Desktop& d, fendrel::Window&, auto&) { return d.settings.zoom_percent; });
  }
  float factor() {
    return in_desktop([](Desktop&, fendrel::Window& w, auto&) { return w.zoom(); });
  }
};

TEST(ShellZoomRange, RequestsAreClampedNotRefused) {
  // Each bound is tried with its neighbour outside, and both ends of the 16-bit range are covered.
  // 55 stays 55, so the clamp does not round to steps of ten.
  const std::uint16_t cases[][2] = {{0, 50}, {49, 50}, {50, 50}, {55, 55}, {200, 200}, {201, 200}, {65535, 200}};
  for (const auto& c : cases)
    EXPECT_EQ(clamp_zoom(c[0]), c[1]) << c[0];
}

TEST(ShellZoom, EachRequestFromItsStartingPoint) {
  struct Case {
    std::uint16_t from;
    std::uint16_t request;
    std::uint16_t result;
    const char* why;
  };
  const Case cases[] = {
      {100, 110, 110, "one step in"},
      {200, 210, 200, "in at the top changes nothing"},
      {50, 40, 50, "out at the bottom changes nothing"},
      {55, 45, 50, "out from a hand-edited 55 ends at the bottom"},
      {100, 100, 100, "a reset at 100 changes nothing"},
      {130, 100, 100, "a reset from 130"},
      {100, 0, 50, "a request of 0"},
      {100, 65535, 200, "a request of 65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The empty `TestBody` makes the fixture a concrete type, so each case gets a new window.
    // GoogleTest does not run `SetUp` or `TearDown` on an object made this way.
    struct Run : ZoomFixture {
      void TestBody() override {}
    } run;
    run.open_at(c.from);
    // Work left from opening ends first, so a write it makes is not taken for one made by the
    // request.
    run.cx->run_until_parked();
    // Raw bytes also show a save that keeps the percent but changes other text in the file.
    const std::string before = file_bytes(run.data() / "settings.json");
    run.zoom(c.request);
    run.cx->run_until_parked();
    const bool changed = c.result != c.from;
    EXPECT_EQ(run.percent(), c.result);
    EXPECT_FLOAT_EQ(run.factor(), static_cast<float>(c.result) / 100);
    EXPECT_EQ(run.label_shown(), changed) << "the label shows only for a change";
    if (changed)
      EXPECT_EQ(desktop::testing::read_settings(run.data()).zoom_percent, c.result) << "saved";
    else
      EXPECT_EQ(file_bytes(run.data() / "settings.json"), before) << "nothing saved";
  }
}

TEST_F(ZoomFixture, TheLabelHidesTheSetTimeAfterTheLastChange) {
  open_at(100);
  zoom(110);
  cx->advance_clock(500ms);
  zoom(120);
  cx->advance_clock(500ms);
  zoom(130);
  // The third change came at 1000 ms. A timer kept from the first would end at 1200 ms, well
  // before this point at 2190 ms.
  cx->advance_clock(1190ms);
  EXPECT_TRUE(label_shown()) << "1.19 s after the third change";
  EXPECT_EQ(percent(), 130);
  cx->advance_clock(20ms);
  EXPECT_FALSE(label_shown()) << "1.21 s after the third change";
  cx->run_until_parked();
  EXPECT_EQ(desktop::testing::read_settings(data()).zoom_percent, 130);
}

TEST_F(ZoomFixture, ARequestThatChangesNothingLeavesTheLabelItsOwnTime) {
  open_at(190);
  zoom(200);
  cx->advance_clock(1000ms);
  zoom(210);  // already at the top
  EXPECT_TRUE(label_shown());
  // 1210 ms after the change. Had the request at 1000 ms restarted the time, the label would stay
  // until 2200 ms.
  cx->advance_clock(210ms);
  EXPECT_FALSE(label_shown()) << "hidden 1.2 s after the change, not after the request";
}

TEST_F(ZoomFixture, TwoHundredPercentHalvesTheLogicalWidthPastTheNarrowMark) {
  open_at(100);
  const float wide = in_desktop([](Desktop&, fendrel::Window& w, auto&) { return w.viewport_size().width.value(); });
  EXPECT_FLOAT_EQ(wide, 1360);
  zoom(200);
  const float narrow = in_desktop([](Desktop&, fendrel::Window& w, auto&) { return w.viewport_size().width.value(); });
  EXPECT_FLOAT_EQ(narrow, 680);
  EXPECT_LT(narrow, 700) << "the sidebar's narrow form from here on";
  // Goes straight from 200 to 50: the width is 1360 / 0.5 = 2720, taken from the window's own size
  // and not from the 680 before it.
  zoom(50);
  EXPECT_FLOAT_EQ(in_desktop([](Desktop&, fendrel::Window& w, auto&) { return w.viewport_size().width.value(); }),
                  2720);
}

TEST_F(ZoomFixture, TheLabelTaskOfAClosedWindowEndsQuietly) {
  open_at(100);
  zoom(150);
  // Lets the save finish while the window still exists; the clock has not moved, so the label's
  // time is still running when the window goes.
  cx->run_until_parked();
  fendrel::testing::in_window(*cx, *window, [](fendrel::Window& w, fendrel::App&) { w.remove_window(); });
  desktop.reset();
  cx->run_until_parked();
  // Well past the label's 1.2 s, so a task that outlived its window would wake here.
  cx->advance_clock(2s);
  cx->run_until_parked();
  EXPECT_EQ(desktop::testing::read_settings(data()).zoom_percent, 150);
}

}  // namespace
}  // namespace desktop::shell
