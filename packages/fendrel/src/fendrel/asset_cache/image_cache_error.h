// Why an image could not be loaded, and the result every image resolution
// gives: a shared render image or one of these errors.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "fendrel/asset_cache/render_image.h"
#include "fendrel/shared_string/shared_string.h"

namespace fendrel {

// Cheap to copy: every payload is a shared string. Its only text form is the
// debugging text that logs show. Threading: immutable value.
class ImageCacheError {
 public:
  enum class Kind : std::uint8_t {
    // A request, a decode or every frame of an animation failed.
    Other,
    // Reading a file or a response body failed.
    Io,
    // The server answered outside 200 to 299.
    BadStatus,
    // An embedded asset is missing or could not be loaded.
    Asset,
    // The GIF or WebP decoder could not be created.
    Image,
    // Bytes in no known raster format are not SVG either.
    SvgParse,
  };

  static ImageCacheError other(std::string message) { return {Kind::Other, SharedString(message)}; }
  static ImageCacheError io(std::string message) { return {Kind::Io, SharedString(message)}; }
  static ImageCacheError asset(std::string message) { return {Kind::Asset, SharedString(message)}; }
  static ImageCacheError image(std::string message) { return {Kind::Image, SharedString(message)}; }
  static ImageCacheError svg_parse(std::string message) { return {Kind::SvgParse, SharedString(message)}; }
  static ImageCacheError bad_status(SharedString uri, std::uint16_t status, std::string body);

  Kind kind() const { return m_kind; }
  // The error's text; for `BadStatus` the first line of the body.
  const SharedString& message() const { return m_message; }
  // `BadStatus` only.
  const SharedString& uri() const { return m_uri; }
  std::uint16_t status() const { return m_status; }

  // The variant's name and its payload in parentheses (`Asset("Embedded
  // resource not found: x.png")`, `Io(No such file or directory)`), and for
  // `BadStatus` its fields in braces (`BadStatus { uri: "…", status: 404,
  // body: "…" }`).
  std::string debug_text() const;

  friend bool operator==(const ImageCacheError&, const ImageCacheError&) = default;

 private:
  ImageCacheError(Kind kind, SharedString message) : m_kind(kind), m_message(std::move(message)) {}

  Kind m_kind;
  SharedString m_message;
  SharedString m_uri;
  std::uint16_t m_status = 0;
};

// What resolving an image gives once it is there.
using ImageResult = std::expected<std::shared_ptr<const RenderImage>, ImageCacheError>;

}  // namespace fendrel
