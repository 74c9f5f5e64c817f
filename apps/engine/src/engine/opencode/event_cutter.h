// Cuts the server's event stream into events: the server-sent event framing,
// in the part OpenCode uses ("data:" lines joined by newlines, an empty line
// ending each event). A pure computation fed with the stream's bytes as they
// arrive, however they are split.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/opencode/settings.h"

namespace engine::opencode {

// The failure of an event or unfinished line past the limit.
inline constexpr std::string_view k_event_too_large = "OpenCode sent an event larger than 8 MiB.";

// Single-sequence: one per opened stream, dropped with it.
class EventCutter {
 public:
  explicit EventCutter(std::size_t limit = k_event_limit) : m_limit(limit) {}

  // Takes the next bytes of the stream and appends every event they complete
  // to `events`, in order. An event is the JSON object its data holds; data
  // that is not one JSON object gives nothing. Comment lines and the
  // framing's other fields are ignored, a "\r" before a line end is dropped
  // and invalid UTF-8 is replaced. Fails with k_event_too_large when one
  // event's data, or one unfinished line, passes the limit; the cutter is of
  // no further use then.
  Result<void> feed(std::string_view bytes, std::vector<json::Value>& events);

  // The same events as their JSON texts, each on one line: the data as it
  // came, checked to be one JSON object, with the line ends between its data
  // lines (which can only stand between tokens) made blanks. An event that is
  // only passed on then never becomes a tree.
  Result<void> feed(std::string_view bytes, std::vector<std::string>& events);

 private:
  Result<void> line(std::string_view bytes, std::vector<std::string>& events);

  std::size_t m_limit;
  // Bytes received and not consumed; the unfinished line starts at 0.
  std::string m_buffer;
  // Bytes of the unfinished line already searched for its end.
  std::size_t m_searched = 0;
  // The data of the event being assembled.
  std::string m_data;
  // Texts cut for the tree-giving feed, kept for their room.
  std::vector<std::string> m_texts;
};

}  // namespace engine::opencode
