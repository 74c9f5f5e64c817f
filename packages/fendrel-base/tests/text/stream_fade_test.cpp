// The fade-in of streamed text: the leaves and keys of a document, the
// common prefix of two leaf texts across pieces, the word chunks of an
// appended stretch (CJK included), what `record` tracks after appends,
// re-parses that change earlier text, new table rows and replacements, how
// `frame` advances and ends (zero duration, reduced motion), the view state
// driving the tracker through its real update pipeline, and fades laid over
// a leaf's highlights.
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel_base/text/format/markdown.h"
#include "fendrel_base/text/state.h"
#include "fendrel_base/text/stream_fade.h"

namespace fendrel_base::text {
namespace {

using fendrel::ByteRange;
using fendrel::Duration;
using fendrel::Instant;
using fendrel::SharedString;
using std::chrono::milliseconds;

const Instant k_t0{std::chrono::seconds(100)};

// Returns a copy of the block list, not the shared one, so a test may add blocks to it.
std::vector<BlockNode> sf_parse(std::string_view source) {
  NodeContext context;
  base::Result<ParsedDocument> document = format::markdown::parse(source, context);
  if (!document)
    throw std::runtime_error("markdown did not parse");
  return *document->blocks;
}

TextViewMotion sf_motion(int duration_ms, int stagger_ms) {
  return TextViewMotion{motion::Easing::linear(), milliseconds(duration_ms), milliseconds(stagger_ms)};
}

// A tracker with `motion` that has recorded `before` growing into `after`.
struct Streamed {
  StreamFadeTracker tracker;
  std::vector<BlockNode> before;
  std::vector<BlockNode> after;

  // The motion has to be set before record, since a tracker starts with a zero duration and then
  // tracks nothing. merge_appended takes the byte length of the old source, which is where the new
  // text begins.
  Streamed(std::string_view old_text, std::string_view new_text, TextViewMotion motion)
      : before(sf_parse(old_text)), after(sf_parse(new_text)) {
    tracker.set_motion(std::move(motion));
    tracker.merge_appended(old_text.size());
    tracker.record(before, after, k_t0);
  }
};

// The tracked segments of `key`'s leaf as (text of the stretch, start
// after t0 in ms).
std::vector<std::pair<std::string, long>> sf_segments(const StreamFadeTracker& tracker,
                                                      const std::vector<BlockNode>& blocks, TextLeafKey key) {
  // The segment ranges are cut out of the leaf text in blocks, so pass the blocks that record last
  // saw as new. An empty result means the leaf is absent or nothing of it is tracked.
  std::vector<KeyedLeaf> leaves;
  for (const BlockNode& block : blocks)
    text_leaves(block, leaves);
  auto leaf = std::ranges::find(leaves, key, &KeyedLeaf::first);
  auto tracked = std::ranges::find(tracker.leaves(), key, &StreamFadeTracker::TrackedLeaf::first);
  std::vector<std::pair<std::string, long>> out;
  if (leaf == leaves.end() || tracked == tracker.leaves().end())
    return out;
  for (const FadeSegment& segment : tracked->second)
    out.emplace_back(leaf->second.slice(segment.range.start, segment.range.end),
                     std::chrono::duration_cast<milliseconds>(segment.starts_at - k_t0).count());
  return out;
}

using Segments = std::vector<std::pair<std::string, long>>;

// ---------------------------------------------------------------------------
// Leaves

TEST(TextLeaves, KeysOfEveryKindAndNoneWithoutASpan) {
  // The heading and the code block are keyed by their first marker, at 0 and 22, but the
  // paragraphs in the item and the quote by their text, at 7 and 15, past the marker.
  const std::vector<BlockNode> blocks = sf_parse("# H\n\n- item\n\n> quote\n\n```\ncode\n```\n\n| a | b |\n|---|---|\n| c | d |\n");
  std::vector<KeyedLeaf> leaves;
  for (const BlockNode& block : blocks)
    text_leaves(block, leaves);
  std::vector<std::pair<TextLeafKey, std::string>> seen;
  for (const auto& [key, leaf] : leaves)
    seen.emplace_back(key, leaf.slice(0, leaf.size()));
  // The code block starts at 22 and takes 12 bytes with its fences; two line feeds follow, so the
  // table starts at 36. Its cells share that start and differ by ordinal, counted from 1 over both
  // rows.
  const std::size_t table = 36;
  EXPECT_EQ(seen, (std::vector<std::pair<TextLeafKey, std::string>>{{{0, 0}, "H"},
                                                                    {{7, 0}, "item"},
                                                                    {{15, 0}, "quote"},
                                                                    {{22, 0}, "code"},
                                                                    {{table, 1}, "a"},
                                                                    {{table, 2}, "b"},
                                                                    {{table, 3}, "c"},
                                                                    {{table, 4}, "d"}}));

  Paragraph keyless(std::string("no span"));
  std::vector<KeyedLeaf> none;
  text_leaves(BlockNode(std::move(keyless)), none);
  text_leaves(BlockNode(BlockNode::Unsupported{}), none);
  EXPECT_TRUE(none.empty());
}

TEST(TextLeaf, CommonPrefixAcrossPiecesStopsOnACharacterBoundary) {
  auto pieces = [](std::vector<std::string_view> texts) {
    Paragraph paragraph;
    for (std::string_view text : texts)
      paragraph.push(InlineNode(text));
    return paragraph;
  };
  struct Case {
    const char* what;
    Paragraph self;
    std::string_view other;
    std::size_t expected;
  };
  // Only the joined text counts, not where it is cut. é is C3 A9 and è is C3 A8, so one more byte
  // agrees after the a, but the result stays at 1 because 2 would split the character.
  const Case cases[] = {
      {"the same text split otherwise", pieces({"he", "llo"}), "hello", 5},
      {"ours is shorter", pieces({"he", "l"}), "hello", 3},
      {"theirs is shorter", pieces({"hel", "lo"}), "hel", 3},
      {"a difference in the second piece", pieces({"ab", "cd"}), "abcx", 3},
      {"a difference inside a character", pieces({"a", "é"}), "a\xC3\xA8", 1},
      {"empty pieces in the way", pieces({"", "a", "", "b"}), "ab", 2},
      {"nothing shared", pieces({"x"}), "y", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextLeaf(c.self).common_prefix_len(TextLeaf(SharedString(c.other))), c.expected) << c.what;
}

// ---------------------------------------------------------------------------
// Word chunks

TEST(FadeWordChunks, WordsTakeTheirSpacesAndCjkCharactersStandAlone) {
  struct Case {
    const char* what;
    std::string_view text;
    std::size_t from;
    std::vector<std::string> expected;
  };
  // The chunks join up without gaps from the given offset to the end: hello world from 3 gives
  // bytes 3 to 6 and 6 to 11. Offset 3 in 你好a is the end of the first ideograph, which takes three
  // bytes. Bytes that are not valid UTF-8 are kept, and an offset at the end gives no chunk.
  const Case cases[] = {
      {"a word continued, then a new one", "hello world", 3, {"lo ", "world"}},
      {"leading space joins the first word", "a  b c", 1, {"  b ", "c"}},
      {"space alone", "ab   ", 2, {"   "}},
      {"ideographs after a Latin word", "word你好世界", 0, {"word", "你", "好", "世", "界"}},
      {"a letter after an ideograph starts anew", "你a b", 0, {"你", "a ", "b"}},
      {"a stretch opening after an ideograph", "你好a", 3, {"好", "a"}},
      {"kana and hangul", "かな한", 0, {"か", "な", "한"}},
      {"broken bytes count as letters", "a \xFF\xFE b", 0, {"a ", "\xFF\xFE ", "b"}},
      {"nothing new", "abc", 3, {}},
  };
  for (const Case& c : cases) {
    const TextLeaf leaf{SharedString(c.text)};
    std::vector<std::string> chunks;
    for (const ByteRange& range : fade_word_chunks(leaf, c.from))
      chunks.push_back(leaf.slice(range.start, range.end));
    EXPECT_EQ(chunks, c.expected) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Recording

TEST(StreamFadeTracker, AppendedWordsStartOneStaggerApart) {
  // The old leaf ends at byte 3, so lo finishes a word already begun and is a chunk of its own.
  // The second chunk starts one stagger, 50 ms, later.
  const Streamed streamed("hel", "hello world", sf_motion(300, 50));
  EXPECT_EQ(sf_segments(streamed.tracker, streamed.after, {0, 0}), (Segments{{"lo ", 0}, {"world", 50}}));
  // record uses up the pending change, so the next append starts from a fresh one.
  EXPECT_EQ(streamed.tracker.pending(), FadeChange{});

  // With no stagger all words would start together, so the stretch is kept as a single segment
  // instead of one per word.
  const Streamed whole("hel", "hello world", sf_motion(300, 0));
  EXPECT_EQ(sf_segments(whole.tracker, whole.after, {0, 0}), (Segments{{"lo world", 0}}));
}

TEST(StreamFadeTracker, FortyWordsThatWouldOutlastTheDurationStartTogether) {
  std::string words;
  for (int i = 0; i < 40; ++i)
    words += "w ";
  // The fortieth word would start at 39 × 50 = 1950 ms, long after the first has finished its 300
  // ms. The stagger is then dropped for the whole stretch, though each word keeps its own segment.
  const Streamed streamed("x", "x " + words, sf_motion(300, 50));
  const Segments segments = sf_segments(streamed.tracker, streamed.after, {0, 0});
  ASSERT_EQ(segments.size(), 40u);
  for (const auto& [text, start] : segments)
    EXPECT_EQ(start, 0) << text;
  // Seven words fit: 6 × 50 ms = 300 ms.
  std::string seven = "x";
  for (int i = 0; i < 7; ++i)
    seven += " w";
  const Streamed fitting("x", seven, sf_motion(300, 50));
  // A last start equal to the duration still counts as fitting, so the stagger is kept.
  EXPECT_EQ(sf_segments(fitting.tracker, fitting.after, {0, 0}).back().second, 300);
}

TEST(StreamFadeTracker, AReParseThatChangesEarlierTextFadesFromTheNewPrefix) {
  Streamed streamed("see *this", "see *this and", sf_motion(300, 0));
  // The closing marker turns "*this and" into emphasis: the inline texts
  // change from "*this" on.
  const std::vector<BlockNode> closed = sf_parse("see *this and*");
  streamed.tracker.merge_appended(std::string_view("see *this and").size());
  streamed.tracker.record(streamed.after, closed, k_t0 + milliseconds(100));
  // The leaf now reads "see this and", which agrees with the old text for 4 bytes. The earlier
  // segment began at 9, past that point, so one stretch from 4 to the end replaces it and starts
  // at the time of the second record.
  EXPECT_EQ(sf_segments(streamed.tracker, closed, {0, 0}), (Segments{{"this and", 100}}));
}

TEST(StreamFadeTracker, ANewTableRowFadesOnlyItsCells) {
  const std::string head = "| a | b |\n|---|---|\n| c | d |\n";
  // The table is one block that grew, but the comparison goes leaf by leaf: cells 1 to 4 are left
  // alone and the two new ones, 5 and 6, are tracked.
  const Streamed streamed(head, head + "| e | f |\n", sf_motion(300, 0));
  ASSERT_EQ(streamed.tracker.leaves().size(), 2u);
  EXPECT_EQ(streamed.tracker.leaves()[0].first, (TextLeafKey{0, 5}));
  EXPECT_EQ(streamed.tracker.leaves()[1].first, (TextLeafKey{0, 6}));
  EXPECT_EQ(sf_segments(streamed.tracker, streamed.after, {0, 5}), (Segments{{"e", 0}}));
}

TEST(StreamFadeTracker, ABlockWithoutASpanAtTheEndNeitherStopsTheWalkNorFades) {
  StreamFadeTracker tracker;
  tracker.set_motion(sf_motion(300, 0));
  const std::vector<BlockNode> before = sf_parse("one\n\ntw");
  std::vector<BlockNode> after = sf_parse("one\n\ntwo");
  // This block has no span and gives no leaf, so it has no source position to compare with the
  // append point. The paragraph before it must still be reached: tw at key 5 grew to two, and only
  // its last byte fades.
  after.emplace_back(BlockNode::Unsupported{});
  tracker.merge_appended(7);
  tracker.record(before, after, k_t0);
  ASSERT_EQ(tracker.leaves().size(), 1u);
  EXPECT_EQ(sf_segments(tracker, after, {5, 0}), (Segments{{"o", 0}}));
}

TEST(StreamFadeTracker, ReplacementsZeroDurationsAndReducedMotionShowTextAtOnce) {
  struct Case {
    const char* what;
    std::function<void(StreamFadeTracker&, const std::vector<BlockNode>&)> step;
  };
  const Case cases[] = {
      {"a replacement", [](StreamFadeTracker& t, const std::vector<BlockNode>& blocks) {
         // Old and new blocks are the same here, so no difference in the text is involved in
         // ending the running fades.
         t.mark_replaced();
         t.record(blocks, blocks, k_t0);
       }},
      {"a zero duration", [](StreamFadeTracker& t, const std::vector<BlockNode>&) {
         t.merge_appended(2);
         // Setting a zero duration also throws away the pending append, so nothing of it is left
         // for a later record.
         t.set_motion(sf_motion(0, 50));
         EXPECT_EQ(t.pending(), FadeChange{});
       }},
      {"a negative duration", [](StreamFadeTracker& t, const std::vector<BlockNode>&) { t.set_motion(sf_motion(-5, 0)); }},
      {"reduced motion", [](StreamFadeTracker& t, const std::vector<BlockNode>&) {
         // Reduced motion gives more than a null answer: the call also empties the tracker, so the
         // fades don't come back when a later frame asks without it.
         EXPECT_EQ(t.frame(k_t0, true), nullptr);
       }},
  };
  for (const Case& c : cases) {
    Streamed streamed("hi", "hi there", sf_motion(300, 0));
    // Without a fade under way first, the empty tracker at the end would prove nothing.
    ASSERT_FALSE(streamed.tracker.leaves().empty()) << c.what;
    c.step(streamed.tracker, streamed.after);
    EXPECT_TRUE(streamed.tracker.leaves().empty()) << c.what;
    EXPECT_EQ(streamed.tracker.frame(k_t0, false), nullptr) << c.what;
  }

  // Nothing fades while the duration is zero, whatever is recorded.
  StreamFadeTracker off;
  off.merge_appended(2);
  off.record(sf_parse("hi"), sf_parse("hi there"), k_t0);
  EXPECT_TRUE(off.leaves().empty());
}

// ---------------------------------------------------------------------------
// Frames

TEST(StreamFadeTracker, FramesFadeInAndEndWhenEveryStretchIsDone) {
  Streamed streamed("hel", "hello world", sf_motion(300, 50));
  // At 150 ms the first stretch is half done, and world has run for 100 of its 300 ms.
  struct Step {
    int at_ms;
    LeafFades fades;
  };
  // Linear easing: the fade is 1 − elapsed / duration; "world" waits fully
  // transparent until its start 50 ms in.
  const Step steps[] = {
      {0, {{{3, 6}, 1.0f}, {{6, 11}, 1.0f}}},
      {150, {{{3, 6}, 0.5f}, {{6, 11}, 1.0f - 100.0f / 300.0f}}},
      {300, {{{6, 11}, 1.0f - 250.0f / 300.0f}}},
  };
  // The steps must run forward in time, because frame changes the tracker: it drops stretches that
  // are done, as the first one at 300 ms, and a dropped one does not return.
  for (const Step& step : steps) {
    std::shared_ptr<const StreamFadeFrame> frame = streamed.tracker.frame(k_t0 + milliseconds(step.at_ms), false);
    ASSERT_NE(frame, nullptr) << step.at_ms;
    const LeafFades* fades = frame->find({0, 0});
    ASSERT_NE(fades, nullptr) << step.at_ms;
    ASSERT_EQ(fades->size(), step.fades.size()) << step.at_ms;
    for (std::size_t i = 0; i < fades->size(); ++i) {
      EXPECT_EQ((*fades)[i].first, step.fades[i].first) << step.at_ms;
      EXPECT_NEAR((*fades)[i].second, step.fades[i].second, 1e-5) << step.at_ms;
    }
    EXPECT_EQ(frame->find({1, 0}), nullptr);
  }
  // World starts at 50 and runs for 300 ms, so at 350 nothing is left. The end itself counts as
  // done, and the same call that returns nullptr empties the tracker.
  EXPECT_EQ(streamed.tracker.frame(k_t0 + milliseconds(350), false), nullptr);
  EXPECT_TRUE(streamed.tracker.leaves().empty());
}

// ---------------------------------------------------------------------------
// Highlights

TEST(FadeHighlights, FadesRestyleTheirRangesAndThinBackgrounds) {
  InlineHighlight code_span;
  code_span.style.background_color = fendrel::Hsla{0, 0, 0.9f, 0.8f};
  const std::vector<HighlightEntry> highlights{{{0, 4}, code_span}, {{6, 6}, code_span}};
  EXPECT_EQ(fade_highlights(highlights, {}), highlights) << "no fades: untouched, empty ranges and all";

  // The fade from 2 to 8 overlaps the highlight from 0 to 4, so the result is cut at 2 and 4 into
  // three ranges that don't overlap. The empty range at 6 disappears and does not split the last
  // one.
  const std::vector<HighlightEntry> faded = fade_highlights(highlights, {{{2, 8}, 0.25f}});
  ASSERT_EQ(faded.size(), 3u);
  EXPECT_EQ(faded[0].first, (ByteRange{0, 2}));
  EXPECT_EQ(faded[0].second.style.background_color->a, 0.8f);
  EXPECT_FALSE(faded[0].second.style.fade_out);
  EXPECT_EQ(faded[1].first, (ByteRange{2, 4}));
  // The background's alpha is multiplied by one minus the fade: 0.8 × 0.75 = 0.6.
  EXPECT_FLOAT_EQ(faded[1].second.style.background_color->a, 0.8f * 0.75f);
  EXPECT_FLOAT_EQ(*faded[1].second.style.fade_out, 0.25f);
  EXPECT_EQ(faded[2].first, (ByteRange{4, 8}));
  EXPECT_FALSE(faded[2].second.style.background_color);
  // Past the code span the fade stands alone.
  const std::vector<HighlightEntry> alone = fade_highlights({}, {{{2, 8}, 0.25f}});
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_FALSE(alone[0].second.style.background_color);
}

// ---------------------------------------------------------------------------
// The view state drives the tracker

TEST(StreamFadeTracker, AViewStreamingAppendsFadesEachNewStretch) {
  using state::TextViewState;
  fendrel::testing::TestAppContext cx;
  fendrel::Entity<TextViewState> view =
      cx.update([](fendrel::App& app) { return TextViewState::create(app, false, "First.\n\nSec"); });
  // The first text is handled while the tracker still has no duration, so First. and Sec do not
  // fade.
  cx.run_until_parked();
  // Runs one change and then the work it queued, so each append is taken in before the next one
  // arrives.
  auto act = [&](auto f) {
    cx.update([&](fendrel::App& app) {
      app.update_entity(view, [&](TextViewState& s, fendrel::Context<TextViewState>& c) { f(s, c); });
    });
    cx.run_until_parked();
  };
  act([](TextViewState& s, auto&) { s.stream_fade().set_motion(sf_motion(300, 0)); });
  // Several appends, the later ones changing the view's own block list in
  // place: each new stretch is tracked against the text shown before it.
  for (std::string_view piece : {"ond", " part", "\n\nThird"})
    act([&](TextViewState& s, auto& c) { s.append_text(piece, c); });
  // The explicit return type makes the lambda give back a reference to the state; without it the
  // return type would be deduced as a value.
  const TextViewState& s = cx.with_app([&](fendrel::App& app) -> const TextViewState& { return view.read(app); });
  const std::vector<BlockNode>& blocks = *s.content().document.blocks;
  ASSERT_EQ(blocks.size(), 3u);
  std::vector<std::pair<TextLeafKey, std::vector<ByteRange>>> tracked;
  for (const auto& [key, segments] : s.stream_fade().leaves()) {
    std::vector<ByteRange> ranges;
    for (const FadeSegment& segment : segments)
      ranges.push_back(segment.range);
    tracked.emplace_back(key, std::move(ranges));
  }
  // Second part starts at byte 8 and Third at 21. The two appends to the second paragraph stay
  // separate, 3 to 6 and 6 to 11, because the later one is measured against a text that already
  // reads Second. The first paragraph never changed, so it has no entry.
  EXPECT_EQ(tracked, (std::vector<std::pair<TextLeafKey, std::vector<ByteRange>>>{
                         {{8, 0}, {{3, 6}, {6, 11}}}, {{21, 0}, {{0, 5}}}}));
}

}  // namespace
}  // namespace fendrel_base::text
