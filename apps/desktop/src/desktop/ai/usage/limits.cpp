// The texts and tests of plan limits that the accounts, the composer and the
// transcript share.
#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "desktop/ai/settings_page/blocks.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop/ai/usage/limit.h"

namespace desktop::ai::usage {

namespace {

// The result is a view into the caller's text, so it must not outlive that text; blanks alone give
// an empty view.
std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && space(text.back()))
    text.remove_suffix(1);
  return text;
}

// The window of a length in minutes, rounded to whole hours or days.
std::string window_of(std::uint64_t minutes) {
  // Adding half a unit before the whole division rounds to the nearest: 90 gives (90 + 30) / 60 =
  // 2 hours, 10080 gives (10080 + 720) / 1440 = 7 days. The singular branches take what would
  // round to 1.
  if (minutes < 60)
    return fmt::format("{} min", minutes);
  if (minutes < 90)
    return "1 hour";
  if (minutes < 1440)
    return fmt::format("{} hours", (minutes + 30) / 60);
  if (minutes < 2160)
    return "1 day";
  return fmt::format("{} days", (minutes + 720) / 1440);
}

struct WindowWord {
  std::string_view word;
  std::string_view name;
};
// The words are spelled the way limit_name normalises a piece, in lower case with spaces; the
// first that matches wins.
constexpr WindowWord k_window_words[] = {
    {"five hour", "5 hours"}, {"5 hour", "5 hours"}, {"5h", "5 hours"},      {"seven day", "7 days"},
    {"7 day", "7 days"},      {"weekly", "7 days"},  {"monthly", "1 month"},
};

// The rest of `piece` after `word` and an optional "s", when it matches.
std::optional<std::string_view> after_word(std::string_view piece, std::string_view word) {
  if (!piece.starts_with(word))
    return std::nullopt;
  piece.remove_prefix(word.size());
  // What follows must be the end or a space, so "5 hours" and "5h oauth apps" match but "5hx" does
  // not.
  if (piece.starts_with('s'))
    piece.remove_prefix(1);
  if (!piece.empty() && piece.front() != ' ')
    return std::nullopt;
  return piece;
}

// The local time of `seconds` as `today` or `other` day's pattern; none
// outside the dates that can be shown.
std::optional<std::string> local_time(std::uint64_t seconds, const char* today, const char* other) {
  // Checked before the cast, which could otherwise turn a huge count into a wrong time.
  if (seconds > static_cast<std::uint64_t>(std::numeric_limits<std::time_t>::max()))
    return std::nullopt;
  const std::time_t at = static_cast<std::time_t>(seconds);
  const std::time_t now = static_cast<std::time_t>(usage::now());
  std::tm local{};
  std::tm current{};
  // tm_year counts from 1900, hence the sum. A failed conversion also gives none.
  if (!localtime_r(&at, &local) || !localtime_r(&now, &current) || local.tm_year + 1900 > 9999)
    return std::nullopt;
  const bool same_day =
      local.tm_year == current.tm_year && local.tm_mon == current.tm_mon && local.tm_mday == current.tm_mday;
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, same_day ? today : other, &local);
  return std::string(text, length);
}

}  // namespace

// A clock before the epoch is negative and would wrap to a huge count when made unsigned.
std::uint64_t now() { return static_cast<std::uint64_t>(std::max<std::int64_t>(0, thread_view::now())); }

// Cuts the label at each dot and sorts the pieces into a window and details. A reported duration
// wins over a window word. Without a duration, "primary · five_hour_oauth_apps" drops its first
// piece, reads the window from the second and returns "5 hours" with the detail "Apps".
std::pair<std::string, std::optional<std::string>> limit_name(const engine::usage::Limit& limit) {
  std::optional<std::string> window;
  if (limit.duration_mins && *limit.duration_mins != 0)
    window = window_of(*limit.duration_mins);
  std::vector<std::string> parts;
  std::string_view label = limit.label;
  constexpr std::string_view k_dot = "\u00b7";
  while (true) {
    const std::size_t cut = label.find(k_dot);
    const std::string_view piece = trimmed(label.substr(0, cut));
    // The lower-case copy serves the matching and the details after a window word; an unknown
    // piece is kept in its own spelling.
    std::string normal(piece);
    for (char& c : normal) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (c == '_' || c == '-')
        c = ' ';
    }
    bool matched = false;
    for (const WindowWord& word : k_window_words) {
      const std::optional<std::string_view> rest = after_word(normal, word.word);
      if (!rest)
        continue;
      matched = true;
      // A window already known stays, but the rest of the piece is still kept as a detail.
      if (!window)
        window = std::string(word.name);
      const std::string_view left = trimmed(*rest);
      if (left == "oauth apps") {
        parts.emplace_back("Apps");
      } else if (!left.empty()) {
        std::string detail(left);
        detail[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(detail[0])));
        parts.push_back(std::move(detail));
      }
      break;
    }
    if (!matched) {
      // These pieces end in an empty branch so that they do not reach the last one and become
      // details.
      if (normal.empty() || normal == "muse" || normal == "codex" || normal == "window" || normal == "primary" ||
          normal == "secondary" || normal == "unspecified") {
      } else if (normal == "overage") {
        parts.emplace_back("Extra usage");
      } else if (normal == "latest limit notice") {
        parts.emplace_back("Limit notice");
      } else {
        parts.emplace_back(piece);
      }
    }
    if (cut == std::string_view::npos)
      break;
    // The dot takes more than one byte in UTF-8, so its whole size is skipped.
    label.remove_prefix(cut + k_dot.size());
  }
  std::optional<std::string> joined;
  for (const std::string& part : parts)
    joined = joined ? *joined + " · " + part : part;
  if (window)
    return {std::move(*window), std::move(joined)};
  if (joined)
    return {std::move(*joined), std::nullopt};
  return {"Plan", std::nullopt};
}

std::string limit_title(const engine::usage::Limit& limit) {
  auto [name, detail] = limit_name(limit);
  return detail ? name + " · " + *detail : name;
}

// The tests run in order: a past reset, then a share of 100 or more, then the status words. A
// share below 100 does not settle it, so the status can still report the limit as used up.
bool limit_reached(const engine::usage::Limit& limit) {
  const std::uint64_t now = usage::now();
  // A window that has started over is not reached, whatever its share said.
  if (limit.resets_at && now >= *limit.resets_at)
    return false;
  // A share that is not a number says nothing.
  if (limit.used_percent && std::isfinite(*limit.used_percent) && *limit.used_percent >= 100.0)
    return true;
  if (!limit.status)
    return false;
  const std::string& status = *limit.status;
  const bool used_up = status.starts_with("rejected") || status.find("reached") != std::string::npos ||
                       status.find("depleted") != std::string::npos;
  // Overage keeps the limit open: a status of "rejected, using overage" counts as not reached.
  const bool overage =
      status.find("using overage") != std::string::npos || status.find("overage allowed") != std::string::npos;
  return used_up && !overage;
}

std::optional<std::string> limit_reset(const std::vector<engine::usage::Limit>& limits) {
  const std::uint64_t now = usage::now();
  std::optional<std::uint64_t> latest;
  // A used-up limit without a reset time is passed over. limit_reached reads the clock for itself,
  // so the test against this function's own now is what keeps the subtraction below from wrapping.
  for (const engine::usage::Limit& limit : limits)
    if (limit_reached(limit) && limit.resets_at && *limit.resets_at > now)
      latest = std::max(latest.value_or(0), *limit.resets_at);
  if (!latest)
    return std::nullopt;
  // Rounds up to a started minute: 61 seconds give (61 + 59) / 60 = 2.
  const std::uint64_t minutes = (*latest - now + 59) / 60;
  const std::optional<std::string> at = local_time(*latest, "at %-I:%M %p", "%a %-I:%M %p");
  if (!at)
    return std::nullopt;
  return fmt::format("Usage limit resets {} · in {}", *at, wait(minutes));
}

std::string share(std::uint64_t tokens, std::uint64_t total) {
  if (total == 0)
    return "0.0%";
  return fmt::format("{:.1f}%", static_cast<double>(tokens) * 100.0 / static_cast<double>(total));
}

std::string age(std::uint64_t observed_at) {
  if (observed_at == 0)
    return "Not reported";
  const std::uint64_t now = usage::now();
  // A report stamped ahead of the clock counts as 0 seconds old and reads "just now".
  const std::uint64_t seconds = now > observed_at ? now - observed_at : 0;
  if (seconds < 60)
    return "Reported just now";
  if (seconds < 3600)
    return fmt::format("Reported {} min ago", seconds / 60);
  return fmt::format("Reported {} h ago", seconds / 3600);
}

std::string wait(std::uint64_t minutes) {
  if (minutes < 60)
    return fmt::format("{} min", minutes);
  // Hours run up to two days: 1500 minutes read "25 h 0 min", 2880 read "2 d 0 h".
  if (minutes < 2880)
    return fmt::format("{} h {} min", minutes / 60, minutes % 60);
  return fmt::format("{} d {} h", minutes / 1440, (minutes % 1440) / 60);
}

std::string grouped(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits is left: in 1234 that is at i = 1, giving
    // "1,234".
    if (i > 0 && (digits.size() - i) % 3 == 0)
      out += ',';
    out += digits[i];
  }
  return out;
}

std::string context(const engine::usage::Usage& usage) {
  if (!usage.context)
    return usage.window ? "Not reported · " + grouped(*usage.window) + " token capacity" : std::string("Not reported");
  if (usage.window && *usage.window > 0)
    return grouped(usage.context->tokens) + " of " + grouped(*usage.window) + " tokens";
  return grouped(usage.context->tokens) + " tokens · capacity not reported";
}

std::vector<ContextPart> context_parts(const engine::usage::Usage& usage, std::uint64_t used, std::uint64_t window,
                                       const tavrolith_ui::theme::Palette& palette) {
  std::vector<ContextPart> parts;
  const std::array<fendrel::Hsla, 16> terminal = palette.terminal_colors();
  if (!usage.breakdown) {
    const float share = window > 0 ? static_cast<float>(used) / static_cast<float>(window) : 0.0f;
    parts.push_back({fendrel::SharedString::from_static("Used"), used, settings_page::share_color(palette, share)});
  } else {
    std::vector<std::pair<std::string, std::uint64_t>> categories = usage.breakdown->categories;
    // The sort is stable, so categories of equal size keep the agent's order. Colours go by rank
    // after it, and from the fifth on they are muted.
    std::stable_sort(categories.begin(), categories.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    const std::array<fendrel::Hsla, 4> shares = {terminal[2], terminal[3], terminal[4], terminal[5]};
    for (std::size_t i = 0; i < categories.size(); ++i)
      parts.push_back({fendrel::SharedString(categories[i].first), categories[i].second,
                       i < shares.size() ? shares[i] : palette.muted});
    // The buffer is what lies above the compaction point: a window of 200,000 with compact_at
    // 160,000 gives 40,000. A point at or past the window gives no buffer, and the test keeps the
    // subtraction from wrapping.
    if (const std::optional<std::uint64_t> at = usage.breakdown->compact_at; at && window > *at)
      parts.push_back({fendrel::SharedString::from_static("Autocompact buffer"), window - *at,
                       palette.muted.opacity(0.55f)});
  }
  std::uint64_t taken = 0;
  // The sum sticks at the largest value instead of wrapping, so oversized counts leave no free
  // space rather than a false amount.
  for (const ContextPart& part : parts)
    taken = part.tokens > std::numeric_limits<std::uint64_t>::max() - taken ? std::numeric_limits<std::uint64_t>::max()
                                                                            : taken + part.tokens;
  parts.push_back({fendrel::SharedString::from_static("Free space"), taken < window ? window - taken : 0,
                   palette.muted.opacity(0.25f)});
  return parts;
}

}  // namespace desktop::ai::usage
