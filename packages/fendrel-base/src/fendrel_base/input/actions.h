// The text input's commands ("input::" kinds). Declared here ahead of the
// input itself because other tables bind them: the window root copies the
// window's text selection on "input::Copy", and the time field deletes with
// "input::Delete". The input registers them with the rest of its commands.
#pragma once

#include <string_view>

#include "fendrel/action/action.h"

namespace fendrel_base::input {

class Copy final : public fendrel::UnitAction<Copy> {
 public:
  static constexpr std::string_view k_name = "input::Copy";
};

class Delete final : public fendrel::UnitAction<Delete> {
 public:
  static constexpr std::string_view k_name = "input::Delete";
};

}  // namespace fendrel_base::input
