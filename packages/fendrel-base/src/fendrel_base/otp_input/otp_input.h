// The state of a one-time-code input. The component library's record of the
// focused input names it by its entity and asks it only for its focus
// handle; the code cells themselves come later.
#pragma once

#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/window/focus.h"

namespace fendrel_base::otp_input {

// Threading: main-thread-only; an entity.
class OtpState {
 public:
  // A tab stop of its own in `app`'s focus map.
  explicit OtpState(fendrel::App& app) : m_focus_handle(fendrel::FocusHandle(app.focus_handles()).tab_stop(true)) {}
  explicit OtpState(fendrel::FocusHandle focus_handle) : m_focus_handle(std::move(focus_handle)) {}

  const fendrel::FocusHandle& focus_handle() const { return m_focus_handle; }

 private:
  fendrel::FocusHandle m_focus_handle;
};

}  // namespace fendrel_base::otp_input
