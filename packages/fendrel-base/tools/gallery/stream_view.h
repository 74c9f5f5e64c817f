// The gallery's `stream` view: a list-mode rich-text view fed from the
// standard output of `--stream-command "PROGRAM ARGS"`, each read appended
// to the view as the program writes, streaming until its output ends. It
// shows what a transcript does with a reply that arrives in pieces: the text
// grows below, new words fade in, and a reader who scrolled keeps their
// place.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "fendrel/view/any_view.h"
#include "fendrel_base/text/stream_fade.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel_base::gallery {

// What the stream view shows, read by tests. Plain value.
struct StreamViewSnapshot {
  // Bytes appended so far.
  std::size_t fed = 0;
  // The program's output has ended (or it could not start).
  bool ended = false;
  // Why the program could not be run or read; empty when it could.
  std::string error;
  // The view shows the reading of all the text it was given: no parse of
  // it (such as the final one when the output ends) is still under way.
  bool read_all = false;
  // How far the list is scrolled from its top, in logical pixels.
  float scrolled = 0;
  // The list's viewport in the window: its top, bottom and right edges.
  float list_top = 0;
  float list_bottom = 0;
  float list_right = 0;
};

// How new words fade in as they arrive: one after the other (at once under
// reduced motion).
text::TextViewMotion stream_view_motion();

fendrel::AnyView make_stream_view(fendrel::App& app);
// The same view fed in process instead of by a program, for tests on the
// test platform's clock, where no child runs: each `feed_stream_view` is one
// read of the program's output.
fendrel::AnyView make_fed_stream_view(fendrel::App& app);
// Hands `piece` to the fed stream view `root` as a read of the program's
// output would: appended to the text, or, when empty, the end of the output.
// False when `root` is no fed stream view or its output has ended.
bool feed_stream_view(fendrel::App& app, const fendrel::AnyView& root, std::string_view piece);
// None when the root is not the stream view.
std::optional<StreamViewSnapshot> stream_view_snapshot(fendrel::App& app, const fendrel::AnyView& root);

}  // namespace fendrel_base::gallery
