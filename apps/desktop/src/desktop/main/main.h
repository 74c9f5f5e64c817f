// The program's entry: the command line, the panic log, the cleaned
// environment, the application with its start callback, and the handler
// that quits after the last window has closed.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "fendrel/platform/platform.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace desktop::main {

inline constexpr std::string_view k_version_line = "Tavrolith 0.1.0";
inline constexpr std::string_view k_open_failed = "Could not open the Tavrolith window";

// What the command line asks for. Plain value.
struct CommandLine {
  enum class Kind { Start, Version, SelfTest, RefuseUsage, RefuseDataFolder };
  Kind kind = Kind::Start;
  // The receipt, taken as bytes.
  std::optional<std::filesystem::path> receipt;
};

// Reads the arguments (after the program's name) as bytes: only the first
// decides; an argument that is not valid UTF-8 is simply unknown.
// `data_dir_set` says whether TAVROLITH_DATA_DIR holds a value.
CommandLine read_command_line(const std::vector<std::string>& arguments, bool data_dir_set);

// Removes the inherited Claude Code session variables from this process's
// environment, in the order `process::host_variables` names them. Call
// before any thread exists.
void clean_environment();

// Makes the platform: the window shell normally; `headless` for a
// self-test on a machine without a display.
using PlatformFactory = std::function<base::Result<std::shared_ptr<fendrel::Platform>>(bool headless)>;

// The start callback: initialises the libraries, applies the built-in look,
// arranges that the last window's close quits, opens the first window and
// brings the program to the front, or starts the self-test on it.
void start(fendrel::App& app, const std::optional<std::filesystem::path>& receipt);

// The whole program; returns the exit status.
int run(int argc, char** argv, const PlatformFactory& make_platform);

}  // namespace desktop::main
