/*
 * Resolves each lookup through `member` first, so a value that is not an object, an absent name
 * and a wrong type all end in the same empty answer.
 */
#include "engine/providers/fields.h"

#include "engine/providers/builders.h"

namespace engine::providers {

const json::Value* member(const json::Value& value, std::string_view name) {
  if (!value.is_object())
    return nullptr;
  auto it = value.find(name);
  if (it == value.end())
    return nullptr;
  // Points into `value`, so it is valid only while that tree lives unchanged.
  return &*it;
}

std::string string(const json::Value& value, std::string_view name) {
  const json::Value* found = member(value, name);
  if (found == nullptr || !found->is_string())
    return {};
  return found->get_ref<const std::string&>();
}

std::optional<Effect> tasks(const json::Value& value, std::string_view text_member) {
  if (!value.is_array())
    return std::nullopt;
  return Effect::event(protocol::event::Tasks{builders::task_items(value, text_member)});
}

}  // namespace engine::providers
