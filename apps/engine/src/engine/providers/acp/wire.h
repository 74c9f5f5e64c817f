// Shorthands for the effects the ACP driver returns. Private to the driver's
// files.
#pragma once

#include <iterator>
#include <utility>

#include "engine/protocol/envelope.h"
#include "engine/providers/effect.h"

namespace engine::providers::acp {

inline Effect event(protocol::Event e) { return Effect::event(std::move(e)); }

}  // namespace engine::providers::acp
