// Event merging and bounded activity texts.
#include "engine/protocol/merge.h"

#include <algorithm>

namespace engine::protocol {

namespace {

// Room for text ahead of the 30-byte notice: 65,536 - 30 = 65,506 bytes, so a cut text and its
// notice together stay within the bound.
constexpr std::size_t k_kept_limit = k_activity_text_limit - k_truncation_notice.size();

// In UTF-8 a byte of the form 10xxxxxx continues a character, so a cut directly before one would
// split that character.
bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The first character boundary at or below `index`, looking no lower than 1;
// 0 when none is found.
std::size_t boundary_at_or_below(std::string_view text, std::size_t index) {
  // `index` must not exceed the text's size. The end counts as a boundary and is tested first, so
  // no byte past it is read. In the bytes 61 C3 A9, index 2 stands on A9 and steps back to 1.
  for (std::size_t at = index; at >= 1; --at) {
    if (at == text.size() || !is_continuation(text[at]))
      return at;
  }
  return 0;
}

// The id of a streamed event, and whether `a` and `b` are of one kind.
const std::string* stream_id(const Event& event) {
  if (const auto* text = std::get_if<event::Text>(&event))
    return &text->id;
  if (const auto* reasoning = std::get_if<event::Reasoning>(&event))
    return &reasoning->id;
  if (const auto* output = std::get_if<event::ActivityOutput>(&event))
    return &output->id;
  return nullptr;
}

template <class Piece>
void merge_piece(Piece& into, Piece& piece) {
  // An appending piece leaves the pending flag alone: a pending replacement "ab" plus "c" stays a
  // replacement, now "abc".
  if (piece.append) {
    into.text += piece.text;
    return;
  }
  into.text = std::move(piece.text);
  into.append = false;
}

}  // namespace

bool is_streamed(const Event& event) { return stream_id(event) != nullptr; }

void push_event(std::vector<Envelope>& pending, Envelope envelope) {
  // Points into `envelope`, so it must not be read after the envelope is moved from.
  const std::string* id = stream_id(envelope.event);
  if (pending.empty() || id == nullptr) {
    pending.push_back(std::move(envelope));
    return;
  }
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    const std::string* pending_id = stream_id(it->event);
    // Whatever was sent before an event that does not stream stays before it.
    if (pending_id == nullptr)
      break;
    // Pieces of other streams are stepped over: with text A and then reasoning B pending, a new
    // piece of A still merges into the first envelope.
    if (it->chat != envelope.chat || it->turn != envelope.turn ||
        it->event.index() != envelope.event.index() || *pending_id != *id)
      continue;
    if (auto* text = std::get_if<event::Text>(&it->event)) {
      merge_piece(*text, std::get<event::Text>(envelope.event));
    } else if (auto* reasoning = std::get_if<event::Reasoning>(&it->event)) {
      merge_piece(*reasoning, std::get<event::Reasoning>(envelope.event));
    } else {
      auto& output = std::get<event::ActivityOutput>(it->event);
      append_activity_text(output.text, std::get<event::ActivityOutput>(envelope.event).text);
    }
    return;
  }
  pending.push_back(std::move(envelope));
}

void append_activity_text(std::string& text, std::string_view addition) {
  if (text.ends_with(k_truncation_notice))
    return;
  // With 65,530 bytes held and 10 arriving, room is 6: six bytes are appended, then the text is
  // cut back to 65,506 to take the notice. An addition that fits exactly gets no notice.
  std::size_t room = text.size() < k_activity_text_limit ? k_activity_text_limit - text.size() : 0;
  std::size_t take = 0;
  if (!addition.empty() && room > 0)
    take = boundary_at_or_below(addition, std::min(room, addition.size()));
  text.append(addition.substr(0, take));
  if (addition.size() <= room)
    return;
  // The smaller of the two keeps the index inside the text, which may be shorter than the kept
  // limit when no boundary was found in the addition.
  std::size_t cut = boundary_at_or_below(text, std::min(text.size(), k_kept_limit));
  text.resize(cut);
  text += k_truncation_notice;
}

std::string bounded_activity_text(std::string_view text) {
  if (text.size() <= k_activity_text_limit)
    return std::string(text);
  std::size_t cut = boundary_at_or_below(text, k_kept_limit);
  std::string out(text.substr(0, cut));
  out += k_truncation_notice;
  return out;
}

}  // namespace engine::protocol
