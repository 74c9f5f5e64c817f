// The gallery's `links` view: an agent's message whose links are a mail
// address, a web page and a local file, each a paragraph of its own that
// starts at the view's left edge. The view has no link handler, so its
// clicks take the desktop path: the mail and web links open with the
// desktop's default program, the file link is refused (and logged).
#pragma once

#include <string_view>

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel_base::gallery {

// The markdown the view shows.
extern const std::string_view k_links_source;

fendrel::AnyView make_links_view(fendrel::App& app);

}  // namespace fendrel_base::gallery
