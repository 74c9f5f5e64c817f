// Clipboard contents (text, images, file paths) and the failures of reading
// the clipboard.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "fendrel/platform/image.h"

namespace fendrel {

// File-system paths dragged or copied from another program. Plain value.
struct ExternalPaths {
  std::vector<std::filesystem::path> paths;

  friend bool operator==(const ExternalPaths&, const ExternalPaths&) = default;
};

// A text entry and the optional metadata text that travels with it. Plain value.
struct ClipboardString {
  std::string text;
  std::optional<std::string> metadata;

  friend bool operator==(const ClipboardString&, const ClipboardString&) = default;
};

// One entry, in this order of kinds: text, image, external paths.
using ClipboardEntry = std::variant<ClipboardString, Image, ExternalPaths>;

// What the clipboard holds. Plain value.
struct ClipboardItem {
  std::vector<ClipboardEntry> entries;

  // One text entry without metadata.
  static ClipboardItem new_string(std::string text);

  // All text entries run together; failing that, every path of every
  // external-paths entry run together; none when both are empty. Images
  // never contribute.
  std::optional<std::string> text() const;

  friend bool operator==(const ClipboardItem&, const ClipboardItem&) = default;
};

// Why an asynchronous clipboard read failed. Plain value.
class ClipboardReadError {
 public:
  enum class Kind : std::uint8_t { Unavailable, AccessDenied, Unsupported };

  static ClipboardReadError unavailable() { return ClipboardReadError(Kind::Unavailable, {}); }
  static ClipboardReadError access_denied(std::string detail) {
    return ClipboardReadError(Kind::AccessDenied, std::move(detail));
  }
  static ClipboardReadError unsupported() { return ClipboardReadError(Kind::Unsupported, {}); }

  Kind kind() const { return m_kind; }
  // The detail of `AccessDenied`; empty for the others.
  const std::string& detail() const { return m_detail; }
  // "the clipboard is unavailable", "clipboard access was denied: <detail>",
  // "the clipboard contents are unsupported".
  std::string message() const;

  friend bool operator==(const ClipboardReadError&, const ClipboardReadError&) = default;

 private:
  ClipboardReadError(Kind kind, std::string detail) : m_kind(kind), m_detail(std::move(detail)) {}

  Kind m_kind;
  std::string m_detail;
};

}  // namespace fendrel
