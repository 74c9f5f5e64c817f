// Merging streamed pieces and bounding activity texts.
#include "engine/protocol/merge.h"

#include <gtest/gtest.h>

namespace engine::protocol {
namespace {

// The thread is fixed at 1 here, so a test that needs another thread spells out its Envelope.
// `append` defaults to true, the form of an ordinary streamed piece; passing false makes the piece
// replace what came before.
Envelope text(std::uint64_t page, std::uint64_t turn, std::string id, std::string body, bool append = true) {
  return Envelope{{page, 1}, turn, event::Text{std::move(id), std::move(body), append}};
}

Envelope reasoning(std::string id, std::string body) {
  return Envelope{{1, 1}, 1, event::Reasoning{std::move(id), std::move(body), true}};
}

Envelope output(std::string id, std::string body) {
  return Envelope{{1, 1}, 1, event::ActivityOutput{std::move(id), std::move(body)}};
}

Envelope status(std::string body) { return Envelope{{1, 1}, 1, event::Status{std::move(body)}}; }

// std::get throws std::bad_variant_access when the envelope holds another kind of event, so a
// wrong kind fails the test instead of being read as text.
const event::Text& text_of(const Envelope& envelope) { return std::get<event::Text>(envelope.event); }

TEST(PushEventTest, AppendingPiecesOfOneStreamMerge) {
  std::vector<Envelope> pending;
  push_event(pending, text(1, 1, "a", "Hel"));
  push_event(pending, text(1, 1, "a", "lo"));
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(text_of(pending[0]).text, "Hello");
  EXPECT_TRUE(text_of(pending[0]).append);
}

// The three pieces become "draft", then "final", then "final!". The entry keeps append false after
// the last piece, because it now carries the whole text: marked as appending, it would be added to
// an earlier text instead of replacing it.
TEST(PushEventTest, ReplacingPieceReplacesAndStopsAppending) {
  std::vector<Envelope> pending;
  push_event(pending, text(1, 1, "a", "draft"));
  push_event(pending, text(1, 1, "a", "final", false));
  push_event(pending, text(1, 1, "a", "!"));
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(text_of(pending[0]).text, "final!");
  EXPECT_FALSE(text_of(pending[0]).append);
}

TEST(PushEventTest, DifferentStreamsStayApart) {
  struct Case {
    Envelope second;
    const char* why;
  };
  // Each row differs from the first piece, which is page 1, thread 1, turn 1, id `a`, in one
  // respect. Together they show that page, thread, turn, kind of event and id all have to match
  // before two pieces merge.
  const Case cases[] = {
      {reasoning("a", "x"), "another kind with the same id"},
      {text(1, 2, "a", "x"), "another turn"},
      {text(2, 1, "a", "x"), "another page"},
      {Envelope{{1, 2}, 1, event::Text{"a", "x", true}}, "another thread"},
      {text(1, 1, "b", "x"), "another id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<Envelope> pending;
    push_event(pending, text(1, 1, "a", "first"));
    push_event(pending, c.second);
    EXPECT_EQ(pending.size(), 2u);
  }
}

TEST(PushEventTest, MergeSkipsOtherStreamsButNeverOtherEvents) {
  std::vector<Envelope> pending;
  push_event(pending, text(1, 1, "1", "a"));
  push_event(pending, reasoning("2", "r"));
  // The matching entry is not the last one, so the merge has to look back past the reasoning
  // piece. That is harmless to the order within each stream, as "a" and "b" stay in sequence.
  push_event(pending, text(1, 1, "1", "b"));
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(text_of(pending[0]).text, "ab");

  std::vector<Envelope> stopped;
  push_event(stopped, text(1, 1, "1", "a"));
  // A status does not stream, so it acts as a barrier. Merging "b" into the first entry would move
  // it ahead of the status and change the order in which the events are seen, hence three entries.
  push_event(stopped, status("working"));
  push_event(stopped, text(1, 1, "1", "b"));
  EXPECT_EQ(stopped.size(), 3u);

  std::vector<Envelope> statuses;
  push_event(statuses, status("same"));
  push_event(statuses, status("same"));
  EXPECT_EQ(statuses.size(), 2u) << "events that do not stream never merge";
}

TEST(PushEventTest, ActivityOutputMergesWithinTheBound) {
  std::vector<Envelope> pending;
  push_event(pending, output("t", std::string(40000, 'x')));
  push_event(pending, output("t", std::string(40000, 'y')));
  ASSERT_EQ(pending.size(), 1u);
  const std::string& merged = std::get<event::ActivityOutput>(pending[0].event).text;
  // The pieces total 80000 bytes against a limit of 65536. The notice counts towards the limit and
  // takes 30 bytes, so 65506 bytes of output remain: all 40000 x's and 25506 y's.
  EXPECT_EQ(merged.size(), k_activity_text_limit);
  EXPECT_EQ(merged.substr(0, 40000), std::string(40000, 'x'));
  EXPECT_EQ(merged.substr(40000, 25506), std::string(25506, 'y'));
  EXPECT_TRUE(merged.ends_with(k_truncation_notice));
  push_event(pending, output("t", "more"));
  EXPECT_EQ(std::get<event::ActivityOutput>(pending[0].event).text, merged) << "a cut text takes nothing more";
}

TEST(ActivityTextTest, AppendWithinAndAcrossTheBound) {
  std::string text(65000, 'a');
  append_activity_text(text, std::string(536, 'b'));
  EXPECT_EQ(text.size(), 65536u) << "filling to the limit exactly appends whole";
  EXPECT_FALSE(text.ends_with(k_truncation_notice));

  // The text is exactly full, so one more byte forces a cut. Room for the 30-byte notice comes out
  // of the text already there: of the 536 b's, 506 stay, and the new "c" is lost.
  append_activity_text(text, "c");
  EXPECT_EQ(text.size(), 65536u);
  EXPECT_EQ(text.substr(0, 65506), std::string(65000, 'a') + std::string(506, 'b'));
  EXPECT_TRUE(text.ends_with(k_truncation_notice));

  // Taken as a copy, since the append works on `text` in place. A text that already ends in the
  // notice must not be cut again or gain a second notice.
  std::string before = text;
  append_activity_text(text, "more");
  EXPECT_EQ(text, before);

  std::string plain = "x";
  append_activity_text(plain, "");
  EXPECT_EQ(plain, "x");
}

// This text starts beyond the limit and has no notice yet. The append drops "b" but still shortens
// the text to 65506 bytes plus the notice, so the limit holds afterwards even if it did not
// before.
TEST(ActivityTextTest, OverLongTextTakesNothingAndIsCut) {
  std::string text(70000, 'a');
  append_activity_text(text, "b");
  EXPECT_EQ(text, std::string(65506, 'a') + std::string(k_truncation_notice));
}

TEST(ActivityTextTest, CutsNeverSplitACharacter) {
  // Room for two bytes of a three-byte character: it is left out whole.
  std::string text(65534, 'a');
  // 65534 + 3 is 65537, one byte over. The result is not the old text with the character missing:
  // it is cut back to 65506 bytes to make room for the notice.
  append_activity_text(text, "\xE2\x82\xAC");
  EXPECT_EQ(text.substr(0, 65506), std::string(65506, 'a'));
  EXPECT_TRUE(text.ends_with(k_truncation_notice));

  // A character across the kept limit is dropped whole by the bound.
  std::string long_text = std::string(65505, 'a') + "\xE2\x82\xAC" + std::string(100, 'z');
  // The character takes offsets 65505 to 65507, while the kept part ends after 65506 bytes, so its
  // first byte alone would fit. Dropping it whole leaves 65505 bytes and, with the notice, 65535:
  // a cut text can be slightly shorter than the limit.
  std::string bounded = bounded_activity_text(long_text);
  EXPECT_EQ(bounded, std::string(65505, 'a') + std::string(k_truncation_notice));
}

// The limit is inclusive: 65536 bytes come back unchanged and without a notice. One byte more
// costs 31 bytes of text, as 65537 goes down to 65506 before the 30-byte notice is added.
TEST(ActivityTextTest, BoundedCopy) {
  EXPECT_EQ(bounded_activity_text(std::string(65536, 'a')), std::string(65536, 'a'));
  std::string cut = bounded_activity_text(std::string(65537, 'a'));
  EXPECT_EQ(cut, std::string(65506, 'a') + std::string(k_truncation_notice));
  EXPECT_EQ(cut.size(), 65536u);
}

}  // namespace
}  // namespace engine::protocol
