// Streamed text read straight from the bridge's line: a busy turn sends its
// text and reasoning as deltas by the thousand, and reading those without a
// tree keeps the stream fast. The reader below accepts only lines it can read
// exactly as the tree would; every other line, and every delta whose effect
// depends on more than the root session's streaming state, goes the ordinary
// way through receive().
#include <string>
#include <string_view>

#include "base/json/reader.h"
#include "engine/providers/opencode/driver.h"

namespace engine::providers::opencode {

namespace event = protocol::event;

namespace {

constexpr std::string_view k_text_delta = "session.text.delta";
constexpr std::string_view k_reasoning_delta = "session.reasoning.delta";

// What one streamed delta line says.
struct StreamedDelta {
  bool reasoning = false;
  std::string session;
  std::string message;
  std::uint64_t ordinal = 0;
  std::string delta;
};

// Calls `member` for each member of the object the reader stands at, with
// its name; false when the object is broken, `member` refuses, or a name in
// `once` comes twice (the tree keeps the last of repeated members, and the
// reader cannot tell yet which one that is).
template <std::size_t N, class Member>
bool members(json::Reader& r, const std::string_view (&once)[N], Member member) {
  if (!r.begin_object())
    return false;
  bool seen[N] = {};
  std::string_view key;
  while (r.next_key(key)) {
    std::size_t index = N;
    for (std::size_t i = 0; i < N; ++i) {
      if (key == once[i]) {
        index = i;
        break;
      }
    }
    if (index == N) {
      if (!r.skip_value())
        return false;
      continue;
    }
    if (seen[index])
      return false;
    seen[index] = true;
    if (!member(index, r))
      return false;
  }
  return !r.failed();
}

bool read_text(json::Reader& r, std::string& out) {
  return r.peek() == json::Token::String && r.read_string(out);
}

// A text member as the tree reads it: its text, or empty for any other value.
bool read_text_or_empty(json::Reader& r, std::string& out) {
  if (r.peek() == json::Token::String)
    return r.read_string(out);
  out.clear();
  return r.skip_value();
}

// A non-negative whole number as the tree reads it; 0 for anything else (the
// reader gives only negative numbers as signed).
bool read_ordinal(json::Reader& r, std::uint64_t& out) {
  out = 0;
  if (r.peek() != json::Token::Number)
    return r.skip_value();
  json::Number number;
  if (!r.read_number(number))
    return false;
  if (number.kind == json::Number::Kind::Unsigned)
    out = number.u;
  return true;
}

bool read_data(json::Reader& r, StreamedDelta& out) {
  static constexpr std::string_view k_names[] = {"sessionID", "assistantMessageID", "ordinal", "delta"};
  bool has_session = false, has_delta = false;
  bool read = members(r, k_names, [&](std::size_t index, json::Reader& reader) {
    switch (index) {
      case 0:
        return has_session = read_text(reader, out.session);
      case 1:
        return read_text_or_empty(reader, out.message);
      case 2:
        return read_ordinal(reader, out.ordinal);
      default:
        return has_delta = read_text(reader, out.delta);
    }
  });
  return read && has_session && has_delta;
}

bool read_event(json::Reader& r, StreamedDelta& out) {
  static constexpr std::string_view k_names[] = {"type", "data"};
  bool typed = false, has_data = false;
  bool read = members(r, k_names, [&](std::size_t index, json::Reader& reader) {
    if (index == 1)
      return has_data = read_data(reader, out);
    std::string_view type;
    if (reader.peek() != json::Token::String || !reader.read_string(type))
      return false;
    out.reasoning = type == k_reasoning_delta;
    return typed = out.reasoning || type == k_text_delta;
  });
  return read && typed && has_data;
}

// The delta of a bridge line that is one streamed text or reasoning delta;
// nothing for every other line, and for any line the tree could read
// differently.
std::optional<StreamedDelta> streamed_delta(std::string_view line) {
  // Most lines of other kinds are turned away before any reading.
  if (line.find(".delta") == std::string_view::npos)
    return std::nullopt;
  static constexpr std::string_view k_names[] = {"transport", "event"};
  StreamedDelta delta;
  bool transported = false, has_event = false;
  json::Reader r(line);
  bool read = members(r, k_names, [&](std::size_t index, json::Reader& reader) {
    if (index == 1)
      return has_event = read_event(reader, delta);
    std::string_view kind;
    if (reader.peek() != json::Token::String || !reader.read_string(kind))
      return false;
    return transported = kind == "event";
  });
  if (!read || !transported || !has_event || !r.finish())
    return std::nullopt;
  return delta;
}

}  // namespace

std::optional<Reading> OpenCode::receive_text(std::string_view line) {
  if (!m_session)
    return std::nullopt;
  std::optional<StreamedDelta> delta = streamed_delta(line);
  // Deltas of other sessions take the ordinary way, which knows the tree of
  // sessions.
  if (!delta || delta->session != *m_session)
    return std::nullopt;
  if (!streaming())
    return Reading(std::optional<Effects>(Effects{}));
  std::string id = "oc-" + delta->message + "-" + std::to_string(delta->ordinal);
  if (delta->reasoning)
    return Reading(Effects{Effect::event(event::Reasoning{std::move(id), std::move(delta->delta), true})});
  return Reading(Effects{Effect::event(event::Text{std::move(id), std::move(delta->delta), true})});
}

}  // namespace engine::providers::opencode
