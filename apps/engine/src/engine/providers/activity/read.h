// Lenient readers of agents' JSON used by the tool-call mappers: members that
// are missing or of another type read as absent, and numbers become integers
// only when they are exact integers in range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.h"
#include "engine/base_names.h"

namespace engine::providers::activity {

// The member `name` of `value`, or JSON null when `value` is not an object or
// has no such member; the result never dangles for as long as `value` lives.
const json::Value& at(const json::Value& value, std::string_view name);

// The member's text when it is a JSON string; nothing otherwise, so that a
// present empty string can be told from an absent one.
std::optional<std::string_view> text_field(const json::Value& value, std::string_view name);

// The member's text when it is a JSON string; the empty text otherwise.
std::string text_or_empty(const json::Value& value, std::string_view name);

// The value when it is a JSON integer that fits a signed 64-bit number.
// Floating-point numbers, even whole ones, are not integers.
std::optional<std::int64_t> signed_integer(const json::Value& value);

// The value when it is a non-negative JSON integer.
std::optional<std::uint64_t> unsigned_integer(const json::Value& value);

// True only for the JSON value true.
inline bool is_true(const json::Value& value) { return value.is_boolean() && value.get<bool>(); }

// True only for the JSON value false.
inline bool is_false(const json::Value& value) { return value.is_boolean() && !value.get<bool>(); }

// `text` with ASCII letters lowered; other bytes are kept.
std::string ascii_lower(std::string_view text);

// `first`, " · " and `second`.
std::string dotted(std::string_view first, std::string_view second);

}  // namespace engine::providers::activity
