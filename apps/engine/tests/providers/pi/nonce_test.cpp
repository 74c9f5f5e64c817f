// The Pi extension nonce: its form, its stability within a process and its
// freshness across processes.
#include "engine/providers/pi/nonce.h"

#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace engine::providers::pi {
namespace {

bool is_lower_hex(std::string_view text) {
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

TEST(PiNonceTest, ThirtyTwoLowercaseHexDigits) {
  std::string_view value = nonce();
  EXPECT_EQ(value.size(), 32u);
  EXPECT_TRUE(is_lower_hex(value)) << value;
}

TEST(PiNonceTest, OneValuePerProcessAcrossThreads) {
  std::vector<std::string> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = std::string(nonce()); });
  for (auto& thread : threads)
    thread.join();
  for (const auto& value : seen)
    EXPECT_EQ(value, seen[0]);
  EXPECT_EQ(nonce(), seen[0]);
  EXPECT_EQ(nonce().data(), nonce().data()) << "later calls read the one stored text";
}

TEST(PiNonceTest, FreshNoncesDiffer) {
  // What a new engine process makes: each making draws new random values.
  std::set<std::string> made;
  for (int i = 0; i < 64; ++i) {
    std::string value = make_nonce();
    EXPECT_EQ(value.size(), 32u);
    EXPECT_TRUE(is_lower_hex(value)) << value;
    made.insert(value);
  }
  EXPECT_EQ(made.size(), 64u);
}

}  // namespace
}  // namespace engine::providers::pi
