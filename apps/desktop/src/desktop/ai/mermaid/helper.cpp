// The diagram helper's process: started with nothing of the desktop's
// environment but PATH and a HOME of its own, fed one request a line and
// read one answer a line under a time limit.
#include "desktop/ai/mermaid/helper.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "base/json/value.h"
#include "base/system.h"
#include "desktop/ai/mermaid/diagrams.h"
#include "engine/process/owned_child.h"

extern char** environ;

namespace desktop::ai::mermaid {

namespace {

namespace fs = std::filesystem;

// The helper's heap: a diagram needs far less, and a runaway one stops.
constexpr std::string_view k_heap_limit = "--max-old-space-size=256";

// Gives the first "node" on PATH that this process may execute. An unset PATH falls back to three
// usual folders, while one that is set but empty gives none. Empty parts are skipped: "/a::/b"
// tries /a/node, then /b/node.
std::optional<fs::path> node_program() {
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty())
      continue;
    const fs::path candidate = fs::path(folder) / "node";
    if (::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

// Writes with SIGPIPE held back on this thread, so a helper that ended
// gives an error here rather than ending the desktop.
bool write_all(int fd, std::string_view bytes) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  bool ok = true;
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    // An interrupted write sent nothing, so it is tried again. A partial write goes round the loop
    // with what remains.
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0) {
      ok = false;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  // The failed write left a SIGPIPE pending on this thread. It has to be taken here with a zero
  // timeout, because restoring the old mask while it is pending could deliver it and end the
  // desktop.
  if (!ok && errno == EPIPE) {
    const timespec now{};
    while (sigtimedwait(&pipe_signal, nullptr, &now) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return ok;
}

}  // namespace

// Owns one run of the helper: the child, its two pipes and its temporary home. Destroying it ends
// the child first and then deletes the folder that child was using.
struct Helper::Process {
  Process(engine::process::OwnedChild started, fs::path folder) : child(std::move(started)), home(std::move(folder)) {}
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  engine::process::OwnedChild child;
  base::system::Fd in;
  base::system::Fd out;
  fs::path home;
  // Bytes read past the last answer's line feed.
  std::string pending;

  ~Process() {
    child.terminate();
    // With an error code, a failed removal is ignored rather than thrown out of the destructor.
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }
};

Helper::Helper(std::optional<fs::path> script, std::chrono::milliseconds limit)
    : m_script(std::move(script)), m_limit(limit) {}

// Defined here because the unique_ptr needs the complete Process type to delete it, and the header
// only declares that type.
Helper::~Helper() = default;

std::optional<fs::path> Helper::installed() {
  std::error_code error;
  // The link names the running executable, so the script is found whatever the working folder is:
  // /opt/x/bin/app gives /opt/x/bin/diagram/render.mjs.
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error)
    return std::nullopt;
  fs::path script = program.parent_path() / "diagram" / "render.mjs";
  if (!fs::is_regular_file(script, error))
    return std::nullopt;
  return script;
}

// Waits while a drawing is under way, since render holds the same mutex from start to end.
std::uint64_t Helper::starts() const {
  std::lock_guard lock(m_mutex);
  return m_starts;
}

bool Helper::running() const {
  std::lock_guard lock(m_mutex);
  return m_process != nullptr;
}

// Called by render with m_mutex held. Each failure leaves m_process null, so the next render tries
// again from the beginning, and node and the script are looked up anew.
base::Result<void> Helper::start() {
  std::optional<fs::path> node = node_program();
  std::error_code error;
  if (!node || !m_script || !fs::is_regular_file(*m_script, error))
    return base::failure(std::string(k_not_installed));
  // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
  char home_template[] = "/tmp/tavrolith-diagram-XXXXXX";
  if (::mkdtemp(home_template) == nullptr)
    return base::failure(std::string(k_engine_failed));
  engine::process::Command command;
  command.program = *node;
  command.arg(std::string(k_heap_limit)).arg(m_script->native());
  command.folder = m_script->parent_path();
  // Nothing of the desktop's environment reaches the helper but PATH.
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const std::string name(text.substr(0, text.find('=')));
    if (name != "PATH")
      command.remove_env(name);
  }
  // Set after the loop, which also removed the desktop's own HOME.
  command.set_env("HOME", home_template);
  std::expected<engine::process::OwnedChild, engine::process::StartError> spawned =
      engine::process::OwnedChild::spawn(command);
  if (!spawned) {
    // No Process owns the folder yet, so it is removed by hand. From the make_unique below on, the
    // destructor does it.
    fs::remove_all(home_template, error);
    return base::failure(std::string(k_not_installed));
  }
  auto process = std::make_unique<Process>(std::move(*spawned), fs::path(home_template));
  process->in = process->child.take_stdin();
  process->out = process->child.take_stdout();
  // Its error stream is not read: closing it lets a chatty helper go on.
  static_cast<void>(process->child.take_stderr());
  m_process = std::move(process);
  ++m_starts;
  return {};
}

// Runs the Process destructor, so references into it, such as p in render, are dead afterwards.
// The next render starts a new helper.
void Helper::stop() { m_process.reset(); }

// Starts the helper when none runs, sends the request and collects bytes up to a line feed.
// Failures of the exchange itself stop the helper, so the next request meets a new one. An error
// text the helper answers with leaves it running.
base::Result<std::string> Helper::render(std::string_view request) {
  std::lock_guard lock(m_mutex);
  if (!m_process)
    if (base::Result<void> started = start(); !started)
      return base::failure(started.error().message);
  Process& p = *m_process;
  std::string line(request);
  // The line feed ends the request, so the request itself must not contain one.
  line.push_back('\n');
  if (!write_all(p.in.get(), line)) {
    stop();
    return base::failure(std::string(k_engine_failed));
  }
  // One deadline for the whole answer, not for each read: bytes that trickle in do not extend it.
  const auto deadline = std::chrono::steady_clock::now() + m_limit;
  std::string answer = std::move(p.pending);
  // A moved-from string has an unspecified value, so it is emptied explicitly.
  p.pending.clear();
  std::size_t end = answer.find('\n');
  char buffer[65536];
  while (end == std::string::npos) {
    // Tested before each read, so an answer without a line feed stops at 16,777,216 bytes plus at
    // most one buffer of 65,536.
    if (answer.size() > k_max_svg_bytes) {
      stop();
      return base::failure(std::string(k_svg_too_large));
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Less than a millisecond left is truncated to 0 and counts as expired. This also keeps a
    // negative timeout, which means waiting without end, away from poll.
    if (left.count() <= 0) {
      stop();
      return base::failure(std::string(k_engine_failed));
    }
    pollfd watch{p.out.get(), POLLIN, 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR)
      continue;
    // After a timeout the loop returns to the deadline test above, which stops the helper and
    // gives the error.
    if (ready <= 0)
      continue;
    const ssize_t got = ::read(p.out.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      // The helper ended or crashed during the drawing.
      stop();
      return base::failure(std::string(k_engine_failed));
    }
    // Only the new bytes are searched, as the earlier ones are known to hold no line feed.
    const std::size_t before = answer.size();
    answer.append(buffer, static_cast<std::size_t>(got));
    if (const std::size_t at = answer.find('\n', before); at != std::string::npos)
      end = at;
  }
  // The rest must be saved before resize cuts it off: "{}\nab" leaves "ab" in pending and "{}" to
  // parse.
  p.pending = answer.substr(end + 1);
  answer.resize(end);
  base::Result<base::json::Value> parsed = base::json::parse(answer);
  if (!parsed || !parsed->is_object()) {
    stop();
    return base::failure(std::string(k_engine_failed));
  }
  if (const auto svg = parsed->find("svg"); svg != parsed->end() && svg->is_string())
    return svg->get<std::string>();
  // The renderer refused this source but still answered in form, so the process is kept for the
  // next one.
  if (const auto message = parsed->find("error"); message != parsed->end() && message->is_string())
    return base::failure(message->get<std::string>());
  stop();
  return base::failure(std::string(k_engine_failed));
}

}  // namespace desktop::ai::mermaid
