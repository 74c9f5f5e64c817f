// The application's asset entries, and dropping an image from every window.
#include "fendrel/asset_cache/asset_cache.h"

#include "fendrel/asset_cache/render_image.h"
#include "fendrel/window/window.h"

#include <algorithm>
#include <utility>

namespace fendrel {

AnyCachedLoad::~AnyCachedLoad() = default;

AssetLoads::AssetLoads() = default;
AssetLoads::~AssetLoads() = default;

AnyCachedLoad* AssetLoads::find(const AssetKey& key) {
  auto found = m_entries.find(key);
  return found == m_entries.end() ? nullptr : found->second.get();
}

AnyCachedLoad& AssetLoads::insert(const AssetKey& key, std::unique_ptr<AnyCachedLoad> entry) {
  auto [position, inserted] = m_entries.insert_or_assign(key, std::move(entry));
  return *position->second;
}

bool AssetLoads::any_loading() const {
  return std::any_of(m_entries.begin(), m_entries.end(), [](const auto& entry) { return entry.second->loading(); });
}

void App::drop_image(std::shared_ptr<const RenderImage> image, Window* current_window) {
  if (!image)
    return;
  // Windows lent out for an update have an empty slot; the caller hands in
  // the one it holds.
  m_windows.for_each([&](WindowId, std::optional<std::unique_ptr<Window>>& slot) {
    if (slot && *slot)
      (*slot)->drop_image(image);
  });
  if (current_window)
    current_window->drop_image(image);
}

}  // namespace fendrel
