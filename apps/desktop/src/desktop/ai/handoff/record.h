// The plain-text record of a thread that a new agent is given when the
// thread is handed to it: messages, tool steps and changed files, within a
// fixed size budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace desktop::ai {
struct Thread;
}

namespace desktop::ai::handoff {

// The most bytes of blocks (each counted with its separator) a record holds.
inline constexpr std::size_t k_budget = 80'000;
// Messages longer than this many characters keep their head and tail.
inline constexpr std::size_t k_message_characters = 8'000;
inline constexpr std::size_t k_message_head = 6'000;
inline constexpr std::size_t k_message_tail = 2'000;
// Steps listed per block and files per change block.
inline constexpr std::size_t k_steps_listed = 30;
inline constexpr std::size_t k_files_listed = 20;
// Characters of a step's title.
inline constexpr std::size_t k_title_characters = 200;

struct Transcript {
  std::string text;
  // Message blocks the budget left out.
  std::size_t left_out = 0;

  friend bool operator==(const Transcript&, const Transcript&) = default;
};

// The thread up to absolute message `position`, with the tool steps and
// changes of turns up to `turn`.
Transcript record(const Thread& thread, std::uint64_t position, std::uint64_t turn);

}  // namespace desktop::ai::handoff
