// The text check over frames of the test platform (every glyph 10 px wide,
// 16 px text reaching 13 px above its baseline and 3 px below it on 26 px
// lines): a box lower than its line cuts the glyphs, a box that scrolls
// may, and so may the window's edge; two elements' texts in one place are
// reported unless an opaque box lies between them, and an element may allow
// either; a frame's records written to their file and read back give the
// same faults.
#include "fendrel/testing/text_scene_check.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/text_record_file.h"

namespace fendrel {
namespace {

using testing::TestAppContext;
using testing::Tree;
using testing::in_window;
using testing::open_view;
using testing::test_window;

// A box of `height` that clips (or scrolls) its one line of text.
Div clipping_box(float height, Overflow overflow) {
  Div box = div();
  box.style().size = {Length(px(120)), Length(px(height))};
  box.style().overflow = {overflow, overflow};
  return std::move(box).child("Typing");
}

// Text at `top` of the window, out of the flow.
Div placed_text(float top, const char* text) {
  Div box = div();
  box.style().position = Position::Absolute;
  box.style().inset.top = Length(px(top));
  box.style().inset.left = Length(px(0));
  return std::move(box).child(text);
}

// An opaque box over the window's top, out of the flow.
Div opaque_cover() {
  Div box = div();
  box.style().position = Position::Absolute;
  box.style().inset.top = Length(px(0));
  box.style().inset.left = Length(px(0));
  box.style().size = {Length(px(200)), Length(px(60))};
  box.style().background = Fill(Hsla{0, 0, 1, 1});
  return box;
}

// The records of one settled frame of `make` and the scale it was drawn at.
std::pair<TextRecord, float> record_of(std::function<AnyElement()> make) {
  TestAppContext cx;
  const AnyWindowHandle window = open_view<Tree>(
      cx, [&](auto&) { return Tree{[make](Window&, App&) { return make(); }}; }, {px(200), px(100)});
  in_window(cx, window, [](Window& w, App&) {
    w.set_records_text(true);
    w.refresh();
  });
  test_window(cx, window).simulate_request_frame();
  return in_window(cx, window, [](Window& w, App&) { return std::pair{w.rendered_text_record(), w.scale_factor()}; });
}

std::vector<std::string> faults_of(std::function<AnyElement()> make) {
  TestAppContext cx;
  const AnyWindowHandle window = open_view<Tree>(
      cx, [&](auto&) { return Tree{[make](Window&, App&) { return make(); }}; }, {px(200), px(100)});
  in_window(cx, window, [](Window& w, App&) {
    w.set_records_text(true);
    w.refresh();
  });
  test_window(cx, window).simulate_request_frame();
  return in_window(cx, window, [](Window& w, App&) {
    EXPECT_FALSE(w.rendered_text_record().glyphs.empty());
    return testing::text_scene_faults(w.rendered_text_record(), w.scale_factor());
  });
}

TEST(TextSceneCheck, FindsGlyphsCutByTheirBox) {
  struct Case {
    const char* name;
    std::function<AnyElement()> make;
    std::size_t faults;
  };
  const std::vector<Case> cases = {
      {"a box of the line's height", [] { return into_any_element(clipping_box(26, Overflow::Hidden)); }, 0},
      // Lower than the line: the line is centred on nothing, its bottom cut.
      {"a box lower than the line", [] { return into_any_element(clipping_box(14, Overflow::Hidden)); }, 1},
      {"a scrolling box lower than the line", [] { return into_any_element(clipping_box(14, Overflow::Scroll)); }, 0},
      // Past the window's edge: there for a larger window, not cut by a box.
      {"a line running past the window's bottom", [] { return into_any_element(placed_text(88, "Typing")); }, 0},
      {"a box that allows the cut",
       [] { return into_any_element(clipping_box(14, Overflow::Hidden).allow_text(TextAllowance::Clip)); }, 0},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> faults = faults_of(c.make);
    EXPECT_EQ(faults.size(), c.faults) << c.name << (faults.empty() ? "" : ": " + faults.front());
    if (c.faults != 0 && !faults.empty()) {
      EXPECT_NE(faults.front().find("cut at its bottom"), std::string::npos) << faults.front();
    }
  }
}

TEST(TextSceneCheck, FindsTextOverAnotherElementsText) {
  struct Case {
    const char* name;
    std::function<AnyElement()> make;
    std::size_t faults;
  };
  const std::vector<Case> cases = {
      {"lines one above the other",
       [] { return into_any_element(div().child(placed_text(0, "First line")).child(placed_text(30, "Second"))); }, 0},
      {"two texts in one place",
       [] { return into_any_element(div().child(placed_text(0, "First line")).child(placed_text(4, "Second"))); }, 1},
      {"an opaque box between them",
       [] {
         return into_any_element(
             div().child(placed_text(0, "First line")).child(opaque_cover()).child(placed_text(4, "Second")));
       },
       0},
      {"a text that allows it",
       [] {
         return into_any_element(div()
                                     .child(placed_text(0, "First line"))
                                     .child(placed_text(4, "Second").allow_text(TextAllowance::Overlap)));
       },
       0},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> faults = faults_of(c.make);
    EXPECT_EQ(faults.size(), c.faults) << c.name << (faults.empty() ? "" : ": " + faults.front());
    if (c.faults != 0 && !faults.empty()) {
      EXPECT_NE(faults.front().find("drawn over each other"), std::string::npos) << faults.front();
    }
  }
}

// What the real program writes for a check made from outside: read back,
// a frame's records give the check the faults the frame itself gave, and a
// damaged file is refused rather than read as a sound frame.
TEST(TextSceneCheck, RecordsWrittenToAFileAndReadBackGiveTheSameFaults) {
  const std::vector<std::function<AnyElement()>> frames = {
      [] { return into_any_element(div().child(placed_text(0, "First line")).child(placed_text(4, "Second"))); },
      [] {
        return into_any_element(
            div().child(placed_text(0, "First line")).child(opaque_cover()).child(placed_text(4, "Second")));
      },
      [] { return into_any_element(clipping_box(14, Overflow::Hidden)); },
  };
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("text-record-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::uint64_t frame = 7;
  for (const auto& make : frames) {
    const auto [record, scale] = record_of(make);
    // Every other frame was drawn while something still moved.
    const bool at_rest = frame % 2 == 0;
    ASSERT_TRUE(write_text_record(folder, 3, record, frame, scale, at_rest));
    std::ifstream in(folder / "window-3.txt");
    std::stringstream text;
    text << in.rdbuf();
    const base::Result<SavedTextRecord> read = parse_text_record(text.str());
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->frame, frame);
    EXPECT_EQ(read->scale, scale);
    EXPECT_EQ(read->at_rest, at_rest);
    EXPECT_EQ(read->record.glyphs.size(), record.glyphs.size());
    EXPECT_EQ(read->record.covers.size(), record.covers.size());
    EXPECT_EQ(read->record.icons.size(), record.icons.size());
    EXPECT_EQ(read->record.owner_names, record.owner_names);
    EXPECT_EQ(testing::text_scene_faults(read->record, read->scale), testing::text_scene_faults(record, scale));
    ++frame;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / ".window-3.txt.new")) << "the file is replaced whole";
  std::filesystem::remove_all(folder);

  const std::string sound = format_text_record(record_of(frames[0]).first, 1, 1.0f);
  for (const std::string& damaged : {std::string(), std::string("text-record 2\n"), sound + "glyph 1 2 3\n",
                                     sound + "cover 1 2 3 4 x\n", sound + "painted 1\n", sound + "rest 2\n"}) {
    EXPECT_FALSE(parse_text_record(damaged)) << damaged.substr(damaged.size() > 40 ? damaged.size() - 40 : 0);
  }
}

}  // namespace
}  // namespace fendrel
