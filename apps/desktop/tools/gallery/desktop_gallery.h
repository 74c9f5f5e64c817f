// The desktop gallery: the program's windows in named views over the shell
// that every gallery shares, with the state they show chosen by --state (a
// named fixture) or --data (a state folder to read).
#pragma once

#include "gallery_shell.h"

namespace desktop::gallery {

using fendrel_base::gallery::GalleryShell;

// The shell with every view registered; each call has options of its own.
GalleryShell desktop_gallery_shell();

}  // namespace desktop::gallery
