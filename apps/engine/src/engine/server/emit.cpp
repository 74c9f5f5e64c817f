// Effects, one at a time: each is awaited before the next starts, so the
// agent and the desktop see them in the order the driver produced them.
#include "engine/server/emit.h"

#include <utility>
#include <variant>

#include "engine/runtime/co_try.h"
#include "engine/server/line_writer.h"

namespace engine::server {

namespace asio = boost::asio;

static asio::awaitable<Result<void>> send(runtime::Sender<protocol::Envelope>& channel, protocol::Envelope envelope) {
  runtime::SendResult<protocol::Envelope> sent = co_await channel.send(std::move(envelope));
  if (!sent)
    co_return failure("channel closed");
  co_return Result<void>();
}

asio::awaitable<Result<void>> emit(std::vector<providers::Effect> effects, ByteSink& input,
                                   runtime::Sender<protocol::Envelope>& channel, protocol::ChatId chat,
                                   std::uint64_t turn) {
  for (providers::Effect& effect : effects) {
    Result<void> done;
    if (auto* write = std::get_if<providers::Effect::Write>(&effect.action)) {
      done = co_await write_json(input, write->value);
    } else if (auto* event = std::get_if<providers::Effect::Event>(&effect.action)) {
      protocol::Envelope envelope{chat, turn, std::move(event->event)};
      done = co_await send(channel, std::move(envelope));
    } else {
      auto& status = std::get<providers::Effect::Status>(effect.action);
      protocol::Envelope envelope{chat, turn, protocol::event::Status{std::move(status.text)}};
      done = co_await send(channel, std::move(envelope));
    }
    CO_TRY(done);
  }
  co_return Result<void>();
}

}  // namespace engine::server
