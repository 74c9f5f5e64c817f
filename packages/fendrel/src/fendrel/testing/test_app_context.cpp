// The application over the test platform.
#include "fendrel/testing/test_app_context.h"

namespace fendrel::testing {

void CapturedLogs::write(LogLevel level, std::string_view target, std::string_view message) {
  std::lock_guard lock(m_mutex);
  m_records.push_back(Record{level, std::string(target), std::string(message), std::nullopt});
}

void CapturedLogs::write_at(LogLevel level, std::string_view target, std::string_view message,
                            const std::source_location& location) {
  std::lock_guard lock(m_mutex);
  m_records.push_back(Record{level, std::string(target), std::string(message), location});
}

std::vector<CapturedLogs::Record> CapturedLogs::records() const {
  std::lock_guard lock(m_mutex);
  return m_records;
}

std::vector<std::string> CapturedLogs::messages(LogLevel level, std::string_view target) const {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> found;
  for (const Record& record : m_records) {
    if (record.level == level && record.target == target)
      found.push_back(record.message);
  }
  return found;
}

TestAppContext::TestAppContext(TestDispatcherOptions options)
    : m_dispatcher(std::make_shared<TestDispatcher>(options)),
      m_platform(std::make_shared<TestPlatform>(m_dispatcher)),
      m_logs(std::make_shared<CapturedLogs>()),
      m_previous_sink(set_log_sink(m_logs)),
      m_application(Application::with_platform(m_platform)) {}

TestAppContext::~TestAppContext() {
  m_application.reset();
  // What the application's going woke (a task whose channel closed with a
  // connection the application owned) runs now and finds it gone; left
  // queued, it would hold the dispatcher through its executor for ever.
  m_dispatcher->run_until_parked();
  set_log_sink(m_previous_sink);
}

void TestAppContext::run(MoveOnlyFunction<void(App&)> on_start) {
  if (!m_application)
    return;
  std::move(*m_application).run([on_start = std::move(on_start)](App& app) mutable { on_start(app); });
}

}  // namespace fendrel::testing
