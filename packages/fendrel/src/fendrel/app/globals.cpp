// Globals: one value per type.
#include "fendrel/app/app.h"

#include <string>

namespace fendrel {

AnyBox* App::global_box(TypeId type) {
  push_effect(NotifyGlobalObserversEffect{type});
  auto found = m_globals.find(type);
  return found == m_globals.end() ? nullptr : found->second.get();
}

void App::missing_global(std::string_view prefix, std::string_view type_name) {
  fatal(std::string(prefix) + std::string(type_name) + (prefix.starts_with("no state") ? " exists" : ""));
}

}  // namespace fendrel
