// The one whole-file reader for files named by outside input.
#include "base/bounded_file.h"

#include <array>

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

namespace base {

// Reads whole regular files into a string or byte vector under a caller's size limit. Both public
// readers go through read_bounded, which opens and checks the file, compares its reported size
// with the limit, then reads in chunks until end of file. The limit is tested again before each
// chunk is kept, since the reported size is only a snapshot.
Result<RegularFile> open_regular_file(const std::filesystem::path& path) {
  system::Fd fd = TRY(system::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  // The empty path with AT_EMPTY_PATH examines the open descriptor, so the type and size belong to
  // the very file that will be read, even if the path is renamed meanwhile.
  const struct stat info = TRY(system::fstatat(fd.get(), "", AT_EMPTY_PATH));
  if (!S_ISREG(info.st_mode))
    return failure("not a regular file");
  // A negative size would wrap to a huge unsigned number, so it becomes 0.
  return RegularFile{std::move(fd), info.st_size < 0 ? 0 : static_cast<std::uint64_t>(info.st_size)};
}

std::string file_too_large_message(std::uint64_t limit) {
  constexpr std::uint64_t k_kib = 1024;
  constexpr std::uint64_t k_mib = 1024 * 1024;
  // Only exact multiples use the larger unit: 1572864 bytes is 1.5 MiB, so it prints as 1536 KiB.
  if (limit >= k_mib && limit % k_mib == 0)
    return fmt::format("the file is larger than {} MiB", limit / k_mib);
  if (limit >= k_kib && limit % k_kib == 0)
    return fmt::format("the file is larger than {} KiB", limit / k_kib);
  return fmt::format("the file is larger than {} bytes", limit);
}

namespace {

template <class Bytes>
Result<Bytes> read_bounded(const std::filesystem::path& path, std::uint64_t limit) {
  RegularFile file = TRY(open_regular_file(path));
  if (file.size > limit)
    return failure(file_too_large_message(limit));
  Bytes bytes;
  // Reserved only after the size check, so the reservation never exceeds the limit.
  bytes.reserve(static_cast<std::size_t>(file.size));
  std::array<char, 65536> chunk;
  for (;;) {
    const std::size_t count = TRY(system::read(file.fd.get(), chunk));
    if (count == 0)
      return bytes;
    // A file of exactly `limit` bytes passes; one byte more fails.
    if (bytes.size() + count > limit)
      return failure(file_too_large_message(limit));
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count));
  }
}

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& path, std::uint64_t limit) {
  return read_bounded<std::string>(path, limit);
}

Result<std::vector<std::uint8_t>> read_whole_file_bytes(const std::filesystem::path& path, std::uint64_t limit) {
  return read_bounded<std::vector<std::uint8_t>>(path, limit);
}

}  // namespace base
