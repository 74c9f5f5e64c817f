// The system's plain-text logs in <data folder>/logs, and the record of panics
// (logs/crash.log and the crash marker) shared by both programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "base/system.h"
#include "engine/base_names.h"

namespace engine::logs {

// A log opened for appending. Every write lands at the end of the file, even
// while other processes append to the same log. Move-only; closed when dropped.
// Thread-compatible: one writer at a time.
class File {
 public:
  explicit File(system::Fd fd) : m_fd(std::move(fd)) {}

  // Appends all of `text`, retrying short writes.
  Result<void> write(std::string_view text);

  // The open descriptor, for handing a child's stream to the log. It stays
  // owned by this File.
  int fd() const { return m_fd.get(); }

 private:
  system::Fd m_fd;
};

// A log longer than this many bytes is moved aside when it is opened; one of
// exactly this size is kept.
inline constexpr std::uint64_t rotation_limit = 1'048'576;

// Opens <data folder>/logs/NAME.log for appending, creating the folder with
// all missing parents and the file when missing (owner-only, 0600: logs may
// quote what agents and engines printed). A log above rotation_limit is
// first renamed to NAME.old.log, replacing the older generation; a failed size
// check or rename is ignored and the log is opened where it is. The size is
// looked at only here, so a log kept open grows past the limit.
// Fails when the data folder is unknown, the folder cannot be created, the file
// cannot be opened, or NAME is not a plain file name.
Result<File> open(std::string_view name);

// The current local time as "YYYY-MM-DD HH:MM:SS.mmm v0.1.0": the stamp that
// begins every log line and crash record of both programs. Cannot fail.
std::string stamp();

// Whether a panic on the main thread leaves logs/PROCESS.crashed behind for
// the next start to find.
enum class CrashMarker {
  Skip,
  Leave,
};

// Installs the process-wide panic hook. On every panic, on the panicking
// thread, it appends to logs/crash.log:
//   STAMP PROCESS thread 'NAME' panicked at FILE:LINE:COL[:\nMESSAGE]\nBACKTRACE\n
// With CrashMarker::Leave and a thread named "main", it also creates
// logs/PROCESS.crashed holding the panic report alone, unless a marker is
// already there (the first panic since the last take_crash is kept). Every
// error of its own is ignored; then the hook that was installed before runs,
// so the default report still reaches standard error.
//
// It also installs a std::terminate handler, so that an exception escaping a
// thread is reported the same way, with its what() text, before the process
// aborts (a Panic that escapes was reported when it was raised).
//
// `process` must live as long as the program ("engine", "app"). Call once, on
// the main thread, before other threads exist; a second call replaces the
// process and marker choice without wrapping the hook twice.
void record_panics(std::string_view process, CrashMarker marker);

// Reads and deletes logs/PROCESS.crashed. Nothing when there is no marker or
// it cannot be read or is not valid UTF-8; such a marker is left on disk. A
// failed delete still returns the text.
std::optional<std::string> take_crash(std::string_view process);

}  // namespace engine::logs
