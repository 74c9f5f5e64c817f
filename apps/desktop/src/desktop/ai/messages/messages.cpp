/*
 * Turns the data of an AI thread into what its panel shows: message times, status and metrics
 * lines, counts of activities, and text with Markdown hard breaks. It also decides which code
 * blocks read as a single shell command and what following a link does. Most functions are pure
 * and take the current time as an argument; the Clock overloads only call the clock and pass the
 * result on. BreakConverter is the stateful part: it carries an undecided line break from one
 * extend call to the next, and closing supplies what is still held. A link passes through
 * safe_target, project_link and files::fs::checked_path, in that order, before it can open a
 * project file.
 */
#include "desktop/ai/messages/messages.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "base/json/reader.h"
#include "base/text.h"
#include "desktop/ai/model.h"
#include "desktop/ai/status.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop/ai/work/work.h"
#include "desktop/files/files.h"
#include "desktop/files/fs/access.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/copy_button.h"

namespace desktop::ai::messages {

namespace {

namespace protocol = engine::protocol;

// Indexed by tm_mon, which counts from 0, so the order must stay January to December.
constexpr std::array<const char*, 12> k_months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "3:07 PM": the hour 1 to 12 unpadded, the minutes padded.
std::string message_clock_text(const std::tm& local) {
  // Hours 0 and 12 both leave remainder 0 and show as 12; 15 shows as 3.
  const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  return fmt::format("{}:{:02} {}", hour, local.tm_min, local.tm_hour < 12 ? "AM" : "PM");
}

// Gives nullopt when the value does not fit time_t or localtime_r fails. The month check at the
// end lets message_time index k_months without a test of its own.
std::optional<std::tm> message_local_time(std::int64_t time) {
  if (time > std::numeric_limits<std::time_t>::max() || time < std::numeric_limits<std::time_t>::min())
    return std::nullopt;
  const std::time_t at = static_cast<std::time_t>(time);
  std::tm local{};
  if (!localtime_r(&at, &local))
    return std::nullopt;
  if (local.tm_mon < 0 || local.tm_mon > 11)
    return std::nullopt;
  return local;
}

// The line feed is absent because extend treats it as the end of a line. The carriage return is
// present, so a line holding only "\r" still counts as blank.
bool break_blank_byte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A number of up to 32 bits in decimal digits only; a larger one counts as
// the largest.
std::optional<std::uint32_t> digits_value(std::string_view text) {
  // Empty text and signs are refused, so "a.rs:" and "a.rs:+3" carry no line number.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Stopping here keeps value within 32 bits before each multiplication, so the 64-bit sum
    // cannot overflow however long the text is.
    if (value > std::numeric_limits<std::uint32_t>::max())
      return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(value);
}

// Decodes "a%20b" to "a b". An escape that is cut short or has bad digits stays as written, so
// "100%" is unchanged. The bytes are made valid UTF-8 only at the end, because one character may
// be spread over several escapes.
std::string percent_decoded(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = base::json::hex_value(text[i + 1]);
      const int low = base::json::hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
      // "+" and one digit also reads as a byte.
      if (text[i + 1] == '+' && low >= 0) {
        bytes += static_cast<char>(low);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return base::unicode::lossy(bytes);
}

// The first range includes tab and line feed, which is how shell_command comes to refuse code of
// more than one line.
bool invisible_character(std::uint32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x61C || c == 0x180E ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
         c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE007F);
}

// Each noun must form its plural with a plain "s", since activity_counts appends one. The return
// after the switch serves a value outside the listed kinds.
std::string_view activity_noun(protocol::ActivityKind kind) {
  switch (kind) {
    case protocol::ActivityKind::Tool:
      return "tool call";
    case protocol::ActivityKind::Command:
      return "command";
    case protocol::ActivityKind::File:
      return "file action";
    case protocol::ActivityKind::Test:
      return "test command";
    case protocol::ActivityKind::Skill:
      return "skill";
    case protocol::ActivityKind::Mcp:
      return "MCP call";
    case protocol::ActivityKind::Subagent:
      return "subagent";
  }
  return "tool call";
}

}  // namespace

std::int64_t panel_now() { return thread_view::now(); }

// The text grows with distance from now: "3:07 PM" for the same day, "Mar 5, 3:07 PM" for the same
// year, and the year as well otherwise. A time of zero or less means no time is known and gives
// nullopt.
std::optional<std::string> message_time(std::int64_t time, std::int64_t now) {
  if (time <= 0)
    return std::nullopt;
  const std::optional<std::tm> local = message_local_time(time);
  const std::optional<std::tm> today = message_local_time(now);
  if (!local || !today)
    return std::nullopt;
  const char* month = k_months[static_cast<std::size_t>(local->tm_mon)];
  // tm_yday repeats every year, so the year has to match too.
  if (local->tm_year == today->tm_year && local->tm_yday == today->tm_yday)
    return message_clock_text(*local);
  if (local->tm_year == today->tm_year)
    return fmt::format("{} {}, {}", month, local->tm_mday, message_clock_text(*local));
  // tm_year counts from 1900, so 125 is 2025. Widening before the addition keeps an extreme year
  // from overflowing int.
  return fmt::format("{} {}, {}, {}", month, local->tm_mday, static_cast<std::int64_t>(local->tm_year) + 1900,
                     message_clock_text(*local));
}

std::optional<std::string> message_time(std::int64_t time, Clock clock) { return message_time(time, clock()); }

// The elapsed time is added only while the thread is working and its turn has a start. After 65
// seconds it reads "1:05", after 3725 seconds "1:02:05".
StatusLine status_line(const Thread& thread, std::int64_t now) {
  StatusLine line{thread.status.empty() ? std::string("Working") : thread.status, run_state(thread)};
  if (line.state == RunState::Working && thread.turn_started > 0) {
    // A clock that reads earlier than the turn's start counts as zero elapsed, not as a negative
    // time.
    const std::int64_t elapsed = std::max<std::int64_t>(0, now - thread.turn_started);
    if (elapsed >= 3600)
      line.text += fmt::format(" · {}:{:02}:{:02}", elapsed / 3600, elapsed % 3600 / 60, elapsed % 60);
    else
      line.text += fmt::format(" · {}:{:02}", elapsed / 60, elapsed % 60);
  }
  return line;
}

StatusLine status_line(const Thread& thread, Clock clock) { return status_line(thread, clock()); }

// Shows the two largest units and drops the rest: 125 gives "2m 5s", and 3725 gives "1h 2m"
// without its 5 seconds.
std::string duration(std::int64_t seconds) {
  if (seconds < 60)
    return fmt::format("{}s", seconds);
  if (seconds < 3600)
    return fmt::format("{}m {}s", seconds / 60, seconds % 60);
  return fmt::format("{}h {}m", seconds / 3600, seconds % 3600 / 60);
}

// Reads the turn number in front of the first colon, so "12:abc" gives 12. The whole prefix must
// be a number that fits 64 bits; otherwise there is no turn.
std::optional<std::uint64_t> reply_turn(std::string_view provider_id) {
  const std::size_t colon = provider_id.find(':');
  if (colon == std::string_view::npos)
    return std::nullopt;
  std::string_view number = provider_id.substr(0, colon);
  // std::from_chars accepts no leading plus sign, so it is removed first.
  if (number.starts_with('+'))
    number.remove_prefix(1);
  if (number.empty())
    return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size())
    return std::nullopt;
  return value;
}

// Joins the reply's duration and its token counts with " · ", leaving out what is unknown.
// position counts from the start of the thread, while thread.messages, which must be set, begins
// at history_start.
std::optional<TurnMetrics> turn_metrics(const Thread& thread, std::uint64_t position, const Message& message) {
  const std::vector<Message>& loaded = *thread.messages;
  std::vector<std::string> parts;
  // The turn's start: the nearest prompt before the reply among the loaded
  // messages.
  std::int64_t start = 0;
  if (position >= thread.history_start) {
    // With history_start 100 and position 103 the scan begins at index 3 and looks at 2, 1 and 0.
    // A position past the loaded messages is cut to their count, so the scan starts from the last
    // one.
    std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(position - thread.history_start, loaded.size()));
    while (at > 0) {
      --at;
      if (loaded[at].role == Role::User) {
        start = loaded[at].time;
        break;
      }
    }
  }
  // A start of 0 means no prompt was found or its time is unset. Requiring ended to be no earlier
  // than start also keeps duration from getting a negative value.
  if (start >= 1 && message.ended >= start)
    parts.push_back(duration(message.ended - start));
  std::optional<std::string> tooltip;
  if (message.provider_id)
    if (const std::optional<std::uint64_t> turn = reply_turn(*message.provider_id)) {
      const auto found = thread.turn_tokens.find(*turn);
      if (found != thread.turn_tokens.end()) {
        const engine::usage::TokenTotals& totals = found->second;
        const std::pair<const std::optional<std::uint64_t>*, const char*> counts[] = {
            {&totals.input, "in"}, {&totals.output, "out"}, {&totals.cached, "cached"}};
        // The test is whether the count is present, so a reported zero is still shown.
        for (const auto& [count, word] : counts)
          if (*count)
            parts.push_back(fmt::format("{} {}", files::grouped(**count), word));
        tooltip = totals.scope;
      }
    }
  // A tooltip without any duration or count is not worth a line, so the scope alone gives nullopt.
  if (parts.empty())
    return std::nullopt;
  std::string summary;
  for (const std::string& part : parts) {
    if (!summary.empty())
      summary += " · ";
    summary += part;
  }
  return TurnMetrics{std::move(summary), std::move(tooltip)};
}

// ---------------------------------------------------------------------------
// Hard breaks

void BreakConverter::extend(std::string_view more) {
  // Accepts text in pieces cut at any byte. A line feed after ordinary text is not written at
  // once, since only the next line tells whether it becomes a hard break. For "a\nb", "a" is
  // written, the line feed waits, and "b" settles it, giving "a  \nb". m_consumed counts input
  // bytes, which differ from the output's length once spaces are added.
  m_consumed += more.size();
  for (std::size_t i = 0; i < more.size();) {
    const char c = more[i];
    if (c == '\n') {
      end_line();
      ++i;
      continue;
    }
    // The plain run up to the next line feed goes in one piece once the
    // line's head is known.
    if (!m_pending && m_filled && m_head.size() >= 3) {
      // The run is never empty, because the current byte is not a line feed, so run.back() is
      // valid. A run of one byte takes the earlier m_last as its byte before last.
      const std::size_t end = std::min(more.find('\n', i), more.size());
      const std::string_view run = more.substr(i, end - i);
      m_out.append(run);
      m_line_length += run.size();
      m_before_last = run.size() >= 2 ? run[run.size() - 2] : m_last;
      m_last = run.back();
      i = end;
      continue;
    }
    // Leading blanks stay out of the head, so an indented fence is still recognised. They do count
    // towards the line's length and are written like other bytes.
    if (m_filled || !break_blank_byte(c)) {
      m_filled = true;
      if (m_head.size() < 3)
        m_head += c;
    }
    m_before_last = m_last;
    m_last = c;
    ++m_line_length;
    // While a break is pending, bytes go to m_held, not m_out, because the break has to be written
    // before them.
    if (m_pending) {
      m_held += c;
      settle_pending();
    } else {
      m_out += c;
    }
    ++i;
  }
}

// Returns whether the line's head settles the question, and sets fence only then. "``" may still
// grow into "```" and an empty head may belong to a blank line, so both wait; "`a" can be no fence
// and is settled at once.
bool BreakConverter::fence_decided(bool& fence) const {
  if (m_head.size() >= 3) {
    fence = m_head == "```" || m_head == "~~~";
    return true;
  }
  if (m_head.empty())
    return false;
  const char mark = m_head.front();
  if ((mark == '`' || mark == '~') && std::all_of(m_head.begin(), m_head.end(), [&](char c) { return c == mark; }))
    return false;
  fence = false;
  return true;
}

// Called after each held byte. A fence or blank line needs no hard break before it, so the two
// spaces are added only when the next line is ordinary text.
void BreakConverter::settle_pending() {
  bool fence = false;
  if (!fence_decided(fence))
    return;
  // A head of three bytes means the line is not blank; so does any head.
  m_out += fence ? "\n" : "  \n";
  m_out += m_held;
  m_held.clear();
  m_pending = false;
}

void BreakConverter::end_line() {
  const bool fence = m_head.size() >= 3 && (m_head == "```" || m_head == "~~~");
  const bool blank = !m_filled;
  // The line ended before its head settled the earlier break. In "a\n\nb" it is blank and the
  // break stays plain; in "a\n``\n" it is short text and the break gets its two spaces.
  if (m_pending) {
    m_out += !fence && !blank ? "  \n" : "\n";
    m_out += m_held;
    m_held.clear();
    m_pending = false;
  }
  // Flipped before the test below, so the opening fence line already counts as inside. The closing
  // line is kept plain by the separate fence test.
  if (fence)
    m_in_fence = !m_in_fence;
  // Two trailing spaces or a backslash already make a hard break in Markdown, so such a line gets
  // nothing more.
  const bool two_spaces = m_line_length >= 2 && m_last == ' ' && m_before_last == ' ';
  const bool backslash = m_line_length >= 1 && m_last == '\\';
  if (!m_in_fence && !fence && !blank && !two_spaces && !backslash)
    m_pending = true;
  else
    m_out += '\n';
  // Only the state of the finished line is reset; m_pending and m_in_fence carry over to the next
  // one.
  m_head.clear();
  m_filled = false;
  m_line_length = 0;
  m_last = 0;
  m_before_last = 0;
}

// Gives what would follow output() if the text ended now, without changing the converter, so a
// later extend can still decide the break differently. After "a\n" it is a plain line feed; after
// "a\n``" it is the hard break and the held "``".
std::string BreakConverter::closing() const {
  if (!m_pending)
    return {};
  const bool fence = m_head.size() >= 3 && (m_head == "```" || m_head == "~~~");
  std::string tail = !fence && m_filled ? "  \n" : "\n";
  tail += m_held;
  return tail;
}

std::string hard_breaks(std::string_view text) {
  BreakConverter converter;
  converter.extend(text);
  std::string out = converter.output();
  // Without this the last line feed, and any bytes held behind it, would be missing.
  out += converter.closing();
  return out;
}

// ---------------------------------------------------------------------------
// Lines, commands and links

std::string one_line(std::string_view text) {
  // Trims every line, drops the empty ones and joins the rest with single spaces: " a \n\n b"
  // becomes "a b".
  std::string out;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = base::unicode::trim(text.substr(0, end));
    if (!line.empty()) {
      if (!out.empty())
        out += ' ';
      out.append(line);
    }
    // The extra byte is the line feed; the last line may have none, and removing more than is left
    // would be undefined.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return out;
}

// Returns the trimmed code when it is one complete line in a listed shell language, else nullopt.
// The language name must match exactly, including case.
std::optional<std::string> shell_command(std::optional<std::string_view> language, std::string_view code) {
  static constexpr std::array<std::string_view, 7> k_shells = {"sh",    "zsh",   "bash",      "fish",
                                                                "pwsh",  "shell", "powershell"};
  if (!language || std::find(k_shells.begin(), k_shells.end(), *language) == k_shells.end())
    return std::nullopt;
  const std::string_view trimmed = base::unicode::trim(code);
  // A trailing backslash continues the command on a next line that is not there.
  if (trimmed.empty() || trimmed.back() == '\\')
    return std::nullopt;
  for (std::size_t at = 0; at < trimmed.size();) {
    const std::optional<base::unicode::CodePoint> point = base::unicode::decode(trimmed, at);
    // Bytes that are not UTF-8 cannot be shown as the user would type them.
    if (!point || invisible_character(point->value))
      return std::nullopt;
    at += point->length;
  }
  return std::string(trimmed);
}

namespace {

// The length of the scheme `text` begins with ("javascript" of
// "javascript:x"): a letter, then letters, digits, "+", "-" or ".", then
// ":"; 0 when it begins with none. A lone letter is a drive ("C:").
std::size_t scheme_length(std::string_view text) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.empty() || !letter(text[0]))
    return 0;
  std::size_t at = 1;
  while (at < text.size() && (letter(text[at]) || (text[at] >= '0' && text[at] <= '9') || text[at] == '+' ||
                              text[at] == '-' || text[at] == '.'))
    ++at;
  return at < text.size() && text[at] == ':' && at > 1 ? at : 0;
}

}  // namespace

// Turns a link target into a path relative to root, with an optional zero-based line and column.
// With root "/p", "src/a.rs:12:5" gives "src/a.rs" at (11, 4). It works on the text alone and
// never asks whether the file exists.
std::optional<ProjectLink> project_link(std::string_view target, const std::filesystem::path& root) {
  std::string_view text = target;
  if (text.size() > 6 && text.starts_with("file://")) {
    text.remove_prefix(7);
    // A file address names a file of this machine only with an empty host or
    // "localhost"; "file://host/path" is another machine's file, not this
    // project's "host/path".
    constexpr std::string_view k_localhost = "localhost";
    if (text.size() > k_localhost.size() && text[k_localhost.size()] == '/' &&
        std::equal(k_localhost.begin(), k_localhost.end(), text.begin(),
                   [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b); }))
      text.remove_prefix(k_localhost.size());
    if (!text.starts_with('/'))
      return std::nullopt;
  }
  if (text.find("://") != std::string_view::npos || text.starts_with("mailto:"))
    return std::nullopt;
  // Other schemes ("javascript:", "data:") name no file; a name followed by
  // a line number ("a.rs:12") is no scheme. A home-relative "~/…" names a
  // file outside the project, and "-x" an option, not a path.
  if (const std::size_t colon = scheme_length(text);
      colon > 0 && (colon + 1 >= text.size() || text[colon + 1] < '0' || text[colon + 1] > '9'))
    return std::nullopt;
  if (text.starts_with('~') || text.starts_with('-'))
    return std::nullopt;
  // The fragment is cut off below, but "#L12" is still read from this copy.
  const std::string_view unsliced = text;
  // Cutting comes before decoding, so "%23" and "%3F" end up as "#" and "?" within the file name.
  const std::string_view path_text = text.substr(0, std::min(text.find_first_of("?#"), text.size()));
  std::string path = percent_decoded(path_text);

  // ":12:5" suffixes: at most two numbers, the earlier the line.
  std::vector<std::uint32_t> numbers;
  // Suffixes come off from the right and go in at the front: "a.rs:12:5" yields 5, then 12,
  // leaving {12, 5}. A colon not followed by digits alone stays part of the name.
  while (numbers.size() < 2) {
    const std::size_t colon = path.rfind(':');
    if (colon == std::string::npos)
      break;
    const std::optional<std::uint32_t> value = digits_value(std::string_view(path).substr(colon + 1));
    if (!value)
      break;
    numbers.insert(numbers.begin(), *value);
    path.resize(colon);
  }
  // A fragment counts only when there was no colon suffix. For "#L12C5" the loop reads 12, skips
  // the "C" and reads 5.
  if (numbers.empty()) {
    const std::size_t hash = unsliced.find('#');
    if (hash != std::string_view::npos && hash + 1 < unsliced.size() && unsliced[hash + 1] == 'L') {
      std::string_view anchor = unsliced.substr(hash + 2);
      while (numbers.size() < 2) {
        const std::size_t end =
            std::min(std::string_view::size_type(
                         std::find_if(anchor.begin(), anchor.end(), [](char c) { return c < '0' || c > '9'; }) -
                         anchor.begin()),
                     anchor.size());
        const std::string_view piece = anchor.substr(0, end);
        if (piece.empty())
          break;
        const std::optional<std::uint32_t> value = digits_value(piece);
        // digits_value returns the largest value for numbers too big for 32 bits, and here that
        // ends the reading.
        if (!value || *value == std::numeric_limits<std::uint32_t>::max())
          break;
        numbers.push_back(*value);
        anchor.remove_prefix(std::min(end + 1, anchor.size()));
      }
    }
  }
  std::optional<std::pair<std::uint32_t, std::uint32_t>> position;
  if (!numbers.empty()) {
    // Links count from 1 and positions from 0. A written 0 stays 0, as subtracting would wrap to
    // the largest number; a missing column is 0.
    const auto zero_based = [](std::uint32_t n) { return n == 0 ? 0u : n - 1; };
    position = std::pair{zero_based(numbers[0]), numbers.size() > 1 ? zero_based(numbers[1]) : 0u};
  }
  // A drive path from a file address, "/C:/p/a", loses the slash before its drive letter.
  if (path.size() > 2 && path[0] == '/' && path[2] == ':' &&
      ((path[1] >= 'a' && path[1] <= 'z') || (path[1] >= 'A' && path[1] <= 'Z')))
    path.erase(0, 1);

  // An absolute path replaces root in this join, so absolute and relative targets meet the same
  // test. Comparing whole parts keeps "/p2/a" from passing as a file under "/p".
  const std::filesystem::path joined = root / std::filesystem::path(path);
  auto walk = joined.begin();
  for (const std::filesystem::path& part : root) {
    // Byte for byte: Linux names differ by case.
    if (walk == joined.end() || walk->native() != part.native())
      return std::nullopt;
    ++walk;
  }
  std::filesystem::path relative;
  for (; walk != joined.end(); ++walk) {
    const std::string& name = walk->native();
    if (name.empty() || name == ".")
      continue;
    // Any ".." is refused, even in "src/../a.rs", because the parts are not resolved. Decoding
    // came earlier, so "%2E%2E" is caught as well.
    if (name == ".." || name == "/")
      return std::nullopt;
    relative /= *walk;
  }
  // The root itself is not a file to open.
  if (relative.empty())
    return std::nullopt;
  return ProjectLink{std::move(relative), position};
}

// Accepts at most 64 KiB of valid UTF-8 without control characters. The length is tested first,
// which bounds the scan.
bool safe_target(std::string_view target) {
  if (target.size() > 64 * 1024)
    return false;
  for (std::size_t at = 0; at < target.size();) {
    const std::optional<base::unicode::CodePoint> point = base::unicode::decode(target, at);
    if (!point || point->value <= 0x1F || (point->value >= 0x7F && point->value <= 0x9F))
      return false;
    at += point->length;
  }
  return true;
}

std::string shown_target(std::string_view target) {
  constexpr std::size_t k_most = 200;
  // A UTF-8 character takes at most four bytes, so 800 bytes are enough for 200 characters. The
  // cut may split a character, which lossy then repairs.
  const std::string valid = base::unicode::lossy(target.substr(0, std::min<std::size_t>(target.size(), k_most * 4)));
  std::string out;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < valid.size();) {
    const std::optional<base::unicode::CodePoint> point = base::unicode::decode(valid, at);
    const std::size_t length = point ? point->length : 1;
    // Control characters are dropped and do not count towards the limit.
    if (point && (point->value <= 0x1F || (point->value >= 0x7F && point->value <= 0x9F))) {
      at += length;
      continue;
    }
    // Tested before the 201st character is added, so a target of exactly 200 gets no ellipsis.
    if (characters == k_most) {
      out += "…";
      return out;
    }
    // A direction override or a zero width space shows as its marker, so the
    // address read is the address followed.
    if (point && base::unicode::is_hidden(point->value))
      out += base::unicode::show_hidden(std::string_view(valid).substr(at, length));
    else
      out.append(valid, at, length);
    ++characters;
    at += length;
  }
  // Covers a cut that the loop could not see. Of 201 four-byte characters, 804 bytes, only 200 are
  // in the prefix, so the loop ends without reaching the limit and the ellipsis is added here.
  if (valid.size() < target.size() && target.size() > k_most * 4)
    out += "…";
  return out;
}

// Opens a project file, returns a web or mail address as a string, or gives monostate for no
// action. The project is tried first, and a project path that fails its check does not go on to
// the address test.
LinkAction link_action(std::string_view target, const std::filesystem::path& root) {
  if (!safe_target(target))
    return std::monostate{};
  if (std::optional<ProjectLink> link = project_link(target, root)) {
    // project_link compares names only, so the path still has to pass this check against root. It
    // must run before link->path is moved from below.
    if (!files::fs::checked_path(root, link->path))
      return std::monostate{};
    changes::OpenFile open{std::move(link->path), std::nullopt};
    if (link->position)
      open.position = changes::FilePosition{link->position->first, link->position->second};
    return open;
  }
  if (target.starts_with("http://") || target.starts_with("https://") || target.starts_with("mailto:"))
    return std::string(target);
  return std::monostate{};
}

// Kinds appear in the order they were first seen, which is why a vector is searched here: command,
// file, command gives "2 commands, 1 file action". No kinds give an empty string.
std::string activity_counts(std::span<const protocol::ActivityKind> kinds) {
  std::vector<std::pair<protocol::ActivityKind, std::size_t>> counts;
  for (const protocol::ActivityKind kind : kinds) {
    auto at = std::find_if(counts.begin(), counts.end(), [&](const auto& count) { return count.first == kind; });
    if (at == counts.end())
      counts.emplace_back(kind, 1);
    else
      ++at->second;
  }
  std::string text;
  for (const auto& [kind, count] : counts) {
    if (!text.empty())
      text += ", ";
    text += fmt::format("{} {}{}", count, activity_noun(kind), count == 1 ? "" : "s");
  }
  return text;
}

fendrel::AnyElement copy_code_button(fendrel::SharedString id, fendrel::SharedString code) {
  namespace kit = tavrolith_ui::components;
  // id is passed without a move here because CopyButton needs it again below.
  kit::Button button = kit::icon_button(id, "Copy code", kit::Symbol::Copy);
  button.style().size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(24)),
                                                                 fendrel::Length(fendrel::px(24))};
  return fendrel::into_any_element(kit::CopyButton(std::move(id), std::move(code), std::move(button)));
}

}  // namespace desktop::ai::messages
