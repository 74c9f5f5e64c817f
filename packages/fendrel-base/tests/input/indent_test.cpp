// Indentation widths: spaces and tabs at the start of a line in columns,
// over one piece of text and over a slice given as chunks.
#include "fendrel_base/input/base/indent.h"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel_base::input {
namespace {

TEST(IndentTest, CountsLeadingSpacesAndTabs) {
  struct Case {
    std::uint32_t tab_size;
    std::string_view line;
    std::size_t columns;
  } cases[] = {
      {4, "", 0},
      {4, "text", 0},
      {4, "\t", 4},
      {4, "\t x", 5},
      {4, "  \tx", 6},  // not snapped to the next tab stop
      {4, " \t \n  ", 6},  // the line break ends the walk
      {4, "    ", 4},
      {4, "  x  ", 2},
      {2, "  \tx", 4},
      {0, "\t\t  x", 2},  // tabs take no room
      {0, "\t", 0},
      {4, "\u00A0 x", 0},  // a non-breaking space ends the walk like a letter
      {4, " \u00A0 ", 1},
      {4, "\t\u3000 ", 4},
      {4, " \r ", 1},
      {4, " \v\f ", 1},
      {4, "\xff ", 0},
  };
  for (const Case& c : cases) {
    TabSize tab{c.tab_size, false};
    EXPECT_EQ(tab.indent_count(c.line), c.columns) << c.tab_size << " '" << c.line << "'";
    // Hard tabs change what indenting writes, never what is measured.
    TabSize hard{c.tab_size, true};
    EXPECT_EQ(hard.indent_count(c.line), c.columns) << c.line;
  }
  EXPECT_EQ(TabSize{}.indent_count("\t "), 3u);  // two columns a tab unless set
}

TEST(IndentTest, WalksChunksUntilAnotherCharacter) {
  TabSize tab{4, false};
  struct Case {
    std::vector<std::string_view> chunks;
    std::size_t columns;
    std::size_t chunks_read;
  } cases[] = {
      {{}, 0, 0},
      {{"  ", "\t", "", "  x  ", " "}, 8, 4},
      {{" ", "\xC2", "\xA0 "}, 1, 2},  // a non-breaking space cut between chunks
      {{"x", "    "}, 0, 1},
      {{"\t", "\t"}, 8, 2},
  };
  for (const Case& c : cases) {
    std::size_t read = 0;
    auto counted = c.chunks | std::views::transform([&](std::string_view chunk) {
                     ++read;
                     return chunk;
                   });
    EXPECT_EQ(tab.indent_count(counted), c.columns);
    // Nothing after the chunk that ended the walk is read.
    EXPECT_EQ(read, c.chunks_read);
  }
}

}  // namespace
}  // namespace fendrel_base::input
