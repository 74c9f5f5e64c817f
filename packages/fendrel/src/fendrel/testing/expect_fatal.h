// EXPECT_FATAL(statement, "text"): a test expectation that `statement` stops
// on a broken invariant with exactly that message. Only test sources include
// this header (it needs GoogleTest).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/panic.h"

namespace fendrel::testing {

// Installs a panic hook that records messages instead of reporting them on
// standard error, and puts the previous hook back when it goes. One at a
// time, on the test's thread.
//
// Threading: main-thread-only (the recorded list is not synchronised).
class RecordingPanicHook {
 public:
  RecordingPanicHook() : m_outer(s_current) {
    s_current = this;
    m_previous = base::set_panic_hook(&record);
  }
  RecordingPanicHook(const RecordingPanicHook&) = delete;
  RecordingPanicHook& operator=(const RecordingPanicHook&) = delete;
  ~RecordingPanicHook() {
    base::set_panic_hook(m_previous);
    s_current = m_outer;
  }

  const std::vector<std::string>& messages() const { return m_messages; }

 private:
  static void record(const base::PanicInfo& info) {
    if (s_current)
      s_current->m_messages.emplace_back(info.message);
  }

  static inline constinit RecordingPanicHook* s_current = nullptr;
  RecordingPanicHook* m_outer;
  base::PanicHook m_previous = nullptr;
  std::vector<std::string> m_messages;
};

}  // namespace fendrel::testing

// Runs `statement`, which must end in a fatal error whose message equals
// `expected`: the panic hook must have seen that one message, and the
// statement must have unwound with base::Panic carrying it.
#define EXPECT_FATAL(statement, expected)                                                                  \
  do {                                                                                                     \
    std::optional<std::string> expect_fatal_message_;                                                      \
    std::vector<std::string> expect_fatal_hooked_;                                                         \
    {                                                                                                      \
      ::fendrel::testing::RecordingPanicHook expect_fatal_hook_;                                           \
      try {                                                                                                \
        statement;                                                                                         \
      } catch (const ::base::Panic& expect_fatal_panic_) {                                                 \
        expect_fatal_message_ = expect_fatal_panic_.message();                                             \
      }                                                                                                    \
      expect_fatal_hooked_ = expect_fatal_hook_.messages();                                                \
    }                                                                                                      \
    if (!expect_fatal_message_) {                                                                          \
      ADD_FAILURE() << "expected `" #statement "` to be fatal with \"" << (expected) << "\"; it returned"; \
    } else {                                                                                               \
      EXPECT_EQ(*expect_fatal_message_, std::string(expected)) << "fatal message of `" #statement "`";     \
      EXPECT_EQ(expect_fatal_hooked_, std::vector<std::string>{*expect_fatal_message_})                    \
          << "the panic hook sees the fatal error once, before it unwinds";                                \
    }                                                                                                      \
  } while (false)
