// The keys handed from a page to the first control it draws.
#pragma once

#include <memory>
#include <optional>

#include "fendrel/window/focus.h"

namespace fendrel {
class Window;
}

namespace desktop {

// A page switched to holds the keys itself until it has drawn a control to
// give them to. A page whose content is still loading (an agent check, a
// file being read) may draw none for a while, so every draw of the page asks
// again, from the frame it drew, until one of its controls takes the keys or
// something else took them meanwhile; a page that draws nothing new costs
// nothing.
class FirstControlFocus {
 public:
  // `page`, which the caller has focused, hands the keys on from the next
  // draw of the page.
  void wait(const fendrel::FocusHandle& page) { *m_page = page; }
  void stop() { m_page->reset(); }
  bool waiting() const { return m_page->has_value(); }

  // Called from each render of the page.
  void on_render(fendrel::Window& window);

 private:
  // Shared with the frame callbacks, which may run after a later `wait`.
  std::shared_ptr<std::optional<fendrel::FocusHandle>> m_page =
      std::make_shared<std::optional<fendrel::FocusHandle>>();
};

}  // namespace desktop
