// The command-line sign-in of extra Claude Code and Codex accounts.
#include "engine/accounts/sign_in.h"

#include <atomic>
#include <memory>
#include <span>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "base/json/writer.h"
#include "engine/accounts/accounts.h"
#include "engine/accounts/private_files.h"
#include "engine/base_names.h"
#include "engine/process/child_run.h"
#include "engine/process/resolve.h"
#include "engine/providers/launch.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/select.h"
#include "engine/runtime/time.h"
#include "engine/server/fd_stream.h"

namespace engine::accounts {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using protocol::Provider;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t k_read_chunk = 4096;
// Output is collected while shorter than this; the link and the prompt come
// first, so what follows is never needed.
constexpr std::size_t k_collect_limit = 65536;
constexpr std::size_t k_url_limit = 8192;
// After a failed exit, how long the rest of the output may take to arrive.
constexpr runtime::Duration k_last_words = 1s;
// A link that ends the output so far may still be cut: it is relayed once
// white space follows it, or once the output has paused this long.
constexpr runtime::Duration k_link_pause = k_last_words;
// Chunks that may wait for the dialogue; the readers then wait in turn, so a
// command that floods its output holds no more than this of the engine.
constexpr std::size_t k_queued_chunks = 16;
// A limit past any sensible one, so that the deadline never overflows.
constexpr runtime::Duration k_longest_limit = std::chrono::hours(24 * 365 * 100);

// The one Codex sign-in that may run: Codex's login listens on a fixed local
// port, so two at once would only fail each other.
std::atomic<bool> g_codex_login{false};

// The permit of the running Codex sign-in, given back however it ends
// (aborted tasks included).
class CodexPermit {
 public:
  static std::optional<CodexPermit> take() {
    bool expected = false;
    if (!g_codex_login.compare_exchange_strong(expected, true))
      return std::nullopt;
    return CodexPermit();
  }
  CodexPermit(CodexPermit&& other) noexcept : m_held(std::exchange(other.m_held, false)) {}
  CodexPermit& operator=(CodexPermit&&) = delete;
  ~CodexPermit() {
    if (m_held)
      g_codex_login.store(false);
  }

 private:
  CodexPermit() = default;
  bool m_held = true;
};

// Sends every read of `source` as one chunk, until its end, a read error, or
// the dialogue no longer listens.
asio::awaitable<void> forward_chunks(std::unique_ptr<server::FdSource> source,
                                     runtime::Sender<std::vector<char>> out) {
  std::vector<char> buffer(k_read_chunk);
  for (;;) {
    Result<std::size_t> got = co_await source->read_some(std::span<char>(buffer));
    if (!got || *got == 0)
      co_return;
    runtime::SendResult<std::vector<char>> sent =
        co_await out.send(std::vector<char>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got)));
    if (!sent)
      co_return;
  }
}

// The first sign-in address of the output, and whether it is whole: white
// space follows it, so no later output can make it longer.
struct FoundLink {
  std::string url;
  bool whole = false;
};
std::optional<FoundLink> find_link(std::string_view text, const SignInHosts& hosts) {
  std::optional<std::string_view> url = sign_in_url(text, hosts);
  if (!url)
    return std::nullopt;
  std::size_t end = static_cast<std::size_t>(url->data() - text.data()) + url->size();
  return FoundLink{std::string(*url), end < text.size()};
}

bool is_host_character(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

bool accepted_host(std::string_view host, const SignInHosts& hosts) {
  if (host.empty())
    return false;
  for (char c : host) {
    if (!is_host_character(c))
      return false;
  }
  for (const std::string& exact : hosts.exact) {
    if (host == exact)
      return true;
  }
  for (const std::string& suffix : hosts.suffixes) {
    if (!suffix.empty() && host.ends_with(suffix))
      return true;
  }
  return false;
}

bool accepted_url(std::string_view candidate, const SignInHosts& hosts) {
  if (candidate.size() > k_url_limit)
    return false;
  for (char c : candidate) {
    if (c < 0x21 || c > 0x7E)
      return false;
  }
  std::string_view rest = candidate.substr(8);
  std::string host(rest.substr(0, rest.find_first_of("#/?")));
  for (char& c : host) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  // The alphabet check refuses ":" (a port), "@" (a user part) and "\"
  // (which a browser reads as "/", ending the host early) alike.
  return accepted_host(host, hosts);
}

// Where the run of non-white-space characters that starts at `at` ends.
std::size_t candidate_end(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    auto decoded = unicode::decode(text, at);
    // A byte that is not UTF-8 is no white space; the candidate goes on.
    if (!decoded) {
      ++at;
      continue;
    }
    if (unicode::is_white_space(decoded->value))
      return at;
    at += decoded->length;
  }
  return text.size();
}

// What a failed sign-in's output says. Every byte of it counts, however
// much arrives, yet only a phrase's length is kept between two reads. The
// phrases are ASCII, which UTF-8 decoding never changes or makes up, so
// reading the raw bytes finds what reading the decoded text would.
class FailureWords {
 public:
  void read(std::string_view bytes) {
    m_tail.append(bytes);
    const auto holds = [&](std::string_view phrase) { return m_tail.find(phrase) != std::string::npos; };
    m_refused = m_refused || holds("wasn't accepted") || holds("Invalid code");
    m_in_use = m_in_use || holds("already in use");
    if (m_tail.size() > k_kept)
      m_tail.erase(0, m_tail.size() - k_kept);
  }

  std::string_view verdict() const {
    if (m_refused)
      return k_code_refused;
    if (m_in_use)
      return k_login_in_use;
    return k_sign_in_unfinished;
  }

 private:
  // One byte less than the longest phrase: a phrase cut between two reads
  // is found whole in the next.
  static constexpr std::size_t k_kept = std::string_view("wasn't accepted").size() - 1;

  std::string m_tail;
  bool m_refused = false;
  bool m_in_use = false;
};

// Overwrites a buffer that held a pasted code before it is freed.
void wipe(std::string& secret) {
  volatile char* bytes = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i)
    bytes[i] = 0;
  secret.clear();
}

}  // namespace

SignInHosts default_sign_in_hosts() {
  return SignInHosts{
      .exact = {"claude.ai", "claude.com", "auth.openai.com", "auth0.openai.com"},
      .suffixes = {".claude.ai", ".anthropic.com"},
  };
}

std::optional<std::string_view> sign_in_url(std::string_view text, const SignInHosts& hosts) {
  std::size_t from = 0;
  for (;;) {
    std::size_t start = text.find("https://", from);
    if (start == std::string_view::npos)
      return std::nullopt;
    std::size_t end = candidate_end(text, start);
    std::string_view candidate = text.substr(start, end - start);
    if (accepted_url(candidate, hosts))
      return candidate;
    from = end;
  }
}

std::optional<std::string_view> sign_in_url(std::string_view text) {
  static const SignInHosts hosts = default_sign_in_hosts();
  return sign_in_url(text, hosts);
}

std::string timed_out_message(runtime::Duration limit) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  std::string span;
  if (seconds > 0 && seconds % 60 == 0)
    span = seconds == 60 ? "1 minute" : fmt::format("{} minutes", seconds / 60);
  else
    span = seconds == 1 ? "1 second" : fmt::format("{} seconds", seconds);
  return fmt::format("Sign-in timed out after {}. Start it again.", span);
}

asio::awaitable<Result<void>> drive(process::Command command, runtime::Receiver<std::string>& codes,
                                    runtime::Duration limit, StepCallback step, SignInHosts hosts) {
  auto started = process::OwnedChild::spawn(command);
  if (!started)
    co_return failure(fmt::format("Could not start the sign-in: {}", started.error().error.message));
  // Dropped on every way out, which ends the command's whole process group.
  process::OwnedChild child = std::move(*started);
  runtime::Runtime& runtime = runtime::Runtime::expect_current();

  std::unique_ptr<server::FdSink> input;
  if (system::Fd in = child.take_stdin(); in.valid()) {
    if (auto sink = server::FdSink::create(runtime.executor(), std::move(in)))
      input = std::move(*sink);
  }

  auto channel = runtime::bounded<std::vector<char>>(k_queued_chunks);
  runtime::Receiver<std::vector<char>> chunks = std::move(channel.second);
  std::vector<runtime::AbortOnDrop<void>> readers;
  {
    // Only the readers keep senders, so the channel closes once both ended.
    runtime::Sender<std::vector<char>> sender = std::move(channel.first);
    system::Fd streams[] = {child.take_stdout(), child.take_stderr()};
    for (system::Fd& stream : streams) {
      if (!stream.valid())
        continue;
      if (auto source = server::FdSource::create(runtime.executor(), std::move(stream)))
        readers.emplace_back(runtime.spawn(forward_chunks(std::move(*source), sender)));
    }
  }

  const runtime::Instant deadline = runtime::now() + std::min(limit, k_longest_limit);
  std::string collected;
  bool reading = true;
  bool link_sent = false;
  bool code_asked = false;
  // The link that ends the output so far, relayed when the output pauses.
  std::optional<protocol::sign_in::Link> held_link;
  runtime::Instant held_until;

  auto relay_held = [&] {
    if (held_link && !link_sent) {
      link_sent = true;
      step(std::move(*held_link));
    }
    held_link.reset();
  };

  // Looks for the link and the code prompt in the output so far with `got`
  // added; once the program has failed, for the link only (no code can be
  // taken any more).
  auto take_chunk = [&](const std::vector<char>& got, bool failed = false) {
    if (collected.size() >= k_collect_limit)
      return;
    collected.append(got.data(), got.size());
    // The whole output is looked at again each time, so that a link that
    // arrives in two pieces is still found.
    std::string text = json::lossy_utf8(collected);
    if (!link_sent) {
      held_link.reset();
      if (std::optional<FoundLink> found = find_link(text, hosts)) {
        protocol::sign_in::Link link{std::move(found->url), text.find("browser") == std::string::npos};
        if (found->whole) {
          link_sent = true;
          step(std::move(link));
        } else {
          held_link = std::move(link);
          held_until = runtime::now() + k_link_pause;
        }
      }
    }
    if (!failed && !code_asked && text.find("Paste code") != std::string::npos) {
      code_asked = true;
      step(protocol::sign_in::NeedsCode{});
    }
  };

  for (;;) {
    std::optional<runtime::Recv<std::vector<char>>> chunk;
    if (reading)
      chunk.emplace(chunks.recv());
    asio::awaitable<Result<process::ExitStatus>> exit = process::exited(child);
    runtime::Recv<std::string> code = codes.recv();
    runtime::Sleep timer = runtime::sleep_until(deadline);
    std::optional<runtime::Sleep> pause;
    if (held_link)
      pause.emplace(runtime::sleep_until(held_until));
    auto picked = co_await runtime::select(std::move(chunk), std::move(exit), std::move(code), std::move(timer),
                                           std::move(pause));

    if (picked.index() == 0) {
      std::optional<std::vector<char>> got = std::get<0>(std::move(picked));
      if (!got) {
        // Nothing more can follow the link.
        reading = false;
        relay_held();
        continue;
      }
      take_chunk(*got);
      continue;
    }

    if (picked.index() == 4) {
      relay_held();
      continue;
    }

    if (picked.index() == 1) {
      Result<process::ExitStatus> status = std::get<1>(std::move(picked));
      const bool succeeded = status && status->success();
      // What the program printed just before it ended still counts: the exit
      // can be seen before the last chunk is read, and a failure's reason is
      // often printed last. What arrives within a second is taken: after a
      // success for the link and the prompt, after a failure for the link it
      // printed, under the same size limit, so the steps do not depend on
      // whether the exit or the output was seen first. A failure's reason is
      // looked for in all of it, past the limit too, yet without keeping it
      // (a descendant that floods the output must not grow the engine).
      FailureWords words;
      if (!succeeded)
        words.read(collected);
      const runtime::Instant last = runtime::now() + k_last_words;
      while (reading) {
        runtime::Recv<std::vector<char>> next = chunks.recv();
        auto got = co_await runtime::timeout_at(last, std::move(next));
        if (!got || !*got)
          break;
        take_chunk(**got, !succeeded);
        if (!succeeded)
          words.read(std::string_view((**got).data(), (**got).size()));
      }
      if (succeeded) {
        relay_held();
        co_return Result<void>();
      }
      co_return failure(std::string(words.verdict()));
    }

    if (picked.index() == 2) {
      std::optional<std::string> pasted = std::get<2>(std::move(picked));
      if (!pasted)
        co_return failure(std::string(k_sign_in_cancelled));
      if (!input) {
        wipe(*pasted);
        co_return failure(std::string(k_code_not_passed));
      }
      pasted->push_back('\n');
      // The write is held to the same limit, so a command that never reads
      // cannot keep the sign-in past it.
      auto written = co_await runtime::timeout_at(deadline, input->write_all(*pasted));
      wipe(*pasted);
      if (!written)
        co_return failure(timed_out_message(limit));
      if (!*written)
        co_return failure(std::string(k_code_not_passed));
      continue;
    }

    co_return failure(timed_out_message(limit));
  }
}

asio::awaitable<Result<Identity>> sign_in_with(fs::path program, Provider provider, fs::path folder,
                                               runtime::Receiver<std::string> codes, runtime::Duration limit,
                                               StepCallback step, SignInHosts hosts) {
  std::error_code error;
  if ((provider != Provider::Claude && provider != Provider::Codex) ||
      !fs::is_regular_file(folder / k_account_marker, error))
    co_return failure(std::string(k_not_our_account));

  std::optional<CodexPermit> permit;
  std::optional<fs::path> scratch;
  if (provider == Provider::Codex) {
    if (std::optional<CodexPermit> taken = CodexPermit::take())
      permit.emplace(std::move(*taken));
    else
      co_return failure(std::string(k_codex_sign_in_busy));
    scratch = folder / k_sign_in_folder;
    // A cancelled sign-in leaves its folder behind; nothing in it is wanted.
    fs::remove_all(*scratch, error);
    // The folder receives a credential, so only its owner may enter it.
    if (auto made = create_private_directories(*scratch); !made)
      co_return failure(made.error().message);
  }

  const fs::path working = scratch.value_or(folder);
  process::Command command;
  command.program = program;
  command.folder = working;
  if (provider == Provider::Claude) {
    command.arg("auth").arg("login").arg("--claudeai");
    providers::no_self_update(provider, command);
  } else {
    command.arg("login");
  }
  apply(provider, working, command);

  Result<void> dialogue = co_await drive(std::move(command), codes, limit, std::move(step), std::move(hosts));

  bool moved = true;
  if (scratch) {
    if (dialogue) {
      fs::rename(*scratch / "auth.json", folder / "auth.json", error);
      moved = !error;
    }
    fs::remove_all(*scratch, error);
  }
  if (!dialogue)
    co_return std::unexpected(std::move(dialogue).error());

  std::optional<Identity> found;
  if (moved) {
    runtime::JoinHandle<std::optional<Identity>> reading =
        runtime::spawn_blocking([provider, folder] { return identity(provider, folder); });
    runtime::Join<std::optional<Identity>> read = reading.join();
    runtime::JoinResult<std::optional<Identity>> joined = co_await std::move(read);
    if (joined)
      found = std::move(*joined);
  }
  if (!found)
    co_return failure(std::string(k_no_saved_login));
  co_return std::move(*found);
}

asio::awaitable<Result<Identity>> sign_in(Provider provider, fs::path folder, runtime::Receiver<std::string> codes,
                                          StepCallback step, SignInSettings settings) {
  Result<fs::path> program = process::resolve(provider);
  if (!program)
    co_return std::unexpected(std::move(program).error());
  co_return co_await sign_in_with(std::move(*program), provider, std::move(folder), std::move(codes), settings.limit,
                                  std::move(step), std::move(settings.hosts));
}

}  // namespace engine::accounts
