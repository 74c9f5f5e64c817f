// Panic reporting and thread names.
#include "base/panic.h"

#include "base/text.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace base {

namespace {
constinit std::atomic<PanicHook> g_hook{nullptr};
// The whole name as given: crash records and thread_name() report it, while
// the kernel (and so ps and debuggers) keeps only its first 15 bytes.
// Held by pointer so that the thread-local needs no dynamic initialisation.
constinit thread_local std::unique_ptr<std::string> t_name;
// Linux refuses longer names outright.
constexpr std::size_t k_kernel_name_bytes = 15;
}  // namespace

const char* Panic::what() const noexcept { return m_message.c_str(); }

PanicHook set_panic_hook(PanicHook hook) {
  PanicHook previous = g_hook.exchange(hook);
  return previous ? previous : &default_panic_hook;
}

std::string panic_report(const PanicInfo& info) {
  std::string report = fmt::format("panicked at {}:{}:{}", info.location.file, info.location.line,
                                   info.location.column);
  if (!info.message.empty()) {
    report += ":\n";
    report += info.message;
  }
  return report;
}

void default_panic_hook(const PanicInfo& info) {
  // The report's own line break is the only one: control characters of the
  // thread name and the message are escaped, so that a message cannot add
  // lines to the log or send escape sequences to a terminal.
  std::string thread = unicode::escape_controls(info.thread);
  std::string message = unicode::escape_controls(info.message);
  PanicInfo shown{message, info.location, thread};
  std::string text = fmt::format("thread '{}' {}\n", shown.thread, panic_report(shown));
  // One write so that reports of threads panicking together do not interleave.
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, text.data(), text.size());
}

void report_panic(std::string_view message, SourceLocation location) {
  std::string name = thread_name();
  PanicInfo info{message, location, name};
  PanicHook hook = g_hook.load();
  (hook ? hook : &default_panic_hook)(info);
}

void panic(std::string message, std::source_location here) {
  SourceLocation location(here);
  report_panic(message, location);
  throw Panic(std::move(message), location);
}

std::string thread_name() {
  if (t_name && !t_name->empty())
    return *t_name;
  if (::syscall(SYS_gettid) == ::getpid())
    return "main";
  return "unnamed";
}

void set_thread_name(std::string_view name) {
  if (!t_name)
    t_name = std::make_unique<std::string>();
  t_name->assign(name);
  std::string kernel_name(name.substr(0, k_kernel_name_bytes));
  ::pthread_setname_np(::pthread_self(), kernel_name.c_str());
}

}  // namespace base
