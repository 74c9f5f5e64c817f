// Highlights over a document's flat text and reveals of a place in it: the
// flat text and leaves of documents read by the markdown reader and of
// hand-built ones (cells, keyless and empty paragraphs, custom inline
// nodes), ranges that do not resolve, frames built and carried over appends,
// edits in the middle and table rows, and the reveal hand-shake between the
// view, its paragraphs and their inline elements.
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel_base/text/format/markdown.h"
#include "fendrel_base/text/range_highlight.h"
#include "fendrel_base/text/reveal.h"

namespace fendrel_base::text {
namespace {

using fendrel::ByteRange;
using fendrel::Hsla;
using fendrel::SharedString;
using TextSpan = fendrel_base::text::Span;

constexpr Hsla k_yellow{0.15f, 1.0f, 0.5f, 1.0f};
constexpr Hsla k_blue{0.6f, 1.0f, 0.5f, 1.0f};

// A failed parse throws, which gtest reports as a failure of the running test; an ASSERT macro
// can't be used in a function that returns a value.
RenderedText rh_parse(std::string_view source) {
  NodeContext context;
  base::Result<ParsedDocument> document = format::markdown::parse(source, context);
  if (!document)
    throw std::runtime_error("markdown did not parse");
  return RenderedText{document->source, document->blocks};
}

RenderedText rh_of(std::vector<BlockNode> blocks, std::string_view source = {}) {
  return RenderedText{SharedString(source), std::make_shared<const std::vector<BlockNode>>(std::move(blocks))};
}

// The span's start becomes the leaf key. With nullopt the words still enter the flat text but have
// no leaf to highlight.
Paragraph rh_paragraph(std::string_view text, std::optional<TextSpan> span) {
  Paragraph paragraph(std::string{text});
  paragraph.span = span;
  return paragraph;
}

// The cells' paragraphs get no span of their own. Their keys are built from the table's start and
// a running ordinal, so a table at 4 with rows {a, b} and {c} gives {4, 1}, {4, 2} and {4, 3}.
Table rh_table(std::uint64_t start, std::vector<std::vector<std::string_view>> rows) {
  Table table;
  table.span = TextSpan{start, start + 20};
  for (const auto& cells : rows) {
    TableRow& row = table.rows.emplace_back();
    for (std::string_view cell : cells)
      row.cells.push_back(TableCell{Paragraph(std::string{cell}), std::nullopt});
  }
  return table;
}

// The offset of `needle` in the flat text of `text`; fails when absent.
std::size_t rh_find(const RenderedText& text, std::string_view needle, std::size_t from = 0) {
  const std::size_t at = text.rendered_index().text.view().find(needle, from);
  if (at == std::string_view::npos)
    throw std::runtime_error("not in the flat text");
  return at;
}

ByteRange rh_range_of(const RenderedText& text, std::string_view needle) {
  const std::size_t at = rh_find(text, needle);
  return {at, at + needle.size()};
}

// ---------------------------------------------------------------------------
// The flat text and resolving

TEST(RenderedIndex, TheFlatTextOfEachKindAndItsLeaves) {
  struct Case {
    const char* what;
    RenderedText text;
    std::string_view flat;
    std::vector<LeafSpan> leaves;
  };
  Paragraph cut("é");
  cut.span = TextSpan{0, 2};
  // In the table case a is at 0, b at 2 and c at 4 of the flat text; the ordinal starts at 1 and
  // doesn't restart per row. In the list case y stands at byte 7 of the source, past the quote
  // marker, but at 2 of the flat text.
  const Case cases[] = {
      {"one paragraph: its text and a line feed", rh_parse("ab"), "ab\n", {{{0, 0}, {0, 2}, {}}}},
      {"table cells by ordinal over all rows, then one more line feed", rh_of({rh_table(4, {{"a", "b"}, {"c"}})}),
       "a b\nc\n\n",
       {{{4, 1}, {0, 1}, {}}, {{4, 2}, {2, 3}, {}}, {{4, 3}, {4, 5}, {}}}},
      {"a paragraph without a span writes text but no leaf",
       rh_of({rh_paragraph("free", std::nullopt), rh_paragraph("kept", TextSpan{9, 13})}), "free\nkept\n",
       {{{9, 0}, {5, 9}, {}}}},
      {"an empty paragraph writes nothing",
       rh_of({rh_paragraph("", TextSpan{0, 0}), rh_paragraph("x", TextSpan{2, 3})}), "x\n", {{{2, 0}, {0, 1}, {}}}},
      {"an item's paragraph gets one line feed, a quoted one two", rh_parse("- x\n\n> y"), "x\ny\n\n",
       {{{2, 0}, {0, 1}, {}}, {{7, 0}, {2, 3}, {}}}},
      {"code is one leaf", rh_parse("```\nfn\n```"), "fn\n", {{{0, 0}, {0, 2}, {}}}},
  };
  for (const Case& c : cases) {
    const RenderedIndex& index = c.text.rendered_index();
    EXPECT_EQ(index.text.view(), c.flat) << c.what;
    EXPECT_EQ(index.leaves, c.leaves) << c.what;
    EXPECT_EQ(index.block_ranges.size(), c.text.blocks->size()) << c.what;
  }
}

// Two results are kept apart: nullopt means the range itself is bad (reversed, past the end or off
// a character boundary), while an empty vector means it is valid but covers no leaf text.
TEST(RenderedIndex, ResolvingRangesOfTheFlatText) {
  const RenderedText ab = rh_parse("ab");
  const RenderedText table = rh_of({rh_table(4, {{"a", "b"}, {"c"}})});
  const RenderedText keyless = rh_of({rh_paragraph("free", std::nullopt)});
  // é takes bytes 3 and 4, so offset 4 is inside it and a range may neither end nor start there.
  // Offsets 3 and 5 are boundaries.
  const RenderedText accent = rh_parse("café");
  using Pieces = std::optional<std::vector<LeafPiece>>;
  struct Case {
    const char* what;
    const RenderedText& text;
    ByteRange range;
    Pieces expected;
  };
  // Pieces count from the start of their leaf, not of the flat text: over the table, {0, 5} covers
  // b at 2 to 3 and c at 4 to 5, and both come back as {0, 1}. The flat text of ab has three
  // bytes, so an end of 3 is still in range.
  const Case cases[] = {
      {"the line feed is left out", ab, {0, 3}, std::vector<LeafPiece>{{{0, 0}, {0, 2}}}},
      {"only the line feed gives no piece", ab, {2, 3}, std::vector<LeafPiece>{}},
      {"an empty range inside a leaf", ab, {1, 1}, std::vector<LeafPiece>{}},
      {"past the end", ab, {0, 4}, std::nullopt},
      {"reversed", ab, {2, 1}, std::nullopt},
      {"across cells, skipping the space and line feeds", table, {0, 5},
       std::vector<LeafPiece>{{{4, 1}, {0, 1}}, {{4, 2}, {0, 1}}, {{4, 3}, {0, 1}}}},
      {"the space between cells alone", table, {1, 2}, std::vector<LeafPiece>{}},
      {"text without a leaf", keyless, {0, 4}, std::vector<LeafPiece>{}},
      {"a range that splits a character at its end", accent, {0, 4}, std::nullopt},
      {"a range that starts inside a character", accent, {4, 5}, std::nullopt},
      {"the whole character", accent, {3, 5}, std::vector<LeafPiece>{{{0, 0}, {3, 5}}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text.rendered_index().resolve(c.range), c.expected) << c.what;
}

TEST(RenderedIndex, CustomInlineTextIsNeverHighlighted) {
  Paragraph paragraph;
  paragraph.span = TextSpan{0, 30};
  paragraph.push(InlineNode("ab"));
  // The chip's text is part of the flat text and moves what follows, but no piece may cover it. It
  // takes bytes 2 to 6, so cd sits at 6 to 8 of the same leaf.
  MarkdownNode chip(SharedString("link-chip"));
  chip.text = SharedString("CHIP");
  paragraph.push(InlineNode::from_custom(std::move(chip)));
  paragraph.push(InlineNode("cd"));
  const RenderedText text = rh_of({std::move(paragraph)});
  const RenderedIndex& index = text.rendered_index();
  ASSERT_EQ(index.text.view(), "abCHIPcd\n");
  // One range over one leaf can give two pieces with the same key, split around the custom node. A
  // range wholly inside the chip is still valid, so it gives an empty list.
  EXPECT_EQ(index.resolve({0, 8}), (std::vector<LeafPiece>{{{0, 0}, {0, 2}}, {{0, 0}, {6, 8}}}));
  EXPECT_EQ(index.resolve({1, 7}), (std::vector<LeafPiece>{{{0, 0}, {1, 2}}, {{0, 0}, {6, 7}}}));
  EXPECT_EQ(index.resolve({3, 5}), std::vector<LeafPiece>{});
}

TEST(RenderedIndex, ConcurrentFirstUsesBuildOneIndex) {
  const RenderedText text = rh_parse("one\n\ntwo");
  // The copy shares the index holder of the original, so two threads asking through different
  // objects still compete for the same first build.
  const RenderedText copy = text;
  const RenderedIndex* seen[2] = {};
  std::thread other([&] { seen[0] = &copy.rendered_index(); });
  seen[1] = &text.rendered_index();
  other.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(text.index->built());
}

// ---------------------------------------------------------------------------
// Frames

TEST(RangeHighlightFrame, HighlightsGroupByLeafInKeyOrder) {
  const RenderedText text = rh_parse("alpha beta\n\ngamma\n\ndelta");
  const RangeHighlight highlights[] = {
      {rh_range_of(text, "delta"), k_yellow},
      {rh_range_of(text, "alpha"), k_yellow},
      {rh_range_of(text, "beta"), k_blue},
  };
  auto frame = RangeHighlightFrame::make(text, highlights);
  ASSERT_TRUE(frame.has_value());
  ASSERT_NE(*frame, nullptr);
  const auto& leaves = (*frame)->leaves;
  // Gamma has no highlight and so gets no entry. Within a leaf the ranges count from the leaf's
  // start, lie in order, and each keeps its own color.
  ASSERT_EQ(leaves.size(), 2u);
  EXPECT_EQ(leaves[0].first, (TextLeafKey{0, 0}));
  EXPECT_EQ(leaves[0].second, (LeafHighlights{{{0, 5}, k_yellow}, {{6, 10}, k_blue}}));
  EXPECT_EQ(leaves[1].second, (LeafHighlights{{{0, 5}, k_yellow}}));
  // find hands out a pointer into the frame itself, good only while the frame lives, and gives
  // nullptr for a key without highlights.
  EXPECT_EQ((*frame)->find(leaves[1].first), &leaves[1].second);
  EXPECT_EQ((*frame)->find(TextLeafKey{1, 0}), nullptr);
}

TEST(RangeHighlightFrame, BadRangesGiveTheirPositionAndRangesOverNoLeafGiveNoFrame) {
  const RenderedText text = rh_parse("naïve");
  // The flat text is 7 bytes: ï takes two, at 2 and 3, and the line feed is the last. That makes
  // {3, 4} start inside a character and {0, 8} run one byte past the end.
  const std::size_t length = text.rendered_index().text.size();
  struct Case {
    const char* what;
    std::vector<RangeHighlight> highlights;
    std::optional<std::size_t> failing;
    bool frame;
  };
  // An empty range such as {2, 2} is no error, so the reversed case fails at position 2, not 1.
  // Highlights that cover no leaf text succeed with a null frame, which is different from an
  // error.
  const Case cases[] = {
      {"past the text", {{{0, 1}, k_yellow}, {{0, length + 1}, k_yellow}}, 1, false},
      {"off a character boundary", {{{3, 4}, k_yellow}}, 0, false},
      {"reversed", {{{0, 2}, k_yellow}, {{2, 2}, k_yellow}, {{3, 1}, k_blue}}, 2, false},
      {"only the line feed", {{{length - 1, length}, k_yellow}}, std::nullopt, false},
      {"nothing asked", {}, std::nullopt, false},
      {"a good one", {{{0, 2}, k_yellow}}, std::nullopt, true},
  };
  for (const Case& c : cases) {
    auto frame = RangeHighlightFrame::make(text, c.highlights);
    if (c.failing) {
      ASSERT_FALSE(frame.has_value()) << c.what;
      EXPECT_EQ(frame.error().position, *c.failing) << c.what;
      continue;
    }
    ASSERT_TRUE(frame.has_value()) << c.what;
    EXPECT_EQ(*frame != nullptr, c.frame) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Remapping

std::shared_ptr<const RangeHighlightFrame> rh_frame(const RenderedText& text, std::vector<std::string_view> words) {
  std::vector<RangeHighlight> highlights;
  for (std::string_view word : words)
    highlights.push_back({rh_range_of(text, word), k_yellow});
  auto frame = RangeHighlightFrame::make(text, highlights);
  // An error and a null frame are both refused here, since the tests dereference the result
  // without a check.
  if (!frame || !*frame)
    throw std::runtime_error("no frame");
  return *frame;
}

// A frame as (key, ranges as the words of the new leaf they cover).
using WordsByLeaf = std::vector<std::pair<TextLeafKey, std::vector<std::string>>>;

WordsByLeaf rh_words(const std::shared_ptr<const RangeHighlightFrame>& frame, const RenderedText& text) {
  WordsByLeaf out;
  if (!frame)
    return out;
  const RenderedIndex& index = text.rendered_index();
  for (const auto& [key, ranges] : frame->leaves) {
    auto leaf = std::ranges::find(index.leaves, key, &LeafSpan::key);
    std::vector<std::string> words;
    for (const auto& [range, color] : ranges) {
      // A key with no leaf in the new text becomes a visible marker instead of a read through the
      // end iterator.
      if (leaf == index.leaves.end())
        words.emplace_back("<gone>");
      else
        words.emplace_back(index.text.view().substr(leaf->rendered.start + range.start, range.end - range.start));
    }
    out.emplace_back(key, std::move(words));
  }
  return out;
}

TEST(LeafRemap, AnAppendKeepsEveryLeafBeforeTheOldLastBlock) {
  const std::string old_source = "alpha beta\n\ngamma delta\n\nlast";
  const RenderedText before = rh_parse(old_source);
  const RenderedText after = rh_parse(old_source + " words\n\nnew para");
  // "delta" runs to its leaf's end; "last" lies in the block that grew.
  const auto frame = rh_frame(before, {"beta", "delta", "last"});
  const LeafRemap remap(before, after, true);
  // A leaf in a block before the old last one is reported as unchanged under the same key. The
  // leaf at 25 did grow, yet its range survives because the new words come after it.
  EXPECT_EQ(remap.leaf(TextLeafKey{0, 0}), (std::pair{TextLeafKey{0, 0}, LeafRemap::k_unchanged}));
  EXPECT_EQ(rh_words(frame->remap(remap), after),
            (WordsByLeaf{{{0, 0}, {"beta"}}, {{12, 0}, {"delta"}}, {{25, 0}, {"last"}}}));
}

TEST(LeafRemap, AnEditInTheMiddleKeepsWhatLiesBeforeAndShiftsWhatLiesAfter) {
  const std::string old_source = "one two\n\nthree four\n\nfive six";
  struct Case {
    const char* what;
    std::string new_source;
    WordsByLeaf expected;
  };
  // The old leaves start at 0, 9 and 21. Changing the last letter of two cuts its range to tw.
  // Fourteen adds four bytes, which moves five six from 21 to 25. Joining the first two paragraphs
  // leaves no leaf that starts at three, so that range goes, and five six moves back by one to 20.
  const Case cases[] = {
      {"a letter changed inside the first leaf cuts its ranges there",
       "one tw0\n\nthree four\n\nfive six",
       {{{0, 0}, {"one", "tw"}}, {{9, 0}, {"four"}}, {{21, 0}, {"six"}}}},
      {"a longer middle keeps the leaf it extends and shifts the later ones",
       "one two\n\nthree fourteen\n\nfive six",
       {{{0, 0}, {"one", "two"}}, {{9, 0}, {"four"}}, {{25, 0}, {"six"}}}},
      {"a leaf that starts inside the edit is dropped",
       "one two three four\n\nfive six",
       {{{0, 0}, {"one", "two"}}, {{20, 0}, {"six"}}}},
      {"the same text keeps everything",
       old_source,
       {{{0, 0}, {"one", "two"}}, {{9, 0}, {"four"}}, {{21, 0}, {"six"}}}},
  };
  const RenderedText before = rh_parse(old_source);
  const auto frame = rh_frame(before, {"one", "two", "four", "six"});
  for (const Case& c : cases) {
    const RenderedText after = rh_parse(c.new_source);
    EXPECT_EQ(rh_words(frame->remap(LeafRemap(before, after, false)), after), c.expected) << c.what;
  }
}

TEST(LeafRemap, ACellWhoseRowRunsIntoTheEditIsDropped) {
  const std::string old_source = "| a | b |\n|---|---|\n| c | d |\n";
  const RenderedText before = rh_parse(old_source);
  std::vector<TableRowEnd> ends;
  table_row_source_ends(*before.blocks, ends);
  // There is one entry per row of cells, keyed by the row's last cell: b is cell 2 and d is cell
  // 4. The delimiter line gives no entry.
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0].key, (TextLeafKey{0, 2}));
  EXPECT_EQ(ends[1].key, (TextLeafKey{0, 4}));
  ASSERT_TRUE(ends[0].end && ends[1].end);
  // The first row must end no later than its own line feed. If it ran on, an edit in a later row
  // would drop a and b as well.
  EXPECT_LE(*ends[0].end, old_source.find('\n'));

  // Replacing d by e leaves the text of c as it was, but c still goes, because a cell is kept only
  // if its whole row ends before the edit.
  const RenderedText after = rh_parse("| a | b |\n|---|---|\n| c | e |\n");
  const auto frame = rh_frame(before, {"a", "b", "c"});
  // Cells a and b lie in a row that ends before the edit; c shares the
  // edited row.
  EXPECT_EQ(rh_words(frame->remap(LeafRemap(before, after, false)), after),
            (WordsByLeaf{{{0, 1}, {"a"}}, {{0, 2}, {"b"}}}));

  // A new row appended: the old cells keep their keys and ranges.
  const RenderedText grown = rh_parse(old_source + "| f | g |\n");
  // The append flag is false here, so keeping c does not depend on the caller marking the change
  // as an append.
  EXPECT_EQ(rh_words(frame->remap(LeafRemap(before, grown, false)), grown),
            (WordsByLeaf{{{0, 1}, {"a"}}, {{0, 2}, {"b"}}, {{0, 3}, {"c"}}}));
}

TEST(LeafRemap, AFrameWhoseRangesAllGoBecomesNoFrame) {
  const RenderedText before = rh_parse("gone soon");
  const auto frame = rh_frame(before, {"soon"});
  const RenderedText after = rh_parse("another text");
  // The texts differ from the first byte on, so no range survives, and the result is nullptr
  // rather than a frame without leaves.
  EXPECT_EQ(frame->remap(LeafRemap(before, after, false)), nullptr);
  const RenderedText empty = rh_of({});
  EXPECT_EQ(frame->remap(LeafRemap(before, empty, false)), nullptr);
}

// ---------------------------------------------------------------------------
// Reveals

fendrel::Bounds<fendrel::Pixels> rh_bounds(float y) {
  return {{fendrel::px(0), fendrel::px(y)}, {fendrel::px(100), fendrel::px(20)}};
}

TEST(PendingReveal, TheHandShakeOfOneFrameAndTheNext) {
  PendingReveal pending(RevealLeafTarget{{7, 0}, 12}, fendrel::Instant{});
  EXPECT_FALSE(pending.progress()) << "nothing reported yet";

  std::optional<RevealRequest> request = pending.request();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->key, (TextLeafKey{7, 0}));
  // A paragraph narrows the request to the element whose range holds the
  // offset; an offset at an element's end belongs to the next one.
  struct AtCase {
    const char* what;
    std::optional<TextLeafKey> key;
    std::size_t start;
    std::size_t end;
    std::optional<std::size_t> offset;
  };
  // The returned offset counts from the element's start, so 12 in an element from 10 to 20 gives
  // 2. A paragraph without a key is refused even though its range holds 12.
  const AtCase cases[] = {
      {"inside", TextLeafKey{7, 0}, 10, 20, 2},
      {"at the start", TextLeafKey{7, 0}, 12, 20, 0},
      {"at the end", TextLeafKey{7, 0}, 0, 12, std::nullopt},
      {"another leaf", TextLeafKey{7, 1}, 0, 20, std::nullopt},
      {"no key", std::nullopt, 0, 20, std::nullopt},
  };
  for (const AtCase& c : cases) {
    std::optional<RevealAt> at = request->at(c.key, c.start, c.end);
    EXPECT_EQ(at ? std::optional(at->offset) : std::nullopt, c.offset) << c.what;
  }

  // Two reports in one frame: the later wins.
  RevealAt at = *request->at(TextLeafKey{7, 0}, 10, 20);
  at.report(rh_bounds(500), false);
  at.report(rh_bounds(600), false);
  EXPECT_TRUE(pending.was_laid_out());
  EXPECT_EQ(pending.progress(), (RevealProgress{RevealProgress::Kind::ScrollTo, rh_bounds(600)}));
  // Asking twice gives the same answer because progress does not empty the slot. It does add to
  // the count, which later limits the scrolling.
  EXPECT_EQ(pending.progress(), (RevealProgress{RevealProgress::Kind::ScrollTo, rh_bounds(600)}));
  EXPECT_EQ(pending.reports, 2u) << "every ScrollTo answer counts";

  // The next frame waits for a new report, then finds the line visible.
  static_cast<void>(pending.request());
  EXPECT_FALSE(pending.was_laid_out());
  EXPECT_FALSE(pending.progress());
  // This object comes from the frame before, yet its report arrives: request resets the shared
  // slot in place and does not replace it.
  at.report(rh_bounds(40), true);
  // A visible line ends the reveal: the answer carries no bounds and does not add to reports.
  EXPECT_EQ(pending.progress(), (RevealProgress{RevealProgress::Kind::Revealed, {}}));
  EXPECT_EQ(pending.reports, 2u);
}

TEST(PendingReveal, ABlockTargetAsksNoElementButStillResetsTheSlot) {
  PendingReveal pending(RevealBlockTarget{3}, fendrel::Instant{});
  RevealAt stale{pending.slot, 0};
  stale.report(rh_bounds(0), true);
  EXPECT_TRUE(pending.was_laid_out());
  // A block target has no element to ask, so request gives nothing. The call still matters in each
  // frame, since it is what clears the old report.
  EXPECT_FALSE(pending.request());
  EXPECT_FALSE(pending.was_laid_out());
}

TEST(PendingReveal, TheViewGivesUpAfterASecondOrSevenScrolls) {
  const fendrel::Instant start{std::chrono::seconds(5)};
  PendingReveal pending(RevealLeafTarget{{0, 0}, 0}, start);
  // The time limit includes its end: at exactly 1000 ms the reveal is still wanted, one
  // millisecond later it is not.
  EXPECT_TRUE(pending.wanted(start + std::chrono::milliseconds(1000)));
  EXPECT_FALSE(pending.wanted(start + std::chrono::milliseconds(1001)));
  RevealAt at{pending.slot, 0};
  at.report(rh_bounds(900), false);
  // One report is enough for all these calls, as progress leaves it in the slot. After seven
  // ScrollTo answers the reveal is still wanted, after the eighth it is not; passing start keeps
  // the elapsed time at zero, so the count alone decides.
  for (int i = 0; i < 7; ++i)
    static_cast<void>(pending.progress());
  EXPECT_TRUE(pending.wanted(start));
  static_cast<void>(pending.progress());
  EXPECT_FALSE(pending.wanted(start));
}

TEST(PendingReveal, RemapKeepsAnUntouchedLeafAndDropsAnEditedOne) {
  const std::string old_source = "first words here\n\nsecond\n\nthird";
  const RenderedText before = rh_parse(old_source);
  struct Case {
    const char* what;
    RevealTarget target;
    std::string new_source;
    bool appended;
    std::optional<RevealTarget> expected;
  };
  // The old leaves start at 0, 18 and 26, and offset 6 is the w of words. An edit at 12 leaves it
  // alone, while WORDS differs from byte 6 on, so an edit right at the offset already drops it.
  // The nine bytes added to the first paragraph move third from 26 to 35.
  const Case cases[] = {
      {"an append leaves the first leaf as it was", RevealLeafTarget{{0, 0}, 6}, old_source + " more", true,
       RevealLeafTarget{{0, 0}, 6}},
      {"an edit after the offset keeps it", RevealLeafTarget{{0, 0}, 6}, "first words HERE\n\nsecond\n\nthird", false,
       RevealLeafTarget{{0, 0}, 6}},
      {"an edit before the offset drops it", RevealLeafTarget{{0, 0}, 6}, "first WORDS here\n\nsecond\n\nthird", false,
       std::nullopt},
      {"a later leaf follows the shift", RevealLeafTarget{{26, 0}, 2}, "first words here and more\n\nsecond\n\nthird",
       false, RevealLeafTarget{{35, 0}, 2}},
      {"a vanished leaf drops it", RevealLeafTarget{{26, 0}, 2}, "first words here", false, std::nullopt},
      {"a block target is always dropped", RevealBlockTarget{0}, old_source + " more", true, std::nullopt},
  };
  for (const Case& c : cases) {
    const RenderedText after = rh_parse(c.new_source);
    PendingReveal pending(c.target, fendrel::Instant{});
    // A nonzero count shows that the remap carries it over. Starting again at zero would renew the
    // scroll allowance with each change of the text.
    pending.reports = 3;
    std::optional<PendingReveal> kept = std::move(pending).remap(LeafRemap(before, after, c.appended));
    ASSERT_EQ(kept.has_value(), c.expected.has_value()) << c.what;
    if (!kept)
      continue;
    EXPECT_EQ(kept->target, *c.expected) << c.what;
    EXPECT_EQ(kept->reports, 3u) << c.what;
  }
}

}  // namespace
}  // namespace fendrel_base::text
