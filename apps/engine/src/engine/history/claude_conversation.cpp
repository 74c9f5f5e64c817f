// One Claude Code session along its parent chain.
#include "engine/history/claude_conversation.h"

#include <sys/stat.h>

#include <unordered_map>

#include "base/text.h"
#include "engine/history/claude_transcripts.h"

namespace engine::history {

namespace fs = std::filesystem;

namespace {

// Rebuilds one saved session as a list of messages. The session id is checked and turned into a
// transcript path, and each line of that file that has a "uuid" becomes an Entry, with an index
// from uuid to position. From the last main-chain entry the parent links are followed back to a
// root, and that chain is then replayed oldest first through push(), which merges neighbouring
// replies. All lines must be read before the walk starts, since only the end of the file tells
// which branch is current.
struct Entry {
  std::string uuid;
  std::optional<std::string> parent;
  std::optional<std::string> text;
  bool user = false;
  bool main_chain = false;
  bool boundary = false;
  bool compact_summary = false;
};

// Rejects the empty id as well; dots and slashes fail the character test, so "../x" is refused at
// its first character.
bool valid_id(std::string_view id) {
  if (id.empty())
    return false;
  for (char c : id) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '-')
      return false;
  }
  return true;
}

// The pointer refers into `line` itself, so it is valid only while that JSON value lives
// unchanged. A missing member and one of another type both give null.
const std::string* string_member(const TranscriptLine& line, const char* name) {
  auto found = line.find(name);
  if (found == line.end() || !found->is_string())
    return nullptr;
  return &found->get_ref<const std::string&>();
}

// The reply text of an assistant line: its text blocks joined by a blank line.
std::string reply_text(const TranscriptLine& line) {
  std::string text;
  auto message = line.find("message");
  if (message == line.end() || !message->is_object())
    return text;
  auto content = message->find("content");
  if (content == message->end() || !content->is_array())
    return text;
  bool first = true;
  for (const TranscriptLine& part : *content) {
    if (!part.is_object())
      continue;
    const std::string* type = string_member(part, "type");
    const std::string* part_text = string_member(part, "text");
    if (type == nullptr || *type != "text" || part_text == nullptr)
      continue;
    if (!first)
      text += "\n\n";
    text += *part_text;
    first = false;
  }
  return text;
}

// Lines that are no JSON object or have no "uuid" are dropped. Other line types are kept even
// without text, because a later line may name them as its parent and the chain would break there.
std::optional<Entry> read_entry(const TranscriptLine& line) {
  if (!line.is_object())
    return std::nullopt;
  const std::string* uuid = string_member(line, "uuid");
  if (uuid == nullptr)
    return std::nullopt;
  Entry entry;
  entry.uuid = *uuid;
  const std::string* type = string_member(line, "type");
  bool conversation = type != nullptr && (*type == "user" || *type == "assistant");
  entry.main_chain = conversation && !is_true(line, "isSidechain");
  if (type != nullptr && *type == "assistant" && entry.main_chain) {
    // A reply made only of tool calls gives an empty string here, not an absent text; push() drops
    // it later.
    entry.text = reply_text(line);
  } else if (std::optional<std::string> prompt = claude_prompt(line)) {
    entry.text = std::move(*prompt);
    entry.user = true;
  }
  const std::string* parent = string_member(line, "parentUuid");
  const std::string* logical = string_member(line, "logicalParentUuid");
  // "parentUuid" wins when it is a string. Only without it does "logicalParentUuid" link a root to
  // the conversation before it, and mark the entry as a boundary.
  if (parent != nullptr) {
    entry.parent = *parent;
  } else if (logical != nullptr) {
    entry.parent = *logical;
    entry.boundary = true;
  }
  entry.compact_summary = is_true(line, "isCompactSummary");
  return entry;
}

}  // namespace

void push(std::vector<protocol::PastMessage>& messages, bool user, std::string_view text,
          const std::optional<std::string>& turn) {
  std::string_view trimmed = unicode::trim(text);
  if (trimmed.empty())
    return;
  if (!user && !messages.empty() && !messages.back().user) {
    messages.back().text += "\n\n";
    messages.back().text += trimmed;
    return;
  }
  messages.push_back({user, std::string(trimmed), turn});
}

Result<std::vector<protocol::PastMessage>> claude_conversation(const fs::path& home, std::string_view project_bytes,
                                                               std::string_view session) {
  // The id becomes a file name: only hexadecimal digits and "-" ever reach a
  // path, so no id can point outside the transcript folder.
  if (!valid_id(session))
    return failure(std::string(k_claude_no_session));
  std::optional<fs::path> folder = claude_folder(home, project_bytes);
  if (!folder)
    return failure(std::string(k_claude_no_session));
  fs::path transcript = *folder / (std::string(session) + ".jsonl");
  std::error_code error;
  if (!fs::is_regular_file(transcript, error))
    return failure(std::string(k_claude_no_session));
  LineFile file(transcript);
  if (!file.open())
    return failure(std::string(k_claude_session_unreadable) + file.error());

  std::vector<Entry> entries;
  std::unordered_map<std::string, std::size_t> index;
  while (std::optional<std::string> line = file.next()) {
    // A cut-off last line fails to parse and is skipped, and so is a line
    // longer than the reader takes (which never reaches here); bytes that are
    // not UTF-8 are read lossily rather than losing the whole conversation.
    std::optional<Entry> entry = read_entry(parse_transcript_line(*line));
    if (!entry)
      continue;
    // When a uuid occurs twice, links resolve to the later line, though both entries stay in the
    // list.
    index.insert_or_assign(entry->uuid, entries.size());
    entries.push_back(std::move(*entry));
  }
  if (!file.error().empty())
    return failure(std::string(k_claude_session_unreadable) + file.error());

  std::vector<protocol::PastMessage> messages;
  std::optional<std::size_t> leaf;
  // Counts from size down to 1 and reads i - 1, so the unsigned index never passes below zero,
  // even for an empty file.
  for (std::size_t i = entries.size(); i > 0; --i) {
    if (entries[i - 1].main_chain) {
      leaf = i - 1;
      break;
    }
  }
  if (!leaf)
    return messages;
  std::vector<std::size_t> chain;
  for (std::size_t at = *leaf;;) {
    // A loop in the links ends once the chain is as long as the file.
    if (chain.size() >= entries.size())
      break;
    chain.push_back(at);
    const Entry& entry = entries[at];
    if (!entry.parent)
      break;
    // A parent that is not in the file ends the walk; the part of the chain found so far is still
    // shown.
    auto parent = index.find(*entry.parent);
    if (parent == index.end())
      break;
    at = parent->second;
  }

  std::optional<std::size_t> latest_prompt;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Entry& entry = entries[*it];
    if (entry.boundary) {
      for (protocol::PastMessage& message : messages)
        message.turn.reset();
    }
    if (entry.text) {
      std::size_t before = messages.size();
      push(messages, entry.user, *entry.text, std::nullopt);
      // A blank prompt appends nothing, and without the size check the turn would be written to
      // whatever message came before it.
      if (entry.user && messages.size() > before) {
        latest_prompt = messages.size() - 1;
        messages.back().turn = std::string(session) + ":" + entry.uuid;
        continue;
      }
    }
    // Moves the prompt's turn on to each later main-chain line, tool results included. With prompt
    // a followed by replies b and c in session s, the turn goes from "s:a" to "s:b" and ends as
    // "s:c".
    if (entry.main_chain && !entry.compact_summary && latest_prompt)
      messages[*latest_prompt].turn = std::string(session) + ":" + entry.uuid;
  }
  return messages;
}

}  // namespace engine::history
