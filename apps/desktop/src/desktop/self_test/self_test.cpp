// The self-test: two waits on background threads, then the receipt.
#include "desktop/self_test/self_test.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/json/writer.h"
#include "base/system.h"
#include "desktop/app_windows/app_windows.h"
#include "engine/protocol/command.h"
#include "engine/protocol/envelope.h"
#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"

namespace desktop::self_test {

namespace {

using namespace fendrel;

#ifdef TAVROLITH_TEST_SETTINGS
// Accepts only a whole decimal number of zero or more. Unset, empty, negative or partly numeric
// values give nothing, so the caller keeps its default: "250" gives 250, while "250ms" gives
// nothing because `end` stops at the "m".
std::optional<long> environment_number(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0')
    return std::nullopt;
  char* end = nullptr;
  const long number = std::strtol(value, &end, 10);
  if (*end != '\0' || number < 0)
    return std::nullopt;
  return number;
}
#endif

// The engine check's wait, on a background thread: the error text, or none
// once the connected state arrived.
std::optional<std::string> wait_for_engine(engine::client::PageEvents& events, std::chrono::milliseconds limit) {
  // The deadline is fixed once, so events that do not settle the check use up the same limit
  // instead of starting it again. With 30 s, an unrelated event after 12 s leaves 18 s for the
  // next wait.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string error(k_no_answer);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline)
      return error;
    std::optional<engine::protocol::Envelope> envelope =
        events.recv_for(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
    if (!envelope)
      return error;
    const auto* connection = std::get_if<engine::protocol::event::Connection>(&envelope->event);
    if (connection == nullptr)
      continue;
    if (connection->state == engine::protocol::EngineState::Connected)
      return std::nullopt;
    // The latest reported reason replaces the general text and is returned if time runs out; a
    // later connected state still wins.
    if (connection->error)
      error = *connection->error;
  }
}

// A signal for one frame, shared by the window's callback and the wait.
struct FrameSignal {
  std::mutex mutex;
  std::condition_variable arrived;
  bool drawn = false;

  // The flag is set under the mutex, so a frame drawn before `wait` starts is not lost: the
  // predicate is already true and `wait` returns at once. The flag also keeps a spurious wake-up
  // from counting as a frame.
  void send() {
    std::lock_guard lock(mutex);
    drawn = true;
    arrived.notify_all();
  }
  bool wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, limit, [&] { return drawn; });
  }
};

// True only when the file opened and the text was written; O_TRUNC empties an older receipt first.
bool write_receipt(const std::filesystem::path& path, const std::string& text) {
  base::Result<base::system::Fd> fd = base::system::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0644);
  return fd && base::system::write_all(fd->get(), text);
}

// The parameters are values because the coroutine outlives the call that starts it. A failed send
// skips the engine wait, yet the frame check and the receipt still follow.
Task<void> self_test_task(std::filesystem::path receipt_path, AnyWindowHandle window, base::Result<void> sent,
                          std::shared_ptr<engine::client::Page> page, Limits limits, AsyncApp async) {
  std::optional<std::string> error;
  if (!sent) {
    error = sent.error().message;
  } else {
    Task<std::optional<std::string>> wait = async.background_executor().spawn(
        [page, limit = limits.engine]() -> Task<std::optional<std::string>> {
          co_return wait_for_engine(page->events(), limit);
        });
    error = co_await std::move(wait);
  }
  page->close();

  // Shared ownership lets a frame that comes after the wait has timed out still signal a living
  // object.
  auto signal = std::make_shared<FrameSignal>();
  const base::Result<void> asked = async.update_window(window, [&](AnyView&, Window& w, App&) {
    if (!limits.withhold_frames)
      w.on_next_frame([signal](Window&, App&) { signal->send(); });
    w.refresh();
  });
  bool frame = false;
  // When the window could not be updated there is no frame to wait for, so `frame` stays false
  // without using up the limit.
  if (asked) {
    Task<bool> wait = async.background_executor().spawn(
        [signal, limit = limits.frame]() -> Task<bool> { co_return signal->wait(limit); });
    frame = co_await std::move(wait);
  }

  const bool written = write_receipt(receipt_path, receipt(!error, frame, error));
  // A silent engine or a missing receipt fails the run; whether the window
  // drew is the receipt's to tell, and a run whose window drew no frame
  // still ends normally.
  if (!written || error) {
    // _Exit flushes no streams and runs no exit handlers, so buffered output is pushed out first.
    std::fflush(nullptr);
    std::_Exit(1);
  }
  static_cast<void>(async.update_window(window, [](AnyView&, Window& w, App&) { w.remove_window(); }));
}

}  // namespace

Limits limits_from_environment() {
  Limits limits;
#ifdef TAVROLITH_TEST_SETTINGS
  if (std::optional<long> engine = environment_number("TAVROLITH_SELF_TEST_ENGINE_MS"))
    limits.engine = std::chrono::milliseconds(*engine);
  if (std::optional<long> frame = environment_number("TAVROLITH_SELF_TEST_FRAME_MS"))
    limits.frame = std::chrono::milliseconds(*frame);
  const char* withhold = std::getenv("TAVROLITH_SELF_TEST_WITHHOLD_FRAMES");
  limits.withhold_frames = withhold != nullptr && std::string_view(withhold) == "1";
#endif
  return limits;
}

void refuse(std::string_view text) {
  // Flushing standard output first keeps earlier output ahead of the refusal when both streams go
  // to one place.
  std::fflush(stdout);
  fmt::print(stderr, "{}\n", text);
  std::fflush(stderr);
  std::exit(2);
}

std::string receipt(bool engine, bool frame, const std::optional<std::string>& error) {
  std::string out;
  base::json::Writer writer(out);
  writer.begin_object();
  writer.key("version");
  writer.string("0.1.0");
  writer.key("engine");
  writer.boolean(engine);
  writer.key("frame");
  writer.boolean(frame);
  writer.key("error");
  if (error)
    writer.string(*error);
  else
    writer.null();
  writer.end_object();
  return out;
}

void run(std::filesystem::path receipt_path, AnyWindowHandle window, App& app, Limits limits) {
  engine::client::Client client = app_windows::engine_client(app);
  // Subscribing comes before the reconnect is sent, so that the page is already listening when the
  // connection events arrive.
  auto page = std::make_shared<engine::client::Page>(client.subscribe());
  base::Result<void> sent = client.send(engine::protocol::command::Reconnect{});
  app.spawn([receipt_path = std::move(receipt_path), window, sent = std::move(sent), page, limits](
                AsyncApp& async) mutable -> Task<void> {
       return self_test_task(std::move(receipt_path), window, std::move(sent), std::move(page), limits, async);
     })
      .detach();
}

}  // namespace desktop::self_test
