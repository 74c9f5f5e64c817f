// The GPU sprite atlas's texture store: packing, growth and the memory copy
// of every page.
#include "fendrel/gles/atlas.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace fendrel::gles {

// Gap kept to the right of and below every tile.
static constexpr std::int32_t k_tile_gap = 1;

Atlas::Atlas(std::int32_t max_texture_size) : m_max_texture_size(std::max(max_texture_size, 1)) {}

std::size_t Atlas::bytes_per_pixel(AtlasTextureKind kind) {
  switch (kind) {
    case AtlasTextureKind::Monochrome: return 1;
    case AtlasTextureKind::Polychrome: return 4;
    case AtlasTextureKind::Subpixel: return 4;
  }
  return 4;
}

Atlas::Page Atlas::make_page(std::size_t bytes_per_pixel, std::int32_t width, std::int32_t height) {
  Page page;
  page.serial = m_next_serial++;
  page.packer = SkylinePacker(width, height);
  page.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bytes_per_pixel, 0);
  return page;
}

void Atlas::grow(Page& page, std::size_t bytes_per_pixel, std::int32_t width, std::int32_t height) {
  auto old_width = static_cast<std::size_t>(page.packer.width());
  auto old_height = static_cast<std::size_t>(page.packer.height());
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                   bytes_per_pixel);
  for (std::size_t row = 0; row < old_height; ++row)
    std::memcpy(pixels.data() + row * static_cast<std::size_t>(width) * bytes_per_pixel,
                page.pixels.data() + row * old_width * bytes_per_pixel, old_width * bytes_per_pixel);
  page.pixels = std::move(pixels);
  page.packer.grow(width, height);
  page.resized = true;
  page.dirty.reset();
}

std::optional<SkylinePacker::Position> Atlas::place(Page& page, std::int32_t width, std::int32_t height) {
  return page.packer.pack(width + k_tile_gap, height + k_tile_gap);
}

base::Result<AtlasTile> Atlas::insert(AtlasTextureKind kind, Size<DevicePixels> size,
                                      std::span<const std::uint8_t> bytes) {
  std::int32_t width = size.width.value();
  std::int32_t height = size.height.value();
  std::size_t pixel_size = bytes_per_pixel(kind);
  if (width <= 0 || height <= 0)
    return base::failure(fmt::format("a sprite of {}×{} pixels has nothing to store", width, height));
  if (width + k_tile_gap > m_max_texture_size || height + k_tile_gap > m_max_texture_size)
    return base::failure(fmt::format("a sprite of {}×{} pixels exceeds the largest texture ({} pixels a side)",
                                     width, height, m_max_texture_size));
  std::size_t expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * pixel_size;
  if (bytes.size() != expected)
    return base::failure(fmt::format("a sprite of {}×{} pixels came with {} bytes instead of {}", width, height,
                                     bytes.size(), expected));

  std::vector<Page>& pages = m_pages[static_cast<std::size_t>(kind)];
  std::optional<SkylinePacker::Position> position;
  std::size_t page_index = 0;
  for (; page_index < pages.size(); ++page_index) {
    if ((position = place(pages[page_index], width, height)))
      break;
  }
  // A last page of small tiles that is full (the tile would fit it empty)
  // doubles until the tile fits or the page is as large as a texture may
  // be. A tile larger than the page gets a page of its own size instead,
  // which never grows: doubling a page for a large picture would hold up to
  // four times its pixels, twice over (the memory copy and the texture).
  while (!position && !pages.empty() && page_index == pages.size()) {
    Page& last = pages.back();
    if (!last.grows || (last.packer.width() >= m_max_texture_size && last.packer.height() >= m_max_texture_size))
      break;
    if (width + k_tile_gap > last.packer.width() || height + k_tile_gap > last.packer.height())
      break;
    grow(last, pixel_size, std::min(last.packer.width() * 2, m_max_texture_size),
         std::min(last.packer.height() * 2, m_max_texture_size));
    if ((position = place(last, width, height)))
      page_index = pages.size() - 1;
  }
  if (!position) {
    const std::int32_t initial = std::min(m_max_texture_size, k_initial_page_size);
    pages.push_back(make_page(pixel_size, std::max(initial, width + k_tile_gap), std::max(initial, height + k_tile_gap)));
    pages.back().grows = width + k_tile_gap <= initial && height + k_tile_gap <= initial;
    page_index = pages.size() - 1;
    position = place(pages.back(), width, height);
    if (!position)
      return base::failure(fmt::format("a sprite of {}×{} pixels does not fit an empty page", width, height));
  }

  Page& page = pages[page_index];
  auto row_bytes = static_cast<std::size_t>(width) * pixel_size;
  auto page_row_bytes = static_cast<std::size_t>(page.packer.width()) * pixel_size;
  for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row)
    std::memcpy(page.pixels.data() + (static_cast<std::size_t>(position->y) + row) * page_row_bytes +
                    static_cast<std::size_t>(position->x) * pixel_size,
                bytes.data() + row * row_bytes, row_bytes);
  Bounds<DevicePixels> bounds{{DevicePixels(position->x), DevicePixels(position->y)}, size};
  page.dirty = page.dirty ? page.dirty->union_with(bounds) : bounds;
  ++page.live_tiles;

  AtlasTile tile;
  tile.texture_id = {static_cast<std::uint32_t>(page_index), kind};
  tile.tile_id = m_next_tile_id++;
  tile.bounds = bounds;
  return tile;
}

void Atlas::remove(const AtlasTile& tile) {
  auto kind = static_cast<std::size_t>(tile.texture_id.kind);
  if (kind >= m_pages.size() || tile.texture_id.index >= m_pages[kind].size())
    return;
  Page& page = m_pages[kind][tile.texture_id.index];
  if (page.live_tiles > 0 && --page.live_tiles == 0) {
    // The skyline cannot give back single tiles; an empty page starts over.
    // A page made for one large tile gives its pixels back and starts over
    // as a page of small tiles, in the same place.
    if (page.grows)
      page.packer.clear();
    else
      page = make_page(bytes_per_pixel(tile.texture_id.kind), std::min(m_max_texture_size, k_initial_page_size),
                       std::min(m_max_texture_size, k_initial_page_size));
  }
}

void Atlas::reset() {
  for (std::vector<Page>& pages : m_pages)
    pages.clear();
}

void Atlas::reset_for_device(std::int32_t max_texture_size) {
  m_max_texture_size = std::max(max_texture_size, 1);
  reset();
}

}  // namespace fendrel::gles
