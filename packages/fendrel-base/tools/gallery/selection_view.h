// The gallery's `selection` view: the window-wide text selection over
// selectable labels. Three stacked labels ("alpha", "beta", "gamma"), a
// paragraph that wraps over several lines, a box of text with a button
// inside it, a scroll area 300 px tall of 300 labelled rows and beside it a
// rich-text view in list mode. A drag selects from one label into the next,
// a double press selects a word, a triple press a line, shift extends, and
// ctrl-c copies the pieces in document order joined by line feeds; a press
// on the button starts no selection; a drag held past the top or bottom of
// the rows or of the text view scrolls it and extends the selection. Beside
// the labels, two buttons open a dialog and a side sheet (which opens a
// dialog of its own) with selectable text of their own, each in a selection
// scope.
// A switch, "Simulated touch", turns the left button into a finger on
// platforms that deliver no touch: a press held still becomes a long press,
// a drag a touch drag.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fendrel/view/any_view.h"
#include "selection_layers.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_base::gallery {

// The paragraph the view shows.
inline constexpr const char* k_selection_paragraph =
    "A paragraph wraps over several lines of the window. A double press picks one word,\n"
    "a triple press picks the whole line, and a drag runs on into the box below.";

// What the view shows of the selection, read by tests. Plain value.
struct SelectionViewSnapshot {
  // The window's selected text, as ctrl-c copies it.
  std::string selected;
  // For each drawn label's text: the window x of each of its character
  // boundaries on its first row (one more than its characters), and the
  // window y of that row's middle.
  std::map<std::string, std::vector<float>> boundaries;
  std::map<std::string, float> middles;
  // The dialog and the sheet, and the scopes of the participants.
  SelectionLayersSnapshot layers;
  // How far the rows' scroll area and the text view have scrolled down.
  float rows_scrolled = 0;
  float reader_scrolled = 0;
  // The "Simulated touch" switch is on.
  bool simulated_touch = false;
};

fendrel::AnyView make_selection_view(fendrel::App& app);
// Turns the "Simulated touch" switch of the selection view `root` on or off,
// as a click on it does; nothing for another view.
void set_selection_view_touch(const fendrel::AnyView& root, bool on, fendrel::App& app);
// None when the root is not the selection view.
std::optional<SelectionViewSnapshot> selection_view_snapshot(fendrel::Window& window, fendrel::App& app,
                                                             const fendrel::AnyView& root);

}  // namespace fendrel_base::gallery
