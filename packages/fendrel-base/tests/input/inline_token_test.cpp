// Inline tokens: the token checks (blank ids, empty and multi-line texts and
// labels), the range checks on characters and grapheme clusters, with the
// line-by-line boundary search held against a walk of the whole text; the
// store following edits before, at, over and inside its tokens, reversed
// ranges, placing tokens, and undoing and redoing an edit from its delta
// over a real text; broken invariants stopping with the store untouched.
#include "fendrel_base/input/base/inline_token.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include "fendrel/testing/expect_fatal.h"

namespace fendrel_base::input {
namespace {

using namespace std::string_view_literals;

// ---------------------------------------------------------------------------
// Token checks

struct TokenValidateCase {
  const char* why;
  InlineToken token;
  bool valid;
};

TEST(InlineTokenValidate, RefusesBlankIdsAndTextsThatAreNotOneLine) {
  const InlineToken good("file:src/main.cpp", "@main.cpp");
  // The NUL case needs the sv literal: a plain C string would end at the NUL and leave the valid
  // text "@a". The cut texts stop before the last byte of a character, so they are not valid
  // UTF-8. Control characters are refused in texts and labels, but not in an id.
  const std::vector<TokenValidateCase> cases = {
      {"a plain mention", good, true},
      {"an id of spaces only", InlineToken("   ", "@a"), false},
      {"an empty id", InlineToken("", "@a"), false},
      {"an id of Unicode spaces only (U+3000, U+00A0)", InlineToken("\u3000\u00A0", "@a"), false},
      {"a tab inside an id", InlineToken("file:\ta", "@a"), true},
      {"a control character inside an id", InlineToken("\x01kind", "@a"), true},
      {"an empty text", InlineToken("id", ""), false},
      {"a tab in the text", InlineToken("id", "@a\tb"), false},
      {"a line feed in the text", InlineToken("id", "@a\n"), false},
      {"a carriage return in the text", InlineToken("id", "\r@a"), false},
      {"a NUL in the text", InlineToken("id", "@a\0b"sv), false},
      {"U+007F in the text", InlineToken("id", "@a\x7F"), false},
      {"U+0085 in the text", InlineToken("id", "@a\u0085"), false},
      {"U+009F in the text", InlineToken("id", "@a\u009F"), false},
      {"U+00A0, the first character past the controls", InlineToken("id", "@a\u00A0b"), true},
      {"U+2028 in the text", InlineToken("id", "@a\u2028b"), false},
      {"U+2029 in the text", InlineToken("id", "@a\u2029b"), false},
      {"a four-byte character and spaces in the text", InlineToken("id", " \U0001F600 a b "), true},
      {"a text cut inside a character", InlineToken("id", "@caf\xC3"), false},
      {"an empty label", good.with_label(""), false},
      {"a tab in the label", good.with_label("main\t.cpp"), false},
      {"U+2028 in the label", good.with_label("main\u2028cpp"), false},
      {"a label cut inside a character", good.with_label("\xE4\xB8"), false},
      {"a label other than the text", good.with_label("main.cpp \u2014 src"), true},
      {"a control character in the label only", InlineToken("id", "@a").with_label("\x1B[0m"), false},
  };
  for (const TokenValidateCase& c : cases) {
    SCOPED_TRACE(c.why);
    const TokenCheck check = c.token.validate();
    EXPECT_EQ(check.has_value(), c.valid);
    if (!c.valid && !check) {
      EXPECT_EQ(check.error(), InlineTokenError::InvalidToken);
    }
  }
}

TEST(InlineTokenValue, LabelEqualityHashAndSharedText) {
  const InlineToken token("file:a", "@a");
  EXPECT_EQ(token.label(), "@a");
  EXPECT_EQ(token.with_label("a").label(), "a");
  EXPECT_EQ(token.with_label("a").text(), "@a");

  // Each field takes part in equality and in the hash, in its own place.
  const std::hash<InlineToken> hash;
  // Without a label of its own a token shows its text, so this one is id "x", text "y", label "y".
  // Each entry below changes one field, except the last, which swaps id and text and would collide
  // under a hash that ignored the fields' places.
  const InlineToken fields("x", "y");
  const std::vector<InlineToken> others = {
      InlineToken("z", "y"),
      InlineToken("x", "z").with_label("y"),
      fields.with_label("z"),
      InlineToken("y", "x").with_label("y"),
  };
  // A label set explicitly to the text gives the same value as no label at all.
  EXPECT_EQ(fields, InlineToken("x", "y").with_label("y"));
  EXPECT_EQ(hash(fields), hash(InlineToken("x", "y")));
  for (const InlineToken& other : others) {
    SCOPED_TRACE(std::string(other.id()) + "/" + std::string(other.text()) + "/" + std::string(other.label()));
    EXPECT_NE(fields, other);
    EXPECT_NE(hash(fields), hash(other));
  }

  // A copy of a token with a long text shares the text instead of copying it.
  const InlineToken long_token(std::string(200, 'i'), std::string(300, 't'));
  const InlineToken copy = long_token;  // NOLINT(performance-unnecessary-copy-initialization)
  // Comparing data pointers, not contents, tells sharing from an equal copy. The label was never
  // set, and its bytes are shared between the two tokens as well.
  EXPECT_EQ(copy.text().data(), long_token.text().data());
  EXPECT_EQ(copy.label().data(), long_token.label().data());
}

// ---------------------------------------------------------------------------
// Range checks

struct TokenRangeCase {
  const char* why;
  std::string_view text;
  // Byte offsets into text, end exclusive. The range may be reversed or lie past the text, since
  // the check has to refuse such ranges.
  ByteRange range;
  std::optional<InlineTokenError> error;
};

TEST(InlineTokenValidateRange, BoundsThenGraphemeBoundaries) {
  // Offsets count UTF-8 bytes. In e, U+0301, x the letter takes byte 0, the mark bytes 1 and 2,
  // and x byte 3, so 0, 3 and 4 are boundaries and 1 is not. Jamo and ZWJ take three bytes each,
  // emoji and regional indicators four. Flags pair up from the left: among four indicators, 8 is a
  // boundary while 4 splits a pair. In the last case 1 is off a boundary and 5 is out of bounds,
  // and the bounds error wins.
  const std::vector<TokenRangeCase> cases = {
      {"the empty text, 0..0", "", {0, 0}, std::nullopt},
      {"start after end", "", {3, 2}, InlineTokenError::RangeOutOfBounds},
      {"start after end inside the text", "abcdef", {3, 2}, InlineTokenError::RangeOutOfBounds},
      {"an end one past the text", "abc", {0, 4}, InlineTokenError::RangeOutOfBounds},
      {"a range past the text", "abc", {7, 9}, InlineTokenError::RangeOutOfBounds},
      {"a range of ASCII letters", "abc", {1, 2}, std::nullopt},
      {"the whole text", "abc", {0, 3}, std::nullopt},
      {"an end between e and a combining acute", "e\u0301x", {0, 1}, InlineTokenError::NotOnGraphemeBoundary},
      {"a start between e and a combining acute", "e\u0301x", {1, 4}, InlineTokenError::NotOnGraphemeBoundary},
      {"around e with its combining acute", "e\u0301x", {0, 3}, std::nullopt},
      {"an end between the two bytes of U+00E9", "\u00E9", {0, 1}, InlineTokenError::NotOnGraphemeBoundary},
      {"a start between the two bytes of U+00E9", "\u00E9", {1, 2}, InlineTokenError::NotOnGraphemeBoundary},
      {"an end at the text's length after U+00E9", "caf\u00E9", {3, 5}, std::nullopt},
      {"an end inside a four-byte character", "a\U0001F600", {0, 3}, InlineTokenError::NotOnGraphemeBoundary},
      {"between CR and LF", "a\r\nb", {0, 2}, InlineTokenError::NotOnGraphemeBoundary},
      {"after CR LF", "a\r\nb", {0, 3}, std::nullopt},
      {"inside an emoji joined with ZWJ", "\U0001F469\u200D\U0001F467", {0, 4},
       InlineTokenError::NotOnGraphemeBoundary},
      {"inside a pair of regional indicators", "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", {4, 8},
       InlineTokenError::NotOnGraphemeBoundary},
      {"between two flags", "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", {0, 8}, std::nullopt},
      {"inside a Hangul syllable of jamo", "\u1100\u1161\u11A8", {0, 3}, InlineTokenError::NotOnGraphemeBoundary},
      {"a combining mark right after a line feed starts a cluster", "e\n\u0301", {2, 4}, std::nullopt},
      {"bounds come before boundaries", "\u00E9", {1, 5}, InlineTokenError::RangeOutOfBounds},
  };
  for (const TokenRangeCase& c : cases) {
    SCOPED_TRACE(c.why);
    const TokenCheck check = validate_range(c.text, c.range);
    ASSERT_EQ(check.has_value(), !c.error.has_value());
    if (c.error) {
      EXPECT_EQ(check.error(), *c.error);
    }
  }
  // The text's end is a boundary, also at 0 in an empty text, while an offset past the end answers
  // false and does not stop the program.
  EXPECT_TRUE(is_grapheme_boundary("e\u0301", 3));
  EXPECT_TRUE(is_grapheme_boundary("", 0));
  EXPECT_FALSE(is_grapheme_boundary("abc", 4));
}

// Every boundary of the whole text, from one walk of ICU's cluster iterator
// over it: the definition the line-by-line search must agree with.
std::vector<bool> token_whole_text_boundaries(std::string_view text) {
  // One flag for each byte offset, the end included, so n bytes need n + 1 flags. Offsets the walk
  // does not visit, such as those inside a character, stay false.
  std::vector<bool> boundaries(text.size() + 1, false);
  UErrorCode status = U_ZERO_ERROR;
  // The UText reads the caller's bytes in place, so text has to stay alive until it is closed. Its
  // native indexes are byte offsets, which is why the iterator's positions can index the flags
  // directly.
  UText* utf8 = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
  UBreakIterator* clusters = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  ubrk_setUText(clusters, utf8, &status);
  // ICU calls do nothing once status holds a failure, so one check covers the three calls above.
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  for (std::int32_t at = ubrk_first(clusters); at != UBRK_DONE; at = ubrk_next(clusters))
    boundaries[static_cast<std::size_t>(at)] = true;
  ubrk_close(clusters);
  utext_close(utf8);
  boundaries[text.size()] = true;
  return boundaries;
}

TEST(InlineTokenGraphemeBoundary, AgreesWithAWalkOfTheWholeText) {
  // Bits of text whose clusters reach across their neighbours: marks, joiners,
  // regional indicators counted in pairs, CR LF, jamo, line feeds.
  const std::vector<std::string_view> atoms = {
      "e", "\u0301", "\u00E9", "\u200D", "\U0001F469", "\U0001F1EB", "\r", "\n", "\u1100", "\u1161",
      "\u11A8", "\U0001F3FD", "\uFE0F", " ", "\t", "\u0915", "\u094D", "x",
  };
  // The fixed seed repeats the same texts on each run with one standard library. How the
  // distribution maps the numbers is left to the library, so another one may build other texts
  // from the same seed.
  std::mt19937 random(62);
  std::uniform_int_distribution<std::size_t> pick(0, atoms.size() - 1);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    for (int i = 0; i < 24; ++i)
      text.append(atoms[pick(random)]);
    const std::vector<bool> expected = token_whole_text_boundaries(text);
    for (std::size_t offset = 0; offset <= text.size(); ++offset) {
      if (is_grapheme_boundary(text, offset) != expected[offset]) {
        ADD_FAILURE() << "offset " << offset << " of round " << round;
        return;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The store

InlineTokenSpan token_span(std::string_view text, std::size_t start, std::size_t end) {
  // The id is derived from the text, so spans made from the same text hold equal tokens. The range
  // is taken as given and not checked against the text's length.
  return {InlineToken(std::string("file:") + std::string(text), text), {start, end}};
}

// The two ranges are 5 and 3 bytes long while both texts have 4 bytes. The store cases built on
// them have no text at all, so ranges alone decide what moves or goes.
const InlineTokenSpan k_token_a = token_span("@a.c", 5, 10);
const InlineTokenSpan k_token_b = token_span("@b.c", 12, 15);
// A token of 4 bytes, placed relative to its edit.
const InlineTokenSpan k_token_new = token_span("@src", 0, 4);

InlineTokenSpan token_moved(const InlineTokenSpan& span, std::size_t start, std::size_t end) {
  return {span.token, {start, end}};
}

std::vector<ByteRange> token_ranges(std::span<const InlineTokenSpan> spans) {
  std::vector<ByteRange> out;
  for (const InlineTokenSpan& span : spans)
    out.push_back(span.range);
  return out;
}

struct TokenStoreCase {
  const char* why;
  std::vector<InlineTokenSpan> before;
  // Where the edit was, in offsets of the text before it; new_length is how many bytes took its
  // place.
  ByteRange edited;
  std::size_t new_length;
  // Ranges here count from the start of the edit, those in before and after from the start of the
  // text.
  std::vector<InlineTokenSpan> inserted;
  std::vector<InlineTokenSpan> after;
  // No value means the store answers a null pointer: no token was taken out and none was placed.
  std::optional<TokenDelta> delta;
};

TEST(InlineTokenStoreReplace, FollowsEditsAroundItsTokens) {
  const InlineTokenSpan b_moved = token_moved(k_token_b, 16, 19);
  // A token ending at or before the edit's start stays, one starting at or after its end moves by
  // new_length less the edited length, and a covered one goes into removed with the edit's start
  // subtracted: for an edit at 4, 5..10 is recorded as 1..6. A reversed range counts as zero bytes
  // long, so {3, 1} with 2 new bytes moves 5..10 to 7..12. Placed ranges have the edit's start
  // added: 0..4 placed at 11 lands on 11..15.
  const std::vector<TokenStoreCase> cases = {
      {"3 bytes typed at the token's start move it", {k_token_a}, {5, 5}, 3, {}, {token_moved(k_token_a, 8, 13)},
       std::nullopt},
      {"3 bytes typed at the token's end leave it", {k_token_a}, {10, 10}, 3, {}, {k_token_a}, std::nullopt},
      {"a deletion ending at the token's start moves it back", {k_token_a}, {2, 5}, 0, {},
       {token_moved(k_token_a, 2, 7)}, std::nullopt},
      {"deleting the token's range takes it out", {k_token_a}, {5, 10}, 0, {}, {},
       TokenDelta{{token_moved(k_token_a, 0, 5)}, {}}},
      {"a deletion widened over the token records it relative to the edit", {k_token_a}, {4, 10}, 0, {}, {},
       TokenDelta{{token_moved(k_token_a, 1, 6)}, {}}},
      {"replacing the inside of a token takes it out", {k_token_a, k_token_b}, {5, 10}, 9, {}, {b_moved},
       TokenDelta{{token_moved(k_token_a, 0, 5)}, {}}},
      {"an edit between two tokens moves only the second", {k_token_a, k_token_b}, {10, 11}, 2, {},
       {k_token_a, token_moved(k_token_b, 13, 16)}, std::nullopt},
      {"a 4-byte token over 0..20 replaces both tokens", {k_token_a, k_token_b}, {0, 20}, 4, {k_token_new},
       {k_token_new}, TokenDelta{{token_moved(k_token_a, 5, 10), token_moved(k_token_b, 12, 15)}, {k_token_new}}},
      {"a 4-byte token put in at 0 comes first", {k_token_a}, {0, 0}, 4, {k_token_new},
       {k_token_new, token_moved(k_token_a, 9, 14)}, TokenDelta{{}, {k_token_new}}},
      {"a 4-byte token put in between two tokens", {k_token_a, k_token_b}, {11, 11}, 4, {k_token_new},
       {k_token_a, token_moved(k_token_new, 11, 15), token_moved(k_token_b, 16, 19)},
       TokenDelta{{}, {k_token_new}}},
      {"a 4-byte token put in right after a token", {k_token_a}, {10, 10}, 4, {k_token_new},
       {k_token_a, token_moved(k_token_new, 10, 14)}, TokenDelta{{}, {k_token_new}}},
      {"a reversed range shifts by the whole new length", {k_token_a}, {3, 1}, 2, {},
       {token_moved(k_token_a, 7, 12)}, std::nullopt},
      {"a reversed range after the token leaves it", {k_token_a}, {12, 11}, 4, {}, {k_token_a}, std::nullopt},
      {"spans put in out of order are sorted; the delta keeps their order", {k_token_a}, {0, 0}, 9,
       {token_moved(k_token_b, 5, 9), k_token_new},
       {k_token_new, token_moved(k_token_b, 5, 9), token_moved(k_token_a, 14, 19)},
       TokenDelta{{}, {token_moved(k_token_b, 5, 9), k_token_new}}},
      {"an edit of an empty store", {}, {0, 3}, 1, {}, {}, std::nullopt},
  };
  for (const TokenStoreCase& c : cases) {
    SCOPED_TRACE(c.why);
    InlineTokenStore store(c.before);
    const std::unique_ptr<TokenDelta> delta = store.replace(c.edited, c.new_length, c.inserted);
    EXPECT_EQ(token_ranges(store.spans()), token_ranges(c.after));
    EXPECT_TRUE(std::ranges::equal(store.spans(), c.after));
    ASSERT_EQ(delta != nullptr, c.delta.has_value());
    if (delta) {
      EXPECT_EQ(token_ranges(delta->removed), token_ranges(c.delta->removed));
      EXPECT_EQ(*delta, *c.delta);
    }
  }
}

TEST(InlineTokenStoreLookup, FirstSpanEndingAfterAnOffset) {
  const InlineTokenStore store({k_token_b, k_token_a});
  ASSERT_EQ(token_ranges(store.spans()), token_ranges(std::vector{k_token_a, k_token_b}));
  // Ends are exclusive. Offset 9 is still before the first token's end at 10 and gives 0, while 10
  // is not and gives 1, as do the offsets in the gap up to 12. From 15 on no span is left and the
  // answer is the number of spans, 2.
  const std::vector<std::pair<std::size_t, std::size_t>> cases = {
      {0, 0}, {5, 0}, {7, 0}, {9, 0}, {10, 1}, {11, 1}, {12, 1}, {14, 1}, {15, 2}, {1000, 2},
  };
  for (const auto& [offset, index] : cases) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(store.first_ending_after(offset), index);
  }
  EXPECT_EQ(InlineTokenStore().first_ending_after(0), 0u);
}

// A text with its tokens, edited the way the input edits it: the text
// replaced, then the store told.
struct TokenText {
  std::string text;
  InlineTokenStore store;

  // The range is in offsets of the text before the edit, and the ranges in place count from its
  // start. Both calls take the same old range, so text and store must be in step beforehand. The
  // size of the new text is all the store learns about it.
  std::unique_ptr<TokenDelta> edit(ByteRange range, std::string_view with, std::span<const InlineTokenSpan> place) {
    text.replace(range.start, range.end - range.start, with);
    return store.replace(range, with.size(), place);
  }

  // Every span still covers its token's text, in order, without overlaps.
  void expect_consistent() const {
    std::size_t last_end = 0;
    for (const InlineTokenSpan& span : store.spans()) {
      // Starting exactly at the previous end is allowed, so touching tokens pass. A failed ASSERT
      // leaves only this helper, and the calling test goes on.
      ASSERT_GE(span.range.start, last_end);
      ASSERT_LE(span.range.end, text.size());
      EXPECT_EQ(text.substr(span.range.start, span.range.end - span.range.start), span.token.text().view());
      last_end = span.range.end;
    }
  }
};

struct TokenReplayCase {
  const char* why;
  ByteRange range;
  std::string_view with;
  bool places_token;
};

TEST(InlineTokenStoreReplace, ReplayingADeltaRestoresBothStores) {
  // "see @a.c and @b.c here": tokens at 4..8 and 13..17.
  const std::string start_text = "see @a.c and @b.c here";
  const std::vector<InlineTokenSpan> start_spans = {token_span("@a.c", 4, 8), token_span("@b.c", 13, 17)};
  const std::vector<TokenReplayCase> cases = {
      {"a token over both tokens", {0, 20}, "@src", true},
      {"a token between the tokens", {9, 9}, "@src", true},
      {"a token over the first token", {4, 8}, "@src", true},
      {"a deletion over the second token", {12, 17}, "", false},
      {"typing over the first token and the text after it", {4, 12}, "x", false},
      {"typing before both tokens", {0, 0}, "well, ", false},
  };
  for (const TokenReplayCase& c : cases) {
    SCOPED_TRACE(c.why);
    TokenText input{start_text, InlineTokenStore(start_spans)};
    const std::string old_text = input.text.substr(c.range.start, c.range.end - c.range.start);
    // Covers the whole new text, counted from the edit's start. It is built for each case but
    // handed over only where a token is placed.
    const InlineTokenSpan placed = token_span(c.with, 0, c.with.size());
    const std::unique_ptr<TokenDelta> answer =
        input.edit(c.range, c.with, c.places_token ? std::span(&placed, 1) : std::span<const InlineTokenSpan>());
    // An edit that touched no token answers nothing, and its replay places
    // nothing.
    const TokenDelta delta = answer ? *answer : TokenDelta{};
    input.expect_consistent();
    const std::string after_text = input.text;
    // Copied out, because the undo changes the store before these are compared again.
    const std::vector<InlineTokenSpan> after_spans(input.store.spans().begin(), input.store.spans().end());

    // Undo: the new text goes back to the old, and `removed` returns.
    (void)input.edit({c.range.start, c.range.start + c.with.size()}, old_text, delta.removed);
    EXPECT_EQ(input.text, start_text);
    EXPECT_TRUE(std::ranges::equal(input.store.spans(), start_spans));
    input.expect_consistent();

    // Redo: the old text is replaced again, and `inserted` returns.
    (void)input.edit(c.range, c.with, delta.inserted);
    EXPECT_EQ(input.text, after_text);
    EXPECT_TRUE(std::ranges::equal(input.store.spans(), after_spans));
    input.expect_consistent();
  }
}

struct TokenBrokenCase {
  const char* why;
  ByteRange edited;
  std::size_t new_length;
  std::vector<InlineTokenSpan> inserted;
  const char* message;
};

TEST(InlineTokenStoreReplace, BrokenInvariantsStopWithTheStoreUntouched) {
  constexpr std::size_t k_max = std::numeric_limits<std::size_t>::max();
  const std::vector<InlineTokenSpan> before = {k_token_a, k_token_b};
  // The sums pass the limit by one or little more. With k_max - 14 new bytes at 0 the second
  // token's start 12 becomes k_max - 2 and still fits, while its end 15 would need k_max + 1. With
  // k_max - 11 its start already needs k_max + 1, and the start is what is reported. Placed ranges
  // are added to the edit's start 20, so 0..k_max - 3 fits at its start but not at its end.
  const std::vector<TokenBrokenCase> cases = {
      {"an edit starting inside a token", {7, 11}, 0, {}, "valid token start"},
      {"an insertion strictly inside a token", {7, 7}, 1, {}, "valid token start"},
      {"moved ends that would overflow", {0, 0}, k_max - 14, {}, "valid token end"},
      {"moved starts that would overflow", {0, 0}, k_max - 11, {}, "valid token start"},
      {"a placed start that would overflow", {20, 20}, 1, {token_moved(k_token_new, k_max - 3, k_max)},
       "valid token start"},
      {"a placed end that would overflow", {20, 20}, 1, {token_moved(k_token_new, 0, k_max - 3)},
       "valid token end"},
  };
  for (const TokenBrokenCase& c : cases) {
    SCOPED_TRACE(c.why);
    InlineTokenStore store(before);
    EXPECT_FATAL((void)store.replace(c.edited, c.new_length, c.inserted), c.message);
    // In the cases that move tokens too far, the first token's new range still fits and the
    // second's does not, so the sums have to be checked before any span is written.
    EXPECT_TRUE(std::ranges::equal(store.spans(), before));
  }
}

}  // namespace
}  // namespace fendrel_base::input
