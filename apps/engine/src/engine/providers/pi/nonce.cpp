// The Pi extension nonce.
#include "engine/providers/pi/nonce.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include <fmt/format.h>

#include "base/result.h"
#include "base/sha256.h"
#include "base/system.h"
#include "engine/base_names.h"

namespace engine::providers::pi {

std::string make_nonce() {
  Sha256 digest;
  // A failing random source is a broken system, not an expected failure: the
  // panic leaves the slot of nonce() empty and the next call tries again.
  std::array<std::byte, 32> random{};
  MUST(system::getrandom(random));
  // Four 64-bit draws, each fed least significant byte first: the bytes as
  // the source gave them are exactly that.
  digest.update(std::string_view(reinterpret_cast<const char*>(random.data()), random.size()));
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
  digest.update(fmt::format("{}.{:09}{}", seconds.count(), nanoseconds.count(), system::getpid()));
  // The first half of the digest: 32 hexadecimal digits, the width the
  // guard and the driver agree on.
  auto whole = digest.finish();
  return to_hex(std::span<const std::uint8_t>(whole.data(), 16));
}

std::string_view nonce() {
  // Initialised exactly once across threads; an initialiser that panics
  // leaves it for the next call to make. Never destroyed, so that threads
  // still running at exit can read it.
  static const std::string* value = new std::string(make_nonce());
  return *value;
}

}  // namespace engine::providers::pi
