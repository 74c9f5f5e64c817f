/*
 * Decides what a click on a link does and carries it out. A click with an empty URL stops at once;
 * next a handler, if given, takes the click whole. Only without one do the button test and then
 * the scheme test decide whether the app is asked to open the URL. The listener for linked
 * pictures feeds the same path.
 */
#include "fendrel_base/text/link_click.h"

#include <array>
#include <utility>

#include "base/json/writer.h"
#include "fendrel/app/app.h"
#include "fendrel/util/log.h"
#include "fendrel_base/text_selection/text_selection.h"

namespace fendrel_base::text {

using namespace fendrel;

namespace {

constexpr std::string_view k_log_target = "fendrel_base::text";

// Folds only the ASCII capitals of `a`, so `b` must already be in lower case.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i])
      return false;
  }
  return true;
}

bool opens_on(const ClickEvent& event) {
  const ClickEvent::Mouse* mouse = event.mouse();
  if (mouse == nullptr)
    return true;
  return mouse->up.button == MouseButton::Left || mouse->up.button == MouseButton::Middle;
}

}  // namespace

bool may_open_with_desktop(std::string_view url) {
  if (url.empty() || !base::json::valid_utf8(url))
    return false;
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0)
    return false;
  const std::string_view scheme = url.substr(0, colon);
  constexpr std::array<std::string_view, 3> k_allowed = {"http", "https", "mailto"};
  for (std::string_view allowed : k_allowed)
    if (equals_ignoring_case(scheme, allowed))
      return true;
  return false;
}

void handle_link_click(const std::shared_ptr<const LinkHandler>& handler, SharedString url, const ClickEvent& event,
                       Window& window, App& app) {
  if (url.empty())
    return;
  // Comes before the button and scheme tests, so a handler sees clicks of any button and URLs of
  // any scheme.
  if (handler) {
    (*handler)(std::move(url), event, window, app);
    return;
  }
  if (!opens_on(event))
    return;
  if (!may_open_with_desktop(url)) {
    log_warn(k_log_target, "not opening the link {:?}: only http, https and mailto links open",
             base::json::lossy_utf8(url));
    return;
  }
  app.open_url(url);
}

fendrel::ClickListener linked_image_click_listener(fendrel::SharedString url, std::shared_ptr<const LinkHandler> handler) {
  return [url = std::move(url), handler = std::move(handler)](const fendrel::ClickEvent& event, fendrel::Window& window,
                                                              fendrel::App& app) {
    text_selection::TextSelection::end(window, app);
    app.set_propagate_event(false);
    // Copies `url` rather than moving it, since the listener may run again.
    handle_link_click(handler, url, event, window, app);
  };
}

}  // namespace fendrel_base::text
