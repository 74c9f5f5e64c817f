// Effects, one at a time: each is carried out before the next starts, so the
// agent and the desktop see them in the order the driver produced them.
#include "engine/server/emit.h"

#include <utility>
#include <variant>

#include "engine/protocol/merge.h"
#include "engine/runtime/co_try.h"
#include "engine/server/line_writer.h"

namespace engine::server {

namespace asio = boost::asio;

// Tries the channel without waiting first, then waits for room only when that attempt failed for a
// reason other than a closed channel. Both ways of finding the channel closed give the same
// "channel closed" failure.
static asio::awaitable<Result<void>> send(runtime::Sender<protocol::Envelope>& channel, protocol::Envelope envelope) {
  // Room is usually there: taking it directly spares a suspension per event.
  runtime::SendResult<protocol::Envelope> tried = channel.try_send(std::move(envelope));
  if (tried)
    co_return Result<void>();
  // The failed attempt hands the envelope back in its error, so the waiting send below can take it
  // from there; the parameter itself was moved from above.
  if (tried.error().reason == runtime::SendFailure::Closed)
    co_return failure("channel closed");
  // A named local: g++ 12 mishandles class temporaries in a co_await operand.
  auto sending = channel.send(std::move(tried.error().value));
  runtime::SendResult<protocol::Envelope> sent = co_await std::move(sending);
  if (!sent)
    co_return failure("channel closed");
  co_return Result<void>();
}

asio::awaitable<Result<void>> HeldEvents::add(protocol::Envelope envelope) {
  // A streamed piece only goes into the list, so this path neither suspends nor fails.
  if (protocol::is_streamed(envelope.event)) {
    protocol::push_event(m_held, std::move(envelope));
    co_return Result<void>();
  }
  // The envelope joins the end of the list before the flush, so it leaves behind the pieces that
  // came earlier.
  m_held.push_back(std::move(envelope));
  co_return co_await flush();
}

bool HeldEvents::hold_streamed(std::vector<providers::Effect>& effects, protocol::ChatId chat, std::uint64_t turn) {
  // The first pass only looks. Moving anything before the last effect is known to fit would leave
  // a half-emptied vector after a false, and the caller could no longer pass it to emit().
  for (const providers::Effect& effect : effects) {
    const auto* event = std::get_if<providers::Effect::Event>(&effect.action);
    if (!event || !protocol::is_streamed(event->event))
      return false;
  }
  for (providers::Effect& effect : effects) {
    protocol::Envelope envelope{chat, turn, std::move(std::get<providers::Effect::Event>(effect.action).event)};
    protocol::push_event(m_held, std::move(envelope));
  }
  return true;
}

asio::awaitable<Result<void>> HeldEvents::flush() {
  // The list is emptied before the first suspension, so the member never holds envelopes that this
  // loop has already moved from. On a failed send the rest go with the local.
  std::vector<protocol::Envelope> held = std::exchange(m_held, {});
  for (protocol::Envelope& envelope : held) {
    Result<void> sent = co_await send(m_channel, std::move(envelope));
    if (!sent)
      co_return sent;
  }
  co_return Result<void>();
}

asio::awaitable<Result<void>> emit(std::vector<providers::Effect> effects, ByteSink& input, HeldEvents& events,
                                   protocol::ChatId chat, std::uint64_t turn) {
  // For text, Status, text: the first text is held, the Status sends both in that order, and the
  // second text is still held at the end.
  for (providers::Effect& effect : effects) {
    Result<void> done;
    if (auto* write = std::get_if<providers::Effect::Write>(&effect.action)) {
      // The agent gets its input only after the events produced before it have gone out; if that
      // fails, nothing is written.
      done = co_await events.flush();
      if (done)
        done = co_await write_json(input, write->value);
    } else if (auto* event = std::get_if<providers::Effect::Event>(&effect.action)) {
      protocol::Envelope envelope{chat, turn, std::move(event->event)};
      done = co_await events.add(std::move(envelope));
    } else {
      auto& status = std::get<providers::Effect::Status>(effect.action);
      protocol::Envelope envelope{chat, turn, protocol::event::Status{std::move(status.text)}};
      done = co_await events.add(std::move(envelope));
    }
    CO_TRY(done);
  }
  co_return Result<void>();
}

asio::awaitable<Result<void>> emit(std::vector<providers::Effect> effects, ByteSink& input,
                                   runtime::Sender<protocol::Envelope>& channel, protocol::ChatId chat,
                                   std::uint64_t turn) {
  HeldEvents events(channel);
  Result<void> emitted = co_await emit(std::move(effects), input, events, chat, turn);
  CO_TRY(emitted);
  // The local holder dies with this call, so pieces still held have to go out here.
  co_return co_await events.flush();
}

}  // namespace engine::server
