// The settings page's font picker in the real program under a private X
// server, read from what its frames recorded: scrolled with the wheel until
// the text typeface's button stands near the window's bottom edge, the
// picker opened by a click there is shifted up until it ends inside the
// window, over its button: it is not flipped above the button.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/text_record.h"
#include "fendrel/testing/test_fonts.h"

namespace desktop {
namespace {

using testing::PaintedBox;
using testing::painted_place;

// Where the picker's rows painted their glyphs: the rows' ids start with
// "text-font-" and sit inside the popover "text-font-menu", which holds the
// button too.
std::optional<PaintedBox> menu_rows(const fendrel::SavedTextRecord& frame) {
  return testing::painted_union(frame, [](std::string_view owner) {
    for (std::size_t at = 0; at <= owner.size();) {
      const std::size_t slash = std::min(owner.find('/', at), owner.size());
      const std::string_view part = owner.substr(at, slash - at);
      if (part.starts_with("text-font-") && part != "text-font-menu")
        return true;
      at = slash + 1;
    }
    return false;
  });
}

TEST(FontPickerRun, APickerOpenedNearTheBottomIsShiftedUpOverItsButtonAndStaysInTheWindow) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  const std::filesystem::path project = state.root() / "project";
  std::filesystem::create_directories(project);
  testing::write_one_tab(state.data(), project, "Files", testing::k_still_settings);
  testing::RecordedWindow run;
  const base::Result<void> started = run.start_recording(TAVROLITH_PROGRAM, state.root() / "text", {}, 840, 560);
  ASSERT_TRUE(started) << started.error().message;
  ASSERT_TRUE(run.settled([](const fendrel::SavedTextRecord& frame) {
    return painted_place(frame, "open-project-titlebar", true).has_value();
  })) << "the window is drawn";
  testing::chord(*run.x, {"Control_L"}, "comma");
  std::optional<fendrel::SavedTextRecord> page = run.settled([](const fendrel::SavedTextRecord& frame) {
    return painted_place(frame, "close-settings", true).has_value();
  });
  ASSERT_TRUE(page) << "the settings page opens";

  // One notch at a time, until the button's label shows whole in the
  // window's lowest three tenths, with room under it for the picker's
  // shift to show: a button at the very edge leaves a shifted picker and a
  // flipped one in nearly the same place.
  const float height = static_cast<float>(run.facts.height);
  const auto near_bottom = [&](const fendrel::SavedTextRecord& frame) {
    const std::optional<PaintedBox> label = painted_place(frame, "text-font");
    return label && label->top > height * 0.7f && label->bottom < height - 40 * frame.scale;
  };
  run.x->move_pointer(run.facts.x + run.facts.width / 2, run.facts.y + run.facts.height / 2);
  for (int notch = 0; notch < 200 && !near_bottom(*page); ++notch) {
    const std::uint64_t before = page->frame;
    run.x->button(5, true);
    run.x->button(5, false);
    page = run.settled([&](const fendrel::SavedTextRecord& frame) { return frame.frame != before; });
    ASSERT_TRUE(page) << "the page scrolls";
  }
  ASSERT_TRUE(near_bottom(*page)) << "the text typeface's button comes near the bottom";
  const PaintedBox label = *painted_place(*page, "text-font");

  ASSERT_TRUE(run.click_painted(*page, "text-font"));
  const std::optional<fendrel::SavedTextRecord> open =
      run.settled([](const fendrel::SavedTextRecord& frame) { return menu_rows(frame).has_value(); });
  ASSERT_TRUE(open) << "the picker opens";
  const std::optional<PaintedBox> menu = menu_rows(*open);
  ASSERT_TRUE(menu);
  ASSERT_GT(menu->bottom - menu->top, height - 8 * open->scale - label.bottom)
      << "the picker does not fit under its button";
  EXPECT_GT(menu->bottom, label.top) << "the picker reaches over its button: it was shifted up, not flipped";
  EXPECT_LE(menu->bottom, height - 8 * open->scale) << "the picker ends inside the window's 8 px margin";
  EXPECT_GE(menu->top, 0.0f) << "the picker stays inside the window";
  EXPECT_EQ(painted_place(*open, "text-font")->top, label.top) << "the button keeps its place";
  EXPECT_EQ(run.stop(), 0);
}

}  // namespace
}  // namespace desktop
