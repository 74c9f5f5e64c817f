#include "desktop/ai/work/work.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "desktop/ai/model.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;

std::string_view counted_noun(protocol::ActivityKind kind) {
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

bool work_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view work_trim(std::string_view text) {
  while (!text.empty() && work_blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && work_blank(text.back()))
    text.remove_suffix(1);
  return text;
}

std::string_view work_trim_start(std::string_view text) {
  while (!text.empty() && work_blank(text.front()))
    text.remove_prefix(1);
  return text;
}

// The length of the well-formed UTF-8 sequence at `at`, or 0.
std::size_t utf8_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  if (lead < 0x80)
    return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  else
    return 0;
  if (at + length > text.size())
    return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80)
      return 0;
  }
  const unsigned char second = byte(at + 1);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
      (lead == 0xF4 && second > 0x8F))
    return 0;
  return length;
}

// The visible stand-in of a C0 control character: its Control Pictures
// symbol (U+2400 + code; DEL is U+2421).
std::string control_picture(unsigned char c) {
  const char32_t code = c == 0x7F ? 0x2421 : 0x2400 + c;
  std::string out;
  out += static_cast<char>(0xE0 | (code >> 12));
  out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (code & 0x3F));
  return out;
}

}  // namespace

namespace messages {

std::vector<work::ActivityItem> run_entries(const Thread& thread, std::uint64_t turn, std::span<const std::string> ids) {
  std::vector<work::ActivityItem> found;
  if (ids.empty())
    return found;
  const std::vector<ActivityEntry>& entries = *thread.activities;
  if (ids.size() == 1) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].turn == turn && entries[i].item.id == ids[0])
        found.push_back({i, &entries[i]});
    }
    return found;
  }
  std::unordered_set<std::string_view> wanted(ids.begin(), ids.end());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].turn == turn && wanted.contains(entries[i].item.id))
      found.push_back({i, &entries[i]});
  }
  return found;
}

std::string activity_counts(std::span<const work::Item> items) {
  std::vector<std::pair<protocol::ActivityKind, std::size_t>> counts;
  for (const work::Item& item : items) {
    const auto* activity = std::get_if<work::ActivityItem>(&item);
    if (!activity || !activity->entry)
      continue;
    const protocol::ActivityKind kind = activity->entry->item.kind;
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
    text += fmt::format("{} {}{}", count, counted_noun(kind), count == 1 ? "" : "s");
  }
  return text;
}

std::string duration(std::int64_t seconds) {
  if (seconds < 60)
    return fmt::format("{}s", seconds);
  if (seconds < 3'600)
    return fmt::format("{}m {}s", seconds / 60, seconds % 60);
  return fmt::format("{}h {}m", seconds / 3'600, seconds % 3'600 / 60);
}

}  // namespace messages

namespace work {

std::vector<Item> items(const Thread& thread, std::span<const Entry> entries) {
  std::vector<Item> out;
  const std::vector<Message>& loaded = *thread.messages;
  for (const Entry& entry : entries) {
    if (const auto* reference = std::get_if<MessageRef>(&entry)) {
      if (reference->row >= thread.history_start && reference->row - thread.history_start < loaded.size())
        out.push_back(MessageItem{reference->row, &loaded[reference->row - thread.history_start]});
      continue;
    }
    const auto& run = std::get<ActivityRun>(entry);
    for (const ActivityItem& found : messages::run_entries(thread, run.turn, run.ids))
      out.push_back(found);
  }
  return out;
}

std::vector<std::vector<Item>> turn_groups(const Thread& thread, std::span<const Row> rows, std::uint64_t turn) {
  std::vector<std::vector<Item>> groups;
  for (const Row& row : rows) {
    if (row.turn == turn)
      groups.push_back(items(thread, row.entries));
  }
  return groups;
}

std::string summary(std::span<const Item> items) {
  bool reasoning = false;
  bool finished = false;
  std::int64_t total = 0;
  for (const Item& item : items) {
    const auto* message = std::get_if<MessageItem>(&item);
    if (!message || !message->message)
      continue;
    reasoning = true;
    if (message->message->ended > 0) {
      finished = true;
      // A clock that went back counts as one second, like any short block.
      const std::int64_t spent = message->message->ended - message->message->time;
      total += std::max<std::int64_t>(spent, 1);
    }
  }
  std::string text;
  if (finished)
    text = "Thought for " + messages::duration(total);
  else if (reasoning)
    text = "Thought";
  const std::string counts = messages::activity_counts(items);
  if (!counts.empty()) {
    if (!text.empty())
      text += " · ";
    text += counts;
  }
  return text;
}

std::optional<std::string> latest_line(std::string_view text) {
  std::size_t end = text.size();
  while (true) {
    const std::size_t start = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
    std::string_view raw = text.substr(from, end - from);
    if (!raw.empty() && raw.back() == '\r')
      raw.remove_suffix(1);
    std::string line;
    line.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '`')
        continue;
      if (raw[i] == '*' && i + 1 < raw.size() && raw[i + 1] == '*') {
        ++i;
        continue;
      }
      line += raw[i];
    }
    std::string_view view = work_trim(line);
    std::size_t hashes = 0;
    while (hashes < view.size() && view[hashes] == '#')
      ++hashes;
    if (hashes > 0 && hashes < view.size() && view[hashes] == ' ')
      view = work_trim_start(view.substr(hashes));
    if (!view.empty() && view.front() == '>')
      view = work_trim_start(view.substr(1));
    if (view.starts_with("- ") || view.starts_with("* "))
      view.remove_prefix(2);
    view = work_trim(view);
    if (!view.empty())
      return std::string(view);
    if (from == 0)
      return std::nullopt;
    end = from - 1;
  }
}

std::string one_line(std::string_view text, std::size_t limit) {
  std::string out;
  out.reserve(std::min(text.size(), limit * 4 + 3));
  std::size_t characters = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (characters == limit)
      return out + "…";
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\t' || c == '\r') {
      out += ' ';
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      out += control_picture(c);
      ++i;
    } else if (const std::size_t length = utf8_length(text, i); length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      // C1 controls (CSI and the rest) are shown, never passed on.
      out += "\xEF\xBF\xBD";
      i += 2;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
    ++characters;
  }
  return out;
}

}  // namespace work

}  // namespace desktop::ai
