// An application over the test platform for tests and benchmarks: updates run
// inside a borrow of the application, and the dispatcher's queue and virtual
// clock move only when the test says.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/app/application.h"
#include "fendrel/testing/test_dispatcher.h"
#include "fendrel/testing/test_platform.h"
#include "fendrel/util/log.h"

namespace fendrel::testing {

// Keeps every log record. Threading: thread-safe.
class CapturedLogs final : public LogSink {
 public:
  struct Record {
    LogLevel level;
    std::string target;
    std::string message;
    // Where the record says it was logged for, when it says so.
    std::optional<std::source_location> location;
  };
  void write(LogLevel level, std::string_view target, std::string_view message) override;
  void write_at(LogLevel level, std::string_view target, std::string_view message,
                const std::source_location& location) override;
  std::vector<Record> records() const;
  // The messages of records at `level` under `target`.
  std::vector<std::string> messages(LogLevel level, std::string_view target) const;

 private:
  mutable std::mutex m_mutex;
  std::vector<Record> m_records;
};

// Threading: main-thread-only (the test's thread).
class TestAppContext {
 public:
  explicit TestAppContext(TestDispatcherOptions options = {});
  ~TestAppContext();

  // Runs `f(App&)` in an update of the application, inside its borrow.
  template <class F>
  decltype(auto) update(F&& f) {
    AppBorrow app = m_application->cell()->borrow_mut();
    return app->update(std::forward<F>(f));
  }
  // Runs `f(App&)` inside the borrow without an update scope.
  template <class F>
  decltype(auto) with_app(F&& f) {
    AppBorrow app = m_application->cell()->borrow_mut();
    return std::forward<F>(f)(*app);
  }

  void run_until_parked() { m_dispatcher->run_until_parked(); }
  void advance_clock(Duration duration) { m_dispatcher->advance_clock(duration); }

  // Runs the application as a program does: `on_start`, then, the test
  // platform having no loop, the quit hook, which runs shutdown. Once per
  // context.
  void run(MoveOnlyFunction<void(App&)> on_start);
  // `run` with nothing to start.
  void quit() {
    run([](App&) {});
  }

  const std::shared_ptr<TestDispatcher>& dispatcher() const { return m_dispatcher; }
  const std::shared_ptr<TestPlatform>& platform() const { return m_platform; }
  const std::shared_ptr<AppCell>& cell() const { return m_application->cell(); }
  // The log records since the context was made.
  const CapturedLogs& logs() const { return *m_logs; }
  // Drops the application (the platform keeps its hooks' weak handles).
  void release_app() { m_application.reset(); }

 private:
  std::shared_ptr<TestDispatcher> m_dispatcher;
  std::shared_ptr<TestPlatform> m_platform;
  std::shared_ptr<CapturedLogs> m_logs;
  std::shared_ptr<LogSink> m_previous_sink;
  std::optional<Application> m_application;
};

}  // namespace fendrel::testing
