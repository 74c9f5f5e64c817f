/*
 * Turns the text before the caret into a slash query, picks the capabilities that match it and
 * writes each row's second text. typed gives the lower-cased query that rows expects, and detail
 * looks at the finished rows to tell equal names apart by their source_folder. All of it works on
 * the arguments alone, except that source_folder reads the home folder from the environment.
 */
#include "desktop/ai/composer/slash.h"

#include <algorithm>
#include <cstdlib>


namespace desktop::ai::slash {

namespace {

namespace protocol = engine::protocol;

// One code point at `at`: its value and length; a broken sequence reads as
// one byte that is no white space.
std::pair<char32_t, std::size_t> slash_code_point(std::string_view text, std::size_t at) {
  // Through unsigned char, because a plain char may be signed and the shifts and comparisons below
  // would then go wrong for bytes from 0x80.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  // The lead byte's high bits give the length; zero marks a stray continuation byte or an invalid
  // lead.
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size())
    return {0xFFFD, 1};
  // The mask strips the length bits from the lead. For C3 A9 it leaves 3, and the loop adds six
  // bits: 3 * 64 + 0x29 = 0xE9.
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80)
      return {0xFFFD, 1};
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  return {value, length};
}

// The Unicode White_Space property.
bool slash_white(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Changes ASCII letters only, so the bytes of longer UTF-8 sequences stay intact.
std::string slash_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return lowered;
}

// For the catalogue only: Claude gets its commands, Codex those skills that have a path, and other
// providers nothing.
bool slash_listed(const protocol::Capability& entry, protocol::Provider provider) {
  if (!entry.enabled)
    return false;
  if (provider == protocol::Provider::Claude)
    return entry.kind == protocol::CapabilityKind::Command;
  if (provider == protocol::Provider::Codex)
    return entry.kind == protocol::CapabilityKind::Skill && entry.path.has_value();
  return false;
}

}  // namespace

// "/Re" with the cursor at 3 gives "re". "/" with the cursor at 1 gives an empty query, which is
// not the same as none: it matches every name.
std::optional<std::string> typed(std::string_view text, std::size_t cursor) {
  if (cursor == 0 || cursor > text.size() || !text.starts_with('/'))
    return std::nullopt;
  // A continuation byte at the cursor means that it stands inside a character.
  if (cursor < text.size() && (static_cast<unsigned char>(text[cursor]) & 0xC0) == 0x80)
    return std::nullopt;
  const std::string_view candidate = text.substr(1, cursor - 1);
  for (std::size_t at = 0; at < candidate.size();) {
    const auto [c, length] = slash_code_point(candidate, at);
    if (slash_white(c))
      return std::nullopt;
    at += length;
  }
  return slash_lower(candidate);
}

bool offered(protocol::Provider provider) {
  return provider != protocol::Provider::Pi && provider != protocol::Provider::Opencode &&
         provider != protocol::Provider::Muse;
}

// `query` must already be lower-cased, since only the names are lowered here. A live list, even an
// empty one, replaces the catalogue and is not filtered by kind or by `enabled`.
std::vector<protocol::Capability> rows(const std::vector<protocol::Capability>* live,
                                       const protocol::CapabilityCatalog* catalogue, protocol::Provider provider,
                                       std::string_view query) {
  std::vector<protocol::Capability> kept;
  // Returns false once the list is full, which ends the caller's loop; an entry that does not
  // match leaves the size unchanged and the loop goes on.
  const auto take = [&](const protocol::Capability& entry) {
    if (slash_lower(entry.name).find(query) != std::string::npos)
      kept.push_back(entry);
    return kept.size() < k_rows;
  };
  if (live) {
    for (const protocol::Capability& entry : *live)
      if (!take(entry))
        break;
  } else if (catalogue) {
    for (const protocol::Capability& entry : catalogue->entries)
      if (slash_listed(entry, provider) && !take(entry))
        break;
  }
  return kept;
}

// Drops a file name, then goes one folder further up: with a home of /home/u,
// "/home/u/x/skills/review/a.md" becomes "~/x/skills". A last part without an extension is taken
// as the definition's own folder, so only that is dropped.
std::string source_folder(const std::filesystem::path& path) {
  std::filesystem::path folder = path;
  const std::string last = folder.filename().string();
  const std::size_t dot = last.rfind('.');
  // A dot in first place does not mark an extension, so a name such as ".tools" is treated as a
  // folder.
  if (dot != std::string::npos && dot > 0 && last != ".." && folder.has_parent_path())
    folder = folder.parent_path();
  if (folder.has_parent_path() && folder.parent_path() != folder)
    folder = folder.parent_path();
  // The home folder from USERPROFILE where that is set, else from HOME;
  // the text shows every backslash as "/".
  const auto slashed = [](std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
  };
  const char* home_value = std::getenv("USERPROFILE");
  if (!home_value)
    home_value = std::getenv("HOME");
  if (home_value && *home_value) {
    const std::filesystem::path home = std::filesystem::path(home_value).lexically_normal();
    // Compares the paths as text without touching the disk. A result that starts with ".." lies
    // outside the home folder, and an empty one means that no relative path exists; both are then
    // written in full.
    const std::filesystem::path relative = folder.lexically_normal().lexically_relative(home);
    if (!relative.empty() && *relative.begin() != ".." && relative.is_relative())
      return slashed(relative == "." ? std::string("~") : "~/" + relative.generic_string());
  }
  return slashed(folder.generic_string());
}

// `index` must be below rows.size(). Only a row with a path can name its folder; one without shows
// its plain description even when its name is shared.
std::string detail(std::span<const protocol::Capability> rows, std::size_t index) {
  const protocol::Capability& row = rows[index];
  if (row.path) {
    for (std::size_t other = 0; other < rows.size(); ++other)
      if (other != index && rows[other].name == row.name)
        return source_folder(*row.path) + " · " + row.description;
  }
  return row.description;
}

}  // namespace desktop::ai::slash
