// Reading files that outside input names (an agent's folder, a user's path, a
// picture, a credentials file) without blocking and without reading unbounded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/system.h"

namespace base {

// An open regular file and the size it had when it was opened.
struct RegularFile {
  system::Fd fd;
  std::uint64_t size = 0;
};

// Opens `path` for reading without blocking (O_NONBLOCK, so a FIFO with no
// writer or a device cannot stall the caller), close-on-exec and without
// taking a controlling terminal, and refuses anything that is not a regular
// file once it is open with the error "not a regular file". Links are
// followed; the check applies to what they name.
Result<RegularFile> open_regular_file(const std::filesystem::path& path);

// The whole content of the regular file at `path`, refused when it holds more
// than `limit` bytes: its size is checked before anything is read, and a file
// that grows while it is read is refused at the limit all the same. The size
// error reads "the file is larger than <limit>" (in MiB, KiB or bytes).
Result<std::string> read_whole_file(const std::filesystem::path& path, std::uint64_t limit);
Result<std::vector<std::uint8_t>> read_whole_file_bytes(const std::filesystem::path& path, std::uint64_t limit);

// "the file is larger than 512 MiB" for a limit of 512 MiB.
std::string file_too_large_message(std::uint64_t limit);

}  // namespace base
