// Carrying out what a driver asked for: its effects, in their order, against
// the agent's input and the session channel to the command loop.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/protocol/chat_id.h"
#include "engine/protocol/envelope.h"
#include "engine/providers/effect.h"
#include "engine/runtime/channel.h"
#include "engine/server/byte_stream.h"

namespace engine::server {

// A chat's envelopes on their way to the command loop. Streamed pieces (text,
// reasoning, tool output) are held, merged with the held piece of their
// stream, until flush() or until any other envelope comes: a burst of agent
// lines then crosses as one envelope instead of one per line. Nothing is ever
// reordered. The channel must outlive it.
class HeldEvents {
 public:
  explicit HeldEvents(runtime::Sender<protocol::Envelope>& channel) : m_channel(channel) {}

  // Holds a streamed piece; sends anything else after what was held.
  boost::asio::awaitable<Result<void>> add(protocol::Envelope envelope);
  // Holds the events of `effects` when every one is a streamed piece, which
  // needs no waiting; takes nothing and says false otherwise.
  bool hold_streamed(std::vector<providers::Effect>& effects, protocol::ChatId chat, std::uint64_t turn);
  // Sends what is held, waiting for room; fails with "channel closed" once
  // the command loop's receiver is gone (what was held is then dropped).
  boost::asio::awaitable<Result<void>> flush();
  bool empty() const { return m_held.empty(); }

 private:
  runtime::Sender<protocol::Envelope>& m_channel;
  std::vector<protocol::Envelope> m_held;
};

// Carries out `effects` in order:
// - Write: write_json to `input` (with its time limit), after everything
//   held was sent; fails with its error.
// - Event: adds the envelope of `chat`, `turn` and the event to `events`,
//   waiting for room when it is sent, which is how a slow command loop slows a
//   chat down.
// - Status: the same with a `status` event carrying the text.
// The first failure ends the call with its message: the effects before it
// have taken effect, those after it are dropped. Streamed pieces may stay
// held when it returns. Must run on a runtime task.
boost::asio::awaitable<Result<void>> emit(std::vector<providers::Effect> effects, ByteSink& input,
                                          HeldEvents& events, protocol::ChatId chat, std::uint64_t turn);

// The same, sending every event before it returns.
boost::asio::awaitable<Result<void>> emit(std::vector<providers::Effect> effects, ByteSink& input,
                                          runtime::Sender<protocol::Envelope>& channel, protocol::ChatId chat,
                                          std::uint64_t turn);

}  // namespace engine::server
