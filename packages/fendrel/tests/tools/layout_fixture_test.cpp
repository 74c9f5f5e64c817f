// The fixture form: malformed fixtures are clear errors, never crashes, and
// word leaves measure like wrapped lines of fixed-width words.
#include "layout_dump/layout_fixture.h"

#include <string>

#include <gtest/gtest.h>

namespace fendrel::layout_fixture {
namespace {

// Each row holds one fault and the start of the error it must give. For faults inside the tree the
// message leads to the place by keys and indices, such as root.children[0].style.padding.
TEST(LayoutFixture, MalformedFixturesAreErrors) {
  struct Case {
    const char* json;
    // Just the beginning is compared, so the detail that follows "malformed fixture JSON: " may
    // change freely.
    const char* message_start;
    const char* why;
  } cases[] = {
      {"{", "malformed fixture JSON: ", "cut short"},
      {"[]", "fixture: expected an object at the top", "not an object"},
      {R"({"viewport": [1, 2]})", "fixture: missing \"root\"", "no root"},
      {R"({"root": {"style": {"width": "12pt"}}})", "fixture: root.style.width: '12pt' is not a length",
       "unknown unit"},
      {R"({"root": {"style": {"display": "table"}}})", "fixture: root.style.display: unknown value 'table'",
       "unknown display"},
      {R"({"root": {"style": {"colour": "red"}}})", "fixture: root.style.colour: unknown style key", "unknown key"},
      {R"({"root": {"children": [{"style": {"padding": "auto"}}]}})",
       "fixture: root.children[0].style.padding: auto is not allowed here", "auto padding"},
      {R"({"root": {"children": 3}})", "fixture: root.children: expected an array", "children not a list"},
      {R"({"root": {}, "expected": [["a", 1, 2]]})",
       "fixture: expected[0]: expected [id, x, y, width, height] or [id, null]", "short box row"},
      {R"({"root": {"style": {"grid_cols": [3, "wide"]}}})", "fixture: root.style.grid_cols[1]: unknown value 'wide'",
       "unknown track kind"},
      {R"({"root": {"style": {"grid_row": ["span x", 2]}}})",
       "fixture: root.style.grid_row[0]: 'span x' is not a grid placement", "bad span"},
      {R"({"root": {"words": {"widths": [1]}}})", "fixture: root.words: expected {", "words without height"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    base::Result<Fixture> fixture = parse_fixture(c.json);
    ASSERT_FALSE(fixture.has_value());
    // With position 0, rfind can match at the very start only, which makes this a prefix test.
    EXPECT_EQ(fixture.error().message.rfind(c.message_start, 0), 0u) << fixture.error().message;
  }
}

TEST(LayoutFixture, ReadsTheStyleTree) {
  base::Result<Fixture> fixture = parse_fixture(R"({
    "viewport": [300, 200],
    "root": {"id": "r", "style": {"display": "flex", "width": "50%", "margin": [1, "auto"], "gap": "2rem",
                                  "grid_row": [2, "span 3"]},
             "children": [{"words": {"widths": [10, 20], "height": 5}}]},
    "expected": [["r", 0, 0, 150, 5], ["n2", null]]
  })");
  ASSERT_TRUE(fixture.has_value()) << fixture.error().message;
  EXPECT_EQ(fixture->viewport, (Size<float>{300, 200}));
  const FixtureNode& root = fixture->root;
  EXPECT_EQ(root.id, "r");
  EXPECT_EQ(root.style.display, Display::Flex);
  EXPECT_EQ(root.style.size.width, Length(relative(0.5f)));
  // In a margin pair the first value is vertical and the second horizontal, so auto reaches the
  // right edge and 1 px the bottom.
  EXPECT_EQ(root.style.margin.right, Length::automatic());
  EXPECT_EQ(root.style.margin.bottom, Length(Pixels(1)));
  EXPECT_EQ(root.style.gap.width, DefiniteLength(rems(2)));
  ASSERT_TRUE(root.style.grid_location.has_value());
  EXPECT_EQ(root.style.grid_location->row.end, GridPlacement::span(3));
  ASSERT_EQ(root.children.size(), 1u);
  // The root counts as the first node although it has a name, so its child becomes n2.
  EXPECT_EQ(root.children[0].id, "n2") << "unnamed nodes are numbered in document order";
  ASSERT_EQ(fixture->expected.size(), 2u);
  // A null in place of the four numbers is read as a node without bounds.
  EXPECT_FALSE(fixture->expected[1].bounds.has_value());
}

// Words fill a line until the next one would pass the width. At 70 px two words make 60, the third
// starts a second line, and the height is 2 * 10. The reported width is the 70 offered, not the 60
// used.
TEST(LayoutFixture, WordsWrapGreedily) {
  Words words{{30, 30, 30}, 10};
  struct Case {
    // A known width takes precedence over the available one: at 65 px the words need two lines,
    // though the available 100 would hold all 90 on one.
    Size<std::optional<Pixels>> known;
    // Min-content gives each word its own line, 30 px wide and 3 * 10 high. A definite 10 px ends
    // the same way, because a word is not split.
    Size<AvailableSpace> available;
    Size<Pixels> expected;
    const char* why;
  } cases[] = {
      {{}, {AvailableSpace::max_content(), AvailableSpace::max_content()}, {Pixels(90), Pixels(10)}, "max-content"},
      {{}, {AvailableSpace::min_content(), AvailableSpace::max_content()}, {Pixels(30), Pixels(30)}, "min-content"},
      {{},
       {AvailableSpace::definite(Pixels(70)), AvailableSpace::max_content()},
       {Pixels(70), Pixels(20)},
       "fit-content in 70"},
      {{Pixels(65), std::nullopt},
       {AvailableSpace::definite(Pixels(100)), AvailableSpace::max_content()},
       {Pixels(65), Pixels(20)},
       "a known width wins"},
      {{},
       {AvailableSpace::definite(Pixels(10)), AvailableSpace::max_content()},
       {Pixels(30), Pixels(30)},
       "never narrower than the widest word"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(measure_words(words, c.known, c.available), c.expected);
  }
}

}  // namespace
}  // namespace fendrel::layout_fixture
