// Short text forms of model catalogues for table tests: one option per
// entry, "id|label|description|efforts|default effort|*" where "-" stands
// for no default effort and the trailing "*" marks the default model.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/result.h"
#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/catalog.h"

namespace engine::test {

inline std::string describe(const protocol::ModelOption& option) {
  std::string text = option.id + "|" + option.label + "|" + option.description + "|";
  for (std::size_t i = 0; i < option.efforts.size(); ++i)
    text += (i == 0 ? "" : ",") + option.efforts[i];
  text += "|" + option.default_effort.value_or("-");
  if (option.is_default)
    text += "|*";
  if (option.fast)
    text += "|fast=" + option.fast->id + ":" + option.fast->description;
  return text;
}

inline std::vector<std::string> describe(const std::vector<protocol::ModelOption>& models) {
  std::vector<std::string> lines;
  for (const protocol::ModelOption& option : models)
    lines.push_back(describe(option));
  return lines;
}

// The catalogue's lines, or the error text as the only line prefixed "error: ".
inline std::vector<std::string> describe(const Result<std::vector<protocol::ModelOption>>& result) {
  if (!result)
    return {"error: " + result.error().message};
  return describe(*result);
}

// A test input as JSON; a broken test input fails loudly.
inline json::Value parse_json(std::string_view text) {
  Result<json::Value> value = json::parse(text);
  if (!value) {
    ADD_FAILURE() << "unparsable test input: " << value.error().message;
    return json::Value();
  }
  return std::move(*value);
}

}  // namespace engine::test
