// Pictures in replies: which of an agent's images a reply draws. A picture
// is drawn by the rule of links: a data address (decoded in memory), or a
// file of the project, named relative to it or by a path or "file:" address
// inside it, that resolves inside the project (links out of it are not
// followed) and is a regular file of at most the attachments' size. Remote
// addresses, paths outside the project and everything else show the
// image's alternative text; a file over the size shows a notice instead of
// being read.
//
// Threading: main-thread-only (called while a reply is drawn); it reads
// only file metadata, and the picture itself loads in the background.
#pragma once

#include <filesystem>

#include "fendrel_base/text/document.h"
#include "fendrel_base/text/utils.h"

namespace desktop::ai::pictures {

// What a reply in the project at `root` draws for `image`.
fendrel_base::text::ImagePick pick(const fendrel_base::text::ImageNode& image, const std::filesystem::path& root);

}  // namespace desktop::ai::pictures
