// The Pi extension nonce: a random text made once per engine process. The Pi
// launcher hands it to the Pi child, the engine's approval extension inside
// Pi copies it into every confirmation it raises, and the Pi driver takes a
// confirmation for an approval request only when it carries this text, so
// that nothing else running inside Pi can pose as the extension.
#pragma once

#include <string>
#include <string_view>

namespace engine::providers::pi {

// The process's nonce: 32 lowercase hexadecimal digits. The first call makes
// it (callers that arrive meanwhile wait for it); every later call returns the
// same text, which lives until the process ends. Thread-safe.
std::string_view nonce();

// A fresh nonce, made as nonce() makes its one: the first half of the
// SHA-256, in hexadecimal, of four 64-bit
// values from the operating system's random source (least significant byte
// first), then the wall-clock time and the process id as text.
std::string make_nonce();

}  // namespace engine::providers::pi
