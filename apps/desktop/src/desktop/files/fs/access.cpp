// Confinement, listings, guarded reads and the safe save.
#include "desktop/files/fs/access.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <span>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "base/json/writer.h"
#include "base/system.h"
#include "desktop/files/fs/language.h"
#include "desktop/files/fs/text.h"
#include "engine/walk/ignore_matcher.h"

namespace desktop::files::fs {

namespace stdfs = std::filesystem;
namespace system = base::system;
using base::Error;
using base::failure;
using base::Result;

namespace {

// Does the page's disk work, with `checked_path` deciding which file a relative path really means;
// `children`, `preview` and `save` begin with it, while `read_text_file` takes its path as given
// and refuses a link there. Whole-file reads go through an open descriptor whose type was checked,
// and they stop one byte past a limit, so a longer file shows itself by its size. `save` compares
// the file with the expected text, writes a temporary file beside it, compares again and then
// renames. Failures travel up through `TRY` as sentences, and dropping the `TemporaryFile` removes
// a half-finished write.
constexpr std::string_view k_outside = "This path is outside the project.";
constexpr std::string_view k_link_outside = "Links outside the project are not followed.";
constexpr std::string_view k_not_regular = "This is not a regular file.";
constexpr std::string_view k_changed =
    "The file changed on disk. Your edits are kept here. Copy them before closing and reopening the file to load the "
    "disk version.";
// Comes from the second comparison in `save`, after the temporary file is written; `k_changed`
// comes from the first, before anything is written.
constexpr std::string_view k_changed_while_saving = "The file changed while saving. Your edits are still unsaved.";

std::unexpected<Error> os_failure(const Error& error) { return failure(os_error(error)); }

// The components of `relative` may only be names: no root, no "..", and no
// "." in front (the path's own normalisation drops "." elsewhere, and empty
// components).
bool ordinary_components(const Path& relative) {
  const std::string_view text = relative.native();
  if (text.starts_with('/')) return false;
  std::size_t start = 0;
  bool first = true;
  // With `<=` the empty text is examined once, as one empty component, and passes. For "a/.." the
  // components are "a" at 0 and ".." at 2, and the second is refused; after the last component
  // `start` is one past the size and ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view component = text.substr(start, end - start);
    if (component == "..") return false;
    if (first && component == "." ) return false;
    first = false;
    start = end + 1;
  }
  return true;
}

Result<Path> resolve(const Path& path) {
  if (system::names_no_file(path)) return failure(os_error(ENOENT));
  std::error_code error;
  // Resolves every link and fails when the path does not exist, so callers can only name files
  // already on disk. The `error_code` form reports this without throwing.
  Path resolved = stdfs::canonical(path, error);
  if (error) return failure(os_error(error.value()));
  return resolved;
}

// Compares whole components, so "/work/app2" is not inside "/work/app" although the string begins
// with it. Both paths must already be canonical, as ".." and links are not resolved here.
bool inside(const Path& root, const Path& path) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    // A trailing separator gives an empty last component.
    if (r->empty()) continue;
    if (p == path.end() || *r != *p) return false;
  }
  return true;
}

// At most `limit` + 1 bytes of the open file, `size` being what its status
// said, so a small file needs one buffer of its own size.
Result<std::string> read_bounded(int fd, std::size_t limit, std::uint64_t size) {
  const std::size_t cap = limit + 1;
  std::string bytes;
  // The extra byte lets a single pass see the end of the file: for a size of 100 `want` is 101,
  // 100 bytes arrive, and the shortfall proves the end. A size at or above the limit is held to
  // `cap`.
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, cap)) + 1;
  want = std::min(want, cap);
  for (;;) {
    const std::size_t kept = bytes.size();
    bool failed = false;
    Error error;
    // Keeps the bytes read in earlier rounds and does not fill the new space with zeros first. The
    // callback can only return a length, so a read error leaves through `failed` and `error`.
    bytes.resize_and_overwrite(want, [&](char* data, std::size_t length) {
      std::size_t got = kept;
      while (got < length) {
        auto read = system::read(fd, std::span<char>(data + got, length - got));
        if (!read) {
          failed = true;
          error = std::move(read).error();
          break;
        }
        // Zero means the end of the file; a short read merely goes round again.
        if (*read == 0) break;
        got += *read;
      }
      return got;
    });
    if (failed) return os_failure(error);
    // Less than `want` means the file ended. A full buffer at `cap` means it is longer than
    // `limit`, which callers detect by the size. Otherwise the file grew after its status was
    // taken, and the buffer doubles.
    if (bytes.size() < want || want >= cap) return bytes;
    want = std::min(cap, want * 2);
  }
}

struct OpenedFile {
  system::Fd fd;
  struct stat info;
};

// Opens without blocking (a FIFO put in place of a file would hang a plain
// open) and refuses anything but a regular file.
Result<OpenedFile> open_regular(const Path& path, int extra_flags) {
  auto fd = system::open(path, O_RDONLY | O_NONBLOCK | extra_flags);
  if (!fd) return os_failure(fd.error());
  // Asked of the open descriptor, not of the path, so the answer is about the very file that will
  // be read.
  auto info = system::fstat(fd->get());
  if (!info) return os_failure(info.error());
  if (!S_ISREG(info->st_mode)) return failure(std::string(k_not_regular));
  return OpenedFile{std::move(*fd), *info};
}

bool has_zero(std::string_view bytes) { return bytes.find('\0') != std::string_view::npos; }

bool has_long_line(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool terminated = end != std::string_view::npos;
    if (!terminated) end = text.size();
    std::size_t length = end - start;
    // `length > 0` keeps an empty line from looking at the byte before its own start. A carriage
    // return at the end of an unterminated last line is counted.
    if (terminated && length > 0 && text[end - 1] == '\r') --length;
    if (length > k_line_limit) return true;
    start = end + 1;
  }
  return false;
}

// The name of a new temporary file: ".tmp" and six random letters and digits.
Result<std::string> temporary_name() {
  static constexpr std::string_view k_alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::array<std::byte, 6> random{};
  if (auto got = system::getrandom(random); !got) return os_failure(got.error());
  std::string name = ".tmp";
  // The remainder maps a byte onto the 62 characters: 200 gives 14, which is 'o'. Names need not
  // be unique, since `create_temporary` draws again on a clash.
  for (std::byte b : random) name += k_alphabet[static_cast<unsigned>(b) % k_alphabet.size()];
  return name;
}

// A temporary file created exclusively, removed when dropped unless it was
// moved over its target.
class TemporaryFile {
 public:
  TemporaryFile(Path path, system::Fd fd) : m_path(std::move(path)), m_fd(std::move(fd)) {}
  // The source is marked kept, or its destructor would unlink the file that now belongs to the new
  // object.
  TemporaryFile(TemporaryFile&& other) noexcept
      : m_path(std::move(other.m_path)), m_fd(std::move(other.m_fd)), m_kept(std::exchange(other.m_kept, true)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  // Closes before unlinking. A failed unlink is dropped, as a destructor has no way to report it.
  ~TemporaryFile() {
    m_fd.reset();
    if (!m_kept) (void)system::unlink(m_path);
  }

  const Path& path() const { return m_path; }
  int fd() const { return m_fd.get(); }
  // To be called once the rename has succeeded: from then on the temporary name is no longer this
  // object's to remove.
  void kept() { m_kept = true; }

 private:
  Path m_path;
  system::Fd m_fd;
  bool m_kept = false;
};

std::string at_path(const std::string& error, const Path& path) {
  return fmt::format("{} at path \"{}\"", error, lossy(path));
}

Result<TemporaryFile> create_temporary(const Path& folder) {
  Path path;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TRY(temporary_name());
    path = folder / name;
    // `O_EXCL` makes the open fail if the name exists in any form, so no other file is ever
    // written over. Mode 0600 keeps the contents private to the user until `save` sets the
    // target's own mode.
    auto fd = system::open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd) return TemporaryFile(path, std::move(*fd));
    const std::string error = os_error(fd.error());
    // Another file of that name: draw again.
    if (error != os_error(EEXIST)) return failure(at_path(error, path));
  }
  // Reached only after 100 names in a row were taken.
  return failure(at_path(os_error(EEXIST), path));
}

// What the file at `path` holds now, read as far as one byte past `expected`.
Result<bool> still_holds(const Path& path, std::string_view expected) {
  // Opened again by path, so that a different file renamed into place meanwhile is seen; the
  // earlier descriptor would still show the old one.
  OpenedFile file = TRY(open_regular(path, 0));
  std::string bytes = TRY(read_bounded(file.fd.get(), expected.size(), static_cast<std::uint64_t>(file.info.st_size)));
  return bytes == expected;
}

}  // namespace

LineEnding LineEnding::detect(std::string_view text) {
  const auto feed = text.find('\n');
  // A feed at index 0 has no byte before it, and `feed - 1` would wrap round.
  if (feed == std::string_view::npos || feed == 0) return Lf;
  return text[feed - 1] == '\r' ? CrLf : Lf;
}

std::optional<Indentation> detect_indentation(std::string_view text) {
  std::size_t tabbed = 0;
  std::size_t spaced = 0;
  // Indexed by step width, 1 to 8. Slot 0 is never raised, so it serves as the zero that a real
  // step has to beat.
  std::array<std::size_t, 9> steps{};
  std::size_t above = 0;
  std::size_t at = 0;
  // Lines indented by 0, 2, 4 and 0 spaces raise `steps[2]` twice, and the drop back to 0 counts
  // for nothing; the result is a width of 2.
  for (std::size_t line = 0; line < 10000 && at < text.size(); ++line) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view current = text.substr(at, end - at);
    at = end + 1;
    const std::size_t lead = current.find_first_not_of(" \t");
    // A blank line says nothing and keeps the level above.
    if (lead == std::string_view::npos || current[lead] == '\r') continue;
    // `above` is left alone, so the next line is measured against the last one that did not begin
    // with a tab.
    if (current.front() == '\t') {
      ++tabbed;
      continue;
    }
    const std::size_t spaces = current.find_first_not_of(' ');
    if (spaces > 0) ++spaced;
    // A jump of more than 8 spaces, or spaces followed by a tab, gives no step, but the line still
    // becomes the level for the next one.
    if (spaces > above && spaces - above <= 8 && current[spaces] != '\t') ++steps[spaces - above];
    above = spaces;
  }
  // A tie between tabs and spaces goes to spaces.
  if (tabbed > spaced) return Indentation{4, true};
  std::size_t best = 0;
  // The strict comparison lets the smaller step win a tie: three steps of 2 and three of 4 give 2.
  // Starting at 2 leaves a step of 1 to the fallback below.
  for (std::size_t step = 2; step < steps.size(); ++step)
    if (steps[step] > steps[best]) best = step;
  if (best == 0 && steps[1] > 0) best = 1;
  if (best == 0) return std::nullopt;
  return Indentation{static_cast<std::uint32_t>(best), false};
}

std::optional<Indentation> language_indentation(std::string_view language) {
  if (language == "python" || language == "rust") return Indentation{4, false};
  if (language == "go" || language == "make") return Indentation{4, true};
  return std::nullopt;
}

Result<Path> checked_path(const Path& root, const Path& relative) {
  // Has to come before the join: appending an absolute path with `/` would discard the root
  // altogether.
  if (!ordinary_components(relative)) return failure(std::string(k_outside));
  const Path canonical_root = TRY(resolve(root));
  Path resolved = TRY(resolve(relative.empty() ? canonical_root : canonical_root / relative));
  // Checked after links are resolved: if "notes" in the project links to "/etc", the name passes
  // the first test but resolves to "/etc" and is refused here.
  if (!inside(canonical_root, resolved)) return failure(std::string(k_link_outside));
  return resolved;
}

Result<std::vector<Entry>> children(const Path& root, const Path& relative) {
  const Path folder = TRY(checked_path(root, relative));

  // The matchers of the ancestry, from the root as the caller gave it: a
  // folder's own ".gitignore" decides only about what lies below it.
  std::vector<engine::walk::IgnoreMatcher> matchers;
  bool inside_ignored = false;
  auto add_matcher = [&](const Path& current) {
    const Path file = current / ".gitignore";
    auto status = system::status(file);
    if (!status || status->type() != stdfs::file_type::regular) return;
    engine::walk::IgnoreMatcher matcher(current);
    if (!matcher.add_file(file)) return;  // An unreadable ignore file adds nothing.
    matchers.push_back(std::move(matcher));
  };
  auto decide = [&](const Path& path, engine::walk::EntryKind kind) {
    // Matchers were added from the root downwards, so going backwards asks the deepest folder
    // first. Its verdict, including one that re-includes a file, beats those above; only None
    // passes the question upwards.
    for (auto it = matchers.rbegin(); it != matchers.rend(); ++it) {
      const auto verdict = it->match(path, kind);
      if (verdict != engine::walk::IgnoreVerdict::None) return verdict;
    }
    return engine::walk::IgnoreVerdict::None;
  };
  Path current = root;
  add_matcher(current);
  for (const Path& component : relative) {
    if (component.empty() || component == ".") continue;
    current /= component;
    // Never reset: once a folder on the way down is ignored, everything below it is too, and a
    // deeper ".gitignore" cannot bring it back.
    if (decide(current, engine::walk::EntryKind::Folder) == engine::walk::IgnoreVerdict::Ignore) inside_ignored = true;
    add_matcher(current);
  }

  auto directory = system::Directory::open(folder);
  if (!directory) return os_failure(directory.error());
  std::vector<system::DirectoryEntry> listed;
  if (auto read = directory->read_all(listed); !read) return os_failure(read.error());

  struct Keyed {
    Entry entry;
    std::string key;
    std::string raw;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(listed.size());
  for (system::DirectoryEntry& child : listed) {
    unsigned char type = child.type;
    // Some file systems do not report a type with the name, so the entry's own status is asked
    // for, without following a link. Whatever is neither folder nor regular file becomes `DT_LNK`
    // just to be dropped below.
    if (type == DT_UNKNOWN) {
      auto info = system::fstatat(directory->fd(), child.name.c_str(), AT_SYMLINK_NOFOLLOW);
      if (!info) return os_failure(info.error());
      type = S_ISDIR(info->st_mode) ? DT_DIR : S_ISREG(info->st_mode) ? DT_REG : DT_LNK;
    }
    // Links are never followed, and a pipe, socket or device is nothing the
    // page can open (opening a pipe would wait for a writer): only folders
    // and regular files are listed.
    if (type != DT_DIR && type != DT_REG) continue;
    if (child.name == ".git" || child.name == ".hg" || child.name == ".svn") continue;
    Keyed item;
    item.entry.name = lossy(child.name);
    item.entry.path = relative.empty() ? Path(child.name) : relative / child.name;
    item.entry.is_dir = type == DT_DIR;
    // The path is built on `root` as the caller gave it, the spelling the matchers were made with,
    // and not on the canonical `folder`.
    item.entry.ignored =
        inside_ignored ||
        decide(root / item.entry.path, item.entry.is_dir ? engine::walk::EntryKind::Folder
                                                         : engine::walk::EntryKind::File) ==
            engine::walk::IgnoreVerdict::Ignore;
    item.key = lower(item.entry.name);
    // Moved only now, because the lines above still read `child.name`. The raw bytes settle equal
    // keys: "A.txt" and "a.txt" share the key "a.txt", and "A.txt" comes first.
    item.raw = std::move(child.name);
    keyed.push_back(std::move(item));
  }
  // The order is total, so the unstable sort is deterministic.
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.entry.is_dir != b.entry.is_dir) return a.entry.is_dir;
    if (a.key != b.key) return a.key < b.key;
    return a.raw < b.raw;
  });
  std::vector<Entry> entries;
  entries.reserve(keyed.size());
  for (Keyed& item : keyed) entries.push_back(std::move(item.entry));
  return entries;
}

std::optional<std::string> text_file(const Path& path) {
  std::string buffer;
  auto text = read_text_file(path, buffer);
  if (!text) return std::nullopt;
  // The view begins at the front of `buffer`, so cutting off the spare room turns the buffer into
  // the text without a copy.
  buffer.resize(text->size());
  return buffer;
}

std::optional<std::string_view> read_text_file(const Path& path, std::string& buffer) {
  auto fd = system::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (!fd) return std::nullopt;
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // A file already past the limit is refused unread.
  if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > k_preview_limit) return std::nullopt;
  // One byte past the limit is room to see a file that grew since fstat.
  const std::size_t cap = k_preview_limit + 1;
  std::size_t got = 0;
  std::size_t want = static_cast<std::size_t>(info.st_size) + 1;
  for (;;) {
    // Only ever grows, which is what keeps the memory between calls. Bytes of an earlier file may
    // remain past `got`, so the view must be cut to `got`.
    if (buffer.size() < want) buffer.resize(want);
    auto read = system::read(fd->get(), std::span<char>(buffer.data() + got, want - got));
    if (!read) return std::nullopt;
    if (*read == 0) break;
    got += *read;
    if (got > k_preview_limit) return std::nullopt;
    // Here `got` is within the limit, so `want` is still below `cap` and really grows. Otherwise
    // the next read would have an empty span, and its zero would pass for the end of the file.
    if (got == want) want = std::min(cap, want * 2);
  }
  const std::string_view bytes(buffer.data(), got);
  if (has_zero(bytes) || !base::json::valid_utf8(bytes)) return std::nullopt;
  return bytes;
}

Result<Preview> preview(const Path& root, const Path& relative) {
  const Path path = TRY(checked_path(root, relative));
  OpenedFile file = TRY(open_regular(path, 0));
  std::string bytes = TRY(read_bounded(file.fd.get(), k_preview_limit, static_cast<std::uint64_t>(file.info.st_size)));
  file.fd.reset();
  if (bytes.size() > k_preview_limit) return failure("Preview is limited to files up to 2 MiB.");
  // Tested before UTF-8, because a zero byte is valid UTF-8 and would pass that check.
  if (has_zero(bytes)) return failure("Binary file. Text preview is unavailable.");
  if (!base::json::valid_utf8(bytes)) return failure("This file is not UTF-8 text.");
  if (has_long_line(bytes)) return failure("This file has very long lines. Text preview is unavailable.");
  // The language follows the name the user asked for, not the name of the file a link leads to.
  return Preview{std::move(bytes), language_for_path(relative)};
}

Result<void> save(const Path& root, const Path& relative, std::string_view expected, std::string_view contents) {
  // Writing goes to the canonical path: a link inside the project stays a
  // link and the file it points to is replaced.
  const Path target = TRY(checked_path(root, relative));
  OpenedFile file = TRY(open_regular(target, 0));
  std::string current =
      TRY(read_bounded(file.fd.get(), expected.size(), static_cast<std::uint64_t>(file.info.st_size)));
  if (current != expected) return failure(std::string(k_changed));
  // Taken from the descriptor whose contents were just compared, and includes the set-id and
  // sticky bits.
  const mode_t mode = file.info.st_mode & 07777;
  // A rename needs write permission on the folder and not on the file, so without this test a
  // read-only file would be replaced.
  if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return failure("This file is read only on disk.");

  // Made in the target's folder so that both lie on one file system, which the rename requires.
  // From here on, any early return removes it.
  TemporaryFile temporary = TRY(create_temporary(target.parent_path()));
  if (auto written = system::write_all(temporary.fd(), contents); !written)
    return failure(at_path(os_error(written.error()), temporary.path()));
  std::error_code error;
  stdfs::permissions(temporary.path(), static_cast<stdfs::perms>(mode), stdfs::perm_options::replace, error);
  if (error) return failure(os_error(error.value()));
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (auto synced = system::fsync(temporary.fd()); !synced) return os_failure(synced.error());

  // Writing and syncing take time; this catches a change made to the target meanwhile.
  const bool unchanged = TRY(still_holds(target, expected));
  if (!unchanged) return failure(std::string(k_changed_while_saving));
  // Replaces the target in one step, so a reader finds either the old contents or the new, never a
  // mixture.
  if (auto renamed = system::rename(temporary.path(), target); !renamed)
    return failure("failed to persist temporary file: " + os_error(renamed.error()));
  temporary.kept();
  return {};
}

}  // namespace desktop::files::fs
