// Globals: one value per type.
#include "fendrel/app/app.h"

#include <string>
#include <utility>

namespace fendrel {

// Looks up the value stored for a type, queueing the observers' notification first, even when null
// is returned for a missing value.
AnyBox* App::global_box(TypeId type) {
  push_effect(NotifyGlobalObserversEffect{type});
  auto found = m_globals.find(type);
  return found == m_globals.end() ? nullptr : found->second.get();
}

void App::missing_global(std::string message) { fatal(std::move(message)); }

}  // namespace fendrel
