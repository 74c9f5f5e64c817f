// File names that agents write as inline code, turned into markdown links
// to the project's files. Pure text to text, with one existence check a
// candidate: the caller runs it off the main thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fendrel/shared_string/shared_string.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace desktop::ai::file_links {

// `text` with every single-backquoted span that names an existing regular
// file under `root` replaced by "[`label:loc`](path:loc)", or nothing when
// no span was linked. Fenced blocks, link labels, spans with "://" or with
// blanks at their ends are left alone. A file is linked only when its real
// path (links resolved) stays under the real root.
std::optional<std::string> link_file_spans(std::string_view text, const std::filesystem::path& root);

}  // namespace desktop::ai::file_links

namespace desktop::ai {

// Puts `text` on the clipboard and confirms with a success notification
// showing `message`. Every confirmation shares one identity, so a new one
// replaces one still shown. The window needs the component library's root.
void copy_text(std::string text, fendrel::SharedString message, fendrel::Window& window, fendrel::App& cx);

}  // namespace desktop::ai
