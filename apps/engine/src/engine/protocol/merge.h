// Merging of streamed pieces into pending envelopes, and the 64 KiB bound on
// activity texts (tool input, output and request details).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/protocol/envelope.h"

namespace engine::protocol {

// The most bytes an activity text may hold, its notice included.
inline constexpr std::size_t k_activity_text_limit = 65536;
// Ends a text that had to be cut.
inline constexpr std::string_view k_truncation_notice = "\n[Display truncated at 64 KiB]";

// True for the streamed kinds that wait in a batch and merge: "text",
// "reasoning" and "activity_output".
bool is_streamed(const Event& event);

// Adds `envelope` to the end of `pending`, or merges it into the pending
// envelope of the same stream (chat, turn, kind and id), looking back only
// across streamed pieces: nothing is ever merged across another event.
// Pending envelopes keep their places; none is removed or reordered.
void push_event(std::vector<Envelope>& pending, Envelope envelope);

// Appends as much of `addition` as fits within the bound; when some of it had
// to be left out, cuts `text` at a character boundary and ends it with the
// notice. A text that already ends with the notice takes nothing more.
void append_activity_text(std::string& text, std::string_view addition);

// `text` itself when it fits the bound, else its first bytes (cut at a
// character boundary) followed by the notice, 65,536 bytes at most.
std::string bounded_activity_text(std::string_view text);

}  // namespace engine::protocol
