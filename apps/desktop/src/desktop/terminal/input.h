// The bytes that programs in an xterm-256color terminal expect for keys,
// pasted text and mouse reports. Pure functions: the terminal's modes come in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/terminal/core.h"
#include "fendrel/platform/keystroke.h"

namespace desktop::terminal::input {

// The bytes of a key chord, or none when the chord is not a terminal key
// (plain characters then arrive as committed text). The keypad's keys send
// what the keys they stand for send, as xterm's do with Num Lock on: its
// digits, point and operators their characters and its Enter a return,
// also where a program has asked for the application keypad.
std::optional<std::string> key_bytes(const fendrel::Keystroke& keystroke, const core::Modes& modes);

// Pasted text: wrapped in the bracketed-paste markers, its ESC characters
// removed, in bracketed-paste mode; otherwise with every line break as CR.
std::string paste_bytes(std::string_view text, const core::Modes& modes);

// A mouse report for button code `button` at 0-based `column` and `line`, or
// none when the classic encoding cannot express the position.
std::optional<std::string> mouse_report(std::uint8_t button, bool pressed, std::uint32_t column, std::uint32_t line,
                                        const fendrel::Modifiers& modifiers, const core::Modes& modes);

}  // namespace desktop::terminal::input
