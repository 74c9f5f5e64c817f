// The text search's expression, its workers and the snippets of one line.
#include "desktop/files/fs/search.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

#include <re2/re2.h>
#include <unicode/uchar.h>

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
  if (query.whole_word) {
    const auto first = first_character(query.pattern);
    const auto last = last_character(query.pattern);
    compiled.m_bounded_start = first && word_character(*first);
    compiled.m_bounded_end = last && word_character(*last);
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
    const std::size_t end = start + found.size();
    const bool whole = (!m_bounded_start || !word_before(line, start)) && (!m_bounded_end || !word_after(line, end));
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

std::vector<TextMatch> match_lines(std::string_view text, const TextExpression& expression, std::size_t limit) {
  std::vector<TextMatch> result;
  limit = std::max<std::size_t>(limit, 1);
  std::vector<std::pair<std::size_t, std::size_t>> found;
  const std::vector<std::string_view> lines = base::unicode::lines(text);
  for (std::size_t number = 0; number < lines.size(); ++number) {
    if (result.size() >= limit) break;
    const std::string_view line = lines[number];
    found.clear();
    expression.matches(line, found);
    if (found.empty()) continue;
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
    result.push_back(std::move(match));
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

// What one chunk's worker has found so far, read by the workers of later
// chunks to learn whether the lines before them already fill the cap.
struct ChunkState {
  std::atomic<std::size_t> lines{0};
  std::atomic<bool> done{false};
};

}  // namespace

Result<TextResults> search_text(const stdfs::path& root, const std::vector<SearchFile>& files, const TextQuery& query,
                                const std::atomic<bool>& cancel, std::size_t threads) {
  TextExpression expression = TRY(TextExpression::compile(query));
  TextResults results;
  if (files.empty()) return results;
  threads = std::clamp<std::size_t>(threads, 1, 8);
  const std::size_t chunk = std::max<std::size_t>(1, (files.size() + threads - 1) / threads);
  const std::size_t chunks = (files.size() + chunk - 1) / chunk;
  std::vector<ChunkState> states(chunks);
  std::vector<std::vector<TextFile>> found(chunks);

  // A worker stops early only once the lines of the chunks before it, all
  // finished, and its own pass the cap: the first 5,001 matching lines in
  // index order are then always gathered, so the kept lines and the
  // truncation do not depend on the threads' timing.
  auto work = [&](std::size_t number) {
    ChunkState& state = states[number];
    struct Done {
      ChunkState& state;
      ~Done() { state.done.store(true, std::memory_order_release); }
    } done{state};
    try {
      std::size_t own = 0;
      const std::size_t begin = number * chunk;
      const std::size_t end = std::min(files.size(), begin + chunk);
      for (std::size_t i = begin; i < end; ++i) {
        if (cancel.load(std::memory_order_relaxed)) return;
        std::size_t before = 0;
        bool known = true;
        for (std::size_t j = 0; j < number && known; ++j) {
          if (!states[j].done.load(std::memory_order_acquire)) known = false;
          before += states[j].lines.load(std::memory_order_relaxed);
        }
        const std::size_t counted = (known ? before : 0) + own;
        if (counted > k_hit_cap) return;
        auto text = text_file(root / files[i].path);
        if (!text) continue;
        std::vector<TextMatch> lines = match_lines(*text, expression, k_hit_cap + 1 - counted);
        if (lines.empty()) continue;
        own += lines.size();
        state.lines.store(own, std::memory_order_relaxed);
        found[number].push_back(TextFile{std::move(lines), i});
      }
    } catch (...) {
      // A broken invariant loses this chunk's results only.
      found[number].clear();
      state.lines.store(0, std::memory_order_relaxed);
    }
  };

  std::vector<std::thread> workers;
  workers.reserve(chunks);
  std::optional<std::system_error> refused;
  for (std::size_t number = 0; number < chunks; ++number) {
    try {
      workers.emplace_back(work, number);
    } catch (const std::system_error& error) {
      refused = error;
      break;
    }
  }
  for (std::thread& worker : workers) worker.join();
  if (refused) return failure(os_error(refused->code().value()));

  // The first 5,000 lines in index order are kept; any line past them
  // marks the result truncated.
  std::size_t total = 0;
  for (std::vector<TextFile>& chunk_files : found) {
    for (TextFile& file : chunk_files) {
      if (total >= k_hit_cap) {
        results.truncated = true;
        break;
      }
      if (total + file.matches.size() > k_hit_cap) {
        file.matches.resize(k_hit_cap - total);
        results.truncated = true;
      }
      total += file.matches.size();
      results.files.push_back(std::move(file));
    }
    if (results.truncated) break;
  }
  results.hits = total;
  return results;
}

}  // namespace desktop::files::fs
