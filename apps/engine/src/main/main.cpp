// Entry point of tavrolith-engine, the headless half of the system that the
// desktop program drives over standard input and output.
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <unistd.h>

#include "base/panic.h"
#include "base/result.h"
#include "base/system.h"
#include "base/text.h"
#include "engine/antigravity/scratch.h"
#include "engine/base_names.h"
#include "engine/logs.h"
#include "engine/runtime/runtime.h"
#include "engine/server/engine_jobs.h"
#include "engine/server/loop.h"
#include "engine/server/session_settings.h"
#include "engine/version.h"

// A panic on the main thread ends the program with this status; the crash
// record and the report on standard error were written by the panic hook.
static constexpr int panic_exit_status = 101;

// The last words of a failed engine, on one line of standard error whatever
// the message holds; then the engine leaves at once, without waiting for the
// runtime's tasks.
[[noreturn]] static void exit_with_failure(std::string_view message) {
  std::string line = fmt::format("Tavrolith engine: {}\n", engine::unicode::escape_controls(message));
  (void)engine::system::write_all(STDERR_FILENO, line);
  std::_Exit(1);
}

// The engine proper: everything after the command line has been read.
static engine::Result<void> serve() {
  // A write to a pipe whose reader has gone must fail where it is made, not
  // kill the engine; child processes get the default back when they start.
  TRY(engine::system::signal(SIGPIPE, SIG_IGN));
  engine::logs::record_panics("engine", engine::logs::CrashMarker::Skip);

  engine::Result<engine::plan_limits::Settings> limits = engine::plan_limits::load_settings();
  if (!limits)
    exit_with_failure(limits.error().message);
  engine::Result<engine::server::SessionSettings> sessions = engine::server::load_session_settings();
  if (!sessions)
    exit_with_failure(sessions.error().message);
  // The jobs outlive the runtime, whose tasks call into them.
  engine::server::EngineJobs jobs(std::make_shared<engine::server::SessionSettings>(std::move(*sessions)),
                                  std::make_shared<engine::plan_limits::Settings>(std::move(*limits)));
  auto runtime = engine::runtime::Runtime::create();
  if (!runtime)
    engine::panic("create engine runtime: " + runtime.error().message);
  engine::Result<void> served = (*runtime)->block_on(engine::server::run(jobs, {}));
  // Scratch folders still being removed are finished before the engine ends.
  engine::antigravity::finish_cleanup();
  if (!served)
    exit_with_failure(served.error().message);
  (*runtime)->shutdown();
  return {};
}

int main(int argc, char** argv) {
  // Only the first argument is looked at; the rest are ignored. An argument
  // that is not valid UTF-8 cannot equal either option and runs the engine.
  std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--version") {
    std::string line = fmt::format("Tavrolith engine {}\n", engine::version);
    (void)engine::system::write_all(STDOUT_FILENO, line);
    return 0;
  }
  // The engine names itself with this option as the web browser of the agents
  // it starts, so that a link they open goes nowhere: it must stay silent and
  // touch nothing.
  if (first == "--noop-browser")
    return 0;

  try {
    if (auto served = serve(); !served)
      exit_with_failure(served.error().message);
  } catch (const engine::Panic&) {
    return panic_exit_status;
  }
  return 0;
}
