// Log records of the UI framework, written to the sink that the program
// installs: the desktop forwards them to its "app" log, tests capture them.
#pragma once

#include <memory>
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
};

// Installs `sink` for every thread and returns the one it replaces; null
// restores the default sink, which writes "LEVEL target: message" lines to
// standard error. Thread-safe.
std::shared_ptr<LogSink> set_log_sink(std::shared_ptr<LogSink> sink);

// Hands one record to the current sink. Thread-safe.
void log(LogLevel level, std::string_view target, std::string_view message);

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
