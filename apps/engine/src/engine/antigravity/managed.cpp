// The fixed places of the engine's own Antigravity installation.
#include "engine/antigravity/managed.h"

#include "engine/data_dir.h"

namespace engine::antigravity {

namespace fs = std::filesystem;

Result<fs::path> managed() {
  return data_dir() / "antigravity" / "server" / k_managed_release / "agy_acp_server.par";
}

Result<fs::path> home() {
  return data_dir() / "antigravity" / "home";
}

}  // namespace engine::antigravity
