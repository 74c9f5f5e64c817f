// One run of an agent's program for the writer: started in an empty folder
// of its own, the prompt on its standard input, its exit and both streams under
// one time limit, a short reason when it fails, and nothing left running.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/protocol/options.h"
#include "engine/server/fd_stream.h"

namespace engine::writer {

// What is read of each of the agent's streams.
inline constexpr std::size_t read_cap = 1048576;

inline constexpr std::string_view too_long_reason = "it took too long and was stopped.";

// Runs `program` with `arguments` in the system's temporary folder, writes
// `prompt` to it and gives its standard output (decoded, not trimmed) when it
// exits with 0; otherwise the reason for " could not write: ". The child's
// whole process group is killed when the run ends, however it ends. Runs
// inside the runtime of `writer::write`.
boost::asio::awaitable<Result<std::string>> run(std::filesystem::path program, std::vector<std::string> arguments,
                                                std::string prompt, protocol::Provider provider,
                                                std::uint64_t seconds);

// The failure reason in an agent's output: its last "ERROR:" line (or last
// non-blank line), with a JSON error's message taken out.
std::optional<std::string> reason(std::string_view output);

}  // namespace engine::writer
