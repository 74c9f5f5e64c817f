// Which accessibility role a focusable base control announces: its own
// (a button's button role, a checkbox's check box role), the role that the
// caller already gave its element, or one the caller names.
#pragma once

#include <optional>

#include "fendrel/a11y/a11y_node.h"

namespace fendrel_base {

// Plain value.
class RoleSetting {
 public:
  // The control's own role.
  static constexpr RoleSetting control() { return RoleSetting(Kind::Control, fendrel::A11yRole::Unknown); }
  // Whatever role the element already carries (none by default).
  static constexpr RoleSetting keep() { return RoleSetting(Kind::Keep, fendrel::A11yRole::Unknown); }
  static constexpr RoleSetting named(fendrel::A11yRole role) { return RoleSetting(Kind::Named, role); }

  // The role to write, given the control's own role and the element's.
  constexpr std::optional<fendrel::A11yRole> resolve(fendrel::A11yRole own,
                                                     std::optional<fendrel::A11yRole> current) const {
    switch (m_kind) {
      case Kind::Control:
        return own;
      case Kind::Keep:
        return current;
      case Kind::Named:
        return m_role;
    }
    return own;
  }

  friend constexpr bool operator==(RoleSetting, RoleSetting) = default;

 private:
  enum class Kind : unsigned char { Control, Keep, Named };
  constexpr RoleSetting(Kind kind, fendrel::A11yRole role) : m_kind(kind), m_role(role) {}

  Kind m_kind;
  fendrel::A11yRole m_role;
};

}  // namespace fendrel_base
