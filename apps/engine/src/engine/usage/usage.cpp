// The clock of usage reports, the records' only out-of-line code; this unit
// also checks that their header stands alone.
#include "engine/usage/usage.h"

#include <chrono>

#include "base/saturate.h"
#include "engine/base_names.h"

namespace engine::usage {

std::uint64_t now() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 gives a negative count, which becomes 0.
  return saturate_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

}  // namespace engine::usage
