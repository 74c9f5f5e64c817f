#include "desktop/watchdog/watchdog.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/json/value.h"
#include "base/panic.h"
#include "base/system.h"
#include "fendrel/app/app.h"
#include "fendrel/executor/task.h"

namespace desktop::watchdog {

namespace {

using std::chrono::nanoseconds;
using std::chrono::steady_clock;
using std::chrono::system_clock;

// A record is a few dozen bytes; anything larger was never written by the
// watchdog and is deleted unread.
constexpr std::uint64_t k_record_limit = 4096;

std::uint64_t whole_seconds(nanoseconds span) {
  return span.count() <= 0 ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(span).count());
}

nanoseconds not_negative(nanoseconds span) { return span.count() < 0 ? nanoseconds(0) : span; }

// Application global: the heartbeat's task.
struct HeartbeatTask {
  std::optional<fendrel::Task<void>> task;
};

}  // namespace

Clocks Clocks::system() {
  return Clocks{
      [] { return steady_clock::now(); },
      [] { return system_clock::now(); },
      [](nanoseconds span) {
        // sleep_for resumes after a signal until the whole span has passed.
        std::this_thread::sleep_for(span);
      },
  };
}

std::uint64_t beat_at(steady_clock::time_point start, steady_clock::time_point now) {
  if (now < start)
    return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
}

std::string notice(std::uint64_t seconds, bool recovered) {
  if (recovered)
    return fmt::format("Tavrolith stopped responding for {} s in your last session.", seconds);
  return fmt::format("Tavrolith stopped responding in your last session and was closed after {} s.", seconds);
}

std::optional<std::string> take(const std::filesystem::path& path) {
  // Only a regular file of our own is read or deleted: a link planted in
  // the data folder must not make the watchdog remove or read what it names.
  base::Result<std::filesystem::file_status> status = base::system::symlink_status(path);
  if (!status || status->type() != std::filesystem::file_type::regular)
    return std::nullopt;
  base::Result<base::system::Fd> fd = base::system::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (!fd)
    return std::nullopt;
  base::Result<struct stat> opened = base::system::fstat(fd->get());
  if (!opened || !S_ISREG(opened->st_mode))
    return std::nullopt;
  std::optional<std::string> text;
  if (static_cast<std::uint64_t>(opened->st_size) <= k_record_limit) {
    base::Result<std::string> read = base::system::read_all(fd->get());
    if (!read)
      return std::nullopt;
    text = std::move(*read);
  }
  static_cast<void>(base::system::unlink(path));
  if (!text || text->size() > k_record_limit)
    return std::nullopt;

  base::Result<base::json::Value> parsed = base::json::parse(*text);
  if (!parsed || !parsed->is_object())
    return std::nullopt;
  const auto seconds = parsed->find("seconds");
  const auto recovered = parsed->find("recovered");
  if (seconds == parsed->end() || recovered == parsed->end() || !recovered->is_boolean())
    return std::nullopt;
  std::uint64_t value = 0;
  if (seconds->is_number_unsigned())
    value = seconds->get<std::uint64_t>();
  else if (seconds->is_number_integer() && seconds->get<std::int64_t>() >= 0)
    value = static_cast<std::uint64_t>(seconds->get<std::int64_t>());
  else
    return std::nullopt;
  return notice(value, recovered->get<bool>());
}

void write(const std::filesystem::path& path, system_clock::time_point at, std::uint64_t seconds, bool recovered) {
  const std::string text =
      fmt::format(R"({{"at":{},"seconds":{},"recovered":{}}})", whole_seconds(at.time_since_epoch()), seconds,
                  recovered ? "true" : "false");
  // Never through a link, and never blocking on a FIFO put in its place.
  base::Result<base::system::Fd> fd =
      base::system::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
  if (!fd)
    return;
  base::Result<struct stat> opened = base::system::fstat(fd->get());
  if (!opened || !S_ISREG(opened->st_mode))
    return;
  static_cast<void>(base::system::write_all(fd->get(), text));
}

Watch::Watch(steady_clock::time_point start, std::shared_ptr<const Heartbeat> heartbeat, std::filesystem::path path,
             Clocks clocks)
    : m_start(start), m_heartbeat(std::move(heartbeat)), m_path(std::move(path)), m_clocks(std::move(clocks)) {
  m_previous = elapsed();
}

nanoseconds Watch::elapsed() const { return not_negative(m_clocks.monotonic() - m_start); }

void Watch::tick() {
  const nanoseconds now = elapsed();
  // The watchdog itself did not run: the machine slept or the process was
  // stopped, and the heartbeat could not tick either.
  if (now - m_previous > k_pause)
    m_baseline = now;
  const nanoseconds beat = std::chrono::milliseconds(m_heartbeat->load(std::memory_order_relaxed));
  const nanoseconds latest = std::max(m_baseline, beat);
  const nanoseconds lag = latest > now ? nanoseconds(0) : now - latest;
  if (!m_stall) {
    if (lag >= k_stall) {
      const system_clock::time_point at = m_clocks.wall() - std::chrono::duration_cast<system_clock::duration>(lag);
      m_stall = Stall{at, latest};
      write(m_path, at, whole_seconds(lag), false);
    }
  } else if (beat > m_stall->stalled_beat) {
    write(m_path, m_stall->at, whole_seconds(beat - m_stall->stalled_beat), true);
    m_stall.reset();
  } else {
    write(m_path, m_stall->at, whole_seconds(now - m_stall->stalled_beat), false);
  }
  m_previous = now;
}

void Watch::watch() {
  for (;;) {
    m_clocks.sleep(k_period);
    tick();
  }
}

fendrel::Receiver<std::string> start(std::filesystem::path path, fendrel::App& app, Clocks clocks) {
  const steady_clock::time_point began = clocks.monotonic();
  auto heartbeat = std::make_shared<Heartbeat>(0);

  // On the main thread: a blocked main thread stops the heartbeat. Kept by
  // the application, so it ends with it.
  fendrel::BackgroundExecutor background = app.background_executor();
  app.default_global<HeartbeatTask>().task = app.foreground_executor()
      .spawn([background, heartbeat, began, monotonic = clocks.monotonic]() mutable -> fendrel::Task<void> {
        for (;;) {
          fendrel::Task<void> waiting = background.timer(k_period);
          co_await std::move(waiting);
          heartbeat->store(beat_at(began, monotonic()), std::memory_order_relaxed);
        }
      });

  auto [sender, receiver] = fendrel::channel<std::string>();
  try {
    std::thread([path = std::move(path), sender = std::move(sender), began, heartbeat,
                 clocks = std::move(clocks)]() mutable {
      base::set_thread_name(k_thread_name);
      if (std::optional<std::string> text = take(path))
        static_cast<void>(sender.send(std::move(*text)));
      { auto dropped = std::move(sender); }
      Watch(began, std::move(heartbeat), std::move(path), std::move(clocks)).watch();
    }).detach();
  } catch (const std::system_error&) {
    // No watchdog this run; the channel is closed with the lambda's sender.
  }
  return std::move(receiver);
}

}  // namespace desktop::watchdog
