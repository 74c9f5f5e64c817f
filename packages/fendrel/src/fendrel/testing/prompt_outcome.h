// A window's prompt asked as the program's callers ask it, for tests: the
// answer awaited on a foreground task, whose outcome the test reads once
// the dispatcher has run. Header-only and GoogleTest-free.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"

namespace fendrel::testing {

// What the asker saw: nothing yet, an index, or a cancellation.
struct PromptOutcome {
  bool done = false;
  std::optional<std::size_t> index;
};

// Asks `window` the question and awaits the answer on a foreground task.
inline std::shared_ptr<PromptOutcome> ask_prompt(Window& window, App& app, PromptLevel level, std::string_view message,
                                                 std::optional<std::string_view> detail,
                                                 std::span<const std::string_view> answers) {
  auto outcome = std::make_shared<PromptOutcome>();
  OneshotReceiver<std::size_t> receiver = window.prompt(level, message, detail, answers, app);
  app.foreground_executor()
      .spawn([receiver = std::move(receiver), outcome]() mutable -> Task<void> {
        outcome->index = co_await receiver;
        outcome->done = true;
      })
      .detach();
  return outcome;
}

}  // namespace fendrel::testing
