// The `selection` view's layers over its page: a dialog, and a side sheet
// that opens a dialog of its own, each holding selectable text in a
// selection scope of its own, so that a drag in a layer never runs into the
// page behind it and a drag on the page never reaches a layer.
//
// The base dialog and sheet know nothing of scopes. The component library's
// dialog, sheet and window root will: each layer takes a new scope when it
// opens and wraps its content in the scope marker, and the root activates
// the scope of the layer on top. Until they exist the gallery does all of
// this itself, the same way: opening a layer takes a new scope, activates
// the top layer's scope and clears the selection; closing one clears a
// selection left in it and activates the scope of the layer now on top.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fendrel/element/any_element.h"
#include "fendrel/elements/div.h"
#include "fendrel/entity/entity.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_base::gallery {

// The texts the layers show.
inline constexpr const char* k_selection_dialog_text = "Text in the dialog stays in the dialog.";
inline constexpr const char* k_selection_sheet_text = "Text in the side sheet.";
inline constexpr const char* k_selection_sheet_dialog_text = "Text over the sheet.";

// Which layers are open and the scopes they took, read by tests; 0 stands
// for none. Plain value.
struct SelectionLayersSnapshot {
  bool dialog_open = false;
  bool sheet_open = false;
  bool sheet_dialog_open = false;
  std::uint64_t dialog_scope = 0;
  std::uint64_t sheet_scope = 0;
  std::uint64_t sheet_dialog_scope = 0;
  // The window's active scope.
  std::uint64_t active_scope = 0;
  // The scope each registered participant's text belongs to.
  std::map<std::string, std::uint64_t> scopes;
};

// The layers' state. Main-thread-only, an entity's state.
struct SelectionLayers;

fendrel::Entity<SelectionLayers> make_selection_layers(fendrel::App& app);
// The buttons that open the dialog ("Open selection dialog") and the sheet
// ("Open selection sheet").
fendrel::Div selection_layer_openers(const fendrel::Entity<SelectionLayers>& layers, fendrel::App& app);
// The layers, for the end of the page: the dialog (drawn only while open)
// and, while it is open, the sheet.
std::vector<fendrel::AnyElement> selection_layer_elements(const fendrel::Entity<SelectionLayers>& layers,
                                                          fendrel::Window& window, fendrel::App& app);
SelectionLayersSnapshot selection_layers_snapshot(const fendrel::Entity<SelectionLayers>& layers,
                                                  fendrel::Window& window, fendrel::App& app);

}  // namespace fendrel_base::gallery
