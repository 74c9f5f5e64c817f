// The find-and-replace state of an input, as far as the editing core needs
// it: the pipeline tells the matcher about every new text. The find panel
// fills this in; until it exists no session can be open, so a new text has
// no matches to move.
#pragma once

#include "fendrel_base/input/base/rope.h"

namespace fendrel_base::input {

// Plain value.
struct SearchSession {
  // Whether a find session is open; none can be yet.
  bool active() const { return false; }
};

struct SearchMatcher {
  // Brings the session's matches up to date with `text`.
  static void update(SearchSession& session, const Rope& text) {
    (void)session;
    (void)text;
  }
};

}  // namespace fendrel_base::input
