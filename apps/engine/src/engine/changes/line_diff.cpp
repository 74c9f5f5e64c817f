// Myers' linear-space diff (the middle-snake recursion) over line numbers.
#include "engine/changes/line_diff.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace engine::changes {

namespace {

using Clock = std::chrono::steady_clock;

// The state shared by one diff: lines as numbers, so comparing two lines is
// one integer comparison, and the two diagonal arrays reused by every step.
struct Differ {
  std::vector<std::uint32_t> a;
  std::vector<std::uint32_t> b;
  std::vector<bool>& deleted;
  std::vector<bool>& inserted;
  Clock::time_point deadline;
  // Slot k + offset holds the furthest x reached on diagonal k = x - y; backward counts x and y
  // from the region's end.
  std::vector<std::ptrdiff_t> forward;
  std::vector<std::ptrdiff_t> backward;

  struct Snake {
    std::ptrdiff_t x0, y0, x1, y1;
  };

  void coarse(std::ptrdiff_t a0, std::ptrdiff_t a1, std::ptrdiff_t b0, std::ptrdiff_t b1) {
    for (auto i = a0; i < a1; ++i) deleted[static_cast<std::size_t>(i)] = true;
    for (auto j = b0; j < b1; ++j) inserted[static_cast<std::size_t>(j)] = true;
  }

  // Finds a middle snake of the region, relative to (a0, b0); false when the
  // time ran out first.
  bool middle_snake(std::ptrdiff_t a0, std::ptrdiff_t n, std::ptrdiff_t b0, std::ptrdiff_t m,
                    Snake& snake) {
    // Backward diagonal k is forward diagonal delta - k. A shortest script's length has the parity
    // of delta, so the two paths are tested for meeting in the forward pass when delta is odd and
    // in the backward pass when it is even.
    const std::ptrdiff_t delta = n - m;
    const bool odd = (delta & 1) != 0;
    const std::ptrdiff_t max = (n + m + 1) / 2;
    const std::ptrdiff_t offset = max + 1;
    // Slots run from diagonal -max - 1 to max + 1, since a step reads both neighbours: n = 3 and m
    // = 2 give max 3 and 9 slots. The zeros wipe the previous region's values and start round 0 at
    // x = 0.
    std::fill_n(forward.begin(), 2 * max + 3, 0);
    std::fill_n(backward.begin(), 2 * max + 3, 0);
    auto f = [&](std::ptrdiff_t k) -> std::ptrdiff_t& { return forward[static_cast<std::size_t>(k + offset)]; };
    auto r = [&](std::ptrdiff_t k) -> std::ptrdiff_t& { return backward[static_cast<std::size_t>(k + offset)]; };
    for (std::ptrdiff_t d = 0; d <= max; ++d) {
      // Checked once per edit distance: cheap, and frequent enough to hold
      // the limit closely on large inputs.
      if (d > 0 && Clock::now() > deadline) return false;
      for (std::ptrdiff_t k = -d; k <= d; k += 2) {
        // Comes from diagonal k + 1 by an insertion, keeping x, or from k - 1 by a deletion,
        // adding 1; a tie takes the deletion, which gets further.
        std::ptrdiff_t x = (k == -d || (k != d && f(k - 1) < f(k + 1))) ? f(k + 1) : f(k - 1) + 1;
        std::ptrdiff_t y = x - k;
        const std::ptrdiff_t x0 = x, y0 = y;
        while (x < n && y < m && a[static_cast<std::size_t>(a0 + x)] == b[static_cast<std::size_t>(b0 + y)]) {
          ++x;
          ++y;
        }
        f(k) = x;
        const std::ptrdiff_t back = delta - k;
        // The backward pass has finished only round d - 1, which bounds the diagonals that can be
        // compared. The paths meet once x from the start plus x from the end covers n.
        if (odd && back >= -(d - 1) && back <= d - 1 && f(k) + r(back) >= n) {
          snake = {x0, y0, x, y};
          return true;
        }
      }
      for (std::ptrdiff_t k = -d; k <= d; k += 2) {
        std::ptrdiff_t x = (k == -d || (k != d && r(k - 1) < r(k + 1))) ? r(k + 1) : r(k - 1) + 1;
        std::ptrdiff_t y = x - k;
        const std::ptrdiff_t x0 = x, y0 = y;
        while (x < n && y < m &&
               a[static_cast<std::size_t>(a0 + n - 1 - x)] == b[static_cast<std::size_t>(b0 + m - 1 - y)]) {
          ++x;
          ++y;
        }
        r(k) = x;
        const std::ptrdiff_t ahead = delta - k;
        if (!odd && ahead >= -d && ahead <= d && f(ahead) + r(k) >= n) {
          // Here x and y count from the region's end, so the point reached last becomes the
          // snake's start.
          snake = {n - x, m - y, n - x0, m - y0};
          return true;
        }
      }
    }
    return false;
  }

  // Flags are set but never cleared, so lines trimmed here or crossed by a snake stay unmarked and
  // count as common.
  void run(std::ptrdiff_t a0, std::ptrdiff_t a1, std::ptrdiff_t b0, std::ptrdiff_t b1) {
    while (a0 < a1 && b0 < b1 && a[static_cast<std::size_t>(a0)] == b[static_cast<std::size_t>(b0)]) {
      ++a0;
      ++b0;
    }
    while (a0 < a1 && b0 < b1 &&
           a[static_cast<std::size_t>(a1 - 1)] == b[static_cast<std::size_t>(b1 - 1)]) {
      --a1;
      --b1;
    }
    // With one side used up, marking the rest of the other is exact.
    if (a0 == a1 || b0 == b1) {
      coarse(a0, a1, b0, b1);
      return;
    }
    Snake snake{};
    // One deadline covers the whole recursion: once it passes, regions still waiting give up at
    // round 1, while marks already made stand.
    if (!middle_snake(a0, a1 - a0, b0, b1 - b0, snake)) {
      coarse(a0, a1, b0, b1);
      return;
    }
    const bool whole = snake.x0 == 0 && snake.y0 == 0 && snake.x1 == a1 - a0 && snake.y1 == b1 - b0;
    const bool no_progress = (snake.x0 == a1 - a0 && snake.y0 == b1 - b0) || (snake.x1 == 0 && snake.y1 == 0);
    if (whole || no_progress) {
      // A split that leaves the region as it was would recurse for ever; the
      // trimming above rules it out, and this keeps it ruled out.
      coarse(a0, a1, b0, b1);
      return;
    }
    run(a0, a0 + snake.x0, b0, b0 + snake.y0);
    run(a0 + snake.x1, a1, b0 + snake.y1, b1);
  }
};

}  // namespace

std::size_t LineDiff::deletions() const { return static_cast<std::size_t>(std::count(deleted.begin(), deleted.end(), true)); }

std::size_t LineDiff::additions() const {
  return static_cast<std::size_t>(std::count(inserted.begin(), inserted.end(), true));
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

LineDiff diff_lines(std::string_view old_text, std::string_view new_text, Clock::duration time_limit) {
  LineDiff result;
  result.old_lines = split_lines(old_text);
  result.new_lines = split_lines(new_text);
  result.deleted.assign(result.old_lines.size(), false);
  result.inserted.assign(result.new_lines.size(), false);

  Differ differ{.a = {}, .b = {}, .deleted = result.deleted, .inserted = result.inserted,
                .deadline = Clock::now() + time_limit, .forward = {}, .backward = {}};
  std::unordered_map<std::string_view, std::uint32_t> numbers;
  auto number = [&](std::string_view line) {
    // The size is read before the insertion, so a new line takes the next number and a repeat
    // keeps its first: x, y, x become 0, 1, 0. Both texts must share this map for their numbers to
    // be comparable.
    auto [it, added] = numbers.try_emplace(line, static_cast<std::uint32_t>(numbers.size()));
    return it->second;
  };
  differ.a.reserve(result.old_lines.size());
  for (auto line : result.old_lines) differ.a.push_back(number(line));
  differ.b.reserve(result.new_lines.size());
  for (auto line : result.new_lines) differ.b.push_back(number(line));
  // Holds the 2 * max + 3 slots of the largest region, as 2 * max is at most the line total plus
  // 1; smaller regions reuse the front.
  const std::size_t span = result.old_lines.size() + result.new_lines.size() + 4;
  differ.forward.resize(span);
  differ.backward.resize(span);
  differ.run(0, static_cast<std::ptrdiff_t>(differ.a.size()), 0, static_cast<std::ptrdiff_t>(differ.b.size()));
  return result;
}

}  // namespace engine::changes
