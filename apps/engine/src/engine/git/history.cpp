// The history: git log with NUL-separated records of seven fields.
#include "engine/git/history.h"

#include <charconv>

#include <fmt/format.h>

#include "base/json/writer.h"
#include "base/text.h"
#include "engine/git/run.h"

namespace engine::git {

namespace asio = boost::asio;

// A signed decimal with at most one sign, digits only, in range; else 0.
static std::int64_t history_time(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // Digits are checked after one sign is gone, so "+-5" gives 0 instead of being read as -5. An
  // empty text or a lone sign gives 0 as well.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return 0;
  // Read with the sign, so that the most negative value still fits.
  std::string signed_text = (negative ? "-" : "") + std::string(digits);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
  // A number too large for 64 bits is reported as an error by from_chars and ends as 0, not as a
  // clipped value.
  if (error != std::errc() || end != signed_text.data() + signed_text.size())
    return 0;
  return value;
}

// Trailing white space (Unicode's) removed; leading kept.
static std::string history_trim_end(std::string_view text) {
  std::string_view trimmed = unicode::trim(text);
  if (trimmed.empty())
    return {};
  // `trimmed` is a view into `text`, so its offset plus its length is where the kept part ends.
  // For "  a b \n" that is 2 + 3 = 5, and the two leading blanks stay.
  std::size_t end = static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size();
  return std::string(text.substr(0, end));
}

// Cuts one record at each 0x1F byte. The field positions used below follow the order of the
// --format argument in history_body, so the two must change together.
static std::optional<Commit> history_record(std::string_view record) {
  while (record.starts_with('\n'))
    record.remove_prefix(1);
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  for (;;) {
    std::size_t end = record.find('\x1f', at);
    if (end == std::string_view::npos) {
      fields.push_back(record.substr(at));
      break;
    }
    fields.push_back(record.substr(at, end - at));
    at = end + 1;
  }
  // The loop pushes at least one field, so fields[0] exists even for an empty record. Six fields
  // are enough because the seventh, the body, is optional.
  if (fields[0].empty() || fields.size() < 6)
    return std::nullopt;
  Commit commit;
  commit.hash = std::string(fields[0]);
  std::string_view parents = fields[1];
  // "a b" gives two parents. An empty field makes one pass that adds nothing, which leaves a root
  // commit without parents.
  for (std::size_t from = 0; from <= parents.size();) {
    std::size_t space = parents.find(' ', from);
    if (space == std::string_view::npos)
      space = parents.size();
    if (space > from)
      commit.parents.emplace_back(parents.substr(from, space - from));
    from = space + 1;
  }
  commit.author = std::string(fields[2]);
  commit.email = std::string(fields[3]);
  commit.time = history_time(fields[4]);
  commit.subject = std::string(fields[5]);
  if (fields.size() > 6)
    commit.body = history_trim_end(fields[6]);
  return commit;
}

// Decodes the whole output first, so every text in a Commit is valid UTF-8. The NUL and 0x1F
// separators are plain ASCII and survive the decoding.
std::vector<Commit> parse_history(std::string_view output) {
  std::string text = json::lossy_utf8(output);
  std::vector<Commit> commits;
  std::size_t at = 0;
  for (;;) {
    std::size_t end = text.find('\0', at);
    std::string_view record =
        std::string_view(text).substr(at, end == std::string::npos ? std::string::npos : end - at);
    // The empty piece after a final NUL has no hash, so history_record turns it down here.
    if (std::optional<Commit> commit = history_record(record))
      commits.push_back(std::move(*commit));
    if (end == std::string::npos)
      break;
    at = end + 1;
  }
  return commits;
}

static asio::awaitable<Result<std::vector<Commit>>> history_body(std::filesystem::path folder, std::uint64_t skip) {
  // "--" after HEAD makes git read HEAD as a revision, even when a file of that name exists.
  std::vector<std::string> arguments = {
      "log",
      "-z",
      "--format=%H%x1f%P%x1f%an%x1f%ae%x1f%at%x1f%s%x1f%b",
      fmt::format("--skip={}", skip),
      fmt::format("--max-count={}", history_page),
      "HEAD",
      "--",
  };
  asio::awaitable<Result<Captured>> logging =
      git::exec(std::move(folder), std::move(arguments), std::nullopt, local_seconds, output_cap);
  Result<Captured> logged = co_await std::move(logging);
  if (!logged)
    co_return std::unexpected(std::move(logged).error());
  co_return git::parse_history(logged->stdout);
}

Result<std::vector<Commit>> history(const std::filesystem::path& folder, std::uint64_t skip) {
  return git::run(history_body(folder, skip));
}

std::string shorten(std::string_view text) {
  if (text.ends_with('\r'))
    text.remove_suffix(1);
  std::size_t characters = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // Tested only while bytes remain: a text of exactly 2000 characters comes back whole, and the
    // 2001st character triggers the cut. `at` stands on a character boundary, so no UTF-8 sequence
    // is split.
    if (characters == line_characters)
      return std::string(text.substr(0, at)) + "\xE2\x80\xA6";
    std::optional<unicode::CodePoint> point = unicode::decode(text, at);
    // A byte that does not decode counts as one character and moves on by one, so the loop ends on
    // invalid text too.
    at += point ? point->length : 1;
    ++characters;
  }
  return std::string(text);
}

}  // namespace engine::git
