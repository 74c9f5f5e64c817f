// The application's asset entries, and dropping an image from every window.
#include "fendrel/asset_cache/asset_cache.h"

#include "fendrel/asset_cache/render_image.h"
#include "fendrel/window/window.h"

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

void AssetLoads::erase(const AssetKey& key) { m_entries.erase(key); }

// The window's half of dropping an image. FIXME: becomes `Window::drop_image`
// once the window owns its paint operations; it evicts the same tiles.
static void drop_image_in_window(Window& window, const std::shared_ptr<const RenderImage>& image) {
  if (std::shared_ptr<PlatformAtlas> atlas = window.platform_window().sprite_atlas())
    remove_image_tiles(*atlas, *image);
}

void App::drop_image(std::shared_ptr<const RenderImage> image, Window* current_window) {
  if (!image)
    return;
  // Windows lent out for an update have an empty slot; the caller hands in
  // the one it holds.
  m_windows.for_each([&](WindowId, std::optional<std::unique_ptr<Window>>& slot) {
    if (slot && *slot)
      drop_image_in_window(**slot, image);
  });
  if (current_window)
    drop_image_in_window(*current_window, image);
}

}  // namespace fendrel
