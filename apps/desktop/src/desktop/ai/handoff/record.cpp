// The hand-over record of a thread and the seed its next message carries.
// Texts from agents and files may hold any bytes: everything is made valid
// UTF-8 once, and cuts fall between characters.
#include "desktop/ai/handoff/record.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/ai/model.h"

namespace desktop::ai::handoff {

namespace {

namespace protocol = engine::protocol;

// Turns a thread's messages, tool steps and file changes into labelled text blocks and joins them
// into one record. The walk in record goes by absolute message position and puts out the steps and
// changes that fall before a message ahead of it, while the helpers clean, trim and shorten the
// texts. When the blocks exceed k_budget, the opening up to the first message and the newest
// blocks stay, and a note takes the place of the middle. seed_due tells whether the last hand-over
// must still be carried, and seeded wraps that record and the user's new message in one prompt.
struct Block {
  std::string text;
  bool message = false;
};

// Continuation bytes have the form 10xxxxxx, so the bytes that fail this test are the ones that
// start a character.
bool continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The byte offset after the first `count` characters of valid UTF-8.
std::size_t after_characters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size(); ++at) {
    if (continuation(text[at]))
      continue;
    // Tested before counting, so the offset is where the next character starts. With "aéb" and a
    // count of 2, the second byte of é is skipped and the result is 3, the offset of b.
    if (seen == count)
      return at;
    ++seen;
  }
  return text.size();
}

// `raw` itself when it is valid UTF-8, else its lossy copy in `storage`:
// most texts need no copy, and none is decoded twice.
std::string_view valid_text(std::string_view raw, std::string& storage) {
  for (std::size_t at = 0; at < raw.size();) {
    if (static_cast<unsigned char>(raw[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::optional<base::unicode::CodePoint> point = base::unicode::decode(raw, at);
    if (!point) {
      // The returned view points into `storage`, so the caller must keep that string alive and
      // unchanged while it uses the view.
      storage = base::unicode::lossy(raw);
      return storage;
    }
    at += point->length;
  }
  return raw;
}

bool white_at(std::string_view text, std::size_t at) {
  const std::optional<base::unicode::CodePoint> point = base::unicode::decode(text, at);
  return point && base::unicode::is_white_space(point->value);
}

// Valid UTF-8 without white space at either end; only the ends are read.
std::string_view trimmed(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && white_at(text, start))
    start += base::unicode::decode(text, start)->length;
  std::size_t end = text.size();
  // Decoding only runs forward, so each round steps back over continuation bytes to the start of
  // the last character. A text of nothing but white space has `start` at its end already and gives
  // an empty view.
  while (end > start) {
    std::size_t first = end - 1;
    while (first > start && continuation(text[first]))
      --first;
    if (!white_at(text, first))
      break;
    end = first;
  }
  return text.substr(start, end - start);
}

std::size_t characters(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !continuation(c); }));
}

// Words of a title part at white space.
bool gap_at(const std::optional<base::unicode::CodePoint>& point) {
  return point && base::unicode::is_white_space(point->value);
}

// The title on one line with single spaces, at most 200 characters.
std::string step_title(std::string_view raw) {
  const std::string title = base::unicode::lossy(raw);
  std::string line;
  std::size_t kept = 0;
  bool gap = false;
  for (std::size_t at = 0; at < title.size() && kept < k_title_characters;) {
    const std::optional<base::unicode::CodePoint> point = base::unicode::decode(title, at);
    // An undecodable byte still advances by one, so the loop cannot stall.
    const std::size_t length = point ? point->length : 1;
    if (gap_at(point)) {
      // White space is only remembered here and written before the next character. Leading and
      // trailing white space therefore leaves nothing: "  a \n b " becomes "a b".
      gap = !line.empty();
    } else {
      if (gap) {
        line += ' ';
        ++kept;
        gap = false;
        // The joining space counts towards the limit, so the limit can be reached before the next
        // character is added.
        if (kept == k_title_characters)
          break;
      }
      line.append(title, at, length);
      ++kept;
    }
    at += length;
  }
  return line;
}

std::string steps_block(const std::vector<const ActivityEntry*>& steps) {
  std::string block = "[Tool steps]";
  std::size_t first = 0;
  // The newest steps are the ones kept. With 35 steps `first` is 5: the note reports 5 earlier
  // steps, and steps 5 to 34 are listed.
  if (steps.size() > k_steps_listed) {
    first = steps.size() - k_steps_listed;
    block += fmt::format("\n- ({} earlier steps not listed)", first);
  }
  for (std::size_t index = first; index < steps.size(); ++index) {
    const protocol::Activity& step = steps[index]->item;
    std::string outcome;
    // A non-zero exit code takes precedence over the state; a failed step with no code, or with
    // code 0, is still marked as failed.
    if (step.exit_code && *step.exit_code != 0)
      outcome = fmt::format(" (exit {})", *step.exit_code);
    else if (step.state == protocol::ActivityState::Failed)
      outcome = " (failed)";
    else if (step.state == protocol::ActivityState::Interrupted)
      outcome = " (interrupted)";
    block += fmt::format("\n- {}: {}{}", protocol::label(step.kind), step_title(step.title), outcome);
  }
  return block;
}

std::string files_block(const changes::ChangeEntry& entry) {
  std::string block = "[Files changed]";
  const auto& files = entry.changes.files;
  // Unlike the steps, the first files are the ones kept: 23 files give 20 names and "(and 3
  // more)".
  for (std::size_t index = 0; index < files.size() && index < k_files_listed; ++index) {
    block += "\n- ";
    block += base::unicode::lossy(files[index].path.native());
  }
  if (files.size() > k_files_listed)
    block += fmt::format("\n- (and {} more)", files.size() - k_files_listed);
  return block;
}

// The message's block, or none for a message with only white space and no
// attachment.
std::optional<std::string> message_block(const Message& message, std::string_view label) {
  std::string storage;
  // The order matters: trimming and the character counts below rely on valid UTF-8. `body` may
  // view `storage`, which is why that is declared in this scope.
  const std::string_view body = trimmed(valid_text(message.body.view(), storage));
  if (body.empty() && message.attachments.empty())
    return std::nullopt;
  std::string block;
  // A UTF-8 character takes at most four bytes, so this covers a shortened body with its note
  // without reserving for the whole of a huge message.
  block.reserve(label.size() + 3 + std::min(body.size(), std::size_t{4} * k_message_characters + 64));
  block += '[';
  block += label;
  block += "]\n";
  const std::size_t count = characters(body);
  // Head and tail together make up the limit, so the excess is exactly what is left out. A body of
  // 10,000 characters keeps the first 6,000, notes 2000 left out, and resumes at character 8,000.
  if (count > k_message_characters) {
    block += body.substr(0, after_characters(body, k_message_head));
    block += fmt::format("\n[{} characters left out]\n", count - k_message_characters);
    block += body.substr(after_characters(body, count - k_message_tail));
  } else {
    block += body;
  }
  if (!message.attachments.empty()) {
    block += "\n(attached: ";
    for (std::size_t index = 0; index < message.attachments.size(); ++index) {
      if (index > 0)
        block += ", ";
      block += base::unicode::lossy(message.attachments[index].name);
    }
    block += ')';
  }
  return block;
}

std::string left_out_note(std::size_t messages) {
  // Zero means that no message was dropped, only blocks of other kinds.
  if (messages == 0)
    return "[Earlier tool steps left out to fit]";
  if (messages == 1)
    return "[1 earlier message left out to fit]";
  return fmt::format("[{} earlier messages left out to fit]", messages);
}

}  // namespace

// `history_start` is the absolute position of the first loaded message. A position before it gives
// an empty record; without that early return the loop below would start past `position` and never
// meet its end test.
Transcript record(const Thread& thread, std::uint64_t position, std::uint64_t turn) {
  const std::vector<Message>& loaded = *thread.messages;
  if (position < thread.history_start)
    return {};
  // A position past the messages (a damaged saved record) ends at the last.
  position = std::min<std::uint64_t>(position, thread.history_start + loaded.size());
  const std::vector<ActivityEntry>& activities = *thread.activities;
  const std::vector<changes::ChangeEntry>& changed = *thread.changes;
  std::vector<Block> blocks;
  std::size_t step = 0;
  std::size_t change = 0;
  std::size_t record_after = 0;
  std::vector<const ActivityEntry*> taken;
  // The end test sits in the middle so that steps and changes at `position` itself, after the last
  // message, are still put out. From 10 to 12, rounds 10 and 11 handle a message and round 12 only
  // steps and changes.
  for (std::uint64_t p = thread.history_start;; ++p) {
    taken.clear();
    for (; step < activities.size(); ++step) {
      // An entry of a later turn is passed over for good, whereas one at a later position stops
      // the scan and stays under the cursor for a later round.
      if (activities[step].turn > turn)
        continue;
      if (activities[step].position > p)
        break;
      taken.push_back(&activities[step]);
    }
    if (!taken.empty())
      blocks.push_back({steps_block(taken), false});
    // Each change entry gets a block of its own, while the steps gathered in one round share one.
    for (; change < changed.size(); ++change) {
      const changes::ChangeEntry& entry = changed[change];
      if (entry.turn > turn || entry.changes.files.empty())
        continue;
      if (entry.position > p)
        break;
      blocks.push_back({files_block(entry), false});
    }
    if (p == position)
      break;
    const Message& message = loaded[static_cast<std::size_t>(p - thread.history_start)];
    if (message.role == Role::Reasoning)
      continue;
    std::string_view label = "User";
    if (message.role == Role::Assistant) {
      // The agent that answered: the one the next hand-off took it from.
      while (record_after < thread.handoffs.size() && thread.handoffs[record_after].position <= p)
        ++record_after;
      // With hand-offs at positions 4 and 9, message 3 takes the first one's `from`, messages 4 to
      // 8 the second's, and later ones the thread's provider.
      label = protocol::display_name(record_after < thread.handoffs.size() ? thread.handoffs[record_after].from
                                                                           : thread.provider);
    }
    if (std::optional<std::string> block = message_block(message, label))
      blocks.push_back({std::move(*block), true});
  }

  std::size_t total = 0;
  for (const Block& block : blocks)
    total += block.text.size() + 2;
  Transcript made;
  if (total > k_budget) {
    // The head runs up to and including the first message, or is just the first block when there
    // are no messages.
    std::size_t head = 0;
    while (head < blocks.size() && !blocks[head].message)
      ++head;
    head = head < blocks.size() ? head + 1 : std::min<std::size_t>(1, blocks.size());
    std::size_t head_size = 0;
    for (std::size_t index = 0; index < head; ++index)
      head_size += blocks[index].text.size() + 2;
    // The sizes are unsigned, so a head larger than the budget must give zero room rather than
    // wrap around.
    std::size_t room = head_size > k_budget ? 0 : k_budget - head_size;
    std::size_t tail = blocks.size();
    // Stops at the first block that does not fit, so the kept end has no holes. With room for
    // 10,000 bytes and blocks of 3,000, 4,000 and 5,000 counted from the end, the first two stay.
    while (tail > head && blocks[tail - 1].text.size() + 2 <= room) {
      room -= blocks[tail - 1].text.size() + 2;
      --tail;
    }
    if (tail > head) {
      // Counted before the note overwrites the first dropped block; the erase then starts one
      // after it.
      made.left_out = static_cast<std::size_t>(
          std::count_if(blocks.begin() + static_cast<std::ptrdiff_t>(head),
                        blocks.begin() + static_cast<std::ptrdiff_t>(tail), [](const Block& b) { return b.message; }));
      blocks[head] = {left_out_note(made.left_out), false};
      blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(head) + 1,
                   blocks.begin() + static_cast<std::ptrdiff_t>(tail));
    }
  }
  std::size_t length = 0;
  for (const Block& block : blocks)
    length += block.text.size() + 2;
  made.text.reserve(length);
  for (std::size_t index = 0; index < blocks.size(); ++index) {
    if (index > 0)
      made.text += "\n\n";
    made.text += blocks[index].text;
  }
  return made;
}

}  // namespace desktop::ai::handoff

namespace desktop::ai {

// The seed stays due until something other than a user message follows the hand-over, or a later
// turn has activity. A user message alone does not end it.
std::optional<handoff::Handoff> Thread::seed_due() const {
  if (handoffs.empty())
    return std::nullopt;
  const handoff::Handoff& last = handoffs.back();
  const std::vector<Message>& loaded = *messages;
  // Turns the absolute position into an index, held between 0 and the number of loaded messages so
  // that the subtraction cannot wrap.
  const std::size_t first =
      last.position <= history_start ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(last.position - history_start, loaded.size()));
  for (std::size_t index = first; index < loaded.size(); ++index)
    if (loaded[index].role != Role::User)
      return std::nullopt;
  for (const ActivityEntry& entry : *activities)
    if (entry.turn > last.turn)
      return std::nullopt;
  return last;
}

std::string Thread::seeded(const handoff::Handoff& record, std::string_view message) const {
  // The prompt names the agent that began the conversation, so after several hand-offs this is the
  // first one's `from`, not that of `record`.
  const engine::protocol::Provider started = handoffs.empty() ? record.from : handoffs.front().from;
  return fmt::format(
      "This conversation was started with {} and you are now taking it over. Below is a record of it so far: the "
      "user's messages, the earlier replies, and the tool steps that ran. It is context, not a new request. Those "
      "steps already ran in this working folder, so check the files there rather than trusting the record about "
      "them. Do not say that you lack the earlier conversation.\n\n<conversation>\n{}\n</conversation>\n\nThe "
      "user's new message:\n\n{}",
      engine::protocol::display_name(started), handoff::record(*this, record.position, record.turn).text, message);
}

}  // namespace desktop::ai
