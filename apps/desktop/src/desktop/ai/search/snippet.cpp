// Search excerpts: the match is found in the text lower-cased as the saved
// search column is, then counted back in characters of the text as written.
#include "desktop/ai/search/snippet.h"

#include <array>
#include <cstdint>
#include <string>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "desktop/ai/thread_view/thread_view.h"
#include "desktop/files/fs/text.h"

namespace desktop::ai::search {

namespace {

// The UTF-8 length of one code point once lower-cased on its own. The whole
// text is lower-cased at once for the match; in the root locale only the
// final sigma depends on its neighbours, and both of its forms are two
// bytes, so the lengths add up to the same offsets.
std::size_t snippet_lowered_length(UChar32 c) {
  if (c < 0x80)
    return 1;
  std::array<UChar, 2> in{};
  std::int32_t length = 0;
  U16_APPEND_UNSAFE(in.data(), length, c);
  std::array<UChar, 8> out{};
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t lowered = u_strToLower(out.data(), static_cast<std::int32_t>(out.size()), in.data(), length, "",
                                            &status);
  if (U_FAILURE(status) || lowered > static_cast<std::int32_t>(out.size()))
    return static_cast<std::size_t>(U8_LENGTH(c));
  std::size_t bytes = 0;
  for (std::int32_t i = 0; i < lowered;) {
    UChar32 part = 0;
    U16_NEXT(out.data(), i, lowered, part);
    bytes += static_cast<std::size_t>(U8_LENGTH(part));
  }
  return bytes;
}

bool snippet_blank(std::int32_t c) { return c < 0 || u_isUWhiteSpace(c) || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

fendrel::SharedString snippet(std::string_view raw, std::string_view query) {
  const std::string text = files::fs::lossy(raw);
  const std::string lowered = files::fs::lower(text);
  const std::size_t match = lowered.find(query);

  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  // The characters before the match: the code points of `text` whose
  // lower-cased bytes all lie before the match's first byte.
  std::size_t before = 0;
  if (match != std::string::npos && match > 0) {
    std::size_t covered = 0;
    std::int64_t at = 0;
    while (at < length) {
      UChar32 c = 0;
      U8_NEXT_UNSAFE(bytes, at, c);
      covered += snippet_lowered_length(c);
      if (covered > match)
        break;
      ++before;
    }
  }

  const std::size_t first = before > k_snippet_context ? before - k_snippet_context : 0;
  std::int64_t at = 0;
  for (std::size_t skipped = 0; skipped < first && at < length; ++skipped)
    U8_FWD_1_UNSAFE(bytes, at);
  const std::int64_t from = at;
  for (std::size_t taken = 0; taken < k_snippet_length && at < length; ++taken)
    U8_FWD_1_UNSAFE(bytes, at);
  const std::string_view piece(text.data() + from, static_cast<std::size_t>(at - from));

  std::string shown = thread_view::collapse_blanks(piece, &snippet_blank);
  if (before > k_snippet_context)
    shown.insert(0, "…");
  return fendrel::SharedString(std::move(shown));
}

}  // namespace desktop::ai::search
