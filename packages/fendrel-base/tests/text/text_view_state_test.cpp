// The rich-text view's state on the test dispatcher: which updates go as
// appends and which as full replacements (through `set_text` and through
// `append_text` alike), what the parser reads for each, the size up to
// which a replacement is shown at once, streaming on and off, merging of
// queued updates, the splice of appended blocks, generations that never go
// back, progress shown while a stream outpaces the parser, a reader that
// fails inside, random streams that end where a one-shot read ends, and
// range highlights and reveals that follow the text through updates.
//
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/panic.h"
#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel_base/text/format/markdown.h"
#include "fendrel_base/text/state.h"
#include "text/document_dump.h"

namespace fendrel_base::text::state {
namespace {

using namespace fendrel;
using fendrel::testing::TestAppContext;
using text::testing::dump_blocks;

// What the readers were asked to read, in order; and a one-time fault.
struct ReaderLog {
  std::vector<std::string> reads;
  bool fail_next = false;
};

ReaderLog& reader_log() {
  static ReaderLog log;
  return log;
}

int g_view_state_panics = 0;
void view_state_count_panic(const base::PanicInfo&) { ++g_view_state_panics; }

// One view on the test platform, a count of its notifications, and the
// reader's log. Nothing runs until the test parks or ticks.
class ViewOnDispatcher {
 public:
  explicit ViewOnDispatcher(std::string_view initial = {}, bool is_html = false)
      : m_view(m_cx.update([&](App& app) { return TextViewState::create(app, is_html, initial); })),
        m_counting(m_cx.update([&](App& app) {
          return app.observe(m_view, [count = m_notified](Entity<TextViewState>, App&) { ++*count; });
        })) {
    reader_log() = {};
    state::testing::set_reader_hook([](std::string_view text) {
      ReaderLog& log = reader_log();
      log.reads.emplace_back(text);
      if (std::exchange(log.fail_next, false))
        base::panic("reader fault for the test");
    });
    m_cx.run_until_parked();
    reader_log().reads.clear();
    *m_notified = 0;
  }
  ~ViewOnDispatcher() { state::testing::set_reader_hook(nullptr); }
  ViewOnDispatcher(const ViewOnDispatcher&) = delete;
  ViewOnDispatcher& operator=(const ViewOnDispatcher&) = delete;

  template <class F>
  void act(F&& f) {
    m_cx.update([&](App& app) {
      app.update_entity(m_view, [&](TextViewState& s, Context<TextViewState>& cx) { f(s, cx); });
    });
  }
  void set_text(std::string_view text) {
    act([&](TextViewState& s, Context<TextViewState>& cx) { s.set_text(text, cx); });
  }
  void append_text(std::string_view delta) {
    act([&](TextViewState& s, Context<TextViewState>& cx) { s.append_text(delta, cx); });
  }
  void set_streaming(bool on) {
    act([&](TextViewState& s, Context<TextViewState>& cx) { s.set_streaming(on, cx); });
  }
  void park() { m_cx.run_until_parked(); }
  bool tick() { return m_cx.dispatcher()->tick(); }

  TextViewState& state() {
    return m_cx.with_app([&](App& app) -> TextViewState& { return const_cast<TextViewState&>(m_view.read(app)); });
  }
  int take_notified() { return std::exchange(*m_notified, 0); }
  std::vector<std::string> take_reads() { return std::exchange(reader_log().reads, {}); }

 private:
  TestAppContext m_cx;
  Entity<TextViewState> m_view;
  std::shared_ptr<int> m_notified = std::make_shared<int>(0);
  Subscription m_counting;
};

// The blocks a one-shot read of `text` gives.
std::string one_shot(std::string_view text) {
  NodeContext context;
  auto read = format::markdown::parse(text, context);
  EXPECT_TRUE(read.has_value());
  return read ? dump_blocks(*read->blocks) : std::string();
}

std::string shown(TextViewState& state) { return dump_blocks(*state.content().document.blocks); }

// Paragraphs of words up to exactly `size` bytes.
std::string paragraphs_of(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i)
    text += (i % 12 == 11) ? "\n\n" : "word ";
  text.resize(size);
  text.back() = 'x';
  return text;
}

TEST(TextViewStateTest, TheSameTextTwiceSendsNothingAndDoesNotNotify) {
  ViewOnDispatcher view;
  view.set_text("One.\n\nTwo.");
  view.park();
  const std::uint64_t generation = view.state().generation();
  EXPECT_EQ(view.take_notified(), 1);
  view.take_reads();

  view.set_text("One.\n\nTwo.");
  view.append_text("");
  view.park();
  EXPECT_EQ(view.state().generation(), generation);
  EXPECT_EQ(view.take_notified(), 0);
  EXPECT_TRUE(view.take_reads().empty());
}

// Each case starts from `before` and gives `after`; `set_text` and
// `append_text` (where `after` extends `before`) must issue the same
// update: an append re-reads the last block with the new bytes, a
// replacement reads the whole text.
TEST(TextViewStateTest, AppendsAreDetectedAlikeThroughSetTextAndAppendText) {
  struct Case {
    const char* why;
    std::string_view before;
    std::string_view after;
    bool is_html;
    // What the parser reads for the update.
    std::string_view read;
    bool append;
  };
  const Case cases[] = {
      {"only new bytes appended", "First.\n\nSecond", "First.\n\nSecond and more", false, "Second and more", true},
      {"a new paragraph after a blank line", "First.\n\nSecond\n\n", "First.\n\nSecond\n\nThird", false,
       "Second\n\nThird", true},
      {"a new tail line that may define a link", "First.\n\nSecond", "First.\n\nSecond\n  [a]: /url", false,
       "First.\n\nSecond\n  [a]: /url", false},
      {"the old last line completed into a definition", "First.\n\n[a", "First.\n\n[a]: /url", false,
       "First.\n\n[a]: /url", false},
      {"a bracket without the colon stays an append", "First.\n\nSecond", "First.\n\nSecond [a] b", false,
       "Second [a] b", true},
      {"a first text on an empty view", "", "First.", false, "First.", false},
      {"HTML is always replaced", "<p>a</p>", "<p>a</p><p>b</p>", true, "<p>a</p><p>b</p>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    struct Seen {
      std::uint64_t generation, last_replace, epoch;
      bool appended;
      std::string text, blocks;
      std::vector<std::string> reads;
    };
    std::vector<Seen> seen;
    for (bool through_append : {false, true}) {
      ViewOnDispatcher view(c.before, c.is_html);
      if (through_append)
        view.append_text(c.after.substr(c.before.size()));
      else
        view.set_text(c.after);
      view.park();
      TextViewState& s = view.state();
      seen.push_back({s.generation(), s.last_replace_generation(), s.content_epoch(), s.appended(), s.text(),
                      shown(s), view.take_reads()});
    }
    for (const Seen& got : seen) {
      EXPECT_EQ(got.text, c.after);
      EXPECT_EQ(got.last_replace == got.generation, !c.append);
      EXPECT_EQ(got.appended, c.append);
      ASSERT_FALSE(got.reads.empty());
      EXPECT_EQ(got.reads.front(), c.read);
      if (!c.is_html) {
        EXPECT_EQ(got.blocks, one_shot(c.after));
      }
    }
    EXPECT_EQ(seen[0].generation, seen[1].generation);
    EXPECT_EQ(seen[0].epoch, seen[1].epoch);
    EXPECT_EQ(seen[0].reads, seen[1].reads);
    EXPECT_EQ(seen[0].blocks, seen[1].blocks);
  }
}

TEST(TextViewStateTest, ReplacementsUpTo4096BytesAreShownAtOnce) {
  for (std::size_t size : {std::size_t{4096}, std::size_t{4097}}) {
    SCOPED_TRACE(size);
    const std::string text = paragraphs_of(size);
    ASSERT_EQ(text.size(), size);
    ViewOnDispatcher view("Before.");
    view.set_text(text);
    const bool at_once = size <= k_sync_parse_limit;
    EXPECT_EQ(view.state().content().document.source.view() == text, at_once);
    EXPECT_EQ(view.take_notified(), at_once ? 1 : 0);
    view.park();
    EXPECT_EQ(view.state().content().document.source.view(), text);
    EXPECT_EQ(shown(view.state()), one_shot(text));
    // The parser's mirror of a replacement shown at once asks for no redraw.
    EXPECT_EQ(view.take_notified(), at_once ? 0 : 1);

    // The initial text follows the same rule.
    ViewOnDispatcher fresh(text);
    EXPECT_EQ(fresh.state().content().document.source.view(), text);
  }
}

TEST(TextViewStateTest, StreamingOnReReadsTheLastBlockAndOffReadsEverything) {
  ViewOnDispatcher view("First.\n\nSecond *open");
  const std::uint64_t start = view.state().generation();

  view.set_streaming(true);
  view.set_streaming(true);
  EXPECT_EQ(view.state().generation(), start + 1);
  EXPECT_EQ(view.take_notified(), 0);
  view.park();
  std::vector<std::string> reads = view.take_reads();
  ASSERT_FALSE(reads.empty());
  // The last block again, then its mended form.
  EXPECT_EQ(reads.front(), "Second *open");
  EXPECT_TRUE(view.state().appended());
  EXPECT_EQ(view.state().shown_generation(), start + 1);
  EXPECT_EQ(view.state().content().document.source.view(), "First.\n\nSecond *open");
  EXPECT_EQ(view.take_notified(), 1);

  // Off: the whole source again, though it did not change.
  view.set_streaming(false);
  EXPECT_EQ(view.take_reads(), std::vector<std::string>{"First.\n\nSecond *open"});
  EXPECT_EQ(view.state().last_replace_generation(), view.state().generation());
  EXPECT_EQ(shown(view.state()), one_shot("First.\n\nSecond *open"));
}

TEST(TextViewStateTest, AReplacementQueuedAfterAppendsIsReadAlone) {
  ViewOnDispatcher view("First.\n\nSecond");
  view.append_text(" a");
  view.append_text(" b");
  const std::string replacement = paragraphs_of(5000);
  view.set_text(replacement);
  view.park();
  EXPECT_EQ(view.take_reads(), std::vector<std::string>{replacement});
  EXPECT_EQ(view.state().shown_generation(), view.state().generation());
  EXPECT_FALSE(view.state().appended());
  EXPECT_EQ(shown(view.state()), one_shot(replacement));
}

// Updates that queue while the parser is busy are read together, at most
// 64 to a read.
TEST(TextViewStateTest, QueuedAppendsAreReadSixtyFourAtATime) {
  ViewOnDispatcher view("First.\n\nSecond");
  std::string tail = "Second";
  for (int i = 0; i < 100; ++i)
    view.append_text(std::to_string(i % 10));
  for (int i = 0; i < 64; ++i)
    tail += std::to_string(i % 10);
  view.park();
  const std::vector<std::string> reads = view.take_reads();
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0], tail);
  EXPECT_EQ(reads[1].size(), std::string_view("Second").size() + 100);
  EXPECT_EQ(view.state().shown_generation(), view.state().generation());
  EXPECT_EQ(view.state().text(), "First.\n\n" + reads[1]);
}

// A last block that keeps growing is read again once per share of its own
// length, not once per 64 pieces, so a long one costs linear time.
TEST(TextViewStateTest, QueuedAppendsToALongLastBlockJoinUntilAShareOfIt) {
  const std::string block = "```\n" + std::string(32 * 1024, 'x') + "\n";
  ViewOnDispatcher view("First.\n\n" + block);
  view.park();
  view.take_reads();
  for (int i = 0; i < 400; ++i)
    view.append_text("0123456789");
  view.park();
  const std::vector<std::string> reads = view.take_reads();
  // Two reads: the first takes pieces until it holds a sixteenth of what it
  // reads again (the block), the second the rest; 64 at a time would be seven.
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].size(), block.size() + 10 * ((block.size() / k_reread_share + 9) / 10));
  EXPECT_EQ(reads[1].size(), block.size() + 4000);
  EXPECT_EQ(view.state().shown_generation(), view.state().generation());
  EXPECT_EQ(shown(view.state()), one_shot(view.state().text()));
}

TEST(TextViewStateTest, NewExtensionsReReadOnlyWhenTheyReadDifferently) {
  struct Case {
    const char* why;
    bool is_html;
    bool mdx;
    bool reread;
  };
  const Case cases[] = {
      {"a copy that reads alike", false, false, false},
      {"a registry that reads MDX", false, true, true},
      {"HTML never reads again", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ViewOnDispatcher view(c.is_html ? "<p>a</p>" : "First.", c.is_html);
    const std::uint64_t generation = view.state().generation();
    MarkdownExtensions changed;
    changed.mdx = c.mdx;
    changed.add_block_renderer(SharedString("chart"), {});
    MarkdownExtensions plain;
    plain.add_block_renderer(SharedString("chart"), {});
    view.act([&](TextViewState& s, Context<TextViewState>& cx) {
      s.set_markdown_extensions(std::make_shared<const MarkdownExtensions>(plain), cx);
    });
    view.park();
    view.take_reads();
    const std::uint64_t after_first = view.state().generation();
    EXPECT_EQ(after_first, generation + (c.is_html ? 0 : 1));
    view.act([&](TextViewState& s, Context<TextViewState>& cx) {
      s.set_markdown_extensions(std::make_shared<const MarkdownExtensions>(changed), cx);
    });
    view.park();
    EXPECT_EQ(view.state().generation(), after_first + (c.reread ? 1 : 0));
    EXPECT_EQ(view.take_reads().empty(), !c.reread);
  }
}

TEST(TextViewStateTest, ASyncReplacementThenAppendsIsOneReplacementThatKeepsTheSelection) {
  ViewOnDispatcher view("Old.");
  view.act([](TextViewState& s, Context<TextViewState>&) { s.set_window_selection(true); });
  view.set_text("First.\n\nSecond");
  EXPECT_TRUE(view.state().window_selection());
  // The render gives the list one item per block.
  view.state().list_state().reset_items(2);
  view.append_text(" more");
  view.append_text("\n\nThird");
  view.take_reads();
  view.park();
  // The parser reads the joined text as one replacement: its own copy knows
  // nothing of the shown content.
  EXPECT_EQ(view.take_reads(), std::vector<std::string>{"First.\n\nSecond more\n\nThird"});
  TextViewState& s = view.state();
  EXPECT_EQ(shown(s), one_shot("First.\n\nSecond more\n\nThird"));
  EXPECT_TRUE(s.appended());
  EXPECT_TRUE(s.window_selection());
  // The unchanged first block keeps its item; the items from the changed
  // block on are new, one per block.
  EXPECT_EQ(s.list_state().len(), 3u);
}

// A replacement that reads to another number of blocks keeps the items of
// the leading blocks it left as they were, and with them the reader's place
// among them; the reader in a changed block goes to the first changed one.
// With nothing left as it was, the render starts the list afresh.
TEST(TextViewStateTest, AReplacementWithAnotherBlockCountKeepsTheReadersPlaceInTheBlocksBeforeIt) {
  struct Case {
    const char* replacement;
    std::size_t reader_at;
    std::size_t items;
    std::size_t reader_after;
  };
  const Case cases[] = {
      {"First.\n\nSecond.\n\nOther.\n\nFourth.", 1, 4, 1},
      {"First.\n\nSecond.\n\nOther.\n\nFourth.", 2, 4, 2},
      {"First.\n\nAnother.\n\nOther.\n\nFourth.", 2, 4, 1},
      {"First.\n\nSecond.", 1, 2, 1},
      {"Changed.\n\nSecond.\n\nOther.\n\nFourth.", 1, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replacement);
    ViewOnDispatcher view("First.\n\nSecond.\n\nThird.");
    view.state().list_state().reset_items(3);
    view.state().list_state().jump_to_item(c.reader_at);
    view.set_text(c.replacement);
    view.park();
    TextViewState& s = view.state();
    EXPECT_EQ(shown(s), one_shot(c.replacement));
    EXPECT_EQ(s.list_state().len(), c.items);
    EXPECT_EQ(s.list_state().scroll_position().item_ix, c.reader_after);
  }
}

TEST(TextViewStateTest, AnAppendSplicesNewBlocksIntoTheList) {
  ViewOnDispatcher view("First.\n\nSecond");
  view.state().list_state().reset_items(2);
  view.append_text("\n\nThird\n\nFourth");
  view.park();
  EXPECT_EQ(view.state().list_state().len(), 4u);
  EXPECT_EQ(shown(view.state()), one_shot("First.\n\nSecond\n\nThird\n\nFourth"));
}

// Blank lines after the last block are part of what is read again, so the
// next piece starts a paragraph of its own instead of joining the last one.
TEST(TextViewStateTest, AnAppendAfterBlankLinesStartsANewBlock) {
  ViewOnDispatcher view("First.");
  for (std::string_view piece : {"\n", "\n", "Second", "\n\n", "Third"}) {
    view.append_text(piece);
    view.park();
  }
  EXPECT_EQ(view.state().content().document.blocks->size(), 3u);
  EXPECT_EQ(shown(view.state()), one_shot("First.\n\nSecond\n\nThird"));
}

// A reference in a tail that is read again still finds a definition
// written before the tail, and the view keeps the definitions it read.
TEST(TextViewStateTest, AReferenceInAReReadTailFindsAnEarlierDefinition) {
  const std::string start = "[docs]: /guide \"Guide\"\n\n[Other]:\n  /other\nIntro.";
  const std::vector<std::string_view> pieces = {"\n\nSee [the", " docs][docs] and [do", "cs] or [other]."};
  std::string whole = start;
  for (std::string_view piece : pieces)
    whole += piece;
  for (bool streaming : {false, true}) {
    SCOPED_TRACE(streaming ? "streaming" : "not streaming");
    ViewOnDispatcher view(start);
    view.set_streaming(streaming);
    view.park();
    for (std::string_view piece : pieces) {
      view.append_text(piece);
      view.park();
    }
    EXPECT_EQ(shown(view.state()), one_shot(whole));
    const auto& definitions = view.state().content().context.link_definitions;
    ASSERT_EQ(definitions.size(), 2u);
    EXPECT_EQ(definitions.at(fendrel::SharedString("docs")).url.str(), "/guide");
    EXPECT_EQ(definitions.at(fendrel::SharedString("other")).url.str(), "/other");
  }
}

TEST(TextViewStateTest, StaleResultsAreDroppedAndGenerationsNeverGoBack) {
  struct Case {
    const char* why;
    // The update issued while the parser's result for an append waits.
    std::string_view newer;
    bool shown_at_once;
  };
  const Case cases[] = {
      {"a small replacement, shown at once", "Other.", true},
      {"a large replacement, shown when read", {}, false},
  };
  const std::string large = paragraphs_of(6000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string newer = c.newer.empty() ? large : std::string(c.newer);
    ViewOnDispatcher view("First.\n\nSecond");
    view.append_text(" more");
    ASSERT_TRUE(view.tick());  // the parser reads the append and sends it back
    const std::uint64_t before = view.state().shown_generation();
    view.take_notified();
    view.set_text(newer);
    ASSERT_TRUE(view.tick());  // the stale result arrives
    EXPECT_LE(view.state().shown_generation(), view.state().generation());
    if (c.shown_at_once)
      EXPECT_EQ(view.state().content().document.source.view(), newer);
    else
      EXPECT_EQ(view.state().shown_generation(), before);
    EXPECT_NE(view.state().content().document.source.view(), "First.\n\nSecond more");
    view.park();
    EXPECT_EQ(view.state().content().document.source.view(), newer);
    EXPECT_EQ(view.state().shown_generation(), view.state().generation());
  }
}

// A stream faster than the parser: each result that no replacement has
// overtaken is shown, a prefix of the text, so the view moves on before the
// stream stops.
TEST(TextViewStateTest, AStreamFasterThanTheParserShowsItsProgress) {
  ViewOnDispatcher view("Start.");
  view.set_streaming(true);
  view.park();
  std::string text = "Start.";
  std::uint64_t last_shown = view.state().shown_generation();
  int moves = 0;
  for (int i = 0; i < 30; ++i) {
    const std::string piece = (i % 5 == 4) ? "\n\n" : " word" + std::to_string(i);
    view.append_text(piece);
    text += piece;
    view.tick();
    TextViewState& s = view.state();
    ASSERT_GE(s.shown_generation(), last_shown);
    if (s.shown_generation() > last_shown)
      ++moves;
    last_shown = s.shown_generation();
    EXPECT_TRUE(text.starts_with(s.content().document.source.view()));
    EXPECT_LT(s.shown_generation(), s.generation());
  }
  EXPECT_GE(moves, 5);
  view.set_streaming(false);
  view.park();
  EXPECT_EQ(shown(view.state()), one_shot(text));
}

TEST(TextViewStateTest, AReaderThatFailsInsideShowsAnErrorAndTheNextTextRecovers) {
  const base::PanicHook previous = base::set_panic_hook(&view_state_count_panic);
  g_view_state_panics = 0;
  {
    ViewOnDispatcher view("First.\n\nSecond");
    const std::string shown_before = shown(view.state());
    reader_log().fail_next = true;
    view.append_text(" more");
    view.park();
    EXPECT_EQ(g_view_state_panics, 1);
    ASSERT_TRUE(view.state().error().has_value());
    EXPECT_EQ(view.state().error()->view(), "The text could not be read.");
    EXPECT_EQ(shown(view.state()), shown_before);
    EXPECT_EQ(view.take_notified(), 1);

    // The next text reads everything on a new parser, which then takes
    // appends again.
    view.append_text(" again");
    view.park();
    EXPECT_FALSE(view.state().error().has_value());
    EXPECT_EQ(shown(view.state()), one_shot("First.\n\nSecond more again"));
    view.take_reads();
    view.append_text("\n\nThird");
    view.park();
    const std::vector<std::string> reads = view.take_reads();
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.front(), "Second more again\n\nThird");
    EXPECT_EQ(shown(view.state()), one_shot("First.\n\nSecond more again\n\nThird"));

    // A failure on the interface thread shows the same message.
    reader_log().fail_next = true;
    view.set_text("Short.");
    EXPECT_EQ(view.state().error()->view(), "The text could not be read.");
    view.set_text("Short!");
    EXPECT_FALSE(view.state().error().has_value());
    view.park();
    EXPECT_EQ(shown(view.state()), one_shot("Short!"));
  }
  base::set_panic_hook(previous);
}

// Agent-style replies cut into random pieces and streamed while the
// dispatcher runs a random number of steps between pieces: the shown
// generation never goes back, every shown source is a prefix of the text,
// and both the streamed result and the one after streaming stops show what
// a one-shot read gives.
TEST(TextViewStateTest, RandomStreamsEndAsAOneShotRead) {
  const std::string replies[] = {
      "Here is the plan.\n\nFirst we read the file, then we change the two functions that parse the header.\n\n"
      "After that the tests run again.\n\nDone.",
      "Short answer: yes.\n\n\n\nThe longer answer has three parts and each part has its own paragraph, "
      "which ends here.\n  \nAnd one more line\nthat wraps into the same paragraph.\n",
      std::string(3000, 'a') + "\n\n" + paragraphs_of(2500),
  };
  std::mt19937 random(71);
  for (const std::string& reply : replies) {
    for (int round = 0; round < 3; ++round) {
      ViewOnDispatcher view;
      view.set_streaming(true);
      std::size_t at = 0;
      std::uint64_t last_shown = 0;
      while (at < reply.size()) {
        const std::size_t piece = 1 + random() % 40;
        const std::string_view delta = std::string_view(reply).substr(at, piece);
        at += delta.size();
        if (random() % 2 == 0)
          view.append_text(delta);
        else
          view.set_text(reply.substr(0, at));
        for (unsigned steps = random() % 4; steps > 0 && view.tick(); --steps) {
        }
        TextViewState& s = view.state();
        ASSERT_GE(s.shown_generation(), last_shown);
        last_shown = s.shown_generation();
        ASSERT_TRUE(reply.starts_with(s.content().document.source.view()));
      }
      view.park();
      EXPECT_EQ(view.state().content().document.source.view(), reply);
      // Nothing in these replies is left open, so mending changes nothing.
      EXPECT_EQ(shown(view.state()), one_shot(reply));
      view.set_streaming(false);
      view.park();
      EXPECT_EQ(shown(view.state()), one_shot(reply));
      EXPECT_EQ(view.state().text(), reply);
    }
  }
}


// Highlights and a reveal made on the shown text stay on their words while
// text streams in (the later appends change the view's own block list in
// place), and go when a replacement changes their leaves.
TEST(TextViewStateTest, RangeHighlightsAndRevealsFollowStreamedAppends) {
  ViewOnDispatcher view("Alpha beta.\n\nGamma");
  auto flat_range = [&](std::string_view word) {
    const std::size_t at = view.state().rendered_text().rendered_index().text.view().find(word);
    return ByteRange{at, at + word.size()};
  };
  const Hsla yellow{0.15f, 1.0f, 0.5f, 1.0f};
  const RangeHighlight highlights[] = {{flat_range("beta"), yellow}, {flat_range("Gamma"), yellow}};
  view.act([&](TextViewState& s, Context<TextViewState>& cx) {
    EXPECT_TRUE(s.set_range_highlights(highlights, cx).has_value());
    s.reveal(RevealLeafTarget{{13, 0}, 2}, cx);
  });
  EXPECT_EQ(view.take_notified(), 1);

  for (std::string_view piece : {" delta", " more", "\n\nNext"}) {
    view.append_text(piece);
    view.park();
  }
  TextViewState& s = view.state();
  ASSERT_EQ(s.content().document.blocks->size(), 3u);
  ASSERT_NE(s.range_highlights(), nullptr);
  using Leaves = std::vector<std::pair<TextLeafKey, LeafHighlights>>;
  EXPECT_EQ(s.range_highlights()->leaves,
            (Leaves{{{0, 0}, {{ByteRange{6, 10}, yellow}}}, {{13, 0}, {{ByteRange{0, 5}, yellow}}}}));
  ASSERT_TRUE(s.pending_reveal());
  EXPECT_EQ(s.pending_reveal()->target, RevealTarget(RevealLeafTarget{{13, 0}, 2}));

  // Ranges that do not resolve leave the highlights as they were.
  const std::size_t length = s.rendered_text().rendered_index().text.size();
  const RangeHighlight bad[] = {{{0, 1}, yellow}, {{0, length + 1}, yellow}};
  view.take_notified();
  view.act([&](TextViewState& st, Context<TextViewState>& cx) {
    auto result = st.set_range_highlights(bad, cx);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().position, 1u);
  });
  EXPECT_EQ(view.take_notified(), 0);
  EXPECT_EQ(s.range_highlights()->leaves.size(), 2u);

  view.set_text("Other text.");
  view.park();
  EXPECT_EQ(view.state().range_highlights(), nullptr);
  EXPECT_FALSE(view.state().pending_reveal());
}

}  // namespace
}  // namespace fendrel_base::text::state
