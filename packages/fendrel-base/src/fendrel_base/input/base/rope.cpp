// The rope's chunks, seeks and edits. Every lookup is one descent of the
// tree by the count it is given in, then a walk inside one chunk, which
// holds at most 1 KiB; every edit rebuilds the chunks it touches (and, when
// they come out small, the next one) and joins the untouched subtrees on
// both sides as they are.
#include "fendrel_base/input/base/rope.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "base/json/writer.h"
#include "fendrel/util/fatal.h"

namespace fendrel_base::input {

using fendrel::Bias;

// ---------------------------------------------------------------------------
// UTF-8

namespace utf8 {

// Continuation bytes run from 0x80 to 0xBF, so the top two bits alone decide. Boundary searches
// rely on this to recognise a character's start from one byte, without reading its neighbours.
bool is_continuation(unsigned char byte) { return (byte & 0xC0u) == 0x80u; }

// The tests run from the highest threshold down, so each needs only a lower bound: 0xE2 fails the
// 0xF0 test and passes the 0xE0 one, giving 3. The result is at least 1, so a walk that advances
// by it makes progress.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80u)
    return 1;
  if (lead >= 0xF0u)
    return 4;
  if (lead >= 0xE0u)
    return 3;
  if (lead >= 0xC0u)
    return 2;
  return 1;
}

char32_t decode(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = sequence_length(lead);
  if (length == 1)
    return lead;
  // The shift leaves the lead byte's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for 4. For
  // the bytes C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives U+00E9.
  char32_t value = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length && at + i < text.size(); ++i)
    value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
  return value;
}

}  // namespace utf8

// Counts all four measures in one pass. A character is counted at its one byte that is not a
// continuation, so the text must hold whole characters. "é😀\n" gives 7 bytes, 3 characters, 4
// UTF-16 units and 1 line feed.
TextSummary TextSummary::of(std::string_view text) {
  TextSummary summary;
  summary.bytes = text.size();
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (!utf8::is_continuation(byte))
      ++summary.chars;
    if (byte >= 0xF0u)
      ++summary.utf16;  // the second unit of a surrogate pair
    if (byte == '\n')
      ++summary.line_feeds;
  }
  // Until here `utf16` holds only the extra units of four-byte characters; adding one unit for
  // each character completes it.
  summary.utf16 += summary.chars;
  return summary;
}

// ---------------------------------------------------------------------------
// Building

// Cuts `text` (valid UTF-8) into chunks of about equal size, each cut moved
// back to a character boundary. A text over one chunk is cut into chunks a
// quarter short of full, so that typing into them rebuilds one chunk and its
// path for a good while before a chunk has to split.
static std::vector<RopeChunk> chunks_of(std::string_view text) {
  constexpr std::size_t k_fill = RopeChunk::k_max_bytes / 4 * 3;
  std::vector<RopeChunk> chunks;
  // Empty text gives no chunk rather than an empty one, because an empty chunk breaks the rope's
  // invariant.
  if (text.empty())
    return chunks;
  if (text.size() <= RopeChunk::k_max_bytes) {
    chunks.emplace_back(std::string(text));
    return chunks;
  }
  // Both divisions round up. For 2000 bytes the fill of 768 gives a count of 3 and a target of
  // 667, so the chunks come out as 667, 667 and 666 bytes when no cut has to move.
  const std::size_t count = (text.size() + k_fill - 1) / k_fill;
  const std::size_t target = (text.size() + count - 1) / count;
  chunks.reserve(count + 1);
  while (text.size() > RopeChunk::k_max_bytes) {
    std::size_t cut = target;
    // `text[cut]` is the first byte of the next chunk, so it must not be a continuation. In valid
    // UTF-8 this steps back at most 3 bytes, and the target is above 512 here, so the cut stays
    // above zero and the loop makes progress.
    while (cut > 0 && utf8::is_continuation(static_cast<unsigned char>(text[cut])))
      --cut;
    chunks.emplace_back(std::string(text.substr(0, cut)));
    text.remove_prefix(cut);
  }
  chunks.emplace_back(std::string(text));
  return chunks;
}

static void check_utf8(std::string_view text) {
  if (!::base::json::valid_utf8(text))
    fendrel::fatal("Rope: text is not valid UTF-8");
}

// The check comes before the cutting, since the search for a cut assumes valid sequences. Even an
// empty text gets a fresh stamp here, so two empty ropes can carry different stamps and still
// compare equal by content.
Rope::Rope(std::string_view text) : m_stamp(fresh_stamp()) {
  check_utf8(text);
  m_tree = RopeTree::from_items(chunks_of(text));
}

// Counting starts at 1 because default-constructed and moved-from ropes carry 0. The atomic
// increment gives distinct stamps to ropes made at the same time on different threads.
std::uint64_t Rope::fresh_stamp() {
  // Relaxed: a stamp only has to differ from every other one.
  static constinit std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Reading

fendrel::SumTreeSeek<RopeChunk, TextSummary> Rope::chunk_at(std::size_t offset) const {
  // With chunks covering 0..600 and 600..900, offset 600 must find the second, which holds that
  // byte, hence the right bias. At 900 no chunk holds the byte, so the left bias below settles on
  // the last one; larger offsets are treated as the length.
  if (offset < len())
    return m_tree.seek<TextSummary>(ByteTarget{offset}, Bias::Right);
  return m_tree.seek<TextSummary>(ByteTarget{len()}, Bias::Left);
}

// Bounds are tested before boundaries, so an offset past the end is reported as outside the text
// and not as cutting a character.
void Rope::check_range(std::size_t start, std::size_t end, const char* operation) const {
  if (start > end || end > len())
    fendrel::fatal(std::string("Rope: ") + operation + " range " + std::to_string(start) + ".." +
                   std::to_string(end) + " is outside the text of " + std::to_string(len()) + " bytes");
  if (!is_char_boundary(start) || !is_char_boundary(end))
    fendrel::fatal(std::string("Rope: ") + operation + " range " + std::to_string(start) + ".." +
                   std::to_string(end) + " cuts a character");
}

std::string Rope::to_string() const {
  std::string text;
  text.reserve(len());
  for (const RopeChunk& chunk : m_tree)
    text += chunk.text();
  return text;
}

std::string Rope::text_in(std::size_t start, std::size_t end) const {
  check_range(start, end, "text");
  std::string text;
  text.reserve(end - start);
  Chunks chunks = chunks_from(start);
  while (text.size() < end - start) {
    const std::optional<std::string_view> piece = chunks.next();
    if (!piece)
      break;
    // The last piece may run past `end`, so each append is limited to the bytes still wanted.
    text.append(piece->substr(0, end - start - text.size()));
  }
  return text;
}

Rope Rope::slice(std::size_t start, std::size_t end) const {
  check_range(start, end, "slice");
  Rope result;
  // An empty slice returns the default rope with stamp 0, so it is the same snapshot as any other
  // default rope.
  if (start == end)
    return result;
  result.m_stamp = fresh_stamp();
  // One cursor moves forward through the whole slice. With three chunks of 700 bytes, slice(100,
  // 1500) copies 600 bytes of the first, shares the second whole, and copies 100 bytes of the
  // third.
  auto cursor = m_tree.cursor<TextSummary>();
  cursor.seek(ByteTarget{start}, Bias::Right);
  const RopeChunk* first = cursor.item();
  const std::size_t first_start = cursor.start().bytes;
  // When both ends fall in one chunk, a single cut is enough. The steps further down assume that
  // the slice reaches past the first chunk.
  if (end <= first_start + first->text().size()) {
    result.m_tree.push(RopeChunk(first->text().substr(start - first_start, end - start)));
    return result;
  }
  result.m_tree.push(RopeChunk(first->text().substr(start - first_start)));
  cursor.next();
  result.m_tree.append(cursor.slice(ByteTarget{end}, Bias::Right));
  // If `end` falls exactly between two chunks, the right bias has already taken everything before
  // it. The strict comparison then avoids pushing an empty chunk.
  if (const RopeChunk* last = cursor.item(); last && end > cursor.start().bytes)
    result.m_tree.push(RopeChunk(last->text().substr(0, end - cursor.start().bytes)));
  return result;
}

bool Rope::is_char_boundary(std::size_t offset) const {
  if (offset >= len())
    return offset == len();
  const auto seek = chunk_at(offset);
  // One byte settles it, because a chunk starts on a character and the byte at `offset` is in the
  // chunk that was found.
  return !utf8::is_continuation(static_cast<unsigned char>(seek.item->text()[offset - seek.start.bytes]));
}

std::optional<char32_t> Rope::char_at(std::size_t offset) const {
  // The boundary test must come first: decoding from a continuation byte would return that byte as
  // if it were a character.
  if (offset >= len() || !is_char_boundary(offset))
    return std::nullopt;
  const auto seek = chunk_at(offset);
  return utf8::decode(seek.item->text(), offset - seek.start.bytes);
}

std::size_t Rope::floor_boundary(std::size_t offset) const {
  if (offset >= len())
    return len();
  const auto seek = chunk_at(offset);
  const std::string& text = seek.item->text();
  std::size_t local = offset - seek.start.bytes;
  // The search never needs the chunk before, since no character spans two chunks.
  while (local > 0 && utf8::is_continuation(static_cast<unsigned char>(text[local])))
    --local;
  return seek.start.bytes + local;
}

std::size_t Rope::ceil_boundary(std::size_t offset) const {
  if (offset >= len())
    return len();
  const auto seek = chunk_at(offset);
  const std::string& text = seek.item->text();
  std::size_t local = offset - seek.start.bytes;
  // Reaching the chunk's end is a valid answer too: the last character ends there, so the next
  // chunk's start is a boundary.
  while (local < text.size() && utf8::is_continuation(static_cast<unsigned char>(text[local])))
    ++local;
  return seek.start.bytes + local;
}

TextSummary Rope::summary_to(std::size_t offset) const {
  if (offset >= len())
    return summary();
  // The seek supplies the counts of all earlier chunks from the tree, so only the part of this
  // chunk before `offset` is counted byte by byte.
  const auto seek = chunk_at(offset);
  TextSummary result = seek.start;
  result.add_summary(TextSummary::of(std::string_view(seek.item->text()).substr(0, offset - seek.start.bytes)));
  return result;
}

Rope::Chunks Rope::chunks_from(std::size_t offset) const {
  check_range(offset, offset, "chunks");
  return Chunks(m_tree, offset, false);
}

Rope::Chunks Rope::reversed_chunks_to(std::size_t offset) const {
  check_range(offset, offset, "chunks");
  return Chunks(m_tree, offset, true);
}

Rope::Chars Rope::chars_from(std::size_t offset) const {
  check_range(offset, offset, "chars");
  return Chars(m_tree, offset, false);
}

Rope::Chars Rope::reversed_chars_to(std::size_t offset) const {
  check_range(offset, offset, "chars");
  return Chars(m_tree, offset, true);
}

// ---------------------------------------------------------------------------
// Finding places

std::size_t Rope::line_of_offset(std::size_t offset) const {
  // Works like `summary_to` but scans the partial chunk for line feeds alone. An offset on a line
  // feed still belongs to the line that it ends, as only the bytes before it count.
  if (offset >= len())
    return summary().line_feeds;
  const auto seek = chunk_at(offset);
  const std::string_view before = std::string_view(seek.item->text()).substr(0, offset - seek.start.bytes);
  return seek.start.line_feeds + static_cast<std::size_t>(std::ranges::count(before, '\n'));
}

std::size_t Rope::line_start(std::size_t row) const {
  if (row == 0)
    return 0;
  if (row > summary().line_feeds)
    return len();
  // The chunk that holds the row-th line feed.
  const auto seek = m_tree.seek<TextSummary>(LineFeedTarget{row}, Bias::Left);
  // The left bias stops at the first chunk whose running total reaches `row`. If two chunks hold 3
  // and 4 line feeds, row 3 stays in the first with `wanted` 3, and row 5 goes to the second with
  // `wanted` 2. A right bias would send row 3 to the second chunk with nothing left to find.
  std::size_t wanted = row - seek.start.line_feeds;
  const std::string& text = seek.item->text();
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && --wanted == 0)
      return seek.start.bytes + i + 1;
  fendrel::fatal("Rope: the line feed counts of the tree and its chunks disagree");
}

std::size_t Rope::char_index_to_offset(std::size_t index) const {
  if (index >= char_count())
    return len();
  // The right bias finds the chunk that holds the character numbered `index` from zero. If the
  // first chunk has 10 characters, index 10 lands at the start of the second, with none left to
  // step over.
  const auto seek = m_tree.seek<TextSummary>(CharTarget{index}, Bias::Right);
  const std::string& text = seek.item->text();
  std::size_t local = 0;
  for (std::size_t left = index - seek.start.chars; left > 0; --left)
    local += utf8::sequence_length(static_cast<unsigned char>(text[local]));
  return seek.start.bytes + local;
}

std::size_t Rope::offset_to_char_index(std::size_t offset) const {
  if (offset >= len())
    return char_count();
  // Rounding up is what counts a character that the offset falls inside: in "aé", offset 2 moves
  // to 3 and gives 2.
  return summary_to(ceil_boundary(offset)).chars;
}

std::size_t Rope::offset_to_utf16(std::size_t offset) const {
  if (offset >= len())
    return utf16_len();
  // Rounding down leaves out a partly covered character, unlike the character index above: in
  // "aé", offset 2 moves to 1 and gives 1.
  return summary_to(floor_boundary(offset)).utf16;
}

std::size_t Rope::utf16_to_offset(std::size_t index) const {
  if (index >= utf16_len())
    return len();
  const auto seek = m_tree.seek<TextSummary>(Utf16Target{index}, Bias::Right);
  const std::string& text = seek.item->text();
  std::size_t units = seek.start.utf16;
  std::size_t local = 0;
  while (local < text.size()) {
    const std::size_t length = utf8::sequence_length(static_cast<unsigned char>(text[local]));
    // `units` is the total after the current character, so the walk stops before the first one
    // that passes `index`. In "a😀b", index 2 is the second half of the pair: the total goes from 1
    // to 3, and the result is offset 1.
    units += length == 4 ? 2 : 1;
    if (units > index)
      break;
    local += length;
  }
  return seek.start.bytes + local;
}

// ---------------------------------------------------------------------------
// Editing

void Rope::replace(std::size_t start, std::size_t end, std::string_view text) {
  check_utf8(text);
  m_stamp = fresh_stamp();
  // Chunks that come out of an edit smaller than this take the next chunk in
  // too, so that deleting and typing do not leave the text in crumbs.
  constexpr std::size_t k_small = RopeChunk::k_max_bytes / 4;

  // Typing and deleting mostly stay inside one chunk: rebuild that chunk and
  // the nodes above it, and leave the tree's shape alone. The range is
  // checked against that chunk, without further descents.
  const Bias bias = start < len() ? Bias::Right : Bias::Left;
  // A range out of bounds skips the seek and leaves `item` null, which leads to the full check
  // below and its fatal message.
  const auto seek = start <= end && end <= len() ? m_tree.seek<TextSummary>(ByteTarget{start}, bias)
                                                 : fendrel::SumTreeSeek<RopeChunk, TextSummary>{};
  const auto starts_character = [](const std::string& chunk, std::size_t at) {
    return at == chunk.size() || !utf8::is_continuation(static_cast<unsigned char>(chunk[at]));
  };
  // The full check runs when the range leaves this chunk, when there is no chunk, or when an end
  // cuts a character. It returns normally for a valid range that spans chunks or for an insertion
  // into an empty rope, and the edit goes on.
  if (!seek.item || end > seek.start.bytes + seek.item->text().size() ||
      !starts_character(seek.item->text(), start - seek.start.bytes) ||
      !starts_character(seek.item->text(), end - seek.start.bytes))
    check_range(start, end, "replace");
  if (seek.item && end <= seek.start.bytes + seek.item->text().size()) {
    const std::string& old_text = seek.item->text();
    const std::size_t from = start - seek.start.bytes;
    const std::size_t to = end - seek.start.bytes;
    const std::size_t size = old_text.size() - (to - from) + text.size();
    // The result must be neither empty nor oversized, and a small one is accepted only if the
    // chunk did not shrink. Cutting a 300-byte chunk to 200 goes to the slower path to be merged,
    // while typing one byte into a 50-byte chunk stays here.
    if (size > 0 && size <= RopeChunk::k_max_bytes && (size >= k_small || size >= old_text.size())) {
      std::string edited;
      edited.reserve(size);
      edited.append(old_text, 0, from);
      edited.append(text);
      edited.append(old_text, to);
      // The counts change by what went and what came, not by the whole chunk.
      const TextSummary removed = TextSummary::of(std::string_view(old_text).substr(from, to - from));
      const TextSummary added = TextSummary::of(text);
      const TextSummary& before = seek.item->summary();
      const TextSummary counts{before.bytes - removed.bytes + added.bytes, before.chars - removed.chars + added.chars,
                               before.utf16 - removed.utf16 + added.utf16,
                               before.line_feeds - removed.line_feeds + added.line_feeds};
      // The same target and bias as in the seek above are needed, so that the chunk replaced is
      // the one the new text was built from.
      m_tree.replace_item<TextSummary>(ByteTarget{start}, bias, RopeChunk(std::move(edited), counts));
      return;
    }
  }

  auto cursor = m_tree.cursor<TextSummary>();
  // Everything that ends before the edit; an edit at a chunk's end rebuilds
  // that chunk, so text typed at the end of a chunk joins it.
  RopeTree result = cursor.slice(ByteTarget{start}, Bias::Left);
  std::string merged;
  // `merged` gathers what is left of the first chunk, the new text and what is left of the last
  // chunk, so that they can be cut afresh together.
  if (const RopeChunk* first = cursor.item())
    merged.append(first->text(), 0, start - cursor.start().bytes);
  merged.append(text);
  // The right bias moves on to the next chunk when `end` is a chunk's end, and that chunk then
  // joins the merge whole. When the edit lies inside one chunk, the cursor stays and the same
  // chunk supplies both head and tail.
  cursor.seek_forward(ByteTarget{end}, Bias::Right);
  if (const RopeChunk* last = cursor.item()) {
    merged.append(last->text(), end - cursor.start().bytes);
    cursor.next();
  }
  // A merge of 200 bytes with a following chunk of 900 makes 1100, which is cut again into two
  // chunks of about 550.
  if (merged.size() < k_small) {
    if (const RopeChunk* next = cursor.item()) {
      merged += next->text();
      cursor.next();
    }
  }
  // If nothing is left in `merged`, no chunk is added, so deleting the whole text leaves an empty
  // tree.
  result.extend(chunks_of(merged));
  result.append(cursor.suffix());
  m_tree = std::move(result);
}

std::string Rope::invariant_violation() const {
  std::string violation = m_tree.invariant_violation();
  if (!violation.empty())
    return violation;
  std::size_t offset = 0;
  for (const RopeChunk& chunk : m_tree) {
    const std::string& text = chunk.text();
    const std::string at = " (chunk at byte " + std::to_string(offset) + ")";
    if (text.empty())
      return "an empty chunk" + at;
    if (text.size() > RopeChunk::k_max_bytes)
      return "a chunk of " + std::to_string(text.size()) + " bytes" + at;
    if (!::base::json::valid_utf8(text))
      return "a chunk cut inside a character" + at;
    // This recount covers the chunks whose counts `replace` worked out by difference instead of
    // reading the whole text.
    if (!(chunk.summary() == TextSummary::of(text)))
      return "a chunk whose counts are stale" + at;
    offset += text.size();
  }
  return {};
}

bool operator==(const Rope& a, const Rope& b) {
  if (a.m_stamp == b.m_stamp)
    return true;
  // Equal counts are required before any bytes are read, so texts of different length are told
  // apart at once.
  if (!(a.summary() == b.summary()))
    return false;
  Rope::Chunks left = a.chunks_from(0);
  Rope::Chunks right = b.chunks_from(0);
  std::string_view x;
  std::string_view y;
  while (true) {
    // The two ropes may be cut at different places, so a side is refilled only when its piece is
    // used up. Pieces of 600 and 400 against 500 and 500 are compared in runs of 500, 100 and 400.
    if (x.empty())
      x = left.next().value_or(std::string_view());
    if (y.empty())
      y = right.next().value_or(std::string_view());
    // A piece handed out is never empty, so an empty view after refilling means that side has
    // ended; the texts are equal only if both end together.
    if (x.empty() || y.empty())
      return x.empty() && y.empty();
    const std::size_t n = std::min(x.size(), y.size());
    if (x.substr(0, n) != y.substr(0, n))
      return false;
    x.remove_prefix(n);
    y.remove_prefix(n);
  }
}

// ---------------------------------------------------------------------------
// Walks

Rope::Chunks::Chunks(const RopeTree& tree, std::size_t offset, bool reversed)
    : m_cursor(tree.cursor<TextSummary>()), m_reversed(reversed) {
  // Backwards, the chunk that ends at or after the offset holds the byte
  // before it; forwards, the one that ends after it holds the byte at it.
  m_cursor.seek(ByteTarget{offset}, reversed ? Bias::Left : Bias::Right);
  if (m_cursor.item())
    m_skip = offset - m_cursor.start().bytes;
}

std::optional<std::string_view> Rope::Chunks::next() {
  if (m_done)
    return std::nullopt;
  if (m_first) {
    m_first = false;
    const RopeChunk* chunk = m_cursor.item();
    std::string_view piece;
    if (chunk)
      piece = m_reversed ? std::string_view(chunk->text()).substr(0, m_skip)
                         : std::string_view(chunk->text()).substr(m_skip);
    // Nothing to give at the first step means the walk starts at its own end: forwards from the
    // length, or backwards from 0.
    if (piece.empty()) {
      m_done = true;
      return std::nullopt;
    }
    return piece;
  }
  if (m_reversed) {
    if (!m_cursor.prev()) {
      m_done = true;
      return std::nullopt;
    }
  } else {
    m_cursor.next();
  }
  // Setting `m_done` keeps later calls from moving the cursor again after the walk has ended.
  if (!m_cursor.item()) {
    m_done = true;
    return std::nullopt;
  }
  return std::string_view(m_cursor.item()->text());
}

Rope::Chars::Chars(const RopeTree& tree, std::size_t offset, bool reversed)
    : m_cursor(tree.cursor<TextSummary>()), m_offset(offset), m_reversed(reversed) {
  m_cursor.seek(ByteTarget{offset}, reversed ? Bias::Left : Bias::Right);
  if (const RopeChunk* chunk = m_cursor.item()) {
    m_chunk = chunk->text();
    m_in_chunk = offset - m_cursor.start().bytes;
  }
}

std::optional<char32_t> Rope::Chars::next() {
  if (!m_reversed) {
    // Also true at once for a walk that starts at the end, where the chunk view is empty and the
    // cursor has no item.
    if (m_in_chunk == m_chunk.size()) {
      if (!m_cursor.item())
        return std::nullopt;
      m_cursor.next();
      if (!m_cursor.item())
        return std::nullopt;
      m_chunk = m_cursor.item()->text();
      m_in_chunk = 0;
    }
    const char32_t c = utf8::decode(m_chunk, m_in_chunk);
    const std::size_t length = utf8::sequence_length(static_cast<unsigned char>(m_chunk[m_in_chunk]));
    m_in_chunk += length;
    m_offset += length;
    return c;
  }
  if (m_in_chunk == 0) {
    if (!m_cursor.item() || !m_cursor.prev())
      return std::nullopt;
    m_chunk = m_cursor.item()->text();
    m_in_chunk = m_chunk.size();
  }
  // `m_in_chunk` is the end of the character wanted, so the search starts one byte before it. In
  // "aé" from 3, it moves from byte 2 to byte 1, and both positions drop by 2.
  std::size_t at = m_in_chunk - 1;
  while (at > 0 && utf8::is_continuation(static_cast<unsigned char>(m_chunk[at])))
    --at;
  m_offset -= m_in_chunk - at;
  m_in_chunk = at;
  return utf8::decode(m_chunk, at);
}

}  // namespace fendrel_base::input
