// Reading a streamed notification line without building a tree: the lines
// that come by the thousand (text deltas) take this path, and every other line
// the tree's way.
#pragma once

#include <string_view>

#include "base/json/reader.h"
#include "engine/base_names.h"

namespace engine::providers {

// Whether `line` is one JSON-RPC notification of exactly `method` whose
// "params" `read_params(reader)` accepts. False for every other line and for
// any line that the tree could read differently: a repeated or non-text
// "method", a repeated "params", an "id", "result" or "error", or bad JSON.
template <class ReadParams>
bool read_plain_notification(std::string_view line, std::string_view method, ReadParams&& read_params) {
  json::Reader r(line);
  if (!r.begin_object())
    return false;
  bool seen_method = false, seen_params = false, method_matches = false;
  std::string_view key;
  while (r.next_key(key)) {
    if (key == "method") {
      std::string_view named;
      if (seen_method || r.peek() != json::Token::String || !r.read_string(named))
        return false;
      seen_method = true;
      method_matches = named == method;
    } else if (key == "params") {
      if (seen_params || !read_params(r))
        return false;
      seen_params = true;
    } else if (key == "id" || key == "result" || key == "error") {
      // Requests and answers go the tree's way.
      return false;
    } else if (!r.skip_value()) {
      return false;
    }
  }
  return !r.failed() && r.finish() && method_matches && seen_params;
}

}  // namespace engine::providers
