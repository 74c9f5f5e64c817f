// The desktop's reading of one engine line into an envelope: what reads must
// write again, the written line must read back to the same envelope, and a
// failure must say where.
#include <string>

#include "engine/protocol/envelope.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/positions.h"

FUZZ_TARGET(envelope_decoder) {
  base::Result<engine::protocol::Envelope> envelope = engine::protocol::decode_envelope(base::fuzz::text(input));
  if (!envelope) {
    FUZZ_CHECK(engine::fuzz::has_position(envelope.error().message));
    return;
  }
  std::string line;
  // Only a path that is not UTF-8 may refuse to be written, and then nothing is.
  if (!engine::protocol::encode_envelope(line, *envelope)) {
    FUZZ_CHECK(line.empty());
    return;
  }
  base::Result<engine::protocol::Envelope> again = engine::protocol::decode_envelope(line);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *envelope);
}
