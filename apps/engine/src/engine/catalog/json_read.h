// Private helpers of the catalogue readers: typed looks into agents' JSON
// where a member that is missing or of another type counts as absent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/providers/fields.h"

namespace engine::catalog::read {

// The member's text when it is a JSON string; null otherwise.
inline const std::string* text(const json::Value& value, std::string_view name) {
  const json::Value* found = providers::member(value, name);
  if (found == nullptr || !found->is_string())
    return nullptr;
  return &found->get_ref<const std::string&>();
}

// The member's text when it is a string of at least one byte.
inline const std::string* non_empty(const json::Value& value, std::string_view name) {
  const std::string* found = text(value, name);
  return found != nullptr && !found->empty() ? found : nullptr;
}

inline std::optional<std::string> optional_text(const json::Value& value, std::string_view name) {
  const std::string* found = text(value, name);
  if (found == nullptr)
    return std::nullopt;
  return *found;
}

// The member when it is an array; null otherwise.
inline const json::Value* array(const json::Value& value, std::string_view name) {
  const json::Value* found = providers::member(value, name);
  return found != nullptr && found->is_array() ? found : nullptr;
}

// The member when it is an object; null otherwise.
inline const json::Value* object(const json::Value& value, std::string_view name) {
  const json::Value* found = providers::member(value, name);
  return found != nullptr && found->is_object() ? found : nullptr;
}

// The member's value when it is a JSON boolean.
inline std::optional<bool> boolean(const json::Value& value, std::string_view name) {
  const json::Value* found = providers::member(value, name);
  if (found == nullptr || !found->is_boolean())
    return std::nullopt;
  return found->get<bool>();
}

inline bool is_true(const json::Value& value, std::string_view name) { return boolean(value, name) == true; }

}  // namespace engine::catalog::read
