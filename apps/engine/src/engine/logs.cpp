// Logs, time stamps and the panic hook that writes crash records and markers.
#include "engine/logs.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <memory>

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <fmt/format.h>

#include "base/panic.h"
#include "engine/data_dir.h"
#include "base/json/writer.h"
#include "base/private_folders.h"
#include "engine/base_names.h"
#include "engine/version.h"

namespace engine::logs {

namespace fs = std::filesystem;

namespace {
// Set once by record_panics before the hook is published; set_panic_hook's
// atomic exchange orders these writes before any thread can run the hook.
constinit std::string_view g_process;
constinit CrashMarker g_marker = CrashMarker::Skip;
// Written after the hook is installed, so a panic racing the installation may
// see it empty and fall back to the default report.
constinit std::atomic<PanicHook> g_previous{nullptr};
// Set while this thread is inside the terminate handler, so that a failure
// while reporting cannot loop back into it.
constinit thread_local bool t_terminating = false;
}  // namespace

// Names come from callers as fixed words; anything that could leave the logs
// folder is refused rather than trusted.
static bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

static fs::path file_in(const fs::path& folder, std::string_view name, std::string_view suffix) {
  std::string file(name);
  file += suffix;
  return folder / file;
}

Result<void> File::write(std::string_view text) { return system::write_all(m_fd.get(), text); }

Result<File> open(std::string_view name) {
  if (!plain_name(name))
    return failure(fmt::format("The log name \"{}\" is not a plain file name.", name));
  fs::path folder = data_dir() / "logs";
  if (auto created = system::create_private_directories(folder); !created)
    return failure(fmt::format("The log folder cannot be created: {}", created.error().message));
  fs::path log = file_in(folder, name, ".log");
  // A missing or unreadable log simply is not rotated, and two processes that
  // rotate at once lose nothing but the race: both then open the new file.
  if (auto size = system::file_size(log); size && *size > rotation_limit)
    (void)system::rename(log, file_in(folder, name, ".old.log"));
  auto fd = system::open(log, O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (!fd)
    return failure(fmt::format("The log {} cannot be opened: {}", log.string(), fd.error().message));
  return File(std::move(*fd));
}

std::string stamp() {
  using namespace std::chrono;
  auto since_epoch = system_clock::now().time_since_epoch();
  auto whole = floor<seconds>(since_epoch);
  auto millis = duration_cast<milliseconds>(since_epoch - whole).count();
  auto tail = fmt::format(".{:03} v{}", millis, version);
  if (auto local = system::localtime_r(static_cast<std::time_t>(whole.count()))) {
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}{}", local->tm_year + 1900, local->tm_mon + 1,
                       local->tm_mday, local->tm_hour, local->tm_min, local->tm_sec, tail);
  }
  // Only a clock outside the range of the C calendar gets here; UTC keeps the
  // stamp's shape rather than leaving a line unstamped.
  sys_seconds now{whole};
  auto day = floor<days>(now);
  year_month_day date{day};
  hh_mm_ss time{now - day};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}{}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count(), tail);
}

// glibc writes a frame as "object(mangled+0xoffset) [0xaddress]"; the mangled
// name is replaced by its readable form where it has one.
static std::string readable_frame(std::string_view frame) {
  auto open_paren = frame.find('(');
  if (open_paren == std::string_view::npos)
    return std::string(frame);
  auto plus = frame.find('+', open_paren);
  if (plus == std::string_view::npos || plus == open_paren + 1)
    return std::string(frame);
  std::string mangled(frame.substr(open_paren + 1, plus - open_paren - 1));
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                              &std::free);
  if (status != 0 || !name)
    return std::string(frame);
  return fmt::format("{}{}{}", frame.substr(0, open_paren + 1), name.get(), frame.substr(plus));
}

// The calling thread's stack, innermost frame first, one numbered line per
// frame and no final newline.
static std::string backtrace_text() {
  constexpr int max_frames = 128;
  void* frames[max_frames];
  int count = ::backtrace(frames, max_frames);
  std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, count), &std::free);
  std::string text;
  for (int index = 0; index < count; ++index) {
    if (index > 0)
      text += '\n';
    if (symbols)
      fmt::format_to(std::back_inserter(text), "{:4}: {}", index, readable_frame(symbols.get()[index]));
    else
      fmt::format_to(std::back_inserter(text), "{:4}: {}", index, frames[index]);
  }
  return text;
}

static void leave_marker(std::string_view report) {
  if (!plain_name(g_process))
    return;
  // O_EXCL keeps the first main-thread panic: a later one must not overwrite
  // the report that the next start will show.
  auto marker = system::open(file_in(data_dir() / "logs", g_process, ".crashed"), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (marker)
    (void)system::write_all(marker->get(), report);
}

static void record_panic(const PanicInfo& info) {
  // Recording is best effort: whatever fails here, the previous hook must
  // still run so the report reaches standard error.
  try {
    std::string report = panic_report(info);
    std::string trace = backtrace_text();
    if (auto crash_log = open("crash")) {
      // One write per record, so that records of threads panicking together
      // interleave at worst as whole records.
      std::string record = fmt::format("{} {} thread '{}' {}\n{}\n", stamp(), g_process, info.thread, report, trace);
      (void)crash_log->write(record);
    }
    if (g_marker == CrashMarker::Leave && info.thread == "main")
      leave_marker(report);
  } catch (...) {
  }
  PanicHook previous = g_previous.load();
  (previous ? previous : &default_panic_hook)(info);
}

[[noreturn]] static void report_escaped_exception() {
  if (!t_terminating) {
    t_terminating = true;
    try {
      try {
        if (std::exception_ptr escaped = std::current_exception())
          std::rethrow_exception(escaped);
        report_panic("std::terminate was called without an exception", std::source_location::current());
      } catch (const Panic&) {
        // Reported by its hook when it was raised.
      } catch (const std::exception& error) {
        report_panic(error.what(), std::source_location::current());
      } catch (...) {
        report_panic("an exception of an unknown type escaped the thread", std::source_location::current());
      }
    } catch (...) {
    }
  }
  std::abort();
}

void record_panics(std::string_view process, CrashMarker marker) {
  g_process = process;
  g_marker = marker;
  PanicHook previous = set_panic_hook(&record_panic);
  // A second call must not make the hook its own predecessor.
  if (previous != &record_panic)
    g_previous.store(previous);
  std::set_terminate(&report_escaped_exception);
}

std::optional<std::string> take_crash(std::string_view process) {
  if (!plain_name(process))
    return std::nullopt;
  fs::path marker = file_in(data_dir() / "logs", process, ".crashed");
  auto fd = system::open(marker, O_RDONLY);
  if (!fd)
    return std::nullopt;
  auto text = system::read_all(fd->get());
  if (!text || !json::valid_utf8(*text))
    return std::nullopt;
  (void)system::unlink(marker);
  return std::move(*text);
}

}  // namespace engine::logs
