// Carrying out what a driver asked for: its effects, in their order, against
// the agent's input and the session channel to the command loop.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "engine/base/result.h"
#include "engine/protocol/chat_id.h"
#include "engine/protocol/envelope.h"
#include "engine/providers/effect.h"
#include "engine/runtime/channel.h"
#include "engine/server/byte_stream.h"

namespace engine::server {

// Carries out `effects` in order:
// - Write: write_json to `input` (with its time limit); fails with its error.
// - Event: sends the envelope of `chat`, `turn` and the event on `channel`,
//   waiting for room, which is how a slow command loop slows a chat down.
// - Status: the same with a `status` event carrying the text.
// A send fails with "channel closed" once the command loop's receiver is gone.
// The first failure ends the call with its message: the effects before it
// have taken effect, those after it are dropped. Must run on a runtime task.
boost::asio::awaitable<Result<void>> emit(std::vector<providers::Effect> effects, ByteSink& input,
                                          runtime::Sender<protocol::Envelope>& channel, protocol::ChatId chat,
                                          std::uint64_t turn);

}  // namespace engine::server
