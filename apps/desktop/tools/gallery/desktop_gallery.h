// The desktop gallery: the program's windows in named views over the shell
// that every gallery shares, with the state they show chosen by --state (a
// named fixture) or --data (a state folder to read).
#pragma once

#include <string_view>
#include <vector>

#include "base/result.h"
#include "gallery_shell.h"

namespace desktop::gallery {

using fendrel_base::gallery::GalleryShell;

// The shell with every view registered; each call has options of its own.
GalleryShell desktop_gallery_shell();
// The shell with the program's own options of `arguments` taken as its
// command line would take them, then checked; fails with the first
// refusal's words.
base::Result<GalleryShell> desktop_gallery_shell_with(const std::vector<std::string_view>& arguments);

}  // namespace desktop::gallery
