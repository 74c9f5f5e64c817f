// Markdown streamed into a rich-text view piece by piece ends where a
// one-shot read of the whole text ends: every example of the CommonMark
// suite, and replies written the way agents write them, are cut into random
// pieces of 1 to 7 bytes (through multi-byte characters too) and appended
// to a streaming view while the dispatcher runs a random number of steps
// between pieces. While the text arrives the view only ever shows a prefix
// of it and its shown generation never goes back; once streaming is off the
// blocks, their spans and their marks are those of one read of the text.
//
// The suite's examples come from the pinned commonmark-spec package that
// scripts/setup unpacks into .deps (its spec.txt).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/bounded_file.h"
#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel_base/text/format/markdown.h"
#include "fendrel_base/text/state.h"
#include "text/document_dump.h"

namespace fendrel_base::text::state {
namespace {

using namespace fendrel;
using fendrel::testing::TestAppContext;

// One example of the suite: where it starts in spec.txt and its markdown.
struct StreamExample {
  std::size_t line = 0;
  std::string markdown;
};

// The examples of `spec`: the lines between a line of 32 backticks followed
// by " example" and the line "." that ends the markdown, "→" read as a tab.
std::vector<StreamExample> stream_examples(std::string_view spec) {
  constexpr std::string_view fence = "````````````````````````````````";
  std::vector<StreamExample> examples;
  std::optional<StreamExample> open;
  bool in_markdown = false;
  std::size_t number = 0;
  for (std::size_t at = 0; at < spec.size();) {
    const std::size_t end = std::min(spec.find('\n', at), spec.size());
    const std::string_view line = spec.substr(at, end - at);
    at = end + 1;
    ++number;
    if (!open) {
      if (line.starts_with(fence) && line.substr(fence.size()) == " example") {
        open = StreamExample{number, {}};
        in_markdown = true;
      }
      continue;
    }
    if (line == fence) {
      examples.push_back(std::move(*open));
      open.reset();
      continue;
    }
    if (!in_markdown)
      continue;
    if (line == ".") {
      in_markdown = false;
      continue;
    }
    std::string text(line);
    for (std::size_t arrow = text.find("\u2192"); arrow != std::string::npos; arrow = text.find("\u2192", arrow))
      text.replace(arrow, std::string_view("\u2192").size(), "\t");
    open->markdown += text;
    open->markdown += '\n';
  }
  return examples;
}

// What a one-shot read of `text` shows: its blocks, or the reader's message.
std::string stream_one_shot(std::string_view text) {
  NodeContext context;
  base::Result<ParsedDocument> read = format::markdown::parse(text, context);
  if (!read)
    return "error: " + read.error().message;
  return text::testing::dump_document(*read);
}

// What `state` shows now, in the same form.
std::string stream_shown(const TextViewState& state) {
  if (state.error())
    return "error: " + std::string(state.error()->view());
  return text::testing::dump_document(state.content().document);
}

// An application on the test dispatcher whose background runnables run in
// a seeded random order, and a way to stream a text into a new view of it.
class StreamHarness {
 public:
  explicit StreamHarness(std::uint64_t seed) : m_cx(fendrel::testing::TestDispatcherOptions{seed, 0}), m_random(seed) {}

  // Streams `text` into a new view in random pieces, the dispatcher running
  // 0 to 3 steps after each, then turns streaming off. Returns "" when the
  // stream went as it should, else what went wrong; `shown` gets what the
  // view shows at the end.
  std::string stream(std::string_view text, std::string& shown) {
    Entity<TextViewState> view =
        m_cx.update([](App& app) { return TextViewState::create(app, false, std::string_view()); });
    auto act = [&](auto&& f) {
      m_cx.update([&](App& app) {
        app.update_entity(view, [&](TextViewState& s, Context<TextViewState>& cx) { f(s, cx); });
      });
    };
    auto read = [&]() -> const TextViewState& {
      return m_cx.with_app([&](App& app) -> const TextViewState& { return view.read(app); });
    };
    act([](TextViewState& s, Context<TextViewState>& cx) { s.set_streaming(true, cx); });
    std::uint64_t last_shown = read().shown_generation();
    std::size_t at = 0;
    while (at < text.size()) {
      const std::string_view piece = text.substr(at, 1 + m_random() % 7);
      at += piece.size();
      act([&](TextViewState& s, Context<TextViewState>& cx) { s.append_text(piece, cx); });
      for (unsigned steps = m_random() % 4; steps > 0 && m_cx.dispatcher()->tick(); --steps) {
      }
      const TextViewState& s = read();
      if (s.shown_generation() < last_shown)
        return "the shown generation went back from " + std::to_string(last_shown) + " to " +
               std::to_string(s.shown_generation()) + " after byte " + std::to_string(at);
      last_shown = s.shown_generation();
      if (!text.starts_with(s.content().document.source.view()))
        return "the view showed a source that is no prefix of the text after byte " + std::to_string(at);
      if (s.text() != text.substr(0, at))
        return "the view's text is not what was appended after byte " + std::to_string(at);
    }
    m_cx.run_until_parked();
    if (read().content().document.source.view() != text && !read().error())
      return "once the stream settled the view did not show the whole text";
    act([](TextViewState& s, Context<TextViewState>& cx) { s.set_streaming(false, cx); });
    m_cx.run_until_parked();
    if (read().shown_generation() != read().generation() && !read().error())
      return "the last update was not shown";
    shown = stream_shown(read());
    return {};
  }

 private:
  TestAppContext m_cx;
  std::mt19937_64 m_random;
};

bool stream_missing_data_fails() {
  const char* ci = std::getenv("CI");
  if (ci == nullptr)
    return false;
  const std::string_view value(ci);
  return !value.empty() && value != "0" && value != "false";
}

TEST(MarkdownStreamTest, EveryCommonMarkExampleStreamedEndsAsAOneShotRead) {
  const std::filesystem::path path(FENDREL_BASE_COMMONMARK_EXAMPLES);
  base::Result<std::string> spec = base::read_whole_file(path, 4 << 20);
  if (!spec) {
    if (stream_missing_data_fails())
      FAIL() << "the CommonMark examples are missing (scripts/setup unpacks them): " << spec.error().message;
    GTEST_SKIP() << "the CommonMark examples are missing; scripts/setup unpacks them: " << spec.error().message;
  }
  const std::vector<StreamExample> examples = stream_examples(*spec);
  // The pinned suite has 652 examples; far fewer means the file was not
  // read as the suite's format.
  ASSERT_GE(examples.size(), 600u);
  StreamHarness harness(0x5eed);
  std::size_t failures = 0;
  for (const StreamExample& example : examples) {
    std::string shown;
    const std::string failure = harness.stream(example.markdown, shown);
    const std::string expected = stream_one_shot(example.markdown);
    const bool ok = failure.empty() && shown == expected;
    EXPECT_TRUE(ok) << "example at spec.txt line " << example.line << ": " << failure << "\nmarkdown:\n"
                    << example.markdown << "\nstreamed:\n"
                    << shown << "\none-shot:\n"
                    << expected;
    if (!ok && ++failures >= 10)
      FAIL() << "stopped after 10 failing examples";
  }
}

// Replies as agents write them: headings, lists nested and ordered, task
// items, fenced code (one left open until the end), a table, links inline
// and by reference, emphasis and code spans that stay open across pieces,
// and characters of two to four bytes.
constexpr std::string_view k_stream_replies[] = {
    "# Plan\n\n"
    "I read `parser.cpp` and found **two** problems:\n\n"
    "1. The header is read *twice*.\n"
    "2. Errors are dropped:\n"
    "   - in `read_header()`\n"
    "   - in `read_body()`, see [the issue](https://example.com/issues/12 \"Issue 12\")\n\n"
    "## The fix\n\n"
    "```cpp\n"
    "int read_header(Stream& s) {\n"
    "  return s.next();\n"
    "}\n"
    "```\n\n"
    "| File | Change | Lines |\n"
    "|:-----|:------:|------:|\n"
    "| parser.cpp | *reads once* | 12 |\n"
    "| errors.h | new `Error` | 40 |\n\n"
    "> Run the tests again before merging.\n\n"
    "---\n\n"
    "Done. ~~Nothing~~ Little else changes.\n",

    "Here is what changed:\n\n"
    "- [x] Moved the reader\n"
    "- [ ] Wrote the tests\n"
    "  with a second line that wraps\n\n"
    "  and a second paragraph, so the list is loose\n"
    "- [ ] Updated [the docs][docs]\n\n"
    "Setext heading\n"
    "==============\n\n"
    "A paragraph with ***strong emphasis***, a <https://example.com/auto> link, "
    "an ![image](pic.png \"Picture\") and a hard  \n"
    "line break.\n\n"
    "[docs]: https://example.com/docs \"The docs\"\n\n"
    "    indented code\n"
    "    two lines\n\n"
    "Café, naïve, 日本語 and 🦀 crabs in *emphasis 🦀* and `code ü`.\n",

    "## Results\n\n"
    "The run took **3.2 s** (was *4.1 s*). Details:\n\n"
    "1) first\n"
    "2) second with `a | b` inside\n\n"
    "   ```sh\n"
    "   make test\n"
    "   ```\n"
    "3) third\n\n"
    "Term | Meaning\n"
    "--- | ---\n"
    "p50 | the *median*\n"
    "p99 | the tail\n\n"
    "Still writing: the **next step is to read the `tail and then\n\n"
    "```python\n"
    "def unfinished():\n"
    "    return [x for x in",
};

TEST(MarkdownStreamTest, AgentRepliesStreamedEndAsAOneShotRead) {
  for (std::uint64_t round = 0; round < 4; ++round) {
    StreamHarness harness(71 + round);
    for (std::string_view reply : k_stream_replies) {
      std::string shown;
      const std::string failure = harness.stream(reply, shown);
      EXPECT_EQ(failure, "") << "round " << round << ", reply:\n" << reply;
      EXPECT_EQ(shown, stream_one_shot(reply)) << "round " << round << ", reply:\n" << reply;
    }
  }
}

}  // namespace
}  // namespace fendrel_base::text::state
