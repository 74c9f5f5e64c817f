// The title bar's tab strip in the real program under a private X server,
// read from what its frames recorded: in the smallest window (840 × 560)
// with two project tabs, the second one active, zoomed with the keys to
// 150 %, 170 % and 200 %, the active tab stays in the narrowing strip,
// drawn whole with its name and its close button, narrowed where the strip
// is narrower than a tab; nothing of any tab is drawn under the "+" of the
// project menu; the wheel over the strip reaches the first tab's name and
// the last tab's close button.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/text_record.h"
#include "fendrel/testing/test_fonts.h"

namespace desktop {
namespace {

using testing::PaintedBox;
using testing::painted_place;

// The glyphs (or icons) of the element `id`: how many show, how many cut.
testing::ShownMarks shown_of(const fendrel::SavedTextRecord& frame, std::string_view id, bool icons) {
  return testing::shown_marks(frame, [&](std::string_view owner) { return testing::names_element(owner, id); }, icons);
}

// Every visible glyph and icon of the tabs that reaches right of `left`.
std::vector<std::string> tab_ink_right_of(const fendrel::SavedTextRecord& frame, float left) {
  std::vector<std::string> found;
  for (const std::vector<fendrel::PaintedGlyph>* list : {&frame.record.glyphs, &frame.record.icons})
    for (const fendrel::PaintedGlyph& g : *list) {
      const auto owner = frame.record.owner_names.find(g.owner);
      const std::optional<PaintedBox> part = testing::shown_part(g);
      if (owner != frame.record.owner_names.end() && owner->second.find("project-tab-") != std::string::npos && part &&
          part->right > left)
        found.push_back(owner->second + " reaches " + std::to_string(part->right));
    }
  return found;
}

bool title_bar_drawn(const fendrel::SavedTextRecord& frame) {
  return painted_place(frame, "open-project-titlebar", true).has_value();
}

// Starts the program over two tabs, "alpha" and "beta", the second active,
// on the files page with its sidebar, at 100 %: `frame` is the first frame
// at rest with the title bar.
void start_two_tabs(testing::RecordedWindow& run, testing::TempState& state,
                    std::optional<fendrel::SavedTextRecord>& frame) {
  std::string tabs;
  for (const char* name : {"alpha", "beta"}) {
    const std::filesystem::path folder = state.root() / name;
    std::filesystem::create_directories(folder);
    tabs += std::string(tabs.empty() ? "" : ", ") + "{\"path\": \"" + folder.string() +
            "\", \"mode\": \"Files\", \"sidebar_open\": true}";
  }
  testing::write_bytes(state.data() / "projects.json", "{\"tabs\": [" + tabs + "], \"active\": 1, \"recent\": []}");
  testing::write_bytes(state.data() / "settings.json",
                       R"({"reduce_motion": true, "onboarding": {"step": "done", "outcome": "completed"}})");
  const base::Result<void> started = run.start_recording(TAVROLITH_PROGRAM, state.root() / "text", {}, 840, 560);
  ASSERT_TRUE(started) << started.error().message;
  frame = run.settled(title_bar_drawn);
  ASSERT_TRUE(frame) << "the title bar is drawn";
}

TEST(TabStripRun, TheActiveTabOfANarrowingBarIsKeptInViewWholeAndClearOfThePlus) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  testing::RecordedWindow run;
  std::optional<fendrel::SavedTextRecord> first;
  start_two_tabs(run, state, first);
  ASSERT_FALSE(HasFatalFailure());
  struct Step {
    // Control+= presses, each 10 % more.
    int zoom_keys;
    float scale;
    const char* why;
  };
  for (const Step& step : {Step{5, 1.5f, "150 %: the strip is narrower than two tabs"},
                           Step{2, 1.7f, "170 %: the active tab would end under the plus"},
                           Step{3, 2.0f, "200 %: the strip is narrower than one tab"}}) {
    SCOPED_TRACE(step.why);
    for (int i = 0; i < step.zoom_keys; ++i)
      testing::chord(*run.x, {"Control_L"}, "equal");
    const std::optional<fendrel::SavedTextRecord> frame = run.settled([&](const fendrel::SavedTextRecord& now) {
      return title_bar_drawn(now) && std::abs(now.scale - step.scale) < 0.01f;
    });
    ASSERT_TRUE(frame) << "the zoom keys take effect";
    const testing::ShownMarks name = shown_of(*frame, "select-project-1", false);
    EXPECT_EQ(name.visible, 4u) << "the active tab shows its name";
    EXPECT_EQ(name.cut, 0u) << "the active tab's name is whole";
    const std::optional<PaintedBox> plus = painted_place(*frame, "open-project-titlebar", true);
    ASSERT_TRUE(plus);
    const auto clear_of_plus = [&](const fendrel::SavedTextRecord& shown, const char* when) {
      for (const std::string& under : tab_ink_right_of(shown, plus->left))
        ADD_FAILURE() << when << ", a tab is drawn under the plus: " << under;
    };
    clear_of_plus(*frame, "kept in view");
    // A strip narrower than a tab gives the active tab its room: the tab
    // is drawn whole, its close button with it.
    const testing::ShownMarks close = shown_of(*frame, "close-project-1", true);
    EXPECT_EQ(close.visible, 1u) << "the active tab shows its close button";
    EXPECT_EQ(close.cut, 0u) << "the close button is whole";
  }

  // The wheel over the strip scrolls to either end: the first tab's name
  // and the last tab's close button show whole there.
  const std::optional<fendrel::SavedTextRecord> frame = run.settled(title_bar_drawn);
  ASSERT_TRUE(frame);
  const std::optional<PaintedBox> plus = painted_place(*frame, "open-project-titlebar", true);
  const std::optional<PaintedBox> tab = painted_place(*frame, "select-project-1");
  ASSERT_TRUE(plus && tab);
  run.x->move_pointer(run.facts.x + static_cast<int>(tab->left), run.facts.y + tab->centre().second);
  const auto wheel = [&](int button) {
    for (int i = 0; i < 16; ++i) {
      run.x->button(button, true);
      run.x->button(button, false);
    }
  };
  wheel(4);
  const std::optional<fendrel::SavedTextRecord> start = run.settled([](const fendrel::SavedTextRecord& now) {
    const testing::ShownMarks first = shown_of(now, "select-project-0", false);
    return first.visible == 5 && first.cut == 0;
  });
  ASSERT_TRUE(start) << "the wheel brings the first tab's name into view";
  wheel(5);
  const std::optional<fendrel::SavedTextRecord> end = run.settled([](const fendrel::SavedTextRecord& now) {
    const testing::ShownMarks close = shown_of(now, "close-project-1", true);
    return close.visible == 1 && close.cut == 0;
  });
  ASSERT_TRUE(end) << "the wheel brings the last tab's close button into view";
  for (const fendrel::SavedTextRecord* shown : {&*start, &*end})
    for (const std::string& under : tab_ink_right_of(*shown, plus->left))
      ADD_FAILURE() << "scrolled, a tab is drawn under the plus: " << under;
  EXPECT_EQ(run.stop(), 0);
}

}  // namespace
}  // namespace desktop
