// The gallery view "inputs": single-line inputs at every size, framed and
// bare, disabled, read-only, masked with its toggle, cleanable, loading, with
// a prefix and a suffix and for each purpose; text areas with token chips
// (the default chip and a drawn one) and two paste hooks, one taking every
// paste and one declining every paste; and a code editor. Every field has an
// accessibility label, can be typed into, pasted into and right-clicked.
#pragma once

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}

namespace fendrel_component::gallery {

// With `log` set, every paste offered to a hook is printed on standard
// error with its length, its first line and the hook's answer. A global.
struct InputsViewOptions {
  bool paste_log = false;
};

fendrel::AnyView make_inputs_view(fendrel::App& app);

}  // namespace fendrel_component::gallery
