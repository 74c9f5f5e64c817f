// The accessibility tree of one frame as JSON: what an assistive technology
// connected to the window receives, one record per node.
#pragma once

#include <string>
#include <string_view>

#include "fendrel/a11y/a11y_node.h"

namespace fendrel_base::gallery {

// "Button", "CheckBox", ...; "Unknown" outside the enumeration.
std::string_view a11y_role_name(fendrel::A11yRole role);

// Pretty JSON: {"focus": id, "nodes": [...]}, the nodes in the update's order
// (each after its descendants, the window last), each with its id, role,
// whether it has the focus, and those of label, value, numeric value,
// minimum, maximum, step, orientation, toggled state ("true", "false",
// "mixed"), actions (by name), bounds (device pixels) and children that are
// set.
std::string a11y_tree_json(const fendrel::A11yTreeUpdate& update);

}  // namespace fendrel_base::gallery
