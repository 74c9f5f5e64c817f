// Clipboard items and clipboard read errors.
#include "fendrel/platform/clipboard.h"

namespace fendrel {

// Builds clipboard items, reduces them to plain text and words the read errors. Reading text takes
// two passes over the entries, with paths consulted only if the strings give nothing.
ClipboardItem ClipboardItem::new_string(std::string text) {
  ClipboardItem item;
  item.entries.emplace_back(ClipboardString{std::move(text), std::nullopt});
  return item;
}

std::optional<std::string> ClipboardItem::text() const {
  std::string text;
  for (const auto& entry : entries) {
    if (const auto* string = std::get_if<ClipboardString>(&entry))
      text += string->text;
  }
  // Tests the joined text, not whether string entries exist, so an item with only empty strings
  // still falls back to its paths.
  if (text.empty()) {
    for (const auto& entry : entries) {
      const auto* paths = std::get_if<ExternalPaths>(&entry);
      if (!paths)
        continue;
      // No separator is added: "/a" and "/b" give "/a/b".
      for (const auto& path : paths->paths)
        text += path.string();
    }
  }
  if (text.empty())
    return std::nullopt;
  return text;
}

std::string ClipboardReadError::message() const {
  switch (m_kind) {
    case Kind::Unavailable: return "the clipboard is unavailable";
    case Kind::AccessDenied: return "clipboard access was denied: " + m_detail;
    case Kind::Unsupported: return "the clipboard contents are unsupported";
  }
  std::unreachable();
}

}  // namespace fendrel
