// Following a link that a view shows: one path for every link a user clicks,
// so that what may open, and how, is decided in one place.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "fendrel/elements/interactivity.h"
#include "fendrel/shared_string/shared_string.h"

namespace fendrel_base::text {

// A view's own answer to a link click, in place of opening it.
using LinkHandler =
    std::function<void(fendrel::SharedString url, const fendrel::ClickEvent&, fendrel::Window&, fendrel::App&)>;

// Whether the desktop may be asked to open `url`: web and mail links only
// (http, https, mailto, the scheme in any case) that are well-formed UTF-8.
// Links come from agents' and documents' text, and a file:, javascript: or
// custom-scheme link could start a program.
bool may_open_with_desktop(std::string_view url);

// An empty URL does nothing. With a handler, the handler alone answers.
// Otherwise a left or middle mouse click, or a keyboard click, asks the
// desktop to open it (when `may_open_with_desktop` allows; a refused link
// is logged); a right or navigation-button click does nothing.
void handle_link_click(const std::shared_ptr<const LinkHandler>& handler, fendrel::SharedString url,
                       const fendrel::ClickEvent& event, fendrel::Window& window, fendrel::App& app);

// The click and aux-click listener of a linked picture in rich text: ends any
// selection drag, keeps the click from the listeners behind, and follows
// `url` through `handle_link_click`.
fendrel::ClickListener linked_image_click_listener(fendrel::SharedString url, std::shared_ptr<const LinkHandler> handler);

}  // namespace fendrel_base::text
