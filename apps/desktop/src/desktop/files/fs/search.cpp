// The text search's expression, its workers and the snippets of one line.
#include "desktop/files/fs/search.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <string.h>

#include <re2/re2.h>
#include <unicode/uchar.h>
#include <unicode/uset.h>

#include "base/text.h"
#include "desktop/files/fs/access.h"
#include "desktop/files/fs/text.h"

namespace desktop::files::fs {

namespace stdfs = std::filesystem;
using base::failure;
using base::Result;

namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A Unicode alphabetic or numeric character, or "_".
bool word_character(std::uint32_t c) {
  if (c == '_') return true;
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The characters that `word_character` does not count, as a class of the
// engine's syntax: the engine's own classes know no Alphabetic property,
// so the set comes from the same Unicode data as `word_character`. Built
// once; about a thousand ranges.
const std::string& non_word_class() {
  static const std::string text = [] {
    UErrorCode status = U_ZERO_ERROR;
    const std::u16string pattern = u"[[:Alphabetic:][:Nd:][:Nl:][:No:]_]";
    USet* set = uset_openPattern(reinterpret_cast<const UChar*>(pattern.data()),
                                 static_cast<std::int32_t>(pattern.size()), &status);
    // The engine's letters and numbers, should the Unicode data fail.
    if (U_FAILURE(status)) return std::string("[^\\p{L}\\p{N}_]");
    std::string out = "[^";
    char buffer[32];
    const std::int32_t items = uset_getItemCount(set);
    for (std::int32_t i = 0; i < items; ++i) {
      UChar32 from = 0;
      UChar32 to = 0;
      status = U_ZERO_ERROR;
      // Ranges only: the set holds no strings.
      if (uset_getItem(set, i, &from, &to, nullptr, 0, &status) != 0 || U_FAILURE(status)) continue;
      std::snprintf(buffer, sizeof buffer, "\\x{%X}-\\x{%X}", static_cast<unsigned>(from), static_cast<unsigned>(to));
      out += buffer;
    }
    uset_close(set);
    out += "]";
    return out;
  }();
  return text;
}

std::optional<std::uint32_t> first_character(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto decoded = base::unicode::decode(text, 0);
  if (!decoded) return std::nullopt;
  return decoded->value;
}

std::optional<std::uint32_t> last_character(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t start = text.size() - 1;
  while (start > 0 && is_continuation(text[start])) --start;
  auto decoded = base::unicode::decode(text, start);
  if (!decoded || start + decoded->length != text.size()) return std::nullopt;
  return decoded->value;
}

// Whether the character ending at `at` (before it) is a word character.
bool word_before(std::string_view line, std::size_t at) {
  const auto c = last_character(line.substr(0, at));
  return c && word_character(*c);
}

bool word_after(std::string_view line, std::size_t at) {
  const auto c = first_character(line.substr(at));
  return c && word_character(*c);
}

std::size_t next_character(std::string_view line, std::size_t at) {
  ++at;
  while (at < line.size() && is_continuation(line[at])) ++at;
  return at;
}

std::uint32_t characters(std::string_view text) {
  std::uint32_t count = 0;
  for (char c : text)
    if (!is_continuation(c)) ++count;
  return count;
}

// The detail of an engine error: its last non-blank line, trimmed, without
// any leading "error: ".
std::string error_detail(std::string_view text) {
  std::string_view detail;
  for (std::string_view line : base::unicode::lines(text))
    if (!base::unicode::is_blank(line)) detail = line;
  detail = base::unicode::trim(detail);
  while (detail.starts_with("error: ")) detail = base::unicode::trim(detail.substr(7));
  return std::string(detail);
}

}  // namespace

TextExpression::TextExpression(TextExpression&&) noexcept = default;
TextExpression& TextExpression::operator=(TextExpression&&) noexcept = default;
TextExpression::~TextExpression() = default;

Result<TextExpression> TextExpression::compile(const TextQuery& query) {
  const std::string source = query.regex ? query.pattern : RE2::QuoteMeta(query.pattern);
  RE2::Options options;
  options.set_case_sensitive(query.match_case);
  options.set_log_errors(false);
  // The engine gives the forward program two thirds of its memory.
  options.set_max_mem(k_program_limit * 3 / 2);
  auto expression = std::make_unique<RE2>(source, options);
  if (!expression->ok()) {
    if (expression->error_code() == RE2::ErrorPatternTooLarge)
      return failure("Invalid regular expression: Compiled regex exceeds size limit of 4194304 bytes.");
    return failure("Invalid regular expression: " + error_detail(expression->error()));
  }
  TextExpression compiled;
  compiled.m_expression = std::move(expression);
  if (!query.regex && query.match_case && !query.pattern.empty()) {
    // Plain text in its own case is found by a byte search.
    compiled.m_literal = query.pattern;
  } else if (!query.pattern.empty() && !query.pattern.contains("(?") && !query.pattern.contains("\\A") &&
             !query.pattern.contains("\\z")) {
    // The same expression over the whole text, with "^" and "$" at every
    // line and no line feed in any match, finds each line where a match of
    // the line alone can start. Inline flags and the text's own anchors
    // would change that, so such a pattern is matched line by line.
    RE2::Options scan_options = options;
    scan_options.set_never_nl(true);
    auto scan = std::make_unique<RE2>("(?m:" + source + ")", scan_options);
    if (scan->ok()) {
      compiled.m_scan = std::move(scan);
      compiled.m_scan_plain_ends = query.regex;
    }
  }
  if (query.whole_word) {
    const auto first = first_character(query.pattern);
    const auto last = last_character(query.pattern);
    compiled.m_bounded_start = first && word_character(*first);
    compiled.m_bounded_end = last && word_character(*last);
    if (compiled.m_bounded_end && query.regex) {
      // A pattern with alternatives can match at one start in several
      // lengths, and the engine answers with the first alternative only:
      // for *a|ab* in *ab* that is *a*, which runs into a word. This one
      // finds, at a start, the first alternative that ends where a word
      // does (the group is what was found); a literal has one length only.
      RE2::Options tail_options = options;
      // The fixed class adds its own share to the program of the query.
      tail_options.set_max_mem(k_program_limit * 3);
      auto tail = std::make_unique<RE2>("(" + source + ")(?-i:\\z|" + non_word_class() + ")", tail_options);
      if (!tail->ok()) {
        if (tail->error_code() == RE2::ErrorPatternTooLarge)
          return failure("Invalid regular expression: Compiled regex exceeds size limit of 4194304 bytes.");
        return failure("Invalid regular expression: " + error_detail(tail->error()));
      }
      compiled.m_tail = std::move(tail);
    }
  }
  return compiled;
}

void TextExpression::matches(std::string_view line, std::vector<std::pair<std::size_t, std::size_t>>& out) const {
  std::size_t at = 0;
  while (at <= line.size()) {
    re2::StringPiece found;
    if (!m_expression->Match(re2::StringPiece(line.data(), line.size()), at, line.size(), RE2::UNANCHORED, &found, 1))
      return;
    const std::size_t start = static_cast<std::size_t>(found.data() - line.data());
    std::size_t end = start + found.size();
    bool whole = !m_bounded_start || !word_before(line, start);
    if (whole && m_bounded_end && word_after(line, end)) {
      // Another alternative at the same start may end on a word's end.
      re2::StringPiece tail[2];
      whole = m_tail &&
              m_tail->Match(re2::StringPiece(line.data(), line.size()), start, line.size(), RE2::ANCHOR_START, tail, 2);
      if (whole) {
        end = static_cast<std::size_t>(tail[1].data() - line.data()) + tail[1].size();
        found = tail[1];
      }
    }
    if (found.empty() || !whole) {
      // An empty match, or one inside a word: go on one character further.
      if (start >= line.size()) return;
      at = next_character(line, start);
      continue;
    }
    out.emplace_back(start, end);
    at = end;
  }
}

namespace {

// The entry of one matching line, `found` its matches (never empty).
TextMatch line_match(std::string_view line, std::size_t number,
                     const std::vector<std::pair<std::size_t, std::size_t>>& found) {
  const auto [first_start, first_end] = found.front();
  const bool cut_left = first_start >= 61;
  std::size_t start;
  if (cut_left) {
    start = first_start - 60;
  } else {
    std::size_t indent = 0;
    while (indent < line.size()) {
      auto c = base::unicode::decode(line, indent);
      if (!c || !base::unicode::is_white_space(c->value)) break;
      indent += c->length;
    }
    start = std::min(first_start, indent);
  }
  while (start > 0 && is_continuation(line[start])) --start;
  std::size_t end = std::min(start + 300, line.size());
  while (end < line.size() && is_continuation(line[end])) ++end;

  TextMatch match;
  const std::size_t prefix = cut_left ? std::string_view("…").size() : 0;
  if (cut_left) match.text = "…";
  match.text += line.substr(start, end - start);
  for (const auto& [s, e] : found)
    if (s >= start && e <= end) match.ranges.emplace_back(s - start + prefix, e - start + prefix);
  match.line = static_cast<std::uint32_t>(std::min<std::size_t>(number, UINT32_MAX));
  match.column = characters(line.substr(0, first_start));
  match.length = characters(line.substr(first_start, first_end - first_start));
  return match;
}

std::string_view without_return(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::size_t TextExpression::candidate(std::string_view text, std::size_t at) const {
  if (!m_literal.empty()) {
    const void* found = ::memmem(text.data() + at, text.size() - at, m_literal.data(), m_literal.size());
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : std::string_view::npos;
  }
  re2::StringPiece found;
  if (!m_scan->Match(re2::StringPiece(text.data(), text.size()), at, text.size(), RE2::UNANCHORED, &found, 1))
    return std::string_view::npos;
  return static_cast<std::size_t>(found.data() - text.data());
}

bool TextExpression::scans(std::string_view text) const {
  if (!m_literal.empty()) return true;
  if (!m_scan) return false;
  // "$" before "\r\n" ends a line that the whole-text scan sees go on.
  return !m_scan_plain_ends || text.find('\r') == std::string_view::npos;
}

std::vector<TextMatch> match_lines(std::string_view text, const TextExpression& expression, std::size_t limit) {
  std::vector<TextMatch> result;
  limit = std::max<std::size_t>(limit, 1);
  std::vector<std::pair<std::size_t, std::size_t>> found;
  if (!expression.scans(text)) {
    const std::vector<std::string_view> lines = base::unicode::lines(text);
    for (std::size_t number = 0; number < lines.size(); ++number) {
      if (result.size() >= limit) break;
      found.clear();
      expression.matches(lines[number], found);
      if (!found.empty()) result.push_back(line_match(lines[number], number, found));
    }
    return result;
  }
  // The whole text is scanned for the next place a match can start, and
  // only the line around it is matched alone: lines without a match cost no
  // call into the engine, and the text is split nowhere else.
  std::size_t at = 0;       // Where the scan goes on: past the last line matched.
  std::size_t counted = 0;  // Line feeds before here are in `number`.
  std::size_t number = 0;
  while (at < text.size() && result.size() < limit) {
    const std::size_t hit = expression.candidate(text, at);
    if (hit == std::string_view::npos) break;
    const char* feed_before = hit > at ? static_cast<const char*>(::memrchr(text.data() + at, '\n', hit - at)) : nullptr;
    const std::size_t begin = feed_before ? static_cast<std::size_t>(feed_before - text.data()) + 1 : at;
    const char* feed_after = hit < text.size() ? static_cast<const char*>(std::memchr(text.data() + hit, '\n', text.size() - hit)) : nullptr;
    const std::size_t end = feed_after ? static_cast<std::size_t>(feed_after - text.data()) : text.size();
    number += static_cast<std::size_t>(std::count(text.data() + counted, text.data() + begin, '\n'));
    counted = begin;
    const std::string_view line = without_return(text.substr(begin, end - begin));
    found.clear();
    expression.matches(line, found);
    if (!found.empty()) result.push_back(line_match(line, number, found));
    at = end + 1;
  }
  return result;
}

Result<TextResults> search_text(const stdfs::path& root, const std::vector<SearchFile>& files, const TextQuery& query,
                                const std::atomic<bool>& cancel) {
  const unsigned processors = std::thread::hardware_concurrency();
  const std::size_t threads = processors == 0 ? 2 : std::clamp<std::size_t>(processors, 2, 8);
  return search_text(root, files, query, cancel, threads);
}

namespace {

// The files of the index are handed out in runs of this many, in index
// order, to whichever worker is free: a run of large files then holds up
// one worker for a while, not a fixed share of the index.
constexpr std::size_t k_run = 16;

// One run: what its worker found, once done.
struct Run {
  std::vector<TextFile> files;
  std::size_t lines = 0;
  bool done = false;
};

}  // namespace

Result<TextResults> search_text(const stdfs::path& root, const std::vector<SearchFile>& files, const TextQuery& query,
                                const std::atomic<bool>& cancel, std::size_t threads) {
  TextExpression expression = TRY(TextExpression::compile(query));
  TextResults results;
  if (files.empty()) return results;
  threads = std::clamp<std::size_t>(threads, 1, 8);
  const std::size_t runs = (files.size() + k_run - 1) / k_run;
  threads = std::min(threads, runs);
  std::vector<Run> found(runs);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> full{false};
  // Guarded by `lock`: the runs before `settled` are done and their files,
  // cut at the cap, are in `results`. `settled_runs` and `settled_lines`
  // repeat `settled` and the lines kept, for the workers to read unlocked.
  std::mutex lock;
  std::size_t settled = 0;
  std::atomic<std::size_t> settled_runs{0};
  std::atomic<std::size_t> settled_lines{0};

  // Runs are settled strictly in index order and the cap is applied as
  // they are, so the kept lines are the first 5,000 in index order and the
  // first 5,001 are always gathered: what is kept and the truncation do not
  // depend on the threads' timing.
  auto settle = [&](std::size_t number, std::vector<TextFile> run_files, std::size_t lines) {
    {
      std::lock_guard guard(lock);
      found[number].files = std::move(run_files);
      found[number].lines = lines;
      found[number].done = true;
      while (settled < runs && found[settled].done && !results.truncated) {
        for (TextFile& file : found[settled].files) {
          if (results.hits >= k_hit_cap) {
            results.truncated = true;
            break;
          }
          if (results.hits + file.matches.size() > k_hit_cap) {
            file.matches.resize(k_hit_cap - results.hits);
            results.truncated = true;
          }
          results.hits += file.matches.size();
          results.files.push_back(std::move(file));
          if (results.truncated) break;
        }
        found[settled].files = {};
        ++settled;
      }
      settled_lines.store(results.hits, std::memory_order_relaxed);
      settled_runs.store(settled, std::memory_order_release);
      if (results.truncated) full.store(true, std::memory_order_relaxed);
    }
  };

  auto work = [&] {
    std::string buffer;
    for (;;) {
      if (cancel.load(std::memory_order_relaxed) || full.load(std::memory_order_relaxed)) return;
      const std::size_t number = next.fetch_add(1, std::memory_order_relaxed);
      if (number >= runs) return;
      std::vector<TextFile> run_files;
      std::size_t own = 0;
      try {
        const std::size_t begin = number * k_run;
        const std::size_t end = std::min(files.size(), begin + k_run);
        for (std::size_t i = begin; i < end; ++i) {
          if (cancel.load(std::memory_order_relaxed)) break;
          // The lines before this run count once all of them are settled.
          const bool known = settled_runs.load(std::memory_order_acquire) == number;
          const std::size_t counted = (known ? settled_lines.load(std::memory_order_relaxed) : 0) + own;
          if (counted > k_hit_cap) break;
          auto text = read_text_file(root / files[i].path, buffer);
          if (!text) continue;
          std::vector<TextMatch> lines = match_lines(*text, expression, k_hit_cap + 1 - counted);
          if (lines.empty()) continue;
          own += lines.size();
          run_files.push_back(TextFile{std::move(lines), i});
        }
      } catch (...) {
        // A broken invariant loses this run's results only.
        run_files.clear();
        own = 0;
      }
      settle(number, std::move(run_files), own);
    }
  };

  std::vector<std::thread> workers;
  workers.reserve(threads);
  std::optional<std::system_error> refused;
  for (std::size_t number = 0; number < threads; ++number) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error& error) {
      refused = error;
      break;
    }
  }
  // The workers that did start take every run between them; only a search
  // that could start none fails.
  if (workers.empty() && refused) return failure(os_error(refused->code().value()));
  for (std::thread& worker : workers) worker.join();
  return results;
}

}  // namespace desktop::files::fs
