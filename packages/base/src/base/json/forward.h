// Names of the JSON tree type for headers that only pass trees along, so that
// they need not include the whole of nlohmann/json.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace base::json {

// A generic JSON tree; members keep their order.
using Value = nlohmann::ordered_json;

}  // namespace base::json
