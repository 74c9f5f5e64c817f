// Reading a short protocol run's answers one line at a time, within a cap on
// the whole output: the setup handshake and the capability probe read at
// most a fixed number of bytes of an agent's standard output, and a line
// that is not UTF-8 is an error, not a repaired text.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/server/byte_stream.h"

namespace engine::setup {

inline constexpr std::string_view k_not_utf8 = "stream did not contain valid UTF-8";

// Owns its stream; single-sequence. Cancelling a `next` keeps every byte
// read so far for the next call.
class CappedLines {
 public:
  CappedLines(std::unique_ptr<server::ByteSource> stream, std::size_t cap) : m_stream(std::move(stream)), m_left(cap) {}

  // The next line without its "\n" (and without a "\r" just before it); the
  // bytes after the last newline are a last line of their own. Nothing once
  // the stream has ended or the cap has been read. A read error passes its
  // text; a line that is not UTF-8 fails with k_not_utf8.
  boost::asio::awaitable<Result<std::optional<std::string>>> next();

 private:
  std::unique_ptr<server::ByteSource> m_stream;
  std::size_t m_left;
  std::string m_buffer;
  bool m_ended = false;
};

}  // namespace engine::setup
