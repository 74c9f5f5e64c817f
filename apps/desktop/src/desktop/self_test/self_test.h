// The self-test of an installed program: started with "--self-test
// <receipt>", it checks that the engine answers and that the first window
// draws, writes a compact receipt and ends with a status that tells the
// two apart.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fendrel/window/any_window_handle.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace desktop::self_test {

inline constexpr std::string_view k_usage = "Usage: tavrolith --self-test <receipt file>";
inline constexpr std::string_view k_no_data_folder =
    "Set TAVROLITH_DATA_DIR to an empty folder first: the self-test never uses your data.";
inline constexpr std::string_view k_no_answer = "The engine did not answer in time.";

// The time limits of the two checks, and a hook for tests that withholds
// the frame signal. Plain value.
struct Limits {
  std::chrono::milliseconds engine{30'000};
  std::chrono::milliseconds frame{10'000};
  bool withhold_frames = false;
};

// The limits a run uses: the defaults, which a build with tests lets
// TAVROLITH_SELF_TEST_ENGINE_MS, TAVROLITH_SELF_TEST_FRAME_MS and
// TAVROLITH_SELF_TEST_WITHHOLD_FRAMES=1 change.
Limits limits_from_environment();

// Writes `text` and a line break to standard error and ends the process
// with status 2.
[[noreturn]] void refuse(std::string_view text);

// The receipt's compact JSON.
std::string receipt(bool engine, bool frame, const std::optional<std::string>& error);

// Starts the self-test task on the first window: the engine check, the
// frame check, the receipt; then either ends the process with status 1 (the
// engine failed, no frame was drawn, or the receipt could not be written)
// or removes the window, so that the program quits with status 0.
void run(std::filesystem::path receipt_path, fendrel::AnyWindowHandle window, fendrel::App& app,
         Limits limits = limits_from_environment());

}  // namespace desktop::self_test
