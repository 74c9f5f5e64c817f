// The desktop client's side of the engine's output: bytes arrive in chunks of
// any size, the framer cuts them into lines, and each line is read as an
// envelope. The lines must be exactly those of the whole stream, however it
// was cut.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/protocol/envelope.h"
#include "engine/protocol/framing.h"
#include "fuzz/fuzz_target.h"

namespace {

// The lines of the whole stream at once: cut at each line feed, one carriage
// return before it dropped, and any rest a last line (whose own carriage
// return at its very end this check leaves open).
std::vector<std::string> whole_lines(std::string_view stream) {
  std::vector<std::string> lines;
  while (!stream.empty()) {
    std::size_t end = stream.find('\n');
    if (end == std::string_view::npos) {
      lines.emplace_back(stream);
      break;
    }
    std::string_view line = stream.substr(0, end);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    lines.emplace_back(line);
    stream.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

FUZZ_TARGET(client_framer) {
  // The first byte sets the sizes of the chunks: one byte at a time up to
  // 255 at a time, each the next size in a short cycle.
  base::fuzz::Choices choices(input);
  std::size_t step = choices.byte() % 32 + 1;
  std::string_view stream = base::fuzz::text(choices.rest());
  engine::protocol::LineFramer framer;
  std::vector<std::string> lines;
  std::size_t size = step;
  while (!stream.empty()) {
    std::size_t chunk = std::min(stream.size(), size);
    framer.feed(stream.substr(0, chunk));
    stream.remove_prefix(chunk);
    size = size * 7 % 251 + 1;
    while (std::optional<std::string> line = framer.next())
      lines.push_back(std::move(*line));
  }
  std::optional<std::string> rest = framer.finish();
  FUZZ_CHECK(framer.buffered() == 0);
  std::vector<std::string> expected = whole_lines(base::fuzz::text(choices.rest()));
  bool unterminated = !choices.rest().empty() && choices.rest().back() != '\n';
  if (unterminated) {
    // A last line without its line feed comes only from finish(), with or
    // without one carriage return at its end.
    FUZZ_CHECK(rest.has_value());
    FUZZ_CHECK(*rest == expected.back() || *rest == engine::protocol::strip_carriage_return(expected.back()));
    expected.pop_back();
    lines.push_back(std::move(*rest));
    expected.push_back(lines.back());
  } else {
    FUZZ_CHECK(!rest.has_value());
  }
  FUZZ_CHECK(lines == expected);
  for (const std::string& line : lines) {
    base::Result<engine::protocol::Envelope> envelope = engine::protocol::decode_envelope(line);
    (void)envelope;
  }
}
