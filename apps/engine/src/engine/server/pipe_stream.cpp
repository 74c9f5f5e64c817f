// The in-memory pipe as byte streams. The pipe offers non-blocking calls and
// one-shot readiness callbacks; here they become runtime wait sources, so a
// read or write parks its task in the runtime's own waiting engine, which
// brings cancellation, select and the drop of pending waits at shutdown.
#include "engine/server/pipe_stream.h"

#include <mutex>
#include <optional>
#include <utility>

#include "engine/runtime/wait.h"

namespace engine::server {

namespace asio = boost::asio;
using runtime::detail::WaitContext;
using runtime::detail::Waker;

namespace detail {

// The link between one stream's direction of the pipe and the task waiting on
// it. The pipe's callbacks are one-shot and cannot be withdrawn, so a wait
// that is cancelled leaves its callback behind; this state lets the next wait
// reuse that callback instead of adding another one. Thread-safe: the pipe
// fires the callback from whichever thread made the direction ready.
class PipeReadiness : public std::enable_shared_from_this<PipeReadiness> {
 public:
  // Points the outstanding callback at `waker`, first asking `register_with`
  // to hand the pipe a callback when none is outstanding. The pipe may call
  // it at once, from inside `register_with`.
  template <class Register>
  void arm(std::weak_ptr<Waker> waker, Register register_with) {
    {
      std::lock_guard lock(m_mutex);
      m_target = std::move(waker);
      if (m_registered)
        return;
      m_registered = true;
    }
    register_with([weak = weak_from_this()] {
      if (std::shared_ptr<PipeReadiness> self = weak.lock())
        self->fire();
    });
  }

  // The waiting task no longer listens; the callback stays with the pipe.
  void disarm() {
    std::lock_guard lock(m_mutex);
    m_target.reset();
  }

 private:
  void fire() {
    std::weak_ptr<Waker> target;
    {
      std::lock_guard lock(m_mutex);
      m_registered = false;
      target = std::exchange(m_target, {});
    }
    if (std::shared_ptr<Waker> waker = target.lock())
      waker->wake();
  }

  std::mutex m_mutex;
  bool m_registered = false;
  std::weak_ptr<Waker> m_target;
};

}  // namespace detail

namespace {

// One read, as a source of the runtime's waiting engine: polling is the
// pipe's non-blocking read, arming its readiness callback.
class PipeRead final : public runtime::detail::Source, public runtime::detail::Awaitable<PipeRead, std::size_t> {
 public:
  PipeRead(opencode::PipeReader& reader, detail::PipeReadiness& readiness, std::span<char> buffer)
      : m_reader(&reader), m_readiness(&readiness), m_buffer(buffer) {}
  PipeRead(PipeRead&& other) noexcept = default;
  ~PipeRead() override = default;

  bool poll() override {
    if (m_count)
      return true;
    m_count = m_reader->try_read(m_buffer);
    return m_count.has_value();
  }
  void arm(const WaitContext& context) override {
    opencode::PipeReader* reader = m_reader;
    m_readiness->arm(context.waker, [reader](opencode::Waker callback) { reader->when_readable(std::move(callback)); });
  }
  void disarm() override { m_readiness->disarm(); }

  std::size_t take() { return *m_count; }
  std::size_t placeholder() { return 0; }

 private:
  opencode::PipeReader* m_reader;
  detail::PipeReadiness* m_readiness;
  std::span<char> m_buffer;
  std::optional<std::size_t> m_count;
};

// One write, as a source: ready once the pipe took bytes or refused the write.
class PipeWrite final : public runtime::detail::Source,
                        public runtime::detail::Awaitable<PipeWrite, Result<std::size_t>> {
 public:
  PipeWrite(opencode::PipeWriter& writer, detail::PipeReadiness& readiness, std::string_view bytes)
      : m_writer(&writer), m_readiness(&readiness), m_bytes(bytes) {}
  PipeWrite(PipeWrite&& other) noexcept = default;
  ~PipeWrite() override = default;

  bool poll() override {
    if (m_out)
      return true;
    Result<std::size_t> written = m_writer->try_write(m_bytes);
    // Zero bytes taken means the direction is full: wait for room.
    if (written && *written == 0)
      return false;
    m_out.emplace(std::move(written));
    return true;
  }
  void arm(const WaitContext& context) override {
    opencode::PipeWriter* writer = m_writer;
    m_readiness->arm(context.waker, [writer](opencode::Waker callback) { writer->when_writable(std::move(callback)); });
  }
  void disarm() override { m_readiness->disarm(); }

  Result<std::size_t> take() { return std::move(*m_out); }
  Result<std::size_t> placeholder() { return std::size_t(0); }

 private:
  opencode::PipeWriter* m_writer;
  detail::PipeReadiness* m_readiness;
  std::string_view m_bytes;
  std::optional<Result<std::size_t>> m_out;
};

}  // namespace

PipeSource::PipeSource(opencode::PipeReader reader)
    : m_reader(std::move(reader)), m_readiness(std::make_shared<detail::PipeReadiness>()) {}

PipeSource::~PipeSource() = default;

asio::awaitable<Result<std::size_t>> PipeSource::read_some(std::span<char> buffer) {
  std::size_t count = co_await PipeRead(m_reader, *m_readiness, buffer);
  co_return count;
}

PipeSink::PipeSink(opencode::PipeWriter writer)
    : m_writer(std::move(writer)), m_readiness(std::make_shared<detail::PipeReadiness>()) {}

PipeSink::~PipeSink() = default;

asio::awaitable<Result<std::size_t>> PipeSink::write_some(std::string_view bytes) {
  Result<std::size_t> written = co_await PipeWrite(m_writer, *m_readiness, bytes);
  co_return written;
}

}  // namespace engine::server
