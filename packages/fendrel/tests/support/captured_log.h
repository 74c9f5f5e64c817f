// A log sink for tests that keeps each record as one "LEVEL target: message"
// line. Threading: thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fendrel/util/log.h"

namespace fendrel::test {

class CapturedLog final : public LogSink {
 public:
  void write(LogLevel level, std::string_view target, std::string_view message) override {
    std::lock_guard lock(m_mutex);
    lines.push_back(std::string(log_level_name(level)) + " " + std::string(target) + ": " + std::string(message));
  }
  std::vector<std::string> lines;

 private:
  std::mutex m_mutex;
};

}  // namespace fendrel::test
