// Writing envelopes on the engine's side and reading them on the desktop's.
#include "engine/protocol/envelope.h"

namespace engine::protocol {

Result<void> encode_envelope(std::string& out, const Envelope& envelope) {
  return json::append(out, envelope);
}

Result<Envelope> decode_envelope(std::string_view line) {
  return json::decode<Envelope>(line);
}

}  // namespace engine::protocol
