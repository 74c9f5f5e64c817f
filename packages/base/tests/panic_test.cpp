// Panic reports, the hook they run through, and the thread names they carry.
#include "base/panic.h"

#include <optional>
#include <source_location>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>

#include "base/result.h"
#include "support/child.h"

namespace base {

namespace {
// What the test hook saw. The hook is a plain function pointer, so it reaches
// its test through this pointer.
struct HookCalls {
  // The three lists grow together, one entry for each run of the hook, so the same index in each
  // belongs to the same panic.
  std::vector<std::string> messages;
  std::vector<std::string> threads;
  std::vector<std::string> reports;
};
// Null except while a RecordingHook lives. The hook uses it unchecked, and the destructor sets it
// to null, so only one RecordingHook may exist at a time.
constinit HookCalls* g_calls = nullptr;

// Installs a hook that records into `calls` for one test and puts the
// previous hook back afterwards.
class RecordingHook {
 public:
  // The pointer is set before the hook is installed, so the hook cannot run while it is still
  // null. `calls` is not owned and has to outlive this object.
  explicit RecordingHook(HookCalls& calls) {
    g_calls = &calls;
    m_previous = set_panic_hook(&record);
  }
  // A copy would have a destructor too, and would put the previous hook back and clear the pointer
  // while the original is still in use.
  RecordingHook(const RecordingHook&) = delete;
  RecordingHook& operator=(const RecordingHook&) = delete;
  // Undoes the constructor in reverse: the hook goes first, then the pointer it relies on.
  ~RecordingHook() {
    set_panic_hook(m_previous);
    g_calls = nullptr;
  }

  PanicHook previous() const { return m_previous; }

  // Static, so that its address is a plain function pointer. It runs on the panicking thread and
  // takes no lock; the tests join their worker before they read the lists from outside.
  static void record(const PanicInfo& info) {
    g_calls->messages.emplace_back(info.message);
    g_calls->threads.emplace_back(info.thread);
    g_calls->reports.push_back(panic_report(info));
  }

 private:
  PanicHook m_previous = nullptr;
};
}  // namespace

TEST(Panic, ReportNamesTheLocationAndAddsTheMessageOnItsOwnLine) {
  struct Case {
    std::string_view message;
    std::string expected;
    const char* why;
  };
  const Case cases[] = {
      {"", "panicked at src/a.cpp:12:7", "no message, no colon"},
      {"index out of range", "panicked at src/a.cpp:12:7:\nindex out of range", "message after colon and newline"},
      {"two\nlines", "panicked at src/a.cpp:12:7:\ntwo\nlines", "message kept whole"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The thread name given here does not appear in the expected text: panic_report leaves it out,
    // and the default hook's output puts it in front.
    PanicInfo info{c.message, SourceLocation("src/a.cpp", 12, 7), "main"};
    EXPECT_EQ(panic_report(info), c.expected);
  }
}

TEST(Panic, ThreadNames) {
  EXPECT_EQ(thread_name(), "main") << "the program's main thread without a name of its own";

  struct Case {
    std::optional<std::string> given;
    std::string expected;
    const char* why;
  };
  const Case cases[] = {
      {std::nullopt, "unnamed", "another thread without a name"},
      {"session", "session", "a name given to the thread"},
      {"main", "main", "a worker may call itself main"},
      {"a-very-long-thread-name", "a-very-long-thread-name", "kept whole, though the kernel keeps 15 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string seen;
    std::thread worker([&] {
      if (c.given)
        set_thread_name(*c.given);
      // The name is asked for on the worker itself, since asking from the test's thread would give
      // that thread's name. The join below makes `seen` ready to read.
      seen = thread_name();
    });
    worker.join();
    EXPECT_EQ(seen, c.expected);
  }
  EXPECT_EQ(thread_name(), "main") << "names are per thread";
}

TEST(Panic, LongThreadNamesReachTheKernelCutTo15BytesAndCrashRecordsWhole) {
  HookCalls calls;
  RecordingHook hook(calls);
  std::string kernel_name;
  std::thread worker([&] {
    // Linux keeps at most 15 bytes of a thread name and a final zero, and pthread_setname_np
    // refuses a longer name instead of cutting it. The name therefore has to be shortened for the
    // kernel, and "spawn_dedicated" is exactly 15 bytes.
    set_thread_name("spawn_dedicated session SessionId(1)");
    char buffer[64] = {};
    EXPECT_EQ(::pthread_getname_np(::pthread_self(), buffer, sizeof buffer), 0);
    kernel_name = buffer;
    // The panic has to be caught inside the worker, because an exception that leaves a thread's
    // function ends the whole process.
    try {
      panic("stopped");
    } catch (const Panic&) {
    }
  });
  worker.join();
  EXPECT_EQ(kernel_name, "spawn_dedicated") << "the kernel gets the first 15 bytes";
  ASSERT_EQ(calls.threads.size(), 1u);
  EXPECT_EQ(calls.threads[0], "spawn_dedicated session SessionId(1)") << "the crash record names the whole thread";
}

TEST(Panic, PanicRunsTheHookOnTheCallingThreadThenThrows) {
  HookCalls calls;
  RecordingHook hook(calls);
  // Declared outside the worker so that the report can be compared with it after the join. It is
  // passed to panic explicitly, which makes the expected file, line and column known exactly.
  std::source_location here;
  std::thread worker([&] {
    set_thread_name("session");
    here = std::source_location::current();
    try {
      panic("table is corrupt", here);
      ADD_FAILURE() << "panic returned";
    } catch (const Panic& raised) {
      EXPECT_EQ(raised.message(), "table is corrupt");
      EXPECT_STREQ(raised.what(), "table is corrupt");
      EXPECT_STREQ(raised.location().file, here.file_name());
      EXPECT_EQ(raised.location().line, here.line());
      EXPECT_EQ(raised.location().column, here.column());
      // Checked inside the handler, where an entry can only be present if the hook ran before the
      // exception arrived.
      EXPECT_EQ(calls.messages.size(), 1u) << "the hook ran before the throw";
    }
  });
  worker.join();
  ASSERT_EQ(calls.messages.size(), 1u);
  EXPECT_EQ(calls.messages[0], "table is corrupt");
  EXPECT_EQ(calls.threads[0], "session");
  EXPECT_EQ(calls.reports[0], std::string("panicked at ") + here.file_name() + ":" + std::to_string(here.line()) +
                                  ":" + std::to_string(here.column()) + ":\ntable is corrupt");
}

TEST(Panic, PanicNamesItsCallerByDefault) {
  HookCalls calls;
  RecordingHook hook(calls);
  unsigned line = 0;
  try {
    // The panic call has to stay on the very next line, since that is the line this number
    // predicts.
    line = __LINE__ + 1;
    panic("here");
  } catch (const Panic& raised) {
    EXPECT_EQ(raised.location().line, line);
    EXPECT_STREQ(raised.location().file, __FILE__);
  }
}

// report_panic gives the same report as panic but returns to its caller, so the test goes on and
// finds one entry.
TEST(Panic, ReportPanicRunsTheHookWithoutThrowing) {
  HookCalls calls;
  RecordingHook hook(calls);
  EXPECT_NO_THROW(report_panic("escaped", SourceLocation("x.cpp", 1, 2)));
  ASSERT_EQ(calls.reports.size(), 1u);
  EXPECT_EQ(calls.reports[0], "panicked at x.cpp:1:2:\nescaped");
}

TEST(Panic, SetPanicHookReturnsTheHookItReplaces) {
  HookCalls calls;
  PanicHook installed;
  {
    RecordingHook hook(calls);
    EXPECT_EQ(hook.previous(), &default_panic_hook) << "with none installed, the default report is handed back";
    // Swaps the default hook in for a moment to see that the recording one is handed back, then
    // reinstalls it so that the destructor finds things as the constructor left them.
    installed = set_panic_hook(&default_panic_hook);
    EXPECT_EQ(installed, &RecordingHook::record);
    set_panic_hook(installed);
  }
  // Installing and replacing hooks must not run any of them.
  EXPECT_TRUE(calls.reports.empty());
}

TEST(Panic, MustYieldsTheValueOrPanicsWithTheErrorMessage) {
  HookCalls calls;
  RecordingHook hook(calls);
  EXPECT_EQ(MUST(Result<int>(7)), 7);
  EXPECT_THROW(MUST(Result<int>(failure("The folder is gone."))), Panic);
  // One message for two uses of MUST: the one that held a value did not run the hook.
  ASSERT_EQ(calls.messages.size(), 1u);
  EXPECT_EQ(calls.messages[0], "The folder is gone.");
}

// The panic happens in a child process so that its standard error can be collected. No
// RecordingHook is installed here, so the default hook writes the report.
TEST(Panic, DefaultHookWritesTheReportOnStandardError) {
  // Taken before the child starts, so that the panic inside it and the expected text outside share
  // one location.
  const std::source_location here = std::source_location::current();
  test::ChildEnd end = test::run_in_child([&] {
    std::thread worker([&] {
      set_thread_name("writer");
      try {
        panic("closed", here);
      } catch (const Panic&) {
      }
    });
    worker.join();
  });
  // A panic that is caught does not end the process, so the child still exits with 0.
  EXPECT_TRUE(end.exited_with(0)) << end.status;
  EXPECT_EQ(end.error_output, std::string("thread 'writer' panicked at ") + here.file_name() + ":" +
                                  std::to_string(here.line()) + ":" + std::to_string(here.column()) +
                                  ":\nclosed\n");
}

TEST(Panic, DefaultReportEscapesControlCharactersOfTheMessage) {
  // A message carrying a line break and a terminal escape still gives the
  // report's two lines, and no escape character reaches standard error.
  const std::source_location here = std::source_location::current();
  test::ChildEnd end = test::run_in_child([&] {
    try {
      panic("bad\nline \x1b[31mred", here);
    } catch (const Panic&) {
    }
  });
  EXPECT_TRUE(end.exited_with(0)) << end.status;
  EXPECT_EQ(end.error_output, std::string("thread 'main' panicked at ") + here.file_name() + ":" +
                                  std::to_string(here.line()) + ":" + std::to_string(here.column()) +
                                  ":\nbad\\nline \\u001b[31mred\n");
}

}  // namespace base
