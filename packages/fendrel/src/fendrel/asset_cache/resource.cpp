// Resources: equality, hashing and debugging texts.
#include "fendrel/asset_cache/resource.h"

#include "fendrel/image/image.h"
#include "base/siphash.h"
#include "base/bounded_file.h"
#include "base/text.h"

#include <fmt/format.h>

#include <algorithm>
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
    return a.file_path().native() == b.file_path().native() && a.m_limit == b.m_limit;
  return a.m_text == b.m_text;
}

std::uint64_t Resource::hash() const {
  base::SipHasher13 hasher;
  hasher.write_u8(static_cast<std::uint8_t>(m_kind));
  hasher.write_text(m_kind == Kind::Path ? std::string_view(file_path().native()) : m_text.view());
  // A limited file is another entry than the same file read whole.
  if (m_limit != 0)
    hasher.write_u64(m_limit);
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

base::Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path, std::uint64_t limit) {
  return base::read_whole_file_bytes(path, limit == 0 ? k_max_file_bytes : std::min(limit, k_max_file_bytes));
}

}  // namespace fendrel
