/*
 * Turns one output line of an agent into a reading, and forwards approval rules to the driver. A
 * line is offered to the driver as text first, then parsed as JSON, and parsed again with lone
 * surrogates replaced if the first attempt fails. What still does not parse is handled by
 * provider: an error for Codex, a rebuilt result object for Claude where one can be recognised,
 * and no effects for the others. The two repair functions work on raw bytes and keep no state
 * between lines.
 */
#include "engine/providers/adapter.h"

#include <cstdint>
#include <utility>

#include "base/json/reader.h"
#include "base/stream_trace.h"
#include "engine/base_names.h"

namespace engine::providers {

namespace {

// The code unit of a \uXXXX escape starting at `at`, or -1.
long escape_unit(std::string_view line, std::size_t at) {
  // An escape takes six bytes: the backslash, the "u" and four hex digits. The length test comes
  // first, so the indexing below stays inside the line, also for an `at` past its end.
  if (at + 6 > line.size() || line[at] != '\\' || line[at + 1] != 'u')
    return -1;
  long unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    int digit = json::hex_value(line[i]);
    if (digit < 0)
      return -1;
    // Each digit shifts the earlier ones up by four bits: D83D becomes 13, 216, 3459 and finally
    // 55357, which is 0xD83D.
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns the line's size when only spaces remain, so callers must check the result before
// indexing.
std::size_t skip_space(std::string_view line, std::size_t at) {
  while (at < line.size() && is_space(line[at]))
    ++at;
  return at;
}

// The end (one past the closing quote) of the string starting at `at`, or
// npos when it never closes.
std::size_t string_end(std::string_view line, std::size_t at) {
  for (std::size_t i = at + 1; i < line.size(); ++i) {
    // Skips the byte after a backslash, so that an escaped quote does not end the string.
    if (line[i] == '\\')
      ++i;
    else if (line[i] == '"')
      return i + 1;
  }
  return std::string_view::npos;
}

}  // namespace

// Copies lazily: `copied` marks the first byte not yet moved to `repaired`, and text is appended
// only when a replacement is made or at the end.
std::optional<std::string> repair_surrogates(std::string_view line) {
  std::string repaired;
  bool replaced = false;
  std::size_t copied = 0;
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] != '\\') {
      ++at;
      continue;
    }
    long unit = escape_unit(line, at);
    if (unit < 0) {
      // Steps over the backslash together with the byte after it. In an escaped backslash followed
      // by "uD800" the second backslash is thus not taken for the start of an escape.
      at += 2;
      continue;
    }
    bool high = unit >= 0xD800 && unit <= 0xDBFF;
    bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high) {
      // A high half directly followed by a low half is a valid pair, and both escapes, twelve
      // bytes, are left as they are.
      long next = escape_unit(line, at + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        at += 12;
        continue;
      }
    }
    if (high || low) {
      repaired.append(line.substr(copied, at - copied));
      repaired.append("\\uFFFD");
      replaced = true;
      // Skips only the lone escape. Whatever follows a high half without a partner is then
      // examined on its own.
      copied = at + 6;
    }
    at += 6;
  }
  if (!replaced)
    return std::nullopt;
  repaired.append(line.substr(copied));
  return repaired;
}

// Walks the line with a depth counter and jumps over whole strings, so brackets inside text do not
// change the depth. The scan stops once the "type" member is settled, so damage later in the line
// does not matter.
std::optional<json::Value> claude_result_fallback(std::string_view line) {
  int depth = 0;
  std::size_t at = 0;
  bool result = false;
  while (at < line.size() && !result) {
    char c = line[at];
    if (c == '{' || c == '[') {
      ++depth;
      ++at;
    } else if (c == '}' || c == ']') {
      if (depth == 0)
        return std::nullopt;
      --depth;
      ++at;
    } else if (c == '"') {
      std::size_t end = string_end(line, at);
      if (end == std::string_view::npos)
        return std::nullopt;
      // `end` is one past the closing quote, so both quotes are taken off the length: with "type"
      // opening at 10, `end` is 16 and the content is 4 bytes long.
      std::string_view content = line.substr(at + 1, end - at - 2);
      at = end;
      if (depth != 1 || content != "type")
        continue;
      // Without a colon after it, the string was a value that happens to read "type", and the scan
      // goes on.
      std::size_t colon = skip_space(line, at);
      if (colon >= line.size() || line[colon] != ':')
        continue;
      std::size_t value = skip_space(line, colon + 1);
      if (value >= line.size() || line[value] != '"')
        return std::nullopt;
      std::size_t value_end = string_end(line, value);
      if (value_end == std::string_view::npos || line.substr(value + 1, value_end - value - 2) != "result")
        return std::nullopt;
      result = true;
    } else {
      ++at;
    }
  }
  if (!result)
    return std::nullopt;
  // Searches the raw line for exactly this spelling, without spaces around the colon.
  bool is_error = line.find("\"is_error\":true") != std::string_view::npos;
  json::Value object = json::Value::object();
  object["type"] = "result";
  // The subtype stays "success" even for an error; `is_error` and `errors` are what mark the
  // failure.
  object["subtype"] = "success";
  object["is_error"] = is_error;
  if (is_error)
    object["errors"] = json::Value::array({"Claude Code reported an error Tavrolith could not read."});
  return object;
}

Adapter::Adapter(protocol::Provider provider, std::unique_ptr<Driver> driver)
    : m_provider(provider), m_driver(std::move(driver)) {}

Reading Adapter::receive_line(std::string_view line) {
  if (base::stream_trace_enabled() && line.find("text_delta") != std::string_view::npos)
    base::stream_trace("agent-line", line);
  if (std::optional<Reading> read = m_driver->receive_text(line))
    return std::move(*read);
  Result<json::Value> parsed = json::parse(line);
  if (!parsed) {
    // Repair is tried only after a failed parse, so a line that parses reaches the driver
    // unchanged.
    if (std::optional<std::string> repaired = repair_surrogates(line))
      parsed = json::parse(*repaired);
  }
  if (parsed) {
    // OpenCode values must be objects with a "transport" member; others give no effects. The
    // object test has to come before `find`.
    if (m_provider == protocol::Provider::Opencode &&
        (!parsed->is_object() || parsed->find("transport") == parsed->end()))
      return std::optional<Effects>();
    return m_driver->receive(std::move(*parsed));
  }
  switch (m_provider) {
    case protocol::Provider::Codex:
      return failure("Invalid Codex protocol output: " + parsed.error().message);
    case protocol::Provider::Claude:
      if (std::optional<json::Value> result = claude_result_fallback(line))
        return m_driver->receive(std::move(*result));
      return std::optional<Effects>();
    default:
      return std::optional<Effects>();
  }
}

// Pi and OpenCode are refused here, before their drivers are asked.
Result<Effects> Adapter::approval_rule(const std::string& request_id, std::uint64_t rule) {
  if (m_provider == protocol::Provider::Pi)
    return failure("Pi has no saved permission rules.");
  if (m_provider == protocol::Provider::Opencode)
    return failure("OpenCode has no saved permission rules here.");
  return m_driver->approval_rule(request_id, rule);
}

}  // namespace engine::providers
