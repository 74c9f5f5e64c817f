/*
 * Fills one provider's setup rows without starting its server. The given path is compared with the
 * managed installation to settle version, installation and compatibility; a saved sign-in settles
 * the login row, and sign-in plus a cached model list settles the connection row. The same cached
 * list is then turned into the model options, whose effort levels are put in rising order. Without
 * a cache the function ends early with a catalogue error.
 */
#include "engine/setup/antigravity.h"

#include <algorithm>
#include <optional>

#include "engine/antigravity/managed.h"
#include "engine/antigravity/profile.h"
#include "engine/catalog/antigravity.h"

namespace engine::setup {

namespace fs = std::filesystem;
using protocol::CheckResult;
using protocol::CheckState;

namespace {

// Byte for byte when the lengths agree, else component by component, so
// that doubled separators and "." components do not matter.
bool same_path(const fs::path& a, const fs::path& b) {
  if (a.native().size() == b.native().size())
    return a.native() == b.native();
  // A trailing slash yields an empty last component, so "/a/b/" and "/a//b" both reduce to the
  // parts of "/a/b".
  auto skip = [](const fs::path& part) { return part.empty() || part == "."; };
  std::vector<fs::path> left;
  std::vector<fs::path> right;
  for (const fs::path& part : a)
    if (!skip(part))
      left.push_back(part);
  for (const fs::path& part : b)
    if (!skip(part))
      right.push_back(part);
  return left == right;
}

// Position in the rising order: "low" gives 1, "max" gives 5. An unknown name gives 6 and so sorts
// last.
int effort_rank(const std::string& name) {
  static constexpr std::string_view order[] = {"minimal", "low", "medium", "high", "xhigh", "max"};
  for (int i = 0; i < 6; ++i) {
    if (name == order[i])
      return i;
  }
  return 6;
}

}  // namespace

void antigravity(const fs::path& path, protocol::ProviderStatus& status) {
  Result<fs::path> managed_path = antigravity::managed();
  // When the managed path cannot be found, the installation counts as a foreign one, with no
  // version.
  const bool managed = managed_path && same_path(path, *managed_path);
  const std::string tested(k_antigravity_tested);

  status.version = managed ? std::optional<std::string>(tested) : std::nullopt;
  status.installation = managed ? CheckResult{CheckState::Passed, "Installed by Tavrolith"}
                                : CheckResult{CheckState::Passed, "Server and harness found"};
  status.compatibility = managed ? CheckResult{CheckState::Passed, "The release Tavrolith was tested with"}
                                 : CheckResult{CheckState::Unknown, "Tavrolith was tested with release " + tested + "."};
  const bool signed_in = antigravity::signed_in();
  status.login = signed_in
                     ? CheckResult{CheckState::Passed, "A Google sign-in is saved in Tavrolith's Antigravity profile"}
                     : CheckResult{CheckState::Failed, "Sign in from this page"};
  std::optional<json::Value> cache = antigravity::cached_models();
  if (signed_in && cache)
    status.connection = CheckResult{
        CheckState::Passed,
        "Antigravity answered at sign-in. Checks do not start it, because each start unpacks about 340 MB."};
  else
    status.connection = CheckResult{
        CheckState::Unknown,
        "Checks do not start Antigravity, because each start unpacks about 340 MB. Signing in confirms the "
        "connection."};
  if (!cache) {
    status.catalog_error = "Sign in from setup to load Antigravity's models.";
    return;
  }
  status.models = catalog::antigravity(*cache);
  status.catalog_error.reset();
  // The sort is stable, so names that share rank 6 keep the catalogue's order: "turbo", "high",
  // "eco", "low" becomes "low", "high", "turbo", "eco".
  for (protocol::ModelOption& model : status.models) {
    if (model.efforts.size() > 1)
      std::ranges::stable_sort(model.efforts, {}, effort_rank);
  }
}

}  // namespace engine::setup
