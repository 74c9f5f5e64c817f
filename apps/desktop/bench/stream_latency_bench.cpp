// A streamed piece of an agent's reply, from the model server's write to
// the screen: the release `tavrolith` under a private Xvfb (Mesa's software
// renderer) on an agent tab, the real Claude Code (installed by
// scripts/setup-agents) talking to a loopback model server of the bench's
// own, which streams one reply in 40 pieces 200 ms apart, each a distinct
// word. Each piece is timed from the server's write of it to the X server's
// DAMAGE report of the present whose pixels hold it. The same-run baseline
// is the engine tests' fake Claude Code relaying the same pieces from a
// named pipe the bench writes: the path from the agent's output on, without
// Claude Code's own time. The engine holds a lone streamed piece for its
// 40 ms batch, so 40 ms is the floor of both.
//
// STREAM_LATENCY_TRACE=1 turns the program's stream trace on and prints
// the median time from the write to each step the pieces passed (the
// trace costs a little time of its own); STREAM_LATENCY_TRACE=frames adds
// who asked for each frame to the trace, and STREAM_LATENCY_KEEP_TRACE=FILE
// keeps it. STREAM_LATENCY_SHOTS=FOLDER saves, for each piece, the
// transcript the bench read when it found the piece (greyscale PGM).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench_program.h"
#include "bench_ratio.h"
#include "desktop_testing/desktop_run.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/test_fonts.h"

// Xlib's macros (None, Status) would rename words of the headers above.
#include "bench_damage.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace testing = desktop::testing;
namespace stdfs = std::filesystem;

constexpr int k_pieces = 40;
constexpr auto k_gap = 200ms;

// Piece `index`'s text: a distinct word (none the start of another), spaced
// from the one before.
std::string piece_text(int index) {
  static constexpr std::string_view k_words[k_pieces] = {
      "amber",  "birch",   "cobalt", "dune",  "ember",  "fjord",  "garnet", "harbor", "indigo", "juniper",
      "kelp",   "lagoon",  "marble", "nectar", "onyx",  "pebble", "quartz", "raven",  "saffron", "thistle",
      "umber",  "velvet",  "willow", "xenon", "yarrow", "zephyr", "almond", "basil",  "cedar",  "delta",
      "falcon", "ginger",  "hazel",  "iris",  "jasmine", "lotus", "maple",  "nutmeg", "olive",  "pine"};
  const std::string word(k_words[index]);
  return index == 0 ? word : " " + word;
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "stream_latency_bench: %s\n", why.c_str());
  std::exit(1);
}

// ---- The loopback model server ------------------------------------------------

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t wrote = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (wrote <= 0)
      return false;
    data.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

std::string sse(std::string_view name, const nlohmann::json& data) {
  return "event: " + std::string(name) + "\ndata: " + data.dump() + "\n\n";
}

// Anthropic's messages interface on a free port of 127.0.0.1, as much of it
// as Claude Code uses: every request is answered at once with a short
// reply, except the first streamed turn that offers tools (the user's turn),
// whose connection the bench takes over to stream the pieces itself.
class ModelServer {
 public:
  ModelServer() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      fail("the loopback model server cannot listen");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { accept_loop(); });
  }
  ModelServer(const ModelServer&) = delete;
  ModelServer& operator=(const ModelServer&) = delete;
  ~ModelServer() {
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    ::close(m_listener);
    std::lock_guard lock(m_mutex);
    for (std::thread& handler : m_handlers)
      handler.join();
    if (m_turn >= 0)
      ::close(m_turn);
  }

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

  // The user's turn's connection, its answer's head written, once Claude
  // Code has asked for it; -1 past `deadline`.
  int wait_turn(Clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_until(lock, deadline, [&] { return m_turn >= 0; });
    return m_turn;
  }

  // Ends the turn's answer and its connection.
  void end_turn() {
    std::lock_guard lock(m_mutex);
    if (m_turn < 0)
      return;
    write_all(m_turn, sse("content_block_stop", {{"type", "content_block_stop"}, {"index", 0}}) +
                          sse("message_delta", {{"type", "message_delta"},
                                                {"delta", {{"stop_reason", "end_turn"}, {"stop_sequence", nullptr}}},
                                                {"usage", {{"output_tokens", k_pieces}}}}) +
                          sse("message_stop", {{"type", "message_stop"}}));
    ::close(m_turn);
    m_turn = -1;
  }

  std::string requests() {
    std::lock_guard lock(m_mutex);
    return m_log;
  }

 private:
  void accept_loop() {
    while (!m_stopping) {
      const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0)
        return;
      std::lock_guard lock(m_mutex);
      m_handlers.emplace_back([this, client] { serve(client); });
    }
  }

  void serve(int client) {
    std::string request;
    char buffer[65536];
    std::size_t head_end = std::string::npos;
    std::size_t body_length = 0;
    for (;;) {
      if (head_end != std::string::npos && request.size() >= head_end + 4 + body_length)
        break;
      const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) {
        ::close(client);
        return;
      }
      request.append(buffer, static_cast<std::size_t>(got));
      if (head_end == std::string::npos && (head_end = request.find("\r\n\r\n")) != std::string::npos) {
        std::string head = request.substr(0, head_end);
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
        const std::size_t at = head.find("content-length:");
        if (at != std::string::npos)
          body_length = std::strtoul(head.c_str() + at + 15, nullptr, 10);
      }
    }
    const std::string line = request.substr(0, request.find("\r\n"));
    const std::string path = line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1);
    const nlohmann::json body = nlohmann::json::parse(request.substr(head_end + 4), nullptr, false);
    {
      std::lock_guard lock(m_mutex);
      m_log += line + "\n";
    }
    const std::string route = path.substr(0, path.find('?'));
    const bool streamed = body.is_object() && body.value("stream", false);
    if (route.ends_with("/messages") && streamed) {
      const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                               "Connection: close\r\n\r\n";
      const nlohmann::json start = {{"type", "message_start"},
                                    {"message",
                                     {{"id", "msg_stream_bench"},
                                      {"type", "message"},
                                      {"role", "assistant"},
                                      {"model", body.value("model", "mock-model")},
                                      {"content", nlohmann::json::array()},
                                      {"stop_reason", nullptr},
                                      {"stop_sequence", nullptr},
                                      {"usage", {{"input_tokens", 1}, {"output_tokens", 1}}}}}};
      const std::string opening =
          head + sse("message_start", start) +
          sse("content_block_start",
              {{"type", "content_block_start"}, {"index", 0}, {"content_block", {{"type", "text"}, {"text", ""}}}});
      std::unique_lock lock(m_mutex);
      if (body.contains("tools") && !m_turn_taken) {
        m_turn_taken = true;
        write_all(client, opening);
        m_turn = client;
        m_changed.notify_all();
        return;
      }
      lock.unlock();
      write_all(client, opening +
                            sse("content_block_delta", {{"type", "content_block_delta"},
                                                        {"index", 0},
                                                        {"delta", {{"type", "text_delta"}, {"text", "Noted"}}}}) +
                            sse("content_block_stop", {{"type", "content_block_stop"}, {"index", 0}}) +
                            sse("message_delta", {{"type", "message_delta"},
                                                  {"delta", {{"stop_reason", "end_turn"}, {"stop_sequence", nullptr}}},
                                                  {"usage", {{"output_tokens", 1}}}}) +
                            sse("message_stop", {{"type", "message_stop"}}));
      ::close(client);
      return;
    }
    nlohmann::json answer = nlohmann::json::object();
    if (route.ends_with("/count_tokens"))
      answer = {{"input_tokens", 1}};
    else if (route.ends_with("/messages"))
      answer = {{"id", "msg_plain"},
                {"type", "message"},
                {"role", "assistant"},
                {"model", "mock-model"},
                {"content", {{{"type", "text"}, {"text", "Noted"}}}},
                {"stop_reason", "end_turn"},
                {"stop_sequence", nullptr},
                {"usage", {{"input_tokens", 1}, {"output_tokens", 1}}}};
    const std::string data = answer.dump();
    write_all(client, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                          std::to_string(data.size()) + "\r\n\r\n" + data);
    ::close(client);
  }

  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::thread> m_handlers;
  bool m_turn_taken = false;
  int m_turn = -1;
  std::string m_log;
};

// ---- What writes the pieces ---------------------------------------------------

// Where the pieces come from: the real Claude Code's model server, or the
// fake Claude Code's pipe.
class Source {
 public:
  virtual ~Source() = default;
  // The agent's program and what its environment needs.
  virtual std::string claude() const = 0;
  virtual std::map<std::string, std::string> environment(const testing::TempState& state) const = 0;
  // The prompt that starts the turn.
  virtual std::string prompt() const = 0;
  // Waits until the turn is open for pieces.
  virtual bool ready(Clock::time_point deadline) = 0;
  // Writes piece `index`; the moment just before the write.
  virtual Clock::time_point send(int index) = 0;
  virtual void finish() = 0;
  // What the agent asked of its model server so far, for a failure.
  virtual std::string requests() { return {}; }
};

class RealClaude final : public Source {
 public:
  std::string claude() const override {
    return (stdfs::path(TAVROLITH_AGENTS_DIR) / "node_modules/.bin/claude").string();
  }
  std::map<std::string, std::string> environment(const testing::TempState& state) const override {
    const stdfs::path home = state.home();
    return {{"XDG_CONFIG_HOME", (home / "config").string()},
            {"XDG_DATA_HOME", (home / "data").string()},
            {"XDG_CACHE_HOME", (home / "cache").string()},
            {"XDG_STATE_HOME", (home / "state").string()},
            {"PATH", "/usr/bin:/bin"},
            {"ANTHROPIC_BASE_URL", m_server.base_url()},
            {"ANTHROPIC_API_KEY", "sk-ant-mock-000"},
            {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"}};
  }
  std::string prompt() const override { return "Say the forty words"; }
  bool ready(Clock::time_point deadline) override {
    m_fd = m_server.wait_turn(deadline);
    return m_fd >= 0;
  }
  Clock::time_point send(int index) override {
    const std::string event = sse("content_block_delta", {{"type", "content_block_delta"},
                                                          {"index", 0},
                                                          {"delta", {{"type", "text_delta"}, {"text", piece_text(index)}}}});
    const auto at = Clock::now();
    write_all(m_fd, event);
    return at;
  }
  void finish() override { m_server.end_turn(); }
  std::string requests() override { return m_server.requests(); }

 private:
  ModelServer m_server;
  int m_fd = -1;
};

class FakeClaude final : public Source {
 public:
  FakeClaude() : m_pipe(m_folder.root() / "pieces") {
    if (::mkfifo(m_pipe.c_str(), 0600) != 0)
      fail("cannot make the pieces' pipe");
  }
  ~FakeClaude() override {
    if (m_fd >= 0)
      ::close(m_fd);
  }
  std::string claude() const override { return TAVROLITH_FAKE_CLAUDE; }
  std::map<std::string, std::string> environment(const testing::TempState&) const override { return {}; }
  std::string prompt() const override { return "RELAY " + m_pipe.string(); }
  bool ready(Clock::time_point deadline) override {
    // Opening for writing without a reader fails at once; the fake opens
    // its end when the turn starts.
    while (Clock::now() < deadline) {
      m_fd = ::open(m_pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (m_fd >= 0) {
        ::fcntl(m_fd, F_SETFL, 0);
        return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  Clock::time_point send(int index) override {
    const std::string line = piece_text(index) + "\n";
    const auto at = Clock::now();
    if (::write(m_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      fail("the fake Claude Code's pipe closed");
    return at;
  }
  void finish() override {
    if (m_fd >= 0)
      ::close(m_fd);
    m_fd = -1;
  }

 private:
  testing::TempState m_folder;
  stdfs::path m_pipe;
  int m_fd = -1;
};

// ---- The screen ---------------------------------------------------------------

using bench::Band;
using bench::DamageWatch;

// A band's pixels as luma values, row by row.
struct Shot {
  std::vector<int> luma;
  int width = 0;
  int height = 0;
  int at(int x, int y) const { return luma[static_cast<std::size_t>(y * width + x)]; }
};

// ---- The run ------------------------------------------------------------------

struct PieceTimes {
  std::vector<double> seconds;
  // When each piece was written and when its present was reported.
  std::vector<Clock::time_point> sent;
  std::vector<Clock::time_point> shown;
};

// The steps of the program's stream trace, in the order a piece passes them.
constexpr std::string_view k_steps[] = {"agent-line",  "engine-write", "client-read",    "panel-applied",
                                        "frame-start", "frame-built",  "frame-presented"};

struct TraceLine {
  std::string step;
  Clock::time_point at;
  std::string text;
};

std::vector<TraceLine> read_trace(const stdfs::path& file) {
  std::vector<TraceLine> lines;
  std::istringstream in(testing::read_bytes(file));
  for (std::string line; std::getline(in, line);) {
    const std::size_t first = line.find(' ');
    const std::size_t second = line.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos)
      continue;
    const long long nanoseconds = std::atoll(line.c_str() + first + 1);
    lines.push_back({line.substr(0, first), Clock::time_point(std::chrono::nanoseconds(nanoseconds)),
                     line.substr(second + 1)});
  }
  return lines;
}

// Whether a traced text holds the piece: the agent's line holds it quoted
// as JSON, the later steps as the batch's text, maybe merged with others.
bool holds_piece(const TraceLine& line, const std::string& piece) {
  if (line.step == "agent-line")
    return line.text.find("\"" + piece + "\"") != std::string::npos;
  const std::size_t at = line.text.find(piece);
  return at != std::string::npos &&
         (at + piece.size() == line.text.size() || !std::isalpha(static_cast<unsigned char>(line.text[at + piece.size()])));
}

// Prints, for each step, the median time from the piece's write to it, and
// how many frames were presented between the panel taking the piece and
// the report of the present that showed it.
void print_hops(const std::vector<TraceLine>& trace, const PieceTimes& times) {
  std::vector<std::vector<double>> hops(std::size(k_steps) + 1);
  std::vector<double> frames_between;
  for (std::size_t index = 0; index < times.sent.size(); ++index) {
    const std::string piece = piece_text(static_cast<int>(index));
    Clock::time_point mark = times.sent[index];
    std::size_t from = 0;
    bool found = true;
    for (std::size_t step = 0; step < std::size(k_steps) && found; ++step) {
      const bool frame = k_steps[step].starts_with("frame-");
      found = false;
      for (std::size_t at = from; at < trace.size(); ++at) {
        const TraceLine& line = trace[at];
        if (line.step != k_steps[step] || line.at < mark || (!frame && !holds_piece(line, piece)))
          continue;
        hops[step].push_back(std::chrono::duration<double, std::milli>(line.at - times.sent[index]).count());
        mark = line.at;
        from = at;
        found = true;
        break;
      }
    }
    hops.back().push_back(std::chrono::duration<double, std::milli>(times.shown[index] - times.sent[index]).count());
    if (hops[3].size() == index + 1) {
      const Clock::time_point applied = times.sent[index] + std::chrono::duration_cast<Clock::duration>(
                                                                std::chrono::duration<double, std::milli>(hops[3].back()));
      double presented = 0;
      for (const TraceLine& line : trace)
        presented += line.step == "frame-presented" && line.at >= applied && line.at <= times.shown[index];
      frames_between.push_back(presented);
    }
  }
  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
  };
  std::fprintf(stderr, "from the model server's write (median of %zu pieces, ms):\n", times.sent.size());
  for (std::size_t step = 0; step < std::size(k_steps); ++step)
    std::fprintf(stderr, "  %-16s %7.1f  (%zu traced)\n", std::string(k_steps[step]).c_str(), median(hops[step]),
                 hops[step].size());
  std::fprintf(stderr, "  %-16s %7.1f\n", "damage-reported", median(hops.back()));
  std::fprintf(stderr, "  frames presented from the panel's update to the report: median %.0f\n",
               median(frames_between));
}

// The program on an agent tab over an empty project, its Claude Code from
// `source`, with the turn started and waiting on the bench for its first piece.
class Program {
 public:
  explicit Program(Source& source) : m_source(source) {
    const stdfs::path project = m_state.root() / "work/stream";
    testing::write_bytes(project / "README.md", "stream\n");
    bench::write_light_agent_page(m_state.data(), project);
    testing::DesktopRunOptions options;
    options.environment = source.environment(m_state);
    options.environment["HOME"] = m_state.home().string();
    options.environment["FONTCONFIG_FILE"] = fendrel::testing::test_fonts_config().string();
    options.environment["TAVROLITH_CLAUDE"] = source.claude();
    options.environment["TZ"] = "UTC0";
    m_trace = std::getenv("STREAM_LATENCY_TRACE") != nullptr;
    m_trace_file = m_state.root() / "stream-trace";
    if (m_trace)
      options.environment["TAVROLITH_STREAM_TRACE"] = m_trace_file.string();
    // STREAM_LATENCY_TRACE=frames adds who asked for each frame.
    if (m_trace && std::string_view(std::getenv("STREAM_LATENCY_TRACE")) == "frames")
      options.environment["FENDREL_FRAME_TRACE"] = "1";
    m_facts = bench::start_shown(
        TAVROLITH_PROGRAM, options, m_run, m_window, [](const testing::WindowFacts& f) { return f.width > 0; },
        "the window never showed", [this](const std::string& why) { stop(why); });
    m_x = m_run->client().value();
    m_x->focus(m_window);
    std::this_thread::sleep_for(3s);
    // A click into the composer gives it the keyboard.
    const int x = 260 + (m_facts.width - 340) / 2 - 300;
    m_x->move_pointer(m_facts.x + x, m_facts.y + m_facts.height - 90);
    m_x->click(1, 1);
    std::this_thread::sleep_for(1500ms);
    testing::type_line(*m_x, source.prompt());
    if (!source.ready(Clock::now() + 120s))
      stop("the agent never asked for its reply; its model server saw:\n" + source.requests());
    // The turn's row, its header and its working line show.
    std::this_thread::sleep_for(2s);
    m_column = {262, 40, m_facts.width - 82 - 262, m_facts.height - 160 - 40};
    m_damage.emplace(m_run->display_name(), m_window);
  }

  ~Program() {
    m_damage.reset();
    if (m_run)
      m_run->terminate();
  }

  // The pieces, each timed from its write to the report of the present that
  // shows it: the first report of a change beyond the status line (whose
  // working text shimmers on every frame) after which the reply holds more
  // ink than before.
  PieceTimes stream() {
    PieceTimes times;
    Reading before = read(shot(m_column));
    for (int index = 0; index < k_pieces; ++index) {
      const auto due = Clock::now() + k_gap;
      m_damage->forget();
      const auto sent = m_source.send(index);
      const auto deadline = sent + 10s;
      for (;;) {
        const Band status{m_column.left, m_column.top + before.status_top, m_column.width,
                          before.status_bottom - before.status_top};
        const std::optional<Clock::time_point> reported = m_damage->next(
            [&](const XRectangle& area) { return m_column.meets(area) && !status.holds_rows(area); }, deadline);
        if (!reported)
          stop("piece " + std::to_string(index) + " never showed");
        const Shot now = shot(m_column);
        const Reading reading = read(now);
        if (reading.reply_ink < before.reply_ink + k_word_ink)
          continue;
        times.seconds.push_back(std::chrono::duration<double>(*reported - sent).count());
        times.sent.push_back(sent);
        times.shown.push_back(*reported);
        if (const char* folder = std::getenv("STREAM_LATENCY_SHOTS"))
          save(now, stdfs::path(folder) / ("piece-" + std::to_string(index) + ".pgm"));
        before = reading;
        break;
      }
      std::this_thread::sleep_until(due);
    }
    m_source.finish();
    return times;
  }

  // With the trace on: where each piece's time went.
  void trace_report(const PieceTimes& times) {
    if (!m_trace)
      return;
    if (const char* keep = std::getenv("STREAM_LATENCY_KEEP_TRACE"))
      stdfs::copy_file(m_trace_file, keep, stdfs::copy_options::overwrite_existing);
    print_hops(read_trace(m_trace_file), times);
  }

 private:
  [[noreturn]] void stop(const std::string& why) {
    std::string err = m_run ? m_run->terminate().err : "";
    if (err.size() > 4000)
      err = err.substr(err.size() - 4000);
    fail(why + "\n" + err);
  }

  Shot shot(const Band& band) {
    auto image = m_x->capture(m_facts.x + band.left, m_facts.y + band.top, band.width, band.height);
    Shot out;
    out.width = band.width;
    out.height = band.height;
    if (!image)
      return out;
    out.luma.reserve(static_cast<std::size_t>(band.width * band.height));
    for (const auto& pixel : image->pixels)
      out.luma.push_back((pixel.r * 299 + pixel.g * 587 + pixel.b * 114) / 1000);
    return out;
  }

  // A shot as a greyscale picture, to see what the bench saw.
  static void save(const Shot& shot, const stdfs::path& file) {
    std::string data = "P5\n" + std::to_string(shot.width) + " " + std::to_string(shot.height) + "\n255\n";
    for (const int luma : shot.luma)
      data += static_cast<char>(luma);
    testing::write_bytes(file, data);
  }

  // Fewer ink pixels than the narrowest word has.
  static constexpr int k_word_ink = 40;

  // What the bench reads of the transcript: its lines of ink top first are
  // the prompt, the reply's header, the reply's lines and the status line
  // (whose working text shimmers and whose timer counts); the reply's ink
  // is what lies between the header and the status line.
  struct Reading {
    int reply_ink = 0;
    // The status line's rows with a margin (in the shot's coordinates;
    // none while no status line shows): a change within them alone is
    // the status line's, not the reply's.
    int status_top = 0;
    int status_bottom = 0;
  };

  static Reading read(const Shot& shot) {
    Reading reading;
    if (shot.luma.empty())
      return reading;
    const int surface = shot.at(4, shot.height - 4);
    struct Line {
      int top = 0;
      int bottom = 0;
      int ink = 0;
    };
    std::vector<Line> lines;
    bool open = false;
    for (int y = 0; y < shot.height; ++y) {
      int ink = 0;
      for (int x = 0; x < shot.width; ++x)
        ink += std::abs(shot.at(x, y) - surface) > 80;
      if (ink == 0) {
        open = false;
        continue;
      }
      if (!open)
        lines.push_back({y, y, 0});
      open = true;
      lines.back().bottom = y;
      lines.back().ink += ink;
    }
    if (lines.size() >= 2) {
      reading.status_top = lines.back().top - 16;
      reading.status_bottom = lines.back().bottom + 16;
    }
    for (std::size_t line = 2; line + 1 < lines.size(); ++line)
      reading.reply_ink += lines[line].ink;
    return reading;
  }

  testing::TempState m_state;
  Source& m_source;
  std::optional<testing::DesktopRun> m_run;
  unsigned long m_window = 0;
  testing::WindowFacts m_facts;
  fendrel::testing::XClient* m_x = nullptr;
  Band m_column;
  std::optional<DamageWatch> m_damage;
  bool m_trace = false;
  stdfs::path m_trace_file;
};

void report(benchmark::State& state, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2] * 1e3;
  state.counters["min_ms"] = times.empty() ? 0 : times.front() * 1e3;
  state.counters["max_ms"] = times.empty() ? 0 : times.back() * 1e3;
}

// One turn of 40 pieces per iteration; the figures are over every piece.
template <class Made>
void BM_Stream(benchmark::State& state) {
  std::vector<double> all;
  if (const std::string program = Made().claude(); !stdfs::exists(program)) {
    state.SkipWithError((program + " is not installed; run scripts/setup-agents").c_str());
    return;
  }
  for (auto _ : state) {
    Made source;
    Program program(source);
    const PieceTimes times = program.stream();
    all.insert(all.end(), times.seconds.begin(), times.seconds.end());
    std::vector<double> sorted = times.seconds;
    std::sort(sorted.begin(), sorted.end());
    state.SetIterationTime(sorted.empty() ? 0 : sorted[sorted.size() / 2]);
    program.trace_report(times);
  }
  report(state, all);
}

}  // namespace

BENCHMARK(BM_Stream<FakeClaude>)->Name("stream/fake-claude")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Stream<RealClaude>)->Name("stream/claude-code")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("a piece through Claude Code / through the fake Claude Code", "stream/claude-code", "stream/fake-claude")
      .counter("median, Claude Code (ms; aim about 57)", "stream/claude-code", "median_ms")
      .counter("median, the fake Claude Code (ms; the engine's batch is 40)", "stream/fake-claude", "median_ms");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
