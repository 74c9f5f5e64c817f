// The Linux dispatcher: its named threads, the main queue driven by the
// shell's wake hook, and realtime threads.
#include "fendrel/platform/linux_dispatcher.h"

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/panic.h"
#include "fendrel/executor/executor.h"
#include "fendrel/util/log.h"

namespace fendrel {
namespace {

using namespace std::chrono_literals;

// The shell's side: the wake hook signals, the main loop waits and drains.
// The hook shares the signal: the last reference to the dispatcher may go on
// a worker that is still inside the hook after the test has ended.
struct MainLoop {
  struct Signal {
    std::mutex mutex;
    std::condition_variable woken;
    bool pending = false;
  };
  std::shared_ptr<Signal> signal = std::make_shared<Signal>();

  LinuxDispatcher::WakeMain hook() {
    return [signal = signal] {
      {
        std::lock_guard lock(signal->mutex);
        signal->pending = true;
      }
      signal->woken.notify_one();
    };
  }
  void run_until(LinuxDispatcher& dispatcher, const std::function<bool()>& done) {
    while (!done()) {
      {
        std::unique_lock lock(signal->mutex);
        signal->woken.wait(lock, [&] { return signal->pending; });
        signal->pending = false;
      }
      dispatcher.run_main_queue();
    }
  }
};

TEST(LinuxDispatcher, BackgroundWorkRunsOnNamedWorkersAndRepliesOnTheMainThread) {
  MainLoop loop;
  auto dispatcher = std::make_shared<LinuxDispatcher>(loop.hook(), 1);
  EXPECT_EQ(dispatcher->worker_count(), 2u) << "at least two workers";
  EXPECT_TRUE(dispatcher->is_main_thread());
  BackgroundExecutor background(dispatcher);
  ForegroundExecutor foreground(dispatcher);

  std::optional<std::set<std::string>> names;
  std::string reply_thread;
  Task<void> task = foreground.spawn([&]() -> Task<void> {
    std::vector<Task<std::string>> workers;
    for (int i = 0; i < 8; ++i)
      workers.push_back(background.spawn([]() -> Task<std::string> { co_return base::thread_name(); }));
    std::set<std::string> seen;
    for (Task<std::string>& worker : workers)
      seen.insert(co_await std::move(worker));
    co_await background.timer(1ms);
    reply_thread = base::thread_name();
    names = std::move(seen);
  });
  loop.run_until(*dispatcher, [&] { return names.has_value(); });
  for (const std::string& name : *names)
    EXPECT_TRUE(name == "Worker-0" || name == "Worker-1") << name;
  EXPECT_EQ(reply_thread, "main");
}

TEST(LinuxDispatcher, RealtimeThreadsRunEvenWhenRealtimeSchedulingIsRefused) {
  struct Capture final : LogSink {
    void write(LogLevel level, std::string_view, std::string_view message) override {
      std::lock_guard lock(mutex);
      if (level == LogLevel::Warn)
        warnings.emplace_back(message);
    }
    std::mutex mutex;
    std::vector<std::string> warnings;
  };
  auto capture = std::make_shared<Capture>();
  std::shared_ptr<LogSink> previous = set_log_sink(capture);
  {
    LinuxDispatcher dispatcher(nullptr, 2);
    std::promise<void> ran;
    dispatcher.spawn_realtime([&] { ran.set_value(); });
    ran.get_future().get();
  }
  set_log_sink(previous);
  std::lock_guard lock(capture->mutex);
  for (const std::string& warning : capture->warnings)
    EXPECT_EQ(warning.rfind("failed to set realtime thread priority: pthread_setschedparam", 0), 0u) << warning;
}

// Signals when the dispatcher that holds it (in its wake hook) is gone.
class SignalWhenDropped {
 public:
  explicit SignalWhenDropped(std::promise<void>& gone) : m_gone(&gone) {}
  SignalWhenDropped(SignalWhenDropped&& other) noexcept : m_gone(std::exchange(other.m_gone, nullptr)) {}
  SignalWhenDropped& operator=(SignalWhenDropped&&) = delete;
  ~SignalWhenDropped() {
    if (m_gone)
      m_gone->set_value();
  }

 private:
  std::promise<void>* m_gone;
};

// Hands a task's runnables straight to the dispatcher's timer thread.
struct AfterSchedule {
  LinuxDispatcher* dispatcher;
  void operator()(Runnable runnable) const { dispatcher->dispatch_after(1ms, std::move(runnable)); }
};

TEST(LinuxDispatcher, DelayedRunnablesRunOnTheTimerThreadNoEarlierThanTheirTime) {
  LinuxDispatcher dispatcher(nullptr, 2);
  std::promise<std::string> named;
  const Instant start = dispatcher.now();
  Instant ran;
  detail::spawn_task(
      [&]() -> Task<void> {
        ran = dispatcher.now();
        named.set_value(base::thread_name());
        co_return;
      },
      AfterSchedule{&dispatcher}, RunnableMetadata{std::source_location::current(), start}, std::thread::id())
      .detach();
  EXPECT_EQ(named.get_future().get(), "Timer");
  EXPECT_GE(ran - start, 1ms);
}

TEST(LinuxDispatcher, ItsLastReferenceMayGoInsideOneOfItsOwnTimerRunnables) {
  std::promise<void> gone;
  auto dispatcher = std::make_shared<LinuxDispatcher>([signal = SignalWhenDropped(gone)] {}, 2);
  LinuxDispatcher* raw = dispatcher.get();
  // The task's callable holds the last reference, so the dispatcher goes on
  // the timer thread when the finished task lets go of its callable.
  detail::spawn_task([dispatcher = std::move(dispatcher)]() -> Task<void> { co_return; }, AfterSchedule{raw},
                     RunnableMetadata{std::source_location::current(), raw->now()}, std::thread::id())
      .detach();
  gone.get_future().get();
}

}  // namespace
}  // namespace fendrel
