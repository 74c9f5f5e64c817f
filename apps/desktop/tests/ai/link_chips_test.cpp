// Link chips: which links of a reply, read by the real markdown reader,
// become chips, with which label, target and file icon.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/link_chips/link_chips.h"
#include "fendrel_base/text/format/markdown.h"

namespace desktop::ai {
namespace {

namespace cmark = fendrel_base::text::format::cmark;

// Holds a chip's fields as owned strings, so the results can be compared after the parsed tree and
// the chip node are gone. An unset `file` means the chip carries no file name, which differs from
// an empty one.
struct Seen {
  std::string label;
  std::string url;
  std::optional<std::string> file;
  friend bool operator==(const Seen&, const Seen&) = default;
};

// GoogleTest finds this by argument-dependent lookup and prints a failed comparison readably; an
// unset file shows as "-".
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << "{" << s.label << ", " << s.url << ", " << s.file.value_or("-") << "}";
}

// The chips of the links in `markdown`'s first paragraph; a link that stays
// a link gives nothing.
std::vector<Seen> chips(std::string_view markdown) {
  const cmark::Node root = cmark::parse(markdown, {}).value();
  std::vector<Seen> seen;
  // The stack holds pointers into `root`, so the tree has to stay alive and unchanged until the
  // walk ends.
  std::vector<const cmark::Node*> walk{&root};
  while (!walk.empty()) {
    const cmark::Node* node = walk.back();
    walk.pop_back();
    if (node->kind == cmark::NodeKind::Link) {
      // An empty result means the link stays a link, and nothing is recorded for it. The second
      // argument is the project folder against which relative targets such as src/main.rs are
      // tried.
      if (const auto made = link_chips::chip_node(fendrel_base::text::MarkdownSyntaxNode(*node), "/work/proj")) {
        const auto* chip = made->data.get<link_chips::Chip>();
        EXPECT_EQ(made->kind.view(), "link-chip");
        seen.push_back({std::string(made->text.view()), std::string(chip->url.view()),
                        chip->file_name ? std::optional<std::string>(chip->file_name->view()) : std::nullopt});
      }
      // A link's children are not walked, whether or not it became a chip; its label has already
      // come from `chip_node`.
      continue;
    }
    // Pushed last to first because the stack pops from its end: children A, B go on as B, A and
    // come off as A, B, which keeps the chips in document order.
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
      walk.push_back(&*it);
  }
  return seen;
}

TEST(LinkChips, WhichLinksBecomeChipsAndTheirLabels) {
  using Chips = std::vector<Seen>;
  // An empty `chips` says the link must stay a link. The expected url is the target as written,
  // even where the label is shortened or shows an invisible character as <U+200B>.
  struct Case {
    const char* name;
    std::string markdown;
    Chips chips;
  };
  // The target is 20 characters of prefix plus 1,048,576 letters, just over 1 MB.
  const std::string huge = "[x](https://example.com/" + std::string(1 << 20, 'a') + ")";
  const std::vector<Case> cases = {
      {"text differs from the target", "[docs](https://example.com/docs)",
       {{"docs", "https://example.com/docs", std::nullopt}}},
      {"an https autolink is shortened", "<https://www.example.com/>",
       {{"example.com", "https://www.example.com/", std::nullopt}}},
      {"every trailing slash goes", "[https://example.com///](https://example.com///)",
       {{"example.com", "https://example.com///", std::nullopt}}},
      {"a mail autolink shows the address", "<mailto:ann@example.com>",
       {{"ann@example.com", "mailto:ann@example.com", std::nullopt}}},
      {"a project file keeps its text and gets its icon", "[entry point](src/main.rs)",
       {{"entry point", "src/main.rs", "main.rs"}}},
      {"blanks around the text stay", "[ docs ](https://example.com)", {{" docs ", "https://example.com", std::nullopt}}},
      {"strong text and code run together", "[**bold** and `code`](https://example.com)",
       {{"bold and code", "https://example.com", std::nullopt}}},
      {"an image adds nothing", "[a ![pic](p.png) b](https://example.com)",
       {{"a  b", "https://example.com", std::nullopt}}},
      {"a capitalised scheme stays a link", "[x](HTTPS://example.com)", {}},
      {"ftp stays a link", "[x](ftp://example.com/f)", {}},
      {"ssh stays a link", "[x](ssh://example.com)", {}},
      {"empty text stays a link", "[](https://example.com)", {}},
      {"blank text stays a link", "[   ](https://example.com)", {}},
      {"an anchor stays a link", "[top](#top)", {}},
      {"a script stays a link", "[x](javascript:alert(1))", {}},
      {"a data address stays a link", "[x](data:text/html,hi)", {}},
      {"the home folder stays a link", "[x](~/notes.md)", {}},
      {"an option stays a link", "[x](--help)", {}},
      {"a 1 MB target stays a link", huge, {}},
      {"another machine's file stays a link", "[a.rs](file://host/src/a.rs)", {}},
      {"a label with a right-to-left override shows it", "[evil\u202Etxt.exe](src/main.rs)",
       {{"evil<U+202E>txt.exe", "src/main.rs", "main.rs"}}},
      {"a file name with a zero width space shows it", "[src/a\u200Bb.rs](src/a\u200Bb.rs)",
       {{"src/a<U+200B>b.rs", "src/a\u200Bb.rs", "a\u200Bb.rs"}}},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the name tells
  // which one failed.
  for (const Case& c : cases)
    EXPECT_EQ(chips(c.markdown), c.chips) << c.name;
}

TEST(LinkChips, PlainTextOfNestedNodes) {
  const cmark::Node root = cmark::parse("*a **b `c`** d*", {}).value();
  std::string out;
  // The text comes from three depths: "a " and " d" from the emphasis, "b " from the strong text
  // inside it, and "c" from the code inside that.
  link_chips::plain(root.children, out);
  EXPECT_EQ(out, "a b c d");
}

}  // namespace
}  // namespace desktop::ai
