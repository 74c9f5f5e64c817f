// The message of the diagnostic under the pointer of a code editor, next to
// the text it covers, framed and tinted in its severity's colours.
#pragma once

#include <memory>

#include "fendrel/app/context.h"
#include "fendrel/element/any_element.h"
#include "fendrel/entity/entity.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/editor/diagnostics.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::input::diagnostic_popover {

using fendrel_base::input::DiagnosticEntry;
using fendrel_base::input::EditorMode;
using fendrel_base::input::InputBaseState;
using EditorState = InputBaseState<EditorMode>;

// One per shown diagnostic: another diagnostic, even one with the same
// text, gets a new popover. Never keeps its editor alive. Main-thread-only.
class DiagnosticPopover {
 public:
  // A popover over a copy of `entry`, anchored in `editor`.
  static fendrel::Entity<DiagnosticPopover> make(const DiagnosticEntry& entry,
                                                 const fendrel::Entity<EditorState>& editor, fendrel::App& app);

  const std::shared_ptr<const DiagnosticEntry>& diagnostic() const { return m_diagnostic; }

  // Nothing once the editor is gone.
  fendrel::AnyElement render(fendrel::Window& window, fendrel::Context<DiagnosticPopover>& cx);

 private:
  DiagnosticPopover(fendrel::WeakEntity<EditorState> editor, std::shared_ptr<const DiagnosticEntry> diagnostic)
      : m_editor(std::move(editor)), m_diagnostic(std::move(diagnostic)) {}

  fendrel::WeakEntity<EditorState> m_editor;
  std::shared_ptr<const DiagnosticEntry> m_diagnostic;
};

}  // namespace fendrel_component::input::diagnostic_popover
