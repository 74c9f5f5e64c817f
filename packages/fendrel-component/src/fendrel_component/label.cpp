// Labels: the case-insensitive match with its offset map, the displayed text
// and the highlight combination.
#include "fendrel_component/label.h"

#include <string>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/json/writer.h"
#include "base/text.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/text.h"
#include "fendrel/window/window.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::label {

using namespace fendrel;

namespace {

// Well-formed text is copied unchanged, so its byte offsets stay valid. A repaired text may differ
// in length, so offsets found in the result belong to the result.
std::string label_lossy(std::string_view text) {
  return base::json::valid_utf8(text) ? std::string(text) : base::json::lossy_utf8(text);
}

// A text lower-cased one character at a time. `starts[i]` is true where a
// character of the original begins in `lowered` (and at its end);
// `original[i]` is the original byte offset of that character.
struct LabelLowered {
  // Both vectors hold one entry more than `lowered` has bytes, so the position just past a match
  // at the very end can be looked up too.
  std::string lowered;
  std::vector<bool> starts;
  // Meaningful only where `starts` is true; the entries between hold a filler 0.
  std::vector<std::size_t> original;
};

// `text` is well-formed UTF-8.
LabelLowered label_lower(std::string_view text) {
  LabelLowered out;
  out.lowered.reserve(text.size());
  out.starts.reserve(text.size() + 1);
  out.original.reserve(text.size() + 1);
  // Called after a character's lowered bytes are appended, with `from` as the place where they
  // began. For "İx", three bytes whose lower case takes four, the starts are 0, 3 and the end 4,
  // and they map back to 0, 2 and 3.
  const auto mark = [&](std::size_t from, std::size_t at) {
    out.starts.resize(out.lowered.size() + 1, false);
    out.original.resize(out.lowered.size() + 1, 0);
    out.starts[from] = true;
    out.original[from] = at;
  };
  std::size_t at = 0;
  std::string piece;
  while (at < text.size()) {
    const std::size_t from = out.lowered.size();
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (byte < 0x80) {
      out.lowered.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : static_cast<char>(byte));
    } else {
      const std::optional<base::unicode::CodePoint> c = base::unicode::decode(text, at);
      // The fallback of one byte keeps the loop moving forward if nothing decodes.
      length = c ? c->length : 1;
      icu::UnicodeString lower(static_cast<UChar32>(c ? c->value : 0xFFFD));
      // Lowered without its neighbours, a capital sigma always gives σ and never the word-final ς.
      // The search text goes through the same function, so both sides agree.
      lower.toLower(icu::Locale::getRoot());
      piece.clear();
      lower.toUTF8String(piece);
      out.lowered.append(piece);
    }
    mark(from, at);
    at += length;
  }
  // The end entry is written apart from the loop, which does not run at all for an empty text.
  out.starts.resize(out.lowered.size() + 1, false);
  out.original.resize(out.lowered.size() + 1, 0);
  out.starts[out.lowered.size()] = true;
  out.original[out.lowered.size()] = text.size();
  return out;
}

// Advances at least one byte, then past the remaining bytes of the same original character, so the
// search always makes progress and resumes on a character start or at the end.
std::size_t label_next_start(const LabelLowered& text, std::size_t after) {
  std::size_t next = after + 1;
  while (next < text.lowered.size() && !text.starts[next])
    ++next;
  return next;
}

}  // namespace

std::vector<ByteRange> match_ranges(std::string_view text, const HighlightsMatch& match) {
  std::vector<ByteRange> ranges;
  if (match.text.empty() || text.empty())
    return ranges;
  const std::string shown = label_lossy(text);
  const LabelLowered haystack = label_lower(shown);
  const std::string needle = label_lower(label_lossy(match.text.view())).lowered;
  // Besides ending hopeless searches early, this keeps `needle.size()` a valid index into the map
  // for the prefix case.
  if (needle.empty() || needle.size() > haystack.lowered.size())
    return ranges;
  // A match counts only when it starts and ends between characters of the
  // original, so that its range covers whole characters.
  const auto whole = [&](std::size_t p) { return haystack.starts[p] && haystack.starts[p + needle.size()]; };
  if (match.kind == HighlightsMatch::Kind::Prefix) {
    if (haystack.lowered.starts_with(needle) && whole(0))
      ranges.push_back({0, haystack.original[needle.size()]});
    return ranges;
  }
  std::size_t start = 0;
  while (start < haystack.lowered.size()) {
    const std::size_t p = haystack.lowered.find(needle, start);
    if (p == std::string::npos)
      break;
    // Searching "i" in "İ" finds the first lowered byte, but the match would end at position 1,
    // inside the character, so it is dropped.
    if (whole(p))
      ranges.push_back({haystack.original[p], haystack.original[p + needle.size()]});
    // Resumes one character after the start of the match, not after its end, so that overlaps are
    // found: "aa" in "aaa" gives 0 to 2 and 1 to 3.
    start = label_next_start(haystack, p);
  }
  return ranges;
}

// Joins the texts as they were given: no masking and no UTF-8 repair, unlike `displayed`.
SharedString Label::full_text() const {
  if (!m_secondary)
    return m_label;
  std::string text(m_label.view());
  text.push_back(' ');
  text.append(m_secondary->view());
  return SharedString(text);
}

std::pair<SharedString, std::vector<HighlightedRange>> Label::displayed(Hsla muted, Hsla blue) const {
  const std::string main = label_lossy(m_label.view());
  std::string full = main;
  if (m_secondary) {
    full.push_back(' ');
    full.append(label_lossy(m_secondary->view()));
  }
  // Masking returns before any matching, so no highlight hints at the hidden text. The joining
  // space counts as a character: "ab" with the secondary "c" gives four bullets.
  if (m_masked) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < full.size();) {
      const std::optional<base::unicode::CodePoint> c = base::unicode::decode(full, at);
      at += c ? c->length : 1;
      ++count;
    }
    std::string bullets;
    // A bullet takes three bytes in UTF-8.
    bullets.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i)
      bullets.append("\xE2\x80\xA2");
    return {SharedString(bullets), {}};
  }
  std::vector<HighlightedRange> ranges;
  if (m_secondary) {
    // The two ranges cover the full text without a gap, and the joining space belongs to the muted
    // one: "Open" with "file" gives 0 to 4 and 4 to 9.
    ranges.push_back({{0, main.size()}, HighlightStyle{}});
    HighlightStyle secondary;
    secondary.color = muted;
    ranges.push_back({{main.size(), full.size()}, secondary});
  }
  if (m_highlights_text) {
    HighlightStyle matched;
    matched.color = blue;
    // The search runs over the joined text, so a match may cross from the main text into the
    // secondary one. `full` is already repaired, so the ranges fit the string that is returned.
    for (const ByteRange& range : match_ranges(full, *m_highlights_text))
      ranges.push_back({range, matched});
  }
  if (ranges.empty())
    return {SharedString(full), {}};
  return {SharedString(full), combine_highlights({}, ranges).collect()};
}

AnyElement Label::render(Window&, App& app) && {
  const theme::Theme& theme = theme::Theme::global(app);
  auto [text, highlights] = displayed(theme.colors.muted_foreground, theme.colors.base_blue);
  Div container = div();
  container.style().text.line_height = DefiniteLength(rems(1.25f));
  container.style().text.color = theme.colors.foreground;
  container.style().refine(m_style);
  if (highlights.empty())
    container.push_child(into_any_element(StyledText(std::move(text))));
  else
    container.push_child(into_any_element(StyledText(std::move(text)).with_highlights(std::move(highlights))));
  return into_any_element(std::move(container));
}

}  // namespace fendrel_component::label
