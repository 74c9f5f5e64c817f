// What a draft can carry besides its text: mentions of project files found
// by an ignore-aware search, files and folders staged as copies in the
// program's attachments folder, pasted images and long pasted text.
//
// The free functions here keep no state. Those that touch the disk block
// and run on the background executor; the rest are pure.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "desktop/ai/composer/mentions.h"
#include "engine/protocol/options.h"
#include "fendrel/elements/div.h"
#include "fendrel/platform/clipboard.h"
#include "fendrel_base/input/base/inline_token.h"
#include "fendrel_base/input/base/inline_token_layout.h"

namespace fendrel {
class App;
}

namespace desktop::ai::attachments {

// Limits of a draft and of what is read for it.
inline constexpr std::size_t k_max_attachments = 8;
inline constexpr std::uint64_t k_max_file_bytes = 20971520;
inline constexpr std::size_t k_max_content_bytes = 262144;
inline constexpr std::size_t k_min_pasted_text = 32768;
// The walk of one mention search and what it keeps.
inline constexpr std::size_t k_max_walked = 250000;
inline constexpr std::size_t k_max_matches = 40;

inline constexpr std::string_view k_too_many = "Attach at most 8 items per message.";
inline constexpr std::string_view k_too_long = "Select 256 KiB of code or less.";
inline constexpr std::string_view k_picker_failed = "Could not open the attachment picker.";

// Why `path` cannot be attached: the engine's messages carry paths as
// UTF-8 text, so a path that is not UTF-8 could never reach the agent.
// Names the path (its bytes that are not UTF-8 shown as U+FFFD); nothing
// for a path that can be attached.
std::optional<std::string> path_refusal(const std::filesystem::path& path);

// ---------------------------------------------------------------------------
// Mentions

// Whether `text` holds a character of Unicode's White_Space; bytes that are
// not UTF-8 are not white space.
bool has_white_space(std::string_view text);

// The mention token that ends at `cursor` in `text`: the last "@" before the
// cursor that starts the text or follows white space, with no white space
// between it and the cursor. None when the cursor is past the end or inside
// a character.
std::optional<MentionToken> token(std::string_view text, std::size_t cursor);

// The query as matched: lower-cased. A "\" stays as it is, since it is an
// ordinary byte of a file name here.
std::string normalized_query(std::string_view query);

// The root a search walks: `folder` resolved once (a link in its place
// followed), or none when it cannot be resolved.
std::optional<std::filesystem::path> search_root(const std::filesystem::path& folder);

// The files and folders below `root` whose lower-cased relative path holds
// `query` (already normalized): the first 40 met in path order over at most
// 250,000 walked entries, then sorted by lower-cased name. ".gitignore"
// files are honoured, hidden entries listed, links neither listed nor
// entered, ".git", ".hg" and ".svn" skipped. Stops, returning what it has,
// as soon as `generation` no longer holds `started`. Blocking.
std::vector<engine::protocol::Attachment> search(const std::filesystem::path& root, std::string_view query,
                                                 const std::atomic<std::uint64_t>& generation,
                                                 std::uint64_t started);

// The inline token of a mentioned file or folder: its id the kind and path,
// its text "@" and the name ("/" after a folder; quoted when it holds white
// space), its label the last component of the name.
fendrel_base::input::InlineToken mention_token(const engine::protocol::Attachment& attachment);

// The chip the composer draws for each of its inline tokens.
fendrel::Div mention_chip(const fendrel_base::input::InlineTokenContext& context, const fendrel::App& app);

// ---------------------------------------------------------------------------
// Staging

// One staged path or pasted image: the attachment, or a message for the user
// naming the file.
using Staged = std::variant<engine::protocol::Attachment, std::string>;

// `path` as an attachment: a folder by its real path; a file read once
// (at most 20 MiB) and copied into `folder`, an image by its extension
// when its content is a PNG, JPEG, GIF or WebP. A real path that is not
// UTF-8 is refused before anything is read. Blocking.
Staged stage_path(const std::filesystem::path& folder, const std::filesystem::path& path);

// Writes `bytes` to a new file "context-XXXXXX-<name>" in `folder` (made
// 0700 with its parents when missing; the file 0600), flushed to disk;
// its canonical path, or a message. Blocking.
base::Result<std::filesystem::path> persist_bytes(const std::filesystem::path& folder, std::string_view name,
                                                  std::string_view bytes);

// A pasted image: converted when it is a bitmap, checked, and copied into
// `folder` as "Screenshot." and its extension. Blocking.
Staged stage_image(const std::filesystem::path& folder, std::string bytes);

// ---------------------------------------------------------------------------
// Pasting

// What a paste becomes. Paths win over images, images over text.
enum class PasteKind : std::uint8_t { Paths, Image, Text, Input };
PasteKind paste_kind(const fendrel::ClipboardItem& item);

// The lines of a pasted text: split at line feeds (a carriage return before
// one belongs to the break); a final break starts no further line.
std::size_t line_count(std::string_view text);

// The attachment of a long pasted text.
engine::protocol::Attachment pasted_text(std::string text);

}  // namespace desktop::ai::attachments
