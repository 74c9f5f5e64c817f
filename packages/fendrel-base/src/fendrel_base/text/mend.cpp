// One forward scan of the tail that tracks what is still open (a code span,
// emphasis and strikethrough openers, brackets, a link destination that is
// still arriving), then the closers for what stayed open, innermost first.
//
// Positions are byte offsets of character starts. They order the same way as
// character indices, and every comparison below is one of order, so the
// characters never need to be listed.
#include "fendrel_base/text/mend.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <unicode/uchar.h>

namespace fendrel_base::text::mend {

namespace {

// No character: before the start or after the end of the tail.
constexpr char32_t k_mend_none = 0xFFFF'FFFF;

struct MendChar {
  char32_t code;
  std::size_t size;
};

// An emphasis or strikethrough run that may still be closed.
struct MendOpener {
  char delimiter;
  // How many characters of the run are still open; at least 1.
  std::size_t count;
  // Just after the run that opened it.
  std::size_t position;
};

struct MendCloser {
  std::size_t position;
  std::string text;
};

}  // namespace

// The character at `at` (< text.size()). A byte that does not start a
// well-formed sequence is a character of its own, read as U+FFFD: neither
// white space nor alphanumeric.
static MendChar mend_decode(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80)
    return {lead, 1};
  constexpr MendChar malformed{0xFFFD, 1};
  std::size_t tail_bytes = 0;
  char32_t code = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    tail_bytes = 1;
    code = lead & 0x1Fu;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    tail_bytes = 2;
    code = lead & 0x0Fu;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    tail_bytes = 3;
    code = lead & 0x07u;
    smallest = 0x10000;
  } else {
    return malformed;
  }
  if (text.size() - at <= tail_bytes)
    return malformed;
  for (std::size_t k = 1; k <= tail_bytes; ++k) {
    const auto byte = static_cast<unsigned char>(text[at + k]);
    if ((byte & 0xC0u) != 0x80u)
      return malformed;
    code = (code << 6) | (byte & 0x3Fu);
  }
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return malformed;
  return {code, tail_bytes + 1};
}

// The Unicode White_Space property.
static bool mend_is_space(char32_t c) {
  if (c < 0x80)
    return c == ' ' || (c >= '\t' && c <= '\r');
  return c != k_mend_none && u_isUWhiteSpace(static_cast<UChar32>(c));
}

// Alphabetic, or a numeric character (Nd, Nl, No).
static bool mend_is_alphanumeric(char32_t c) {
  if (c < 0x80)
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  if (c == k_mend_none)
    return false;
  const auto code = static_cast<UChar32>(c);
  return u_hasBinaryProperty(code, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(code) & U_GC_N_MASK) != 0;
}

// `text` without its leading white space.
static std::string_view mend_trim_start(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const MendChar c = mend_decode(text, at);
    if (!mend_is_space(c.code))
      break;
    at += c.size;
  }
  return text.substr(at);
}

// Where the white space at the end of `text` starts (its size when there is
// none). Read forwards, so that malformed bytes split the same way as in the
// scan.
static std::size_t mend_trailing_space_start(std::string_view text) {
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    const MendChar c = mend_decode(text, at);
    at += c.size;
    if (!mend_is_space(c.code))
      end = at;
  }
  return end;
}

static std::size_t mend_run_length(std::string_view text, std::size_t at) {
  const char c = text[at];
  std::size_t end = at;
  while (end < text.size() && text[end] == c)
    ++end;
  return end - at;
}

namespace {

class MendScan {
 public:
  explicit MendScan(std::string_view text) : m_text(text) {}

  void run();
  // The closers of what is still open, innermost first, joined.
  std::string closing_text() const;
  // Where a link destination was still arriving: the offset of its `]`.
  std::optional<std::size_t> cut() const { return m_cut; }

 private:
  void content(std::size_t at) {
    m_last_content = at;
    m_seen_content = true;
  }
  std::size_t in_code_span(std::size_t at);
  std::size_t open_code_span(std::size_t at);
  std::size_t escape(std::size_t at);
  std::optional<std::size_t> close_bracket(std::size_t at);
  std::size_t delimiter_run(std::size_t at);
  // Drops the openers from index `size` up.
  void truncate_openers(std::size_t size);

  static std::size_t slot(char delimiter) { return delimiter == '*' ? 0 : delimiter == '_' ? 1 : 2; }

  std::string_view m_text;
  // The character just before the scan's place.
  char32_t m_previous = k_mend_none;

  std::vector<MendOpener> m_openers;
  // For each delimiter, the indices into `m_openers` of its openers, bottom
  // to top, so that a closing run finds its opener without walking past
  // openers of the other delimiters.
  std::array<std::vector<std::size_t>, 3> m_openers_of;
  std::vector<std::size_t> m_brackets;

  bool m_code_open = false;
  std::size_t m_code_run = 0;
  std::size_t m_code_position = 0;

  bool m_seen_content = false;
  std::size_t m_last_content = 0;

  std::optional<std::size_t> m_cut;
};

}  // namespace

void MendScan::run() {
  std::size_t at = 0;
  while (at < m_text.size()) {
    if (m_code_open) {
      at = in_code_span(at);
      continue;
    }
    switch (m_text[at]) {
      case '`':
        at = open_code_span(at);
        continue;
      case '\\':
        at = escape(at);
        continue;
      case '[':
        m_brackets.push_back(at);
        m_previous = '[';
        ++at;
        continue;
      case ']': {
        std::optional<std::size_t> next = close_bracket(at);
        if (!next)
          return;
        at = *next;
        continue;
      }
      case '*':
      case '_':
      case '~':
        at = delimiter_run(at);
        continue;
      default:
        break;
    }
    const MendChar c = mend_decode(m_text, at);
    if (!mend_is_space(c.code))
      content(at);
    m_previous = c.code;
    at += c.size;
  }
}

// Inside a code span only a backtick run of the opening length means
// anything; white space is code too.
std::size_t MendScan::in_code_span(std::size_t at) {
  if (m_text[at] == '`') {
    const std::size_t run = mend_run_length(m_text, at);
    if (run == m_code_run)
      m_code_open = false;
    else
      content(at + run - 1);
    m_previous = '`';
    return at + run;
  }
  const MendChar c = mend_decode(m_text, at);
  content(at);
  m_previous = c.code;
  return at + c.size;
}

// A fence opens like a code span of three or more backticks: its closer is
// the same run, which the reader takes as the fence's end.
std::size_t MendScan::open_code_span(std::size_t at) {
  const std::size_t run = mend_run_length(m_text, at);
  m_code_open = true;
  m_code_run = run;
  m_code_position = at + run;
  m_previous = '`';
  return at + run;
}

std::size_t MendScan::escape(std::size_t at) {
  if (at + 1 >= m_text.size()) {
    m_previous = '\\';
    return at + 1;
  }
  const MendChar c = mend_decode(m_text, at + 1);
  content(at + 1);
  m_previous = c.code;
  return at + 1 + c.size;
}

// Returns where the scan goes on, or nothing when the text ends inside the
// link's destination.
std::optional<std::size_t> MendScan::close_bracket(std::size_t at) {
  m_previous = ']';
  if (m_brackets.empty()) {
    content(at);
    return at + 1;
  }
  const std::size_t open = m_brackets.back();
  m_brackets.pop_back();
  // Emphasis opened inside the brackets, or by a run that ends right before
  // the `[`, cannot close across the link's edge.
  std::size_t keep = m_openers.size();
  while (keep > 0 && m_openers[keep - 1].position >= open)
    --keep;
  truncate_openers(keep);
  content(at);
  if (at + 1 >= m_text.size() || m_text[at + 1] != '(')
    return at + 1;
  std::size_t depth = 0;
  for (std::size_t close = at + 2; close < m_text.size(); ++close) {
    const char c = m_text[close];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 0) {
        content(close);
        m_previous = ')';
        return close + 1;
      }
      --depth;
    }
  }
  m_cut = at;
  return std::nullopt;
}

std::size_t MendScan::delimiter_run(std::size_t at) {
  const char delimiter = m_text[at];
  const std::size_t run = mend_run_length(m_text, at);
  const std::size_t end = at + run;
  const char32_t before = m_previous;
  m_previous = static_cast<unsigned char>(delimiter);

  // Three or more tildes are a fence or text, never strikethrough.
  if (delimiter == '~' && run >= 3) {
    content(end - 1);
    return end;
  }
  const char32_t after = end < m_text.size() ? mend_decode(m_text, end).code : k_mend_none;
  // An underscore inside a word, or one asterisk between letters or digits
  // (2*3*4), is never a delimiter.
  if (mend_is_alphanumeric(before) && mend_is_alphanumeric(after) &&
      (delimiter == '_' || (delimiter == '*' && run == 1))) {
    content(end - 1);
    return end;
  }
  const bool may_close = before != k_mend_none && !mend_is_space(before);
  const bool may_open = after != k_mend_none && !mend_is_space(after);

  std::size_t left = run;
  if (may_close) {
    // A run closes as many openers as it has characters for, nearest first,
    // as the reader does: "**a *b***" closes both.
    std::vector<std::size_t>& same = m_openers_of[slot(delimiter)];
    while (left > 0 && !same.empty()) {
      const std::size_t index = same.back();
      MendOpener& opener = m_openers[index];
      if (opener.count > left) {
        opener.count -= left;
        left = 0;
        truncate_openers(index + 1);
      } else {
        left -= opener.count;
        truncate_openers(index);
      }
    }
  }
  if (left == 0)
    return end;
  if (may_open && (delimiter != '~' || left == 2)) {
    m_openers_of[slot(delimiter)].push_back(m_openers.size());
    m_openers.push_back({delimiter, left, end});
    return end;
  }
  content(end - 1);
  return end;
}

void MendScan::truncate_openers(std::size_t size) {
  while (m_openers.size() > size) {
    m_openers_of[slot(m_openers.back().delimiter)].pop_back();
    m_openers.pop_back();
  }
}

std::string MendScan::closing_text() const {
  std::vector<MendCloser> closers;
  // The link whose destination was cut off closes right after the kept text.
  if (m_cut)
    closers.push_back({std::numeric_limits<std::size_t>::max(), "]()"});
  // An opener is closed only once something follows it: a lone "`" or "**"
  // stays as it is.
  if (m_code_open && m_seen_content && m_last_content >= m_code_position)
    closers.push_back({m_code_position, std::string(m_code_run, '`')});
  if (m_seen_content) {
    for (const MendOpener& opener : m_openers) {
      if (opener.position <= m_last_content)
        closers.push_back({opener.position, std::string(opener.count, opener.delimiter)});
    }
  }
  if (!m_brackets.empty() && m_seen_content && m_last_content > m_brackets.back())
    closers.push_back({m_brackets.back(), "]()"});

  // Later constructs close first; among equal positions the order above
  // holds (emphasis inside a bracket it opened with closes before it).
  std::stable_sort(closers.begin(), closers.end(),
                   [](const MendCloser& a, const MendCloser& b) { return a.position > b.position; });
  std::string text;
  for (const MendCloser& closer : closers)
    text += closer.text;
  return text;
}

// Whether the last line of `text` is one or two `-` or `=` (after leading
// white space) under a line of text, which would read as a heading's
// underline. A blank line directly above is passed over; two are not.
static bool mend_pending_underline(std::string_view text, std::size_t last_line_feed) {
  const std::string_view underline = mend_trim_start(text.substr(last_line_feed + 1));
  if (underline.empty() || underline.size() > 2)
    return false;
  if (underline.find_first_not_of(underline.front()) != std::string_view::npos)
    return false;
  if (underline.front() != '-' && underline.front() != '=')
    return false;
  std::string_view above = text.substr(0, last_line_feed);
  if (above.empty())
    return false;
  if (above.back() == '\n')
    above.remove_suffix(1);
  const std::size_t line_start = above.rfind('\n');
  const std::string_view line = line_start == std::string_view::npos ? above : above.substr(line_start + 1);
  return !mend_trim_start(line).empty();
}

// `text` with `closing` before its trailing white space.
static void mend_append_closed(std::string& out, std::string_view text, std::string_view closing) {
  const std::size_t end = mend_trailing_space_start(text);
  out.append(text.substr(0, end));
  out.append(closing);
  out.append(text.substr(end));
}

std::optional<std::string> close_hanging(std::string_view tail) {
  MendScan scan(tail);
  scan.run();
  const std::string closing = scan.closing_text();
  // After a cut the partial destination goes; "]()" takes its place.
  const std::string_view kept = scan.cut() ? tail.substr(0, *scan.cut()) : tail;

  const std::size_t last_line_feed = kept.rfind('\n');
  const bool guard = last_line_feed != std::string_view::npos && mend_pending_underline(kept, last_line_feed);
  if (closing.empty() && !guard)
    return std::nullopt;

  std::string out;
  out.reserve(kept.size() + closing.size() + 3);
  if (!guard) {
    mend_append_closed(out, kept, closing);
    return out;
  }
  // The closers belong to the text above the underline: they go before that
  // line's end (a carriage return of a CRLF included), not after the dashes.
  mend_append_closed(out, kept.substr(0, last_line_feed), closing);
  out.append(kept.substr(last_line_feed));
  // U+200B ZERO WIDTH SPACE shows as nothing, but a line that ends in it is
  // no longer an underline.
  out.append("\xE2\x80\x8B");
  return out;
}

}  // namespace fendrel_base::text::mend
