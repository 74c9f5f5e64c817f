/*
 * Turns the difference between two parses of a growing document into timed byte ranges, and those
 * ranges into per-frame transparency. Appends and replacements gather in one pending change;
 * `record` consumes it, matches the tail leaves of both versions by key and stores segments for
 * the new bytes. `frame` then samples the segments against the clock, and `fade_highlights` lays
 * one leaf's result over its highlights. A change has to be noted before `record` runs, because
 * with fading on and nothing pending it leaves the segments as they are.
 */
#include "fendrel_base/text/stream_fade.h"

#include <algorithm>
#include <string>

#include "base/text.h"
#include "fendrel_base/motion/timing.h"

namespace fendrel_base::text {

using fendrel::ByteRange;
using fendrel::Duration;
using fendrel::Instant;

// ---------------------------------------------------------------------------
// Leaves

namespace {

// Collects the keyed leaves of the walk; the rest of the walk is of no use
// to it.
struct StreamFadeLeafCollector {
  std::vector<KeyedLeaf>& out;

  std::size_t open_block() { return 0; }
  void close_block(std::size_t) {}
  void paragraph(const std::optional<TextLeafKey>& key, const Paragraph& paragraph) {
    // A block without a span has no key to be matched by in the next parse, so it never gets a
    // segment.
    if (key)
      out.emplace_back(*key, TextLeaf(paragraph));
  }
  void code(const std::optional<TextLeafKey>& key, const CodeBlock& code) {
    if (key)
      out.emplace_back(*key, TextLeaf(code.code()));
  }
  void custom(const MarkdownNode&) {}
  void cell_gap() {}
  void row_end() {}
};

// UTF-8 continuation bytes have 10 as their top two bits: in C3 A9, A9 & C0 is 80 and matches,
// while the lead byte C3 gives C0.
bool stream_fade_is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

void text_leaves(const BlockNode& block, std::vector<KeyedLeaf>& out) {
  StreamFadeLeafCollector collector{out};
  walk_text_leaves(block, collector);
}

std::size_t TextLeaf::size() const {
  std::size_t total = 0;
  for_each_piece([&](std::string_view piece) { total += piece.size(); });
  return total;
}

std::string TextLeaf::slice(std::size_t start, std::size_t end) const {
  std::string out;
  std::size_t at = 0;
  for_each_piece([&](std::string_view piece) {
    // Both bounds are offsets into the whole text, cut here to the current piece. With pieces
    // "Hello " and "world", slice(4, 8) takes "o " from the first and "wo" from the second.
    const std::size_t from = std::max(start, at);
    const std::size_t to = std::min(end, at + piece.size());
    if (from < to)
      out.append(piece.substr(from - at, to - from));
    at += piece.size();
  });
  return out;
}

std::size_t TextLeaf::common_prefix_len(const TextLeaf& other) const {
  // The other text's pieces in order, consumed byte by byte as ours go by.
  std::vector<std::string_view> theirs;
  // The two texts may be cut into pieces differently, so "ab" + "c" and "a" + "bc" still share 3
  // bytes. Empty pieces are left out so that `their_at` always points at a real byte.
  other.for_each_piece([&](std::string_view piece) {
    if (!piece.empty())
      theirs.push_back(piece);
  });
  std::size_t their_piece = 0;
  std::size_t their_at = 0;
  std::size_t shared = 0;
  bool differs = false;
  // The piece of ours that holds the first difference, and where it starts.
  std::string_view stop_piece;
  std::size_t stop_piece_start = 0;
  for_each_piece([&](std::string_view piece) {
    // `for_each_piece` cannot be stopped early, so the pieces after the difference are passed over
    // here.
    if (differs)
      return;
    for (std::size_t i = 0; i < piece.size(); ++i) {
      // The other text running out counts as a difference too, and is tested first to keep the
      // index in range.
      if (their_piece == theirs.size() || piece[i] != theirs[their_piece][their_at]) {
        differs = true;
        stop_piece = piece;
        stop_piece_start = shared - i;
        return;
      }
      ++shared;
      if (++their_at == theirs[their_piece].size()) {
        ++their_piece;
        their_at = 0;
      }
    }
  });
  if (!differs)
    return shared;
  // Back to a character boundary within the piece that holds the
  // difference; a piece always starts on one.
  std::size_t local = shared - stop_piece_start;
  // If C3 A9 meets C3 A8, the difference is at the second byte, a continuation, so the result
  // steps back to before C3 and the whole character counts as new.
  while (local > 0 && local < stop_piece.size() && stream_fade_is_continuation(stop_piece[local]))
    --local;
  return stop_piece_start + local;
}

// ---------------------------------------------------------------------------
// Word chunks

namespace {

bool stream_fade_is_cjk(std::uint32_t cp) {
  return (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
         (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0x20000 && cp <= 0x2FA1F);
}

struct StreamFadeChar {
  // The defaults describe a byte that does not decode; a length of 1 keeps the scan moving.
  std::size_t length = 1;
  bool space = false;
  bool cjk = false;
};

// A byte that does not start well-formed UTF-8 is one letter.
StreamFadeChar stream_fade_char_at(std::string_view text, std::size_t at) {
  const std::optional<base::unicode::CodePoint> cp = base::unicode::decode(text, at);
  if (!cp)
    return {};
  return {cp->length, base::unicode::is_white_space(cp->value), stream_fade_is_cjk(cp->value)};
}

}  // namespace

std::vector<ByteRange> fade_word_chunks(const TextLeaf& text, std::size_t from) {
  std::vector<ByteRange> chunks;
  const std::size_t len = text.size();
  if (from >= len)
    return chunks;
  // The stretch's first character never ends a chunk, so the characters
  // before it never matter.
  const std::string stretch = text.slice(from, len);
  std::optional<StreamFadeChar> prev;
  std::size_t chunk_start = 0;
  bool has_content = false;
  for (std::size_t at = 0; at < stretch.size();) {
    const StreamFadeChar c = stream_fade_char_at(stretch, at);
    // A chunk ends only before a visible character, once it holds one itself, so "hi yo" gives [0,
    // 3) and [3, 5) with the space kept by the first word. A break also follows a CJK character,
    // which separates it from a Latin letter or punctuation mark after it.
    if (has_content && !c.space && at > chunk_start && (c.cjk || (prev && (prev->space || prev->cjk)))) {
      chunks.push_back({from + chunk_start, from + at});
      chunk_start = at;
      has_content = false;
    }
    has_content = has_content || !c.space;
    prev = c;
    at += c.length;
  }
  // The last chunk has no following character to end it; a stretch of white space alone also comes
  // out here.
  if (chunk_start < stretch.size())
    chunks.push_back({from + chunk_start, len});
  return chunks;
}

// ---------------------------------------------------------------------------
// The tracker

const LeafFades* StreamFadeFrame::find(const TextLeafKey& key) const {
  for (const auto& [leaf_key, fades] : leaves) {
    if (leaf_key == key)
      return &fades;
  }
  return nullptr;
}

void StreamFadeTracker::set_motion(TextViewMotion motion) {
  motion.duration = std::max(motion.duration, Duration::zero());
  motion.stagger = std::max(motion.stagger, Duration::zero());
  if (motion.duration == Duration::zero()) {
    // The pending append goes too, so that it is not faded in if a later call turns fading on
    // again.
    m_leaves.clear();
    m_pending = {};
  }
  // Segments hold only their start times, so a new duration or easing also applies to stretches
  // already fading, while a new stagger counts from the next `record`.
  m_motion = std::move(motion);
}

void StreamFadeTracker::merge_appended(std::size_t offset) {
  switch (m_pending.kind) {
    case FadeChange::Kind::None:
      m_pending = {FadeChange::Kind::Appended, offset};
      break;
    case FadeChange::Kind::Appended:
      // Appends at 100 and then 140 leave 100, so one `record` covers both.
      m_pending.offset = std::min(m_pending.offset, offset);
      break;
    case FadeChange::Kind::Replaced:
      break;
  }
}

namespace {

// The leaves of the blocks from the last one back, up to the first block
// whose span ends where `stops` says; last block first, each block's leaves
// in document order.
template <class Stops>
std::vector<KeyedLeaf> stream_fade_tail_leaves(const BlockList& blocks, Stops&& stops) {
  std::vector<KeyedLeaf> out;
  for (std::size_t i = blocks.size(); i-- > 0;) {
    const BlockNode& block = blocks[i];
    // A block without a span cannot end the walk; it is searched for keyed leaves and the walk
    // goes on.
    if (const std::optional<Span> span = block.span(); span && stops(*span))
      break;
    text_leaves(block, out);
  }
  return out;
}

// Whether `stagger` × `gaps` exceeds `duration`, without overflowing.
bool stream_fade_spread_exceeds(Duration duration, Duration stagger, std::size_t gaps) {
  // With a duration of 300 and a stagger of 50, 6 gaps make exactly 300 and do not exceed it; 7
  // gaps do.
  return static_cast<__int128>(stagger.count()) * static_cast<__int128>(gaps) >
         static_cast<__int128>(duration.count());
}

}  // namespace

void StreamFadeTracker::record(BlockList old_blocks, BlockList now_blocks, Instant now) {
  // Taken before any return, so that no change is recorded twice.
  const FadeChange change = std::exchange(m_pending, FadeChange{});
  if (!active() || change.kind == FadeChange::Kind::Replaced) {
    m_leaves.clear();
    return;
  }
  if (change.kind == FadeChange::Kind::None)
    return;
  const std::size_t offset = change.offset;
  const std::vector<KeyedLeaf> fresh =
      stream_fade_tail_leaves(now_blocks, [&](const Span& span) { return span.end <= offset; });
  if (fresh.empty())
    return;
  // The leaves come last block first, so the front one need not be the earliest.
  std::uint64_t earliest = fresh.front().first.block_start;
  for (const KeyedLeaf& leaf : fresh)
    earliest = std::min(earliest, leaf.first.block_start);
  // A new block can begin before the append point: if a paragraph spans 80 to 130 after an append
  // at 100, the old blocks are needed back to 80, not to 100.
  const std::vector<KeyedLeaf> before =
      stream_fade_tail_leaves(old_blocks, [&](const Span& span) { return span.end < earliest; });

  for (const auto& [key, text] : fresh) {
    const std::size_t len = text.size();
    // Stays 0 for a leaf that had no counterpart before, so its whole text fades in.
    std::size_t prefix = 0;
    for (const auto& [old_key, old_text] : before) {
      if (old_key == key) {
        prefix = text.common_prefix_len(old_text);
        break;
      }
    }
    auto entry = std::ranges::find(m_leaves, key, &TrackedLeaf::first);
    if (entry == m_leaves.end()) {
      m_leaves.emplace_back(key, std::vector<FadeSegment>{});
      entry = std::prev(m_leaves.end());
    }
    std::vector<FadeSegment>& segments = entry->second;
    // Running fades keep their start time for the bytes that did not change. With a prefix of 15 a
    // segment [10, 20) becomes [10, 15); with a prefix of 8 it ends before it starts and is erased
    // below.
    for (FadeSegment& segment : segments)
      segment.range.end = std::min(segment.range.end, prefix);
    std::erase_if(segments, [](const FadeSegment& s) { return s.range.end <= s.range.start; });
    if (prefix >= len)
      continue;
    if (m_motion.stagger == Duration::zero()) {
      segments.push_back({ByteRange{prefix, len}, now});
      continue;
    }
    const std::vector<ByteRange> chunks = fade_word_chunks(text, prefix);
    // The stagger is dropped when the last word would start later than one whole duration. With a
    // duration of 200 and a stagger of 50, 5 chunks spread over 200 and stay staggered; 6 would
    // need 250 and all start at `now`.
    const bool together =
        chunks.size() <= 1 || stream_fade_spread_exceeds(m_motion.duration, m_motion.stagger, chunks.size() - 1);
    const Duration step = together ? Duration::zero() : m_motion.stagger;
    for (std::size_t i = 0; i < chunks.size(); ++i)
      segments.push_back({chunks[i], now + step * static_cast<Duration::rep>(i)});
  }
  // Also removes entries added above for leaves that turned out to have nothing new.
  std::erase_if(m_leaves, [](const TrackedLeaf& leaf) { return leaf.second.empty(); });
}

std::shared_ptr<const StreamFadeFrame> StreamFadeTracker::frame(Instant now, bool reduce_motion) {
  if (m_leaves.empty())
    return nullptr;
  if (reduce_motion || !active()) {
    m_leaves.clear();
    return nullptr;
  }
  motion::Timing timing;
  timing.duration = m_motion.duration;
  timing.easing = m_motion.easing;
  auto snapshot = std::make_shared<StreamFadeFrame>();
  for (TrackedLeaf& leaf : m_leaves) {
    LeafFades fades;
    // One pass both drops the finished segments and copies the others into the snapshot. A dropped
    // segment does not come back, even for an earlier `now`.
    std::erase_if(leaf.second, [&](const FadeSegment& segment) {
      // A word whose turn has not come is sampled at zero, which keeps it in its starting state
      // instead of giving a negative time.
      const Duration elapsed = segment.starts_at > now ? Duration::zero() : now - segment.starts_at;
      const motion::TimingSample sample = timing.sample(elapsed);
      if (sample.finished)
        return true;
      // The sample measures progress and the fade what is left of it, so 0.25 gives 0.75; the
      // clamp holds whatever value the easing yields.
      fades.emplace_back(segment.range, std::clamp(1.0f - sample.value, 0.0f, 1.0f));
      return false;
    });
    if (!fades.empty())
      snapshot->leaves.emplace_back(leaf.first, std::move(fades));
  }
  std::erase_if(m_leaves, [](const TrackedLeaf& leaf) { return leaf.second.empty(); });
  if (snapshot->leaves.empty())
    return nullptr;
  return snapshot;
}

// ---------------------------------------------------------------------------
// Highlights

std::vector<HighlightEntry> fade_highlights(std::vector<HighlightEntry> highlights, const LeafFades& fades) {
  if (fades.empty())
    return highlights;
  // The fades become highlights that set nothing but `fade_out`, so they can be combined with the
  // existing ones range by range.
  std::vector<HighlightEntry> fading;
  fading.reserve(fades.size());
  for (const auto& [range, fade] : fades) {
    InlineHighlight highlight;
    highlight.style.fade_out = fade;
    fading.emplace_back(range, std::move(highlight));
  }
  std::vector<HighlightEntry> out = combine_highlights(highlights, fading);
  for (auto& [range, highlight] : out) {
    fendrel::HighlightStyle& style = highlight.style;
    // A background alpha of 0.8 under a fade of 0.25 becomes 0.6. Combined ranges without a fade
    // keep their background as it is.
    if (style.background_color && style.fade_out)
      style.background_color->a *= 1.0f - std::clamp(*style.fade_out, 0.0f, 1.0f);
  }
  return out;
}

}  // namespace fendrel_base::text
