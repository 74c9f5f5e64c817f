// Where an image comes from, and the two asset types that turn encoded
// images into render images off the main thread: `ImageAssetLoader` for
// resources (URI, file, embedded asset) and `ImageDecoder` for encoded
// images the program already holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "fendrel/asset_cache/image_cache_error.h"
#include "fendrel/asset_cache/render_image.h"
#include "fendrel/asset_cache/resource.h"
#include "fendrel/entity/entity.h"
#include "fendrel/executor/task.h"
#include "fendrel/platform/image.h"
#include "fendrel/svg_renderer/svg_renderer.h"

namespace fendrel {

class App;
class AssetSource;
class HttpClient;
class Window;

// Loads and decodes a resource: the file's bytes, the asset source's bytes
// (copied), or the body of a GET through the application's HTTP client;
// then decodes them by their leading bytes, never by name or extension.
// Bytes in no known raster format are read as SVG and rasterised at twice
// their size (scale factor 2). GIF and animated WebP keep every frame that
// decodes. Stateless.
struct ImageAssetLoader {
  using Source = Resource;
  using Output = ImageResult;

  static std::uint64_t source_hash(const Resource& resource) { return resource.hash(); }
  static Task<ImageResult> load(const Resource& resource, App& app);
};

// Decodes an encoded image held in memory (`Image::to_image_data`); a failure
// is `Other`. Entries are keyed by the image's id. Stateless.
struct ImageDecoder {
  using Source = std::shared_ptr<const Image>;
  using Output = ImageResult;

  static std::uint64_t source_hash(const Source& image) { return image->id(); }
  static Task<ImageResult> load(const Source& image, App& app);
};

// The work of `ImageAssetLoader::load`, given the application's services: a
// failed request is `Other` ("loading image asset from " and the quoted URI,
// then the cause), a status outside 200 to 299 `BadStatus`, a missing or
// failing embedded asset `Asset` ("Embedded resource not found: " and the
// path), an unreadable file `Io`. Runs on any thread.
Task<ImageResult> load_image_resource(Resource resource, std::shared_ptr<HttpClient> http_client,
                                      std::shared_ptr<AssetSource> asset_source, SvgRenderer renderer);

// Decodes fetched bytes as `ImageAssetLoader` does; `resource` names them in
// the log lines and errors. Pure function; any thread.
ImageResult decode_image_bytes(std::span<const std::uint8_t> bytes, const Resource& resource,
                               const SvgRenderer& renderer);

// The body text of a `BadStatus` error: the bytes as UTF-8 (bad sequences
// become U+FFFD), cut before the first line break, trailing white space
// removed.
std::string bad_status_body(std::string_view body);

// The handle of an image cache that an element may use instead of the
// application's asset cache: the cache's entity and its load function. No
// cache type exists yet, so nothing makes one. Threading: main-thread-only.
struct AnyImageCache {
  using Load = std::optional<ImageResult> (*)(const AnyImageCache& cache, const Resource& resource, Window& window,
                                              App& app);
  AnyEntity entity;
  Load load = nullptr;
};

// What an image element draws. Threading: main-thread-only (copies share
// their payloads).
class ImageSource {
 public:
  // The caller's own resolution: an image result, or nothing while loading.
  using Custom = std::function<std::optional<ImageResult>(Window&, App&)>;

  // Text that parses as an absolute URL is a `Uri` resource (the text kept as
  // given); any other text, file paths included, is an `Embedded` one.
  ImageSource(std::string_view text);  // NOLINT(google-explicit-constructor)
  ImageSource(const char* text) : ImageSource(std::string_view(text)) {}  // NOLINT(google-explicit-constructor)
  ImageSource(const std::string& text) : ImageSource(std::string_view(text)) {}  // NOLINT
  ImageSource(const SharedString& text);  // NOLINT(google-explicit-constructor)
  // A file on disk.
  ImageSource(const std::filesystem::path& path) : m_value(Resource::path(path)) {}  // NOLINT
  ImageSource(Resource resource) : m_value(std::move(resource)) {}  // NOLINT(google-explicit-constructor)
  ImageSource(std::shared_ptr<const RenderImage> image) : m_value(std::move(image)) {}  // NOLINT
  ImageSource(std::shared_ptr<const Image> image) : m_value(std::move(image)) {}  // NOLINT
  ImageSource(std::shared_ptr<const Custom> custom) : m_value(std::move(custom)) {}  // NOLINT

  const Resource* resource() const { return std::get_if<Resource>(&m_value); }
  const std::shared_ptr<const RenderImage>* decoded() const {
    return std::get_if<std::shared_ptr<const RenderImage>>(&m_value);
  }
  const std::shared_ptr<const Image>* image() const { return std::get_if<std::shared_ptr<const Image>>(&m_value); }
  const std::shared_ptr<const Custom>* custom() const { return std::get_if<std::shared_ptr<const Custom>>(&m_value); }

  // The image, its error, or nothing while it loads: a resource through
  // `cache` if one is given, else through the asset cache (logged image
  // loader), `view` being the view rendered, which is notified when the load
  // ends; an encoded image through the asset cache (logged decoder); a
  // decoded one at once; a custom one by its own function.
  std::optional<ImageResult> use_data(std::optional<AnyImageCache> cache, Window& window, App& app,
                                      EntityId view) const;
  // The same for the view that `window` is rendering. Fatal "no view is
  // being rendered" outside a view when the source must be loaded.
  std::optional<ImageResult> use_data(std::optional<AnyImageCache> cache, Window& window, App& app) const;

 private:
  std::variant<Resource, std::shared_ptr<const RenderImage>, std::shared_ptr<const Image>,
               std::shared_ptr<const Custom>>
      m_value;
};

// Whether `text` parses as an absolute URL: a scheme (a letter, then
// letters, digits, "+", "-" or "."), a colon, and for the schemes with hosts
// (http, https, ws, wss, ftp) a host that is not empty, with a port of at
// most 65535.
bool is_absolute_url(std::string_view text);

}  // namespace fendrel
