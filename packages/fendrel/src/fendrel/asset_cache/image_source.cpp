// Image sources, and loading and decoding images for the asset cache.
#include "fendrel/asset_cache/image_source.h"

#include "fendrel/app/app.h"
#include "fendrel/app/asset_source.h"
#include "fendrel/app/http_client.h"
#include "fendrel/asset_cache/asset_cache.h"
#include "fendrel/image/image.h"
#include "fendrel/svg_renderer/svg_renderer.h"
#include "fendrel/util/log.h"
#include "fendrel/window/window.h"
#include "base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace fendrel {

// ---------------------------------------------------------------------------
// Sources

static bool is_scheme_character(char c) {
  // The cast matters: `std::isalnum` is undefined for negative values, which bytes above 0x7F are
  // where `char` is signed.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Compares without regard to case, but lowers only the caller's side, so the listed names must
// stay in lower case. The size test comes first because `std::equal` takes its length from
// `scheme` alone and could otherwise read past the end of a shorter name.
static bool has_host(std::string_view scheme) {
  for (std::string_view named : {"http", "https", "ws", "wss", "ftp"})
    if (scheme.size() == named.size() &&
        std::equal(scheme.begin(), scheme.end(), named.begin(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
      return true;
  return false;
}

// The authority of a URL with a host: slashes and backslashes before it are
// skipped, user information dropped; the host must not be empty and may not
// hold the characters that no host holds; a port is digits up to 65535.
static bool valid_authority(std::string_view rest) {
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\'))
    rest.remove_prefix(1);
  // For "//user@host:80/x" the authority is "user@host:80", then "host:80", and ends as host
  // "host" and port "80". Without a delimiter `find_first_of` gives `npos`, and the whole rest is
  // the authority.
  std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
  // The last "@" counts, so "a@b@host" leaves "host".
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  // A bracketed host holds colons of its own, so its port is looked for only after the closing
  // bracket. In "[::1]:80" the bracket closes at index 4, the colon stands at 5, and the port is
  // "80".
  if (!host.starts_with('[')) {
    if (std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
    }
  } else if (std::size_t close = host.find(']'); close != std::string_view::npos) {
    if (close + 1 < host.size() && host[close + 1] == ':')
      port = host.substr(close + 2);
    host = host.substr(0, close + 1);
  } else {
    // An opening bracket that is never closed.
    return false;
  }
  if (host.empty() || host.find_first_of(" <>^|%") != std::string_view::npos)
    return false;
  // Five digits reach 99999 at most, so the sum below cannot overflow 32 bits. An empty port, as
  // in "host:", skips the loop and passes as 0.
  if (port.size() > 5)
    return false;
  std::uint32_t number = 0;
  for (char c : port) {
    if (c < '0' || c > '9')
      return false;
    number = number * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return number <= 65535;
}

bool is_absolute_url(std::string_view text) {
  // The parser drops leading and trailing control characters and spaces.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
    text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
    text.remove_suffix(1);
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front())))
    return false;
  // Starts at 1 because the first character is already known to be a letter, which is stricter
  // than `is_scheme_character`.
  std::size_t colon = 1;
  while (colon < text.size() && is_scheme_character(text[colon]))
    ++colon;
  if (colon == text.size() || text[colon] != ':')
    return false;
  std::string_view scheme = text.substr(0, colon);
  // Schemes outside the list need no more than their colon: "mailto:x" is accepted, while "http:"
  // fails on its empty host.
  return !has_host(scheme) || valid_authority(text.substr(colon + 1));
}

static Resource resource_of_text(std::string_view text) {
  if (is_absolute_url(text))
    return Resource::uri(SharedString(text));
  return Resource::embedded(SharedString(text));
}

ImageSource::ImageSource(std::string_view text) : m_value(resource_of_text(text)) {}

// Hands the given shared string on, where `resource_of_text` has to make one from a view.
ImageSource::ImageSource(const SharedString& text)
    : m_value(is_absolute_url(text) ? Resource::uri(text) : Resource::embedded(text)) {}

std::optional<ImageResult> ImageSource::use_data(std::optional<AnyImageCache> cache, Window& window, App& app,
                                                 EntityId view) const {
  if (const Resource* resource = std::get_if<Resource>(&m_value)) {
    // `cache` serves resources only; a handle without a load function falls through to the asset
    // cache, and encoded images go there even when a cache is given.
    if (cache && cache->load)
      return cache->load(*cache, *resource, window, app);
    return use_asset<AssetLogger<ImageAssetLoader>>(app, *resource, view);
  }
  if (const auto* decoded = std::get_if<std::shared_ptr<const RenderImage>>(&m_value))
    return ImageResult(*decoded);
  if (const auto* image = std::get_if<std::shared_ptr<const Image>>(&m_value))
    return use_asset<AssetLogger<ImageDecoder>>(app, *image, view);
  // The other three alternatives are ruled out above, so this `get` finds the custom source.
  const auto& custom = std::get<std::shared_ptr<const Custom>>(m_value);
  return (*custom)(window, app);
}

std::optional<ImageResult> ImageSource::use_data(std::optional<AnyImageCache> cache, Window& window,
                                                 App& app) const {
  // Only loads need a view to tell when they end; decoded images and custom
  // sources do without one.
  const bool loads = resource() != nullptr || image() != nullptr;
  // The default id is a mere filler: the branches for decoded and custom sources never read
  // `view`.
  const EntityId view = loads ? window.expect_current_view() : window.current_view().value_or(EntityId());
  return use_data(std::move(cache), window, app, view);
}

// ---------------------------------------------------------------------------
// Fetching

std::string bad_status_body(std::string_view body) {
  std::string text;
  text.reserve(body.size());
  for (std::size_t at = 0; at < body.size();) {
    // Each failed decode writes one replacement character and steps a single byte, so decoding
    // picks up again at the next byte that starts a valid sequence. Replacements take three bytes
    // for one, so the text can outgrow the reserved size.
    if (std::optional<base::unicode::CodePoint> code_point = base::unicode::decode(body, at)) {
      text.append(body.substr(at, code_point->length));
      at += code_point->length;
    } else {
      text.append("\xEF\xBF\xBD");
      ++at;
    }
  }
  if (std::size_t line_end = text.find('\n'); line_end != std::string::npos) {
    text.resize(line_end);
    if (text.ends_with('\r'))
      text.pop_back();
  }
  // Trailing white space only: the text is cut where its trimmed form ends.
  const std::string_view trimmed = base::unicode::trim(text);
  // `trimmed` points into `text`, so its offset plus its size is the end of the kept part, and
  // leading white space stays: "  ab " gives 2 + 2 = 4 and keeps "  ab". An all-blank line is
  // handled apart and gives an empty text.
  const std::size_t kept =
      trimmed.empty() ? 0 : static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size();
  text.resize(kept);
  return text;
}

// The parameters are taken by value because a coroutine keeps them in its frame; references could
// dangle once it suspends.
Task<ImageResult> load_image_resource(Resource resource, std::shared_ptr<HttpClient> http_client,
                                      std::shared_ptr<AssetSource> asset_source, SvgRenderer renderer) {
  std::vector<std::uint8_t> bytes;
  switch (resource.kind()) {
    case Resource::Kind::Path: {
      // `read_file_bytes` reads a limit of 0 as its own ceiling and lowers larger limits to that
      // ceiling.
      base::Result<std::vector<std::uint8_t>> read = read_file_bytes(resource.file_path(), resource.file_limit());
      if (!read)
        co_return std::unexpected(ImageCacheError::io(read.error().message));
      bytes = std::move(*read);
      break;
    }
    case Resource::Kind::Embedded: {
      base::Result<std::optional<std::vector<std::uint8_t>>> loaded = asset_source->load(resource.text());
      // The outer layer tells of a failed load, the inner one of a missing asset. Both give the
      // same error, so the cause of a failed load is not passed on.
      if (!loaded || !*loaded)
        co_return std::unexpected(
            ImageCacheError::asset(fmt::format("Embedded resource not found: {}", resource.text().view())));
      bytes = std::move(**loaded);
      break;
    }
    case Resource::Kind::Uri: {
      Task<base::Result<HttpResponse>> request = http_client->get(resource.text().str(), true);
      // The only `co_await` here; files and embedded assets are read in place, on the thread that
      // runs the coroutine.
      base::Result<HttpResponse> response = co_await std::move(request);
      if (!response)
        co_return std::unexpected(ImageCacheError::other(fmt::format(
            "loading image asset from {}: {}", debug_quoted(resource.text()), response.error().message)));
      // A response that arrived can still be an error: 304 is refused just as 404 is, while 204
      // goes on to decoding.
      if (response->status < 200 || response->status > 299)
        co_return std::unexpected(
            ImageCacheError::bad_status(resource.text(), response->status, bad_status_body(response->body)));
      bytes.assign(response->body.begin(), response->body.end());
      break;
    }
  }
  co_return decode_image_bytes(bytes, resource, renderer);
}

// Not a coroutine itself: it collects the services from `app` during the call, so the task keeps
// no reference to `App`.
Task<ImageResult> ImageAssetLoader::load(const Resource& resource, App& app) {
  return load_image_resource(resource, app.http_client(), app.asset_source(), app.svg_renderer());
}

static Task<ImageResult> decode_image(std::shared_ptr<const Image> image, SvgRenderer renderer) {
  base::Result<DecodedImage> decoded = image->to_image_data(renderer);
  if (!decoded)
    co_return std::unexpected(ImageCacheError::other(decoded.error().message));
  // Passes the whole `DecodedImage`, so its scale factor reaches the render image along with the
  // frames.
  co_return std::make_shared<const RenderImage>(std::move(*decoded));
}

Task<ImageResult> ImageDecoder::load(const Source& image, App& app) {
  return decode_image(image, app.svg_renderer());
}

// ---------------------------------------------------------------------------
// Decoding

// The frames that decoded, each failed one logged; an error when none did.
static ImageResult gather_animation(base::Result<AnimationFrames> animation, std::string_view format,
                                    const Resource& resource) {
  if (!animation)
    return std::unexpected(ImageCacheError::image(animation.error().message));
  // One bad frame does not spoil the animation: with two good frames and one broken, the image has
  // two frames and the log one line.
  for (const std::string& error : animation->skipped)
    log_debug("fendrel::elements::img", "Skipping {} frame in {} due to decode error: {}", format,
              resource.debug_text(), error);
  if (animation->frames.empty())
    return std::unexpected(ImageCacheError::other(
        fmt::format("{} could not be decoded: all frames failed ({})", format, resource.debug_text())));
  return std::make_shared<const RenderImage>(std::move(animation->frames));
}

ImageResult decode_image_bytes(std::span<const std::uint8_t> bytes, const Resource& resource,
                               const SvgRenderer& renderer) {
  const std::optional<ImageDecoderFormat> format = guess_image_format(bytes);
  if (!format) {
    // SVG has no signature: whatever no raster format claims is tried as SVG,
    // drawn at twice its size so that it stays sharp on dense displays.
    base::Result<DecodedImage> svg = renderer.render_single_frame(bytes, 1.0f);
    // With no raster format left to try, bytes that are no picture at all, such as an HTML page,
    // also end as `SvgParse`.
    if (!svg)
      return std::unexpected(ImageCacheError::svg_parse(svg.error().message));
    return std::make_shared<const RenderImage>(std::move(*svg));
  }
  // Still GIFs take the animation path too, so one whose only frame fails reports that all frames
  // failed. WebP takes it only when animated.
  if (*format == ImageDecoderFormat::Gif)
    return gather_animation(decode_gif_frames(bytes), "GIF", resource);
  base::Result<std::vector<ImageFrame>> frames;
  if (*format == ImageDecoderFormat::Webp) {
    if (is_animated_webp(bytes))
      return gather_animation(decode_webp_frames(bytes), "WebP", resource);
    // A decoder that cannot be made (a broken header) is the decoding
    // library's own error; what fails after it is a failed decode.
    base::Result<FormatDecoder> decoder = FormatDecoder::create(bytes, *format);
    if (!decoder)
      return std::unexpected(ImageCacheError::image(decoder.error().message));
    frames = decode_static_image_from_decoder(std::move(*decoder));
  } else {
    frames = decode_static_image(bytes, *format);
  }
  if (!frames)
    return std::unexpected(ImageCacheError::other(frames.error().message));
  // Given frames alone, the constructor keeps the scale factor at 1; the SVG branch above passes a
  // `DecodedImage`, which brings its own.
  return std::make_shared<const RenderImage>(std::move(*frames));
}

}  // namespace fendrel
