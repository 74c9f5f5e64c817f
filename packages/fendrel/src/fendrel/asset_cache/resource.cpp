// Resources: equality, hashing and debugging texts.
#include "fendrel/asset_cache/resource.h"

#include "fendrel/image/image.h"
#include "fendrel/util/siphash.h"
#include "base/system.h"
#include "base/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <fmt/format.h>

#include <array>

#include <utility>

namespace fendrel {

const std::filesystem::path& Resource::file_path() const {
  static const std::filesystem::path empty;
  return m_path ? *m_path : empty;
}

bool operator==(const Resource& a, const Resource& b) {
  if (a.m_kind != b.m_kind)
    return false;
  if (a.m_kind == Resource::Kind::Path)
    return a.file_path().native() == b.file_path().native();
  return a.m_text == b.m_text;
}

std::uint64_t Resource::hash() const {
  SipHasher13 hasher;
  hasher.write_u8(static_cast<std::uint8_t>(m_kind));
  hasher.write_text(m_kind == Kind::Path ? std::string_view(file_path().native()) : m_text.view());
  return hasher.finish();
}

std::string Resource::debug_text() const {
  switch (m_kind) {
    case Kind::Uri:
      return fmt::format("Uri({})", debug_quoted(m_text));
    case Kind::Path:
      return fmt::format("Path({})", debug_quoted(file_path().native()));
    case Kind::Embedded:
      return fmt::format("Embedded({})", debug_quoted(m_text));
  }
  std::unreachable();
}

std::string debug_quoted(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '"' || c == '\\')
      escaped += '\\';
    escaped += c;
  }
  return fmt::format("\"{}\"", base::unicode::escape_controls(escaped));
}

// Larger files are refused rather than read whole into memory: no picture
// that decodes within the decoding limit needs more.
static constexpr std::uint64_t k_max_file_bytes = k_max_decode_bytes;

base::Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path) {
  base::system::Fd file = TRY(base::system::open(path, O_RDONLY | O_CLOEXEC));
  // Refused by its size before anything is allocated; a file that grows
  // while it is read is stopped at the limit all the same.
  const struct stat info = TRY(base::system::fstatat(file.get(), "", AT_EMPTY_PATH));
  if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > k_max_file_bytes)
    return base::failure("the file is larger than 512 MiB");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::array<char, 65536> chunk;
  for (;;) {
    const std::size_t count = TRY(base::system::read(file.get(), chunk));
    if (count == 0)
      return bytes;
    if (bytes.size() + count > k_max_file_bytes)
      return base::failure("the file is larger than 512 MiB");
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count));
  }
}

}  // namespace fendrel
