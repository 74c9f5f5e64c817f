// File names that agents write as inline code, turned into markdown links
// to the project's files. Pure text to text, with one existence check a
// candidate: the caller runs it off the main thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace desktop::ai::file_links {

// `text` with every single-backquoted span that names an existing regular
// file under `root` replaced by "[`label:loc`](path:loc)", or nothing when
// no span was linked. Fenced blocks, link labels, spans with "://" or with
// blanks at their ends are left alone. A file is linked only when its real
// path (links resolved) stays under the real root.
std::optional<std::string> link_file_spans(std::string_view text, const std::filesystem::path& root);

}  // namespace desktop::ai::file_links
