// What a loaded asset is addressed by: a URI, a file on disk, or a path in
// the application's embedded assets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "fendrel/shared_string/shared_string.h"

namespace fendrel {

// Threading: immutable value; copies share their text.
class Resource {
 public:
  enum class Kind : std::uint8_t { Uri, Path, Embedded };

  static Resource uri(SharedString uri) { return Resource(Kind::Uri, std::move(uri)); }
  static Resource path(std::filesystem::path path) {
    return Resource(std::make_shared<const std::filesystem::path>(std::move(path)), 0);
  }
  // A file on disk that is refused when it holds more than `limit` bytes
  // (a limit of 0, or one above the largest file read at all, is that
  // one).
  static Resource path(std::filesystem::path path, std::uint64_t limit) {
    return Resource(std::make_shared<const std::filesystem::path>(std::move(path)), limit);
  }
  static Resource embedded(SharedString asset_path) { return Resource(Kind::Embedded, std::move(asset_path)); }

  Kind kind() const { return m_kind; }
  // The URI or the asset path; empty for a file path.
  const SharedString& text() const { return m_text; }
  // The file path; empty for the other kinds.
  const std::filesystem::path& file_path() const;
  // The most bytes read of the file; 0 for the largest file read at all.
  std::uint64_t file_limit() const { return m_limit; }

  // Equal when of the same kind with equal text or path: a file path and an
  // asset path with the same text differ.
  friend bool operator==(const Resource& a, const Resource& b);
  // A stable 64-bit hash of the kind and the text or path.
  std::uint64_t hash() const;
  // `Uri("https://a.b/c.png")`, `Path("/x/y.png")`, `Embedded("icons/x.svg")`.
  std::string debug_text() const;

 private:
  Resource(Kind kind, SharedString text) : m_kind(kind), m_text(std::move(text)) {}
  Resource(std::shared_ptr<const std::filesystem::path> path, std::uint64_t limit)
      : m_kind(Kind::Path), m_path(std::move(path)), m_limit(limit) {}

  Kind m_kind;
  SharedString m_text;
  std::shared_ptr<const std::filesystem::path> m_path;
  std::uint64_t m_limit = 0;
};

// The whole file at `path`: what loading a `Path` resource starts with.
// Opened without blocking, so a FIFO or a device can neither stall the
// loading thread nor feed it without end: anything but a regular file is
// refused ("not a regular file"). Files over 512 MiB are refused ("the file
// is larger than 512 MiB") before anything is read, since nothing decodes
// from more; other failures carry the system call's name ("open: No such
// file or directory").
// With a `limit` below that, files over it are refused the same way.
base::Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path, std::uint64_t limit = 0);

// `text` in double quotes, with quotes, backslashes and control characters
// escaped, as debugging texts show strings.
std::string debug_quoted(std::string_view text);

}  // namespace fendrel
