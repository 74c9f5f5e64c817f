// Short runs of an agent's program for the setup checks: its standard output,
// standard error and exit status within a time limit and a size limit, or one
// readable error text, made with the shared run of a started child.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/process/owned_child.h"

namespace engine::setup {

// What a finished run left. Both texts are UTF-8, with every invalid sequence
// replaced by U+FFFD. A failing exit is not an error here: the caller judges
// the status.
struct Output {
  std::string standard_output;
  process::ExitStatus status;
  std::string standard_error;
  // A signal ended the program and it left a core file.
  bool core_dumped = false;

  // The program exited with code 0.
  bool success() const { return status.success(); }
};

// Whether a run waits for Claude Code's refresh lock (of the default
// configuration folder) once the program has finished.
enum class Settle { No, Yes };

// Runs `command` with all three streams piped, in a process group of its own.
// Its standard input is closed at once and never written. Standard output,
// standard error and the exit are awaited together under one limit of
// `seconds`. Fails with one of:
//   "Could not start the CLI: {error}"
//   "CLI stdout unavailable", "CLI stderr unavailable"
//   "The CLI check timed out after {seconds} seconds"
//   "Could not read the CLI response: {error}"
//   "CLI check output exceeded 1 MiB" (more than `process::output_limit`)
// The program's whole process group is killed when the run ends, however it
// ends (also when the awaiting task is dropped or aborted), so nothing it
// started stays behind. Must run inside the runtime; the limit is measured on
// the runtime's clock.
boost::asio::awaitable<Result<Output>> output(process::Command command, std::uint64_t seconds, Settle settle);

// `output` for `program` started in `folder` with `arguments`, adding no
// environment variables and never waiting for the refresh lock.
boost::asio::awaitable<Result<Output>> capture(std::filesystem::path program, std::filesystem::path folder,
                                               std::vector<std::string> arguments, std::uint64_t seconds);

}  // namespace engine::setup
