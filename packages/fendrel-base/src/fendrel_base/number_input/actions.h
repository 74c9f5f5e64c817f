// The two step commands of number inputs and time fields.
#pragma once

#include <string_view>

#include "fendrel/action/action.h"

namespace fendrel_base::number_input {

class Increment final : public fendrel::UnitAction<Increment> {
 public:
  static constexpr std::string_view k_name = "number_input::Increment";
};

class Decrement final : public fendrel::UnitAction<Decrement> {
 public:
  static constexpr std::string_view k_name = "number_input::Decrement";
};

}  // namespace fendrel_base::number_input
