// Mutated command lines through the engine's decoder: no crash, every refusal
// with its position, and whatever decodes writes back and reads the same.
// Runs under the sanitizers.
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/protocol/command.h"
#include "protocol/golden_commands.h"

namespace engine::protocol {
namespace {

// Bytes that matter to JSON and to UTF-8, plus a few that end up in names.
constexpr std::string_view k_alphabet =
    "{}[]\",:\\ntfu0123456789.-+eE \t\r\n\x01\x7f\xC3\xA9\xFF\xED\xA0\xF0typesndchat";

std::string mutate(std::string text, std::mt19937& random) {
  const auto& goldens = golden::golden_commands();
  int edits = 1 + static_cast<int>(random() % 5);
  for (int i = 0; i < edits; ++i) {
    std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
    char c = k_alphabet[random() % k_alphabet.size()];
    switch (random() % 5) {
      case 0:
        text.insert(at, 1, c);
        break;
      case 1:
        if (at < text.size())
          text.erase(at, 1 + random() % 4);
        break;
      case 2:
        if (at < text.size())
          text[at] = c;
        break;
      case 3:
        if (at < text.size())
          text[at] = static_cast<char>(random() % 256);
        break;
      default: {
        // A slice of another line, for odd nestings and repeated keys.
        const std::string& other = goldens[random() % goldens.size()].line;
        std::size_t from = random() % other.size();
        text.insert(at, other.substr(from, random() % 48));
      }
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
  return line != std::string_view::npos && message.substr(0, line).ends_with(" at line ");
}

TEST(CommandFuzzTest, MutatedGoldenLinesNeverCrashTheDecoder) {
  const auto& goldens = golden::golden_commands();
  std::mt19937 random(1102);
  int decoded = 0;
  for (int i = 0; i < 30000; ++i) {
    std::string line = mutate(goldens[static_cast<std::size_t>(i) % goldens.size()].line, random);
    SCOPED_TRACE(line);
    auto command = decode_command(line);
    if (!command) {
      ASSERT_TRUE(has_position(command.error().message)) << command.error().message;
      continue;
    }
    ++decoded;
    // Everything the engine accepts came from valid UTF-8, so it can be
    // written again, and reads back as the same command.
    auto written = encode_command(*command);
    ASSERT_TRUE(written) << written.error().message;
    auto again = decode_command(*written);
    ASSERT_TRUE(again) << *written << ": " << again.error().message;
    ASSERT_EQ(*again, *command) << *written;
    ASSERT_EQ(*encode_command(*again), *written);
  }
  // The mutations are small enough that some lines still decode; otherwise
  // the round trip above would test nothing.
  EXPECT_GT(decoded, 100);
}

}  // namespace
}  // namespace engine::protocol
