// Log records of the UI framework, written to the sink that the program
// installs: the desktop forwards them to its "app" log, tests capture them.
#pragma once

#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace fendrel {

enum class LogLevel { Error, Warn, Info, Debug, Trace };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view log_level_name(LogLevel level);

// Receives every record. Implementations must be thread-safe: records come
// from the main thread, workers and the timer thread alike.
class LogSink {
 public:
  virtual ~LogSink();
  // `target` names the module ("fendrel::window").
  virtual void write(LogLevel level, std::string_view target, std::string_view message) = 0;
  // A record that names the code it was logged for (a caller's location,
  // kept on the record rather than in its text). By default the location is
  // dropped and the record written as any other.
  virtual void write_at(LogLevel level, std::string_view target, std::string_view message,
                        const std::source_location& location);
};

// Installs `sink` for every thread and returns the one it replaces; null
// restores the default sink, which writes "LEVEL target: message" lines to
// standard error. Thread-safe.
std::shared_ptr<LogSink> set_log_sink(std::shared_ptr<LogSink> sink);

// Hands one record to the current sink. Thread-safe.
void log(LogLevel level, std::string_view target, std::string_view message);
// The same, with the location the record is about.
void log_at(LogLevel level, std::string_view target, std::string_view message, const std::source_location& location);

template <class... Args>
void log_error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log(LogLevel::Error, target, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void log_warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log(LogLevel::Warn, target, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void log_info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log(LogLevel::Info, target, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void log_debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log(LogLevel::Debug, target, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace fendrel
