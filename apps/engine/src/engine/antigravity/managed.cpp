// The fixed places of the engine's own Antigravity installation.
#include "engine/antigravity/managed.h"

#include "engine/data_dir.h"

namespace engine::antigravity {

namespace fs = std::filesystem;

Result<fs::path> managed() {
  fs::path data = TRY(data_dir());
  return data / "antigravity" / "server" / k_managed_release / "agy_acp_server.par";
}

Result<fs::path> home() {
  fs::path data = TRY(data_dir());
  return data / "antigravity" / "home";
}

}  // namespace engine::antigravity
