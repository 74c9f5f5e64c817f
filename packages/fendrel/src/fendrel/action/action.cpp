// The action interface's anchor and the framework's two built-in kinds.
#include "fendrel/action/action.h"

#include <string>

#include "base/json/value.h"

namespace fendrel {

Action::~Action() = default;

std::optional<base::json::Value> no_action_json_schema() { return std::nullopt; }

base::Result<BoxedAction> Unbind::build(const base::json::Value& value) {
  auto name = TRY(base::json::decode_value<std::string>(value));
  // The name is stored as given; nothing here checks that an action of that name exists.
  return std::make_unique<Unbind>(SharedString(name));
}

std::optional<base::json::Value> Unbind::action_json_schema() {
  base::json::Value schema = base::json::Value::object();
  // Dereferencing is valid only because Unbind declares its own description, hiding the nullopt
  // default inherited from ActionKind.
  schema["description"] = std::string(*k_description);
  schema["type"] = "string";
  return schema;
}

}  // namespace fendrel
