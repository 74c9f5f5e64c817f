// Mutated engine lines through the desktop's envelope reader: no crash, every
// refusal carries its position, and whatever reads also writes and reads back
// the same. Runs under the sanitizers.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/protocol/envelope.h"
#include "protocol/golden_envelopes.h"
#include "support/json_mutation.h"

namespace engine::protocol {
namespace {

TEST(EnvelopeFuzzTest, MutatedLinesNeverCrashTheReader) {
  std::vector<std::string> seeds;
  for (const auto& golden : testing::golden_envelopes())
    seeds.push_back(golden.line);
  std::mt19937 random(4242);
  int accepted = 0;
  for (int i = 0; i < 30000; ++i) {
    std::string text = test::mutate_json(seeds[static_cast<std::size_t>(i) % seeds.size()], random, seeds);
    SCOPED_TRACE(text);
    auto read = decode_envelope(text);
    if (!read) {
      ASSERT_TRUE(test::has_position(read.error().message)) << read.error().message;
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
