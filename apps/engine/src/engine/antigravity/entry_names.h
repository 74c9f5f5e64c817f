// The entry names of one folder, as the Antigravity install checks an
// unpacked release against the names it expects. No release is pinned for
// Linux, so the install here only confirms a server already in place and
// nothing calls this yet.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "engine/base_names.h"

namespace engine::antigravity {

// One entry of a folder as the listing met it: its path, or the error of
// reading it.
using Entry = Result<std::filesystem::path>;

// The entries of `entries`, in the order the operating system lists them
// (not sorted). A read that fails gives one failed entry; the system lists
// nothing after it, so the entries end there.
std::vector<Entry> folder_entries(std::filesystem::directory_iterator entries);

// The final path component of every entry that was read, in order. A name
// that is not valid UTF-8 comes back with U+FFFD in place of each invalid
// sequence. An entry whose reading failed is skipped, and the names go on
// with the next entry. Never fails as a whole.
std::vector<std::string> entry_names(const std::vector<Entry>& entries);

}  // namespace engine::antigravity
