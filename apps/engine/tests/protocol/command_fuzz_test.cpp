// Mutated command lines through the engine's decoder: no crash, every refusal
// with its position, and whatever decodes writes back and reads the same.
// Runs under the sanitizers.
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/protocol/command.h"
#include "protocol/golden_commands.h"
#include "support/json_mutation.h"

namespace engine::protocol {
namespace {

TEST(CommandFuzzTest, MutatedGoldenLinesNeverCrashTheDecoder) {
  const auto& goldens = golden::golden_commands();
  std::vector<std::string> seeds;
  for (const auto& golden : goldens)
    seeds.push_back(golden.line);
  std::mt19937 random(1102);
  int decoded = 0;
  for (int i = 0; i < 30000; ++i) {
    std::string line = test::mutate_json(seeds[static_cast<std::size_t>(i) % seeds.size()], random, seeds);
    SCOPED_TRACE(line);
    auto command = decode_command(line);
    if (!command) {
      ASSERT_TRUE(test::has_position(command.error().message)) << command.error().message;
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
