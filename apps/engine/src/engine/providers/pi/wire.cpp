// Pure pieces of Pi's RPC conversation.
#include "engine/providers/pi/wire.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/providers/fields.h"

namespace engine::providers::pi {

std::string model_id(const json::Value& model) {
  const json::Value* provider = member(model, "provider");
  const json::Value* id = member(model, "id");
  if (!provider || !id || !provider->is_string() || !id->is_string())
    return {};
  return provider->get<std::string>() + "/" + id->get<std::string>();
}

bool same_file(std::string_view a, std::string_view b) {
  // Both separators are one byte long, so differing lengths settle the answer before any character
  // is compared. "C:\a\b" and "C:/a/b" match; a trailing separator on one side makes the paths
  // differ.
  if (a.size() != b.size())
    return false;
  auto slashed = [](char c) { return c == '\\' ? '/' : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (slashed(a[i]) != slashed(b[i]))
      return false;
  }
  return true;
}

static bool is_user_message(const json::Value& entry) {
  // An entry is a message only by its outer "type"; who wrote it stands one level down, in the
  // "role" of the inner "message" object. Both must fit, so other kinds of entry never become a
  // fork point.
  if (string(entry, "type") != "message")
    return false;
  const json::Value* inner = member(entry, "message");
  return inner && string(*inner, "role") == "user";
}

ForkPoint fork_point(const json::Value& data, std::string_view target) {
  const json::Value* entries = member(data, "entries");
  // A default ForkPoint has Kind::Missing, so each bare return here reports that the target was
  // not found.
  if (!entries || !entries->is_array())
    return {};

  // A later entry with the same id replaces the earlier one, as Pi's own
  // index of the file does.
  std::unordered_map<std::string, std::optional<std::string>> parents;
  for (const json::Value& entry : *entries) {
    const json::Value* id = member(entry, "id");
    if (!id || !id->is_string())
      continue;
    const json::Value* parent = member(entry, "parentId");
    // An entry without a text "parentId" is still recorded, with an empty optional. That is how
    // the walk below recognises a root.
    std::optional<std::string> parent_id;
    if (parent && parent->is_string())
      parent_id = parent->get<std::string>();
    parents[id->get<std::string>()] = std::move(parent_id);
  }

  // The leaf's branch, from the leaf towards the root.
  std::vector<std::string> branch;
  const json::Value* leaf = member(data, "leafId");
  if (leaf && leaf->is_string()) {
    branch.push_back(leaf->get<std::string>());
    for (;;) {
      auto found = parents.find(branch.back());
      // The walk stops at an id with no entry, at a root, or once the branch holds as many ids as
      // there are distinct entries. The last case breaks parent loops: with a and b as each
      // other's parent and a as the leaf, the branch becomes a, b and ends there.
      if (found == parents.end() || !found->second || branch.size() >= parents.size())
        break;
      branch.push_back(*found->second);
    }
  }

  // The branch runs from leaf to root, so whatever follows the target in the conversation stands
  // before it here. For the branch d, c, b, a and the target b, the search below looks at c first
  // and then at d.
  auto at = std::find(branch.begin(), branch.end(), target);
  if (at == branch.end())
    return {};
  // The target is the leaf itself: nothing follows it that a fork would have to drop.
  if (at == branch.begin())
    return ForkPoint{ForkPoint::Kind::Clone, {}};

  // From the target's child towards the leaf: the first user message is the
  // point Pi forks at, leaving the target as the new conversation's end.
  for (auto it = std::make_reverse_iterator(at); it != branch.rend(); ++it) {
    // The branch holds only ids, so the list is searched again for the entry behind each one.
    for (const json::Value& entry : *entries) {
      const json::Value* id = member(entry, "id");
      if (id && id->is_string() && id->get<std::string>() == *it && is_user_message(entry))
        return ForkPoint{ForkPoint::Kind::Fork, *it};
    }
  }
  return ForkPoint{ForkPoint::Kind::Clone, {}};
}

json::Value message(std::string_view type, const attachments::Prompt& prompt) {
  json::Value command = json::Value::object();
  command["type"] = std::string(type);
  command["message"] = prompt.text;
  // Without images the command has no "images" key at all, rather than an empty array.
  if (!prompt.images.empty()) {
    json::Value images = json::Value::array();
    for (const attachments::PromptImage& image : prompt.images) {
      json::Value item = json::Value::object();
      item["type"] = "image";
      item["data"] = image.data;
      item["mimeType"] = image.media_type;
      images.push_back(std::move(item));
    }
    command["images"] = std::move(images);
  }
  return command;
}

Effect reply(std::string_view dialog, const json::Value& answer) {
  json::Value line = json::Value::object();
  line["type"] = "extension_ui_response";
  line["id"] = std::string(dialog);
  if (answer.is_object()) {
    // The answer's fields go beside "type" and "id" at the top level of the line, not into a
    // nested object. They are copied last, so an answer must not use those two names itself.
    for (auto it = answer.begin(); it != answer.end(); ++it)
      line[it.key()] = it.value();
  }
  return Effect::write(std::move(line));
}

Effect status(std::string_view text) { return Effect::event(protocol::event::Status{std::string(text)}); }

}  // namespace engine::providers::pi
