// Panics: broken invariants that end the thread or task that hit them.
//
// `panic` reports through the installed panic hook on the panicking thread and
// then throws `Panic`, which only thread and task boundaries catch. Ordinary
// failures never use exceptions; they are `Result` values.
#pragma once

#include <exception>
#include <source_location>
#include <string>
#include <string_view>

namespace base {

struct SourceLocation {
  const char* file = "";
  unsigned line = 0;
  unsigned column = 0;

  constexpr SourceLocation() = default;
  constexpr SourceLocation(const char* f, unsigned l, unsigned c) : file(f), line(l), column(c) {}
  // Implicit so that a defaulted std::source_location parameter names the caller.
  constexpr SourceLocation(std::source_location here)  // NOLINT(google-explicit-constructor)
      : file(here.file_name()), line(here.line()), column(here.column()) {}
};

// What a panic hook is told. `message` may be empty.
struct PanicInfo {
  std::string_view message;
  SourceLocation location;
  std::string_view thread;  // the panicking thread's name, see thread_name()
};

class Panic : public std::exception {
 public:
  Panic(std::string message, SourceLocation location)
      : m_message(std::move(message)), m_location(location) {}

  const char* what() const noexcept override;
  const std::string& message() const { return m_message; }
  SourceLocation location() const { return m_location; }

 private:
  std::string m_message;
  SourceLocation m_location;
};

using PanicHook = void (*)(const PanicInfo&);

// Reports through the current hook, then throws Panic.
[[noreturn]] void panic(std::string message, std::source_location location = std::source_location::current());

// Runs the current hook without throwing: for failures caught at a boundary
// that did not come from `panic` (a foreign exception, an uncaught error).
void report_panic(std::string_view message, SourceLocation location);

// Installs `hook` and returns the one it replaces. The initial hook is the
// default report on standard error.
PanicHook set_panic_hook(PanicHook hook);

// The default report: "thread 'NAME' panicked at FILE:LINE:COL:" and the message
// on standard error, control characters of the name and the message escaped
// (unicode::escape_controls).
void default_panic_hook(const PanicInfo& info);

// "panicked at FILE:LINE:COL", followed by ":\n" and the message when there is one.
std::string panic_report(const PanicInfo& info);

// The calling thread's name: the name given with set_thread_name, else "main"
// on the program's main thread and "unnamed" on any other.
std::string thread_name();
void set_thread_name(std::string_view name);

}  // namespace base
