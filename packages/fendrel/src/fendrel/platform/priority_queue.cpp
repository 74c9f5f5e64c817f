// The lottery that picks among the priority queue's lists, and its generator.
#include "fendrel/platform/priority_queue.h"

#include <bit>

#include <fmt/format.h>

#include "fendrel/util/fatal.h"

namespace fendrel {

// Indexed like PriorityQueueState::lists and the results of list_index, so all three must keep the
// same order.
static constexpr std::array<std::uint64_t, 3> k_weights = {60, 30, 10};  // High, Medium, Low

static std::uint64_t split_mix_64(std::uint64_t& state) {
  state += 0x9e3779b97f4a7c15;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return z ^ (z >> 31);
}

Xoshiro256PlusPlus Xoshiro256PlusPlus::seeded_from(std::uint64_t seed) {
  Xoshiro256PlusPlus random;
  // `seed` is this function's own copy and advances with each call, so the four words come from
  // successive states. Those outputs differ from one another, so the state is never all zero,
  // which next() could not leave.
  for (std::uint64_t& word : random.m_state)
    word = split_mix_64(seed);
  return random;
}

std::uint64_t Xoshiro256PlusPlus::next() {
  auto& s = m_state;
  const std::uint64_t result = std::rotl(s[0] + s[3], 23) + s[0];
  const std::uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = std::rotl(s[3], 45);
  return result;
}

namespace detail {

std::size_t choose_list(Xoshiro256PlusPlus& random, std::array<bool, 3> non_empty) {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < 3; ++i)
    total += non_empty[i] ? k_weights[i] : 0;
  std::size_t last = 0;
  // With all three lists filled, High wins 60/100 of the draws, Medium 30/40 of the rest, and Low
  // then equals the remaining 10: overall 60, 30 and 10 percent.
  for (std::size_t i = 0; i < 3; ++i) {
    if (!non_empty[i])
      continue;
    last = i;
    const std::uint64_t weight = k_weights[i];
    // Besides saving a draw, this keeps p below 1.0, whose threshold of 2^64 would not fit the
    // 64-bit conversion below.
    if (weight == total)
      return i;
    if (weight > total)
      fatal(fmt::format("p={}/{} is outside range [0.0, 1.0]", weight, total));
    // A draw below weight/total of the 64-bit range takes this list.
    const double p = static_cast<double>(weight) / static_cast<double>(total);
    const auto threshold = static_cast<std::uint64_t>(p * 18446744073709551616.0);
    if (random.next() < threshold)
      return i;
    total -= weight;
  }
  // Reached only when no list was non-empty, with `last` still 0.
  return last;
}

std::size_t list_index(Priority priority) {
  switch (priority) {
    case Priority::Realtime:
      fatal(
          "internal error: entered unreachable code: Realtime audio priority runs on a dedicated thread and is "
          "never queued");
    case Priority::High:
      return 0;
    case Priority::Medium:
      return 1;
    case Priority::Low:
      return 2;
  }
  __builtin_unreachable();
}

}  // namespace detail

}  // namespace fendrel
