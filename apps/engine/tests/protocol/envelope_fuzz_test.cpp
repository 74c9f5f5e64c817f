// Mutated engine lines through the desktop's envelope reader: no crash, every
// refusal carries its position, and whatever reads also writes and reads back
// the same. Runs under the sanitizers.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/protocol/envelope.h"
#include "protocol/golden_envelopes.h"

namespace engine::protocol {
namespace {

std::string mutate(std::string text, const std::vector<std::string>& seeds, std::mt19937& random) {
  static constexpr std::string_view k_alphabet =
      "{}[]\",:\\ntfu0123456789.-+eE \t\r\n\x01\x7f\xC3\xA9\xFF\xED";
  int edits = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < edits; ++i) {
    std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
    char c = k_alphabet[random() % k_alphabet.size()];
    switch (random() % 5) {
      case 0:
        text.insert(at, 1, c);
        break;
      case 1:
        if (at < text.size())
          text.erase(at, 1 + random() % 8);
        break;
      case 2:
        if (at < text.size())
          text[at] = c;
        break;
      case 3: {
        // Another line's piece, to swap members and records between events.
        const std::string& other = seeds[random() % seeds.size()];
        std::size_t from = random() % other.size();
        text.insert(at, other.substr(from, random() % 60));
        break;
      }
      default:
        // A cut line, as a broken pipe would leave it.
        text.resize(at);
    }
  }
  return text;
}

// True when `message` ends with " at line L column C".
bool has_position(std::string_view message) {
  auto digits_before = [&](std::size_t end) {
    std::size_t start = end;
    while (start > 0 && message[start - 1] >= '0' && message[start - 1] <= '9')
      --start;
    return start < end ? start : std::string_view::npos;
  };
  std::size_t column = digits_before(message.size());
  if (column == std::string_view::npos || !message.substr(0, column).ends_with(" column "))
    return false;
  std::size_t line = digits_before(column - 8);
  return line != std::string_view::npos && line > 0 && message.substr(0, line).ends_with(" at line ");
}

TEST(EnvelopeFuzzTest, MutatedLinesNeverCrashTheReader) {
  std::vector<std::string> seeds;
  for (const auto& golden : testing::golden_envelopes())
    seeds.push_back(golden.line);
  std::mt19937 random(4242);
  int accepted = 0;
  for (int i = 0; i < 30000; ++i) {
    std::string text = mutate(seeds[static_cast<std::size_t>(i) % seeds.size()], seeds, random);
    SCOPED_TRACE(text);
    auto read = decode_envelope(text);
    if (!read) {
      ASSERT_TRUE(has_position(read.error().message)) << read.error().message;
      continue;
    }
    ++accepted;
    std::string again;
    auto written = encode_envelope(again, *read);
    ASSERT_TRUE(written) << written.error().message;
    auto reread = decode_envelope(again);
    ASSERT_TRUE(reread) << again << ": " << reread.error().message;
    ASSERT_EQ(*reread, *read) << again;
  }
  // Some mutations (white space, text inside strings) keep a line readable;
  // without any, the round trip above would test nothing.
  EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace engine::protocol
