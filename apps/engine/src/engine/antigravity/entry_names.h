// The entry names of one folder, as the Antigravity install checks an
// unpacked release against the names it expects. No release is pinned for
// Linux, so the install here only confirms a server already in place and
// nothing calls this yet.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace engine::antigravity {

// The final path component of every entry of `entries`, in the order the
// operating system lists them (not sorted). A name that is not valid UTF-8
// comes back with U+FFFD in place of each invalid sequence. An entry whose
// reading fails is left out, and since the listing cannot go on past a
// failed read, the names end there. Never fails as a whole.
std::vector<std::string> entry_names(std::filesystem::directory_iterator entries);

}  // namespace engine::antigravity
