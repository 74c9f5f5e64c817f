// PNG reading and writing of pixmaps through libpng's simplified interface.
#include "fendrel/headless/pixmap.h"

#include <png.h>

#include <fmt/format.h>

namespace fendrel::headless {

// Converts between Pixmap and PNG files in both directions, fixing PNG_FORMAT_RGBA so that memory
// holds four bytes per pixel whatever the file stores; libpng's failures come back as
// base::failure texts.
base::Result<void> write_png(const Pixmap& pixmap, const std::filesystem::path& path) {
  // libpng gets only a pointer, so a short buffer would be read past its end; 2×3 pixels must hold
  // exactly 24 bytes. Testing the signs first keeps negative sizes out of the unsigned product.
  if (pixmap.width() <= 0 || pixmap.height() <= 0 ||
      pixmap.rgba.size() != static_cast<std::size_t>(pixmap.width()) * static_cast<std::size_t>(pixmap.height()) * 4)
    return base::failure(fmt::format("cannot write {}: the picture of {}×{} pixels holds {} bytes", path.string(),
                                     pixmap.width(), pixmap.height(), pixmap.rgba.size()));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(pixmap.width());
  image.height = static_cast<png_uint_32>(pixmap.height());
  image.format = PNG_FORMAT_RGBA;
  // A row stride of 0 means tightly packed rows.
  int written = png_image_write_to_file(&image, path.c_str(), 0, pixmap.rgba.data(), 0, nullptr);
  std::string message = written != 0 ? std::string() : std::string(image.message);
  png_image_free(&image);
  if (written == 0)
    return base::failure(fmt::format("cannot write {}: {}", path.string(), message));
  return {};
}

base::Result<Pixmap> read_png(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    std::string message(image.message);
    png_image_free(&image);
    return base::failure(fmt::format("cannot read {}: {}", path.string(), message));
  }
  // Must come between begin, which fills in the file's own format, and PNG_IMAGE_SIZE, which
  // depends on this one.
  image.format = PNG_FORMAT_RGBA;
  Pixmap pixmap;
  pixmap.size = {DevicePixels(static_cast<std::int32_t>(image.width)),
                 DevicePixels(static_cast<std::int32_t>(image.height))};
  pixmap.rgba.resize(PNG_IMAGE_SIZE(image));
  // No background is needed because alpha is kept. Success also releases libpng's state.
  if (png_image_finish_read(&image, nullptr, pixmap.rgba.data(), 0, nullptr) == 0) {
    std::string message(image.message);
    png_image_free(&image);
    return base::failure(fmt::format("cannot read {}: {}", path.string(), message));
  }
  return pixmap;
}

}  // namespace fendrel::headless
