// The move-only callable: inline and heap storage, moves, destruction and
// calls, with captures small and large.
#include "fendrel/util/move_only.h"

#include <array>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel {
namespace {

// Counts the live copies of a capture, so that a lost or doubled destruction
// shows; its payload pads the capture to a chosen size.
template <std::size_t Bytes>
struct CountedCapture {
  std::shared_ptr<int> live;
  std::array<std::byte, Bytes> payload{};

  explicit CountedCapture(std::shared_ptr<int> counter) : live(std::move(counter)) { ++*live; }
  CountedCapture(const CountedCapture& other) : live(other.live), payload(other.payload) { ++*live; }
  CountedCapture(CountedCapture&& other) noexcept : live(other.live), payload(other.payload) { ++*live; }
  CountedCapture& operator=(const CountedCapture&) = delete;
  ~CountedCapture() { --*live; }

  int operator()(int value) const { return value + static_cast<int>(payload.size()); }
};

template <std::size_t Bytes, std::size_t InlineSize>
void check_move_only_lifecycle(bool expect_inline) {
  using Function = MoveOnlyFunction<int(int), InlineSize>;
  SCOPED_TRACE(::testing::Message() << "capture of " << sizeof(CountedCapture<Bytes>) << " bytes, inline size "
                                  << InlineSize);
  EXPECT_EQ(Function::template stores_inline<CountedCapture<Bytes>>(), expect_inline);
  auto live = std::make_shared<int>(0);
  {
    Function first{CountedCapture<Bytes>(live)};
    EXPECT_EQ(*live, 1);
    EXPECT_EQ(first(1), 1 + static_cast<int>(Bytes));

    // Moved through a growing vector: every relocation keeps one live copy.
    std::vector<Function> moved;
    moved.push_back(std::move(first));
    EXPECT_FALSE(first);
    for (int i = 0; i < 20; ++i)
      moved.emplace_back(CountedCapture<Bytes>(live));
    EXPECT_EQ(*live, 21);
    for (Function& function : moved)
      EXPECT_EQ(function(2), 2 + static_cast<int>(Bytes));

    // Assignment drops the target's own callable first.
    moved[0] = std::move(moved[1]);
    EXPECT_EQ(*live, 20);
    EXPECT_FALSE(moved[1]);
    moved[2] = nullptr;
    EXPECT_EQ(*live, 19);
    Function& same = moved[3];
    moved[3] = std::move(same);
    EXPECT_EQ(*live, 19);
    EXPECT_EQ(moved[3](0), static_cast<int>(Bytes));
  }
  EXPECT_EQ(*live, 0);
}

TEST(MoveOnlyFunctionTest, CapturesOfEverySizeLiveAndDieOnce) {
  check_move_only_lifecycle<8, 4 * sizeof(void*)>(true);
  check_move_only_lifecycle<64, 4 * sizeof(void*)>(false);
  check_move_only_lifecycle<100, 144>(true);
  check_move_only_lifecycle<128, 144>(true);
  check_move_only_lifecycle<129, 144>(false);
  check_move_only_lifecycle<4096, 144>(false);
}

TEST(MoveOnlyFunctionTest, EmptyAndMoveOnlyCaptures) {
  MoveOnlyFunction<int(), 144> empty;
  EXPECT_FALSE(empty);
  MoveOnlyFunction<int(), 144> from_null = nullptr;
  EXPECT_FALSE(from_null);
  MoveOnlyFunction<int(), 144> owner{[value = std::make_unique<int>(7)] { return *value; }};
  ASSERT_TRUE(owner);
  MoveOnlyFunction<int(), 144> moved = std::move(owner);
  EXPECT_FALSE(owner);
  EXPECT_EQ(moved(), 7);
  // A mutable capture keeps its state between calls, also across a move.
  MoveOnlyFunction<int(), 144> counter{[count = 0]() mutable { return ++count; }};
  EXPECT_EQ(counter(), 1);
  MoveOnlyFunction<int(), 144> later = std::move(counter);
  EXPECT_EQ(later(), 2);
}

}  // namespace
}  // namespace fendrel
