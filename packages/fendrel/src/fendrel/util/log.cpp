/*
 * Routes each log record to one process-wide sink, held in a mutex-guarded slot. Logging calls
 * copy the sink pointer under the lock and write after releasing it, so writes from several
 * threads can overlap and a sink may itself log without deadlocking.
 */
#include "fendrel/util/log.h"

#include <cstdio>
#include <mutex>

namespace fendrel {

LogSink::~LogSink() = default;

void LogSink::write_at(LogLevel level, std::string_view target, std::string_view message,
                       const std::source_location&) {
  write(level, target, message);
}

std::string_view log_level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Error:
      return "ERROR";
    case LogLevel::Warn:
      return "WARN";
    case LogLevel::Info:
      return "INFO";
    case LogLevel::Debug:
      return "DEBUG";
    case LogLevel::Trace:
      return "TRACE";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "UNKNOWN";
}

namespace {

class StandardErrorSink final : public LogSink {
 public:
  void write(LogLevel level, std::string_view target, std::string_view message) override {
    // Info, "app" and "ready" give "INFO app: ready"; the line is built whole so that it goes out
    // in one fwrite call.
    std::string line = fmt::format("{} {}: {}\n", log_level_name(level), target, message);
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  void write_at(LogLevel level, std::string_view target, std::string_view message,
                const std::source_location& location) override {
    std::string line = fmt::format("{} {} {}:{}: {}\n", log_level_name(level), target, location.file_name(),
                                   location.line(), message);
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
};

// The current sink, swapped under the mutex and copied out for each record so
// that a sink replaced while another thread writes stays alive until it is done.
struct SinkSlot {
  std::mutex mutex;
  std::shared_ptr<LogSink> sink;
};

SinkSlot& sink_slot() {
  static SinkSlot* slot = new SinkSlot{};  // never destroyed: logging works during exit
  return *slot;
}

std::shared_ptr<LogSink> current_sink() {
  SinkSlot& slot = sink_slot();
  std::lock_guard lock(slot.mutex);
  // Null both before the first record and after `set_log_sink(nullptr)`, so the default is made
  // here on demand.
  if (!slot.sink)
    slot.sink = std::make_shared<StandardErrorSink>();
  return slot.sink;
}

}  // namespace

std::shared_ptr<LogSink> set_log_sink(std::shared_ptr<LogSink> sink) {
  SinkSlot& slot = sink_slot();
  std::lock_guard lock(slot.mutex);
  // Moved out rather than overwritten, so a discarded old sink is destroyed after the lock is
  // released. Null if no sink was in place yet; passing that back restores the default.
  std::shared_ptr<LogSink> previous = std::move(slot.sink);
  slot.sink = std::move(sink);
  return previous;
}

void log(LogLevel level, std::string_view target, std::string_view message) {
  current_sink()->write(level, target, message);
}

void log_at(LogLevel level, std::string_view target, std::string_view message,
            const std::source_location& location) {
  current_sink()->write_at(level, target, message, location);
}

}  // namespace fendrel
