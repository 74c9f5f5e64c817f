// Cursor boundaries over the rope. The word motions run ICU's word break
// iterator over a UText that reads the rope chunk by chunk, each chunk
// turned into UTF-16 only when the iterator reaches it: a word motion in a
// huge one-line text reads a few chunks around the answer, not the text
// up to its end.
#include "fendrel_base/input/base/selection.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>

#include "fendrel_base/input/base/inline_token.h"
#include "fendrel_base/input/base/last_layout.h"
#include "fendrel_base/input/editor/display_map/display_map.h"
#include "fendrel_base/input/editor/display_map/line_layout.h"
#include "fendrel_base/input/editor/display_map/text_wrapper.h"
#include "fendrel_base/text_boundary.h"

namespace fendrel_base::input {

namespace {

// ---------------------------------------------------------------------------
// The rope as a UText

// The bytes [begin, end) of a rope, which the UText shows as native indices
// 0..end - begin. Both ends lie on character boundaries.
struct RopeWindow {
  const Rope* rope = nullptr;
  std::size_t begin = 0;
  std::size_t end = 0;

  std::int64_t length() const { return static_cast<std::int64_t>(end - begin); }
};

constexpr std::size_t k_chunk_bytes = RopeChunk::k_max_bytes;

// One piece of a rope chunk in UTF-16, in the UText's extra space: every
// chunk of the rope is at most k_chunk_bytes long, and a character takes no
// more UTF-16 units than it has bytes.
struct ChunkBuffer {
  char16_t units[k_chunk_bytes];
  // The byte (from the piece's start) where the character of each unit
  // starts, and the piece's length after the last unit.
  std::int32_t byte_of_unit[k_chunk_bytes + 1];
  // The first unit of the character that holds each byte, and the unit
  // count after the last byte.
  std::int32_t unit_of_byte[k_chunk_bytes + 1];
};

const RopeWindow& window_of(const UText* ut) { return *static_cast<const RopeWindow*>(ut->context); }
ChunkBuffer& buffer_of(UText* ut) { return *static_cast<ChunkBuffer*>(ut->pExtra); }

// Makes `piece` (whole characters, native start `native_start`) the
// UText's chunk.
void load_piece(UText* ut, std::string_view piece, std::int64_t native_start) {
  ChunkBuffer& buffer = buffer_of(ut);
  std::int32_t units = 0;
  std::int32_t ascii_prefix = -1;
  std::size_t at = 0;
  while (at < piece.size()) {
    const std::size_t length = utf8::sequence_length(static_cast<unsigned char>(piece[at]));
    const char32_t c = utf8::decode(piece, at);
    if (c >= 0x80 && ascii_prefix < 0)
      ascii_prefix = units;
    for (std::size_t k = 0; k < length; ++k)
      buffer.unit_of_byte[at + k] = units;
    buffer.byte_of_unit[units] = static_cast<std::int32_t>(at);
    if (c >= 0x10000) {
      buffer.units[units++] = static_cast<char16_t>(U16_LEAD(c));
      buffer.byte_of_unit[units] = static_cast<std::int32_t>(at);
      buffer.units[units++] = static_cast<char16_t>(U16_TRAIL(c));
    } else {
      buffer.units[units++] = static_cast<char16_t>(c);
    }
    at += length;
  }
  buffer.unit_of_byte[piece.size()] = units;
  buffer.byte_of_unit[units] = static_cast<std::int32_t>(piece.size());
  ut->chunkContents = reinterpret_cast<const UChar*>(buffer.units);
  ut->chunkLength = units;
  ut->chunkOffset = 0;
  ut->chunkNativeStart = native_start;
  ut->chunkNativeLimit = native_start + static_cast<std::int64_t>(piece.size());
  ut->nativeIndexingLimit = ascii_prefix < 0 ? units : ascii_prefix;
}

// The chunk that holds native index `index` (0 ≤ index < length): from the
// start of its character to the end of its rope chunk.
void load_from(UText* ut, std::int64_t index) {
  const RopeWindow& w = window_of(ut);
  const std::size_t at = w.rope->floor_boundary(w.begin + static_cast<std::size_t>(index));
  std::string_view piece = w.rope->chunks_from(at).next().value_or(std::string_view());
  piece = piece.substr(0, std::min(piece.size(), w.end - at));
  load_piece(ut, piece, static_cast<std::int64_t>(at - w.begin));
}

// The chunk that ends at native index `index` (0 < index ≤ length), or just
// after the character that holds it: from the start of its rope chunk.
void load_to(UText* ut, std::int64_t index) {
  const RopeWindow& w = window_of(ut);
  const std::size_t end = std::min(w.rope->ceil_boundary(w.begin + static_cast<std::size_t>(index)), w.end);
  std::string_view piece = w.rope->reversed_chunks_to(end).next().value_or(std::string_view());
  if (piece.size() > end - w.begin)
    piece = piece.substr(piece.size() - (end - w.begin));
  load_piece(ut, piece, static_cast<std::int64_t>(end - piece.size() - w.begin));
}

void point_at(UText* ut, std::int64_t index) {
  ut->chunkOffset = buffer_of(ut).unit_of_byte[index - ut->chunkNativeStart];
}

UBool rope_access(UText* ut, std::int64_t index, UBool forward) {
  const std::int64_t length = window_of(ut).length();
  index = std::clamp<std::int64_t>(index, 0, length);
  if (length == 0) {
    load_piece(ut, {}, 0);
    return false;
  }
  if (forward) {
    if (index >= ut->chunkNativeStart && index < ut->chunkNativeLimit) {
      point_at(ut, index);
      return true;
    }
    if (index == length) {
      if (ut->chunkNativeLimit != length)
        load_to(ut, length);
      ut->chunkOffset = ut->chunkLength;
      return false;
    }
    load_from(ut, index);
    point_at(ut, index);
    return true;
  }
  if (index > ut->chunkNativeStart && index <= ut->chunkNativeLimit) {
    point_at(ut, index);
    return true;
  }
  if (index == 0) {
    if (ut->chunkNativeStart != 0 || ut->chunkNativeLimit == 0)
      load_from(ut, 0);
    ut->chunkOffset = 0;
    return false;
  }
  load_to(ut, index);
  point_at(ut, index);
  return true;
}

std::int64_t rope_native_length(UText* ut) { return window_of(ut).length(); }

std::int64_t rope_map_offset_to_native(const UText* ut) {
  const auto& buffer = *static_cast<const ChunkBuffer*>(ut->pExtra);
  return ut->chunkNativeStart + buffer.byte_of_unit[ut->chunkOffset];
}

std::int32_t rope_map_native_index_to_utf16(const UText* ut, std::int64_t index) {
  const auto& buffer = *static_cast<const ChunkBuffer*>(ut->pExtra);
  index = std::clamp(index, ut->chunkNativeStart, ut->chunkNativeLimit);
  return buffer.unit_of_byte[index - ut->chunkNativeStart];
}

std::int32_t rope_extract(UText* ut, std::int64_t start, std::int64_t limit, UChar* dest, std::int32_t capacity,
                          UErrorCode* status) {
  if (U_FAILURE(*status))
    return 0;
  if (capacity < 0 || (dest == nullptr && capacity > 0) || start > limit) {
    *status = U_ILLEGAL_ARGUMENT_ERROR;
    return 0;
  }
  const RopeWindow& w = window_of(ut);
  const std::int64_t length = w.length();
  start = std::clamp<std::int64_t>(start, 0, length);
  limit = std::clamp<std::int64_t>(limit, 0, length);
  const std::size_t from = w.rope->floor_boundary(w.begin + static_cast<std::size_t>(start));
  const std::size_t to = w.rope->floor_boundary(w.begin + static_cast<std::size_t>(limit));
  const std::string bytes = w.rope->text_in(from, to);
  std::int32_t written = 0;
  u_strFromUTF8(dest, capacity, &written, bytes.data(), static_cast<std::int32_t>(bytes.size()), status);
  utext_setNativeIndex(ut, limit);
  return written;
}

UText* rope_clone(UText* dest, const UText* src, UBool deep, UErrorCode* status);
void rope_close(UText*) {}

// Constant data; no constructor runs for it.
constexpr UTextFuncs k_rope_funcs = {
    sizeof(UTextFuncs), 0, 0, 0, rope_clone, rope_native_length, rope_access, rope_extract, nullptr, nullptr,
    rope_map_offset_to_native, rope_map_native_index_to_utf16, rope_close, nullptr, nullptr, nullptr,
};

// A clone reads the same window (it does not own it) through a buffer of
// its own, so both can move independently. The word break iterator keeps a
// clone of the text it is given.
UText* rope_clone(UText* dest, const UText* src, UBool deep, UErrorCode* status) {
  if (U_FAILURE(*status))
    return dest;
  if (deep) {
    *status = U_UNSUPPORTED_ERROR;
    return dest;
  }
  dest = utext_setup(dest, sizeof(ChunkBuffer), status);
  if (U_FAILURE(*status))
    return dest;
  dest->pFuncs = &k_rope_funcs;
  dest->context = src->context;
  dest->providerProperties = src->providerProperties;
  std::memcpy(dest->pExtra, src->pExtra, sizeof(ChunkBuffer));
  dest->chunkContents = reinterpret_cast<const UChar*>(buffer_of(dest).units);
  dest->chunkLength = src->chunkLength;
  dest->chunkOffset = src->chunkOffset;
  dest->chunkNativeStart = src->chunkNativeStart;
  dest->chunkNativeLimit = src->chunkNativeLimit;
  dest->nativeIndexingLimit = src->nativeIndexingLimit;
  return dest;
}

struct UTextCloser {
  void operator()(UText* ut) const { utext_close(ut); }
};
struct BreakCloser {
  void operator()(UBreakIterator* it) const { ubrk_close(it); }
};

// The UAX #29 word breaks of `window`, or null when ICU cannot make the
// iterator (its data missing). The window outlives the iterator.
struct WordBreaks {
  std::unique_ptr<UText, UTextCloser> text;
  std::unique_ptr<UBreakIterator, BreakCloser> breaks;
};

WordBreaks word_breaks(const RopeWindow& window) {
  UErrorCode status = U_ZERO_ERROR;
  WordBreaks out;
  out.text.reset(utext_setup(nullptr, sizeof(ChunkBuffer), &status));
  if (U_FAILURE(status))
    return {};
  UText* ut = out.text.get();
  ut->pFuncs = &k_rope_funcs;
  ut->context = &window;
  load_piece(ut, {}, 0);
  out.breaks.reset(ubrk_open(UBRK_WORD, "", nullptr, 0, &status));
  if (U_FAILURE(status))
    return {};
  ubrk_setUText(out.breaks.get(), ut, &status);
  if (U_FAILURE(status))
    return {};
  return out;
}

// ICU's break iterators count in 32 bits, so the text they see is at most
// this long: a motion in a text of gigabytes looks this far from the cursor.
constexpr std::size_t k_max_segmented = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - 1;

// The token whose inside `offset` lies in, if any.
const InlineTokenSpan* token_around(const InlineTokenStore* tokens, std::size_t offset) {
  if (!tokens)
    return nullptr;
  const std::size_t index = tokens->first_ending_after(offset);
  if (index >= tokens->size())
    return nullptr;
  const InlineTokenSpan& span = tokens->spans()[index];
  return span.range.start < offset ? &span : nullptr;
}

// The wrapped row of the line `row` that holds `offset`, relative to the
// line's start; none when the wrapper has no record of that row.
std::optional<fendrel::ByteRange> wrapped_row_of(const TextWrapper& wrapper, std::size_t row, std::size_t offset,
                                                 bool affinity) {
  const DisplayPoint point = wrapper.offset_to_display_point_with_affinity(offset, affinity);
  const auto found = wrapper.line_tree().seek<BufferRows>(BufferRows{row}, Bias::Right);
  if (!found.item || point.local_row >= found.item->wrap_ranges.size())
    return std::nullopt;
  return found.item->wrap_ranges[point.local_row];
}

}  // namespace

// ---------------------------------------------------------------------------
// Characters

bool is_white_space_only(const Rope& text, std::size_t start, std::size_t end) {
  Rope::Chars chars = text.chars_from(start);
  while (chars.offset() < end) {
    const std::optional<char32_t> c = chars.next();
    if (!c)
      break;
    if (!u_isUWhiteSpace(static_cast<UChar32>(*c)))
      return false;
  }
  return true;
}

std::size_t cursor_boundary(const Rope& text, const InlineTokenStore* tokens, std::size_t offset, Bias bias) {
  std::size_t b = clip_offset(text, offset, bias);
  if (const InlineTokenSpan* span = token_around(tokens, b))
    b = std::min(bias == Bias::Left ? span->range.start : span->range.end, text.len());
  if (b == 0)
    return 0;
  // CR and LF are single bytes that never occur inside another character.
  if (text.char_at(b - 1) == U'\r' && text.char_at(b) == U'\n')
    return bias == Bias::Right ? b + 1 : b - 1;
  return b;
}

// ---------------------------------------------------------------------------
// Words

std::size_t next_end_of_word_at(const Rope& text, const InlineTokenStore* tokens, bool masked, std::size_t offset) {
  const std::size_t len = text.len();
  if (masked)
    return len;
  const std::size_t p = clip_offset(text, offset, Bias::Left);
  const std::size_t end = len - p > k_max_segmented ? text.floor_boundary(p + k_max_segmented) : len;
  const RopeWindow window{&text, p, end};
  std::size_t result = len;
  const WordBreaks breaks = word_breaks(window);
  if (breaks.breaks) {
    std::size_t start = 0;
    for (std::int32_t end = ubrk_next(breaks.breaks.get()); end != UBRK_DONE; end = ubrk_next(breaks.breaks.get())) {
      const std::size_t stop = static_cast<std::size_t>(end);
      if (!is_white_space_only(text, p + start, p + stop)) {
        result = p + stop;
        break;
      }
      start = stop;
    }
  }
  if (const InlineTokenSpan* span = token_around(tokens, result))
    result = span->range.end;
  return result;
}

std::size_t previous_start_of_word_at(const Rope& text, const InlineTokenStore* tokens, bool masked,
                                      std::size_t offset) {
  if (masked)
    return 0;
  const std::size_t p = clip_offset(text, offset, Bias::Left);
  const std::size_t begin = p > k_max_segmented ? text.floor_boundary(p - k_max_segmented) : 0;
  const RopeWindow window{&text, begin, p};
  std::size_t result = 0;
  const WordBreaks breaks = word_breaks(window);
  if (breaks.breaks) {
    std::size_t end = static_cast<std::size_t>(ubrk_last(breaks.breaks.get()));
    for (std::int32_t start = ubrk_previous(breaks.breaks.get()); start != UBRK_DONE;
         start = ubrk_previous(breaks.breaks.get())) {
      const std::size_t from = static_cast<std::size_t>(start);
      if (!is_white_space_only(text, begin + from, begin + end)) {
        result = begin + from;
        break;
      }
      end = from;
    }
  }
  if (const InlineTokenSpan* span = token_around(tokens, result))
    result = span->range.start;
  return result;
}

// ---------------------------------------------------------------------------
// Lines

std::size_t start_of_line_at(const Rope& text, const TextWrapper* wrapped_rows, std::size_t offset, bool affinity) {
  const std::size_t o = clip_offset(text, offset, Bias::Left);
  const std::size_t row = offset_to_point(text, o).row;
  const std::size_t line_start = text.line_start(row);
  if (!wrapped_rows)
    return line_start;
  const std::optional<fendrel::ByteRange> wrapped = wrapped_row_of(*wrapped_rows, row, o, affinity);
  if (!wrapped)
    return line_start;
  const std::size_t r = line_start + wrapped->start;
  return o != r ? r : line_start;
}

std::size_t end_of_line_at(const Rope& text, const TextWrapper* wrapped_rows, std::size_t offset, bool affinity) {
  const std::size_t o = clip_offset(text, offset, Bias::Left);
  const std::size_t row = offset_to_point(text, o).row;
  const std::size_t line_end = line_end_offset(text, row);
  if (!wrapped_rows)
    return line_end;
  const std::optional<fendrel::ByteRange> wrapped = wrapped_row_of(*wrapped_rows, row, o, affinity);
  if (!wrapped)
    return line_end;
  const std::size_t r = text.line_start(row) + wrapped->end;
  return o != r ? r : line_end;
}

// ---------------------------------------------------------------------------
// The last paint

std::size_t laid_out_index(const Rope& text, bool masked, std::size_t offset) {
  if (!masked)
    return offset;
  // An offset past the text stays past the bullets, so that what looks it
  // up finds nothing there, as it would in the text.
  const std::size_t len = text.len();
  const std::size_t past = offset > len ? offset - len : 0;
  return text.offset_to_char_index(std::min(offset, len)) * k_mask_bullet_bytes + past;
}

std::size_t laid_out_offset(const Rope& text, bool masked, std::size_t index) {
  if (masked)
    return text.char_index_to_offset(std::min(index / k_mask_bullet_bytes, text.char_count()));
  return std::min(index, text.len());
}

std::optional<LaidOutPosition> line_and_position_for_offset(const std::optional<LastLayout>& layout,
                                                            std::size_t offset) {
  if (!layout || !layout->lines)
    return std::nullopt;
  const float line_height = layout->line_height.value();
  fendrel::Pixels y = layout->first_line_top;
  const std::vector<LineLayout>& lines = *layout->lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t line_start = i < layout->line_starts.size() ? layout->line_starts[i] : 0;
    const std::size_t index = offset > line_start ? offset - line_start : 0;
    const std::optional<fendrel::Point<fendrel::Pixels>> at = lines[i].position_for_index(index, *layout, false);
    if (at) {
      // A zero, negative or NaN row height counts every place as row 0.
      const float rows = line_height > 0 ? at->y.value() / line_height : 0.0f;
      const std::size_t row = rows >= 1 ? static_cast<std::size_t>(std::min(rows, 1e9f)) : 0;
      return LaidOutPosition{i, row, {layout->text_left + at->x, y + at->y}};
    }
    y = y + fendrel::px(line_height * static_cast<float>(lines[i].lines.size()));
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Stepping over folds

std::size_t next_boundary(const Rope& text, const InlineTokenStore* tokens, const DisplayMap& display_map,
                          std::size_t offset) {
  const std::size_t next = offset == std::numeric_limits<std::size_t>::max() ? offset : offset + 1;
  const std::size_t b = cursor_boundary(text, tokens, next, Bias::Right);
  const std::size_t row = text.line_of_offset(b);
  if (display_map.buffer_line_to_display_row_range(row))
    return b;
  for (const FoldRange& fold : display_map.fold_map().folded()) {
    if (fold.start_line < row && fold.end_line >= row)
      return text.line_start(static_cast<std::size_t>(fold.end_line));
  }
  return b;
}

// ---------------------------------------------------------------------------
// Clicks

std::optional<fendrel::ByteRange> TextSelector::word_range(const Rope& text, std::size_t offset) {
  const std::size_t p = clip_offset(text, offset, Bias::Left);
  Rope::Chars after = text.chars_from(p);
  const std::optional<char32_t> c = after.next();
  if (!c)
    return std::nullopt;
  return text_boundary::run_around(*c, {p, after.offset()}, text.reversed_chars_to(p), after);
}

fendrel::ByteRange TextSelector::line_range(const Rope& text, std::size_t offset) {
  const std::size_t row = text.line_of_offset(clip_offset(text, offset, Bias::Left));
  return {text.line_start(row), line_end_offset(text, row)};
}

std::optional<fendrel::ByteRange> double_click_range(const Rope& text, bool masked, std::size_t offset) {
  if (masked)
    return fendrel::ByteRange{0, text.len()};
  return TextSelector::word_range(text, offset);
}

}  // namespace fendrel_base::input
