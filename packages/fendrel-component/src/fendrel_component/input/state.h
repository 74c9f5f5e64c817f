// The one handle through which the input element and its callbacks reach the
// state of a single-line input, a text area or a code editor without knowing
// which of the three it is, and the window's record of the focused input.
//
// Every setter that the input element applies on every frame either
// compares first and redraws only on a change, or never redraws, so that
// re-applying unchanged options costs no frame.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "fendrel/a11y/a11y_node.h"
#include "fendrel/app/app.h"
#include "fendrel/entity/entity.h"
#include "fendrel/geometry/edges.h"
#include "fendrel/geometry/point.h"
#include "fendrel/style/text_style.h"
#include "fendrel/window/focus.h"
#include "fendrel_base/input/base/layout_mode.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/touch_selection.h"
#include "fendrel_component/input/any_input_state.h"

namespace fendrel {
class Window;
}  // namespace fendrel

namespace fendrel_component::input {

using fendrel_base::input::EditorMode;
using fendrel_base::input::InputBaseState;
using fendrel_base::input::InputMode;
using fendrel_base::input::TextareaMode;

using InputContextMenuHandler = fendrel_base::input::InputContextMenuHandler;
using TokenRenderer = fendrel_base::input::InlineTokenPresentation::Render;
using TokenClickHandler = fendrel_base::input::InlineTokenPresentation::OnClick;

class WeakTextInputState;

// Plain value: a counted handle of exactly one state entity with its kind.
// Copies address the same state. Threading: main-thread-only.
class TextInputState {
 public:
  using Input = fendrel::Entity<InputBaseState<InputMode>>;
  using Textarea = fendrel::Entity<InputBaseState<TextareaMode>>;
  using Editor = fendrel::Entity<InputBaseState<EditorMode>>;

  TextInputState(Input input) : m_state(std::move(input)) {}           // NOLINT(google-explicit-constructor)
  TextInputState(Textarea textarea) : m_state(std::move(textarea)) {}  // NOLINT(google-explicit-constructor)
  TextInputState(Editor editor) : m_state(std::move(editor)) {}        // NOLINT(google-explicit-constructor)

  InputKind kind() const { return static_cast<InputKind>(m_state.index()); }
  fendrel::EntityId entity_id() const {
    return std::visit([](const auto& entity) { return entity.entity_id(); }, m_state);
  }
  // False for a handle whose entity is gone (a moved-from handle): the
  // element over it draws nothing and no operation may be called.
  bool alive() const;
  // `f(const Entity<InputBaseState<M>>&)` for the held form; its result.
  template <class F>
  decltype(auto) visit(F&& f) const {
    return std::visit(std::forward<F>(f), m_state);
  }
  // The held handle when the state is of mode M.
  template <class M>
  const fendrel::Entity<InputBaseState<M>>* as() const {
    return std::get_if<fendrel::Entity<InputBaseState<M>>>(&m_state);
  }
  // The uncounted form, for callbacks that an element leaves in the frame:
  // they must not keep the state alive once its owner dropped it.
  WeakTextInputState downgrade() const;

  // -------------------------------------------------------------------
  // Changing operations: one update of the held entity each

  // The whole text, even in a disabled or read-only input.
  void replace_all(std::string text, fendrel::Window& window, fendrel::App& app) const;
  // The primary selection from `selection`'s anchor to its focus, in
  // characters (clamped to the text): a caret when they are equal, else the
  // range between them as the only selection.
  void set_a11y_selection(fendrel::A11yTextSelection selection, fendrel::Window& window, fendrel::App& app) const;
  // The primary selection's text (the caret's empty one) replaced by
  // `text`, one undo step; refused while disabled or read-only.
  void replace_selection(std::string_view text, fendrel::Window& window, fendrel::App& app) const;
  // Empties the text (cursor, scroll and highlighting reset), even in a
  // disabled or read-only input.
  void clean(fendrel::Window& window, fendrel::App& app) const;
  void focus(fendrel::Window& window, fendrel::App& app) const;
  // The input's own copy, cut or paste, on its selection as it stands.
  void clipboard_command(fendrel::A11yTextCommand command, fendrel::Window& window, fendrel::App& app) const;
  // Redraw only when the flag changes; a read-only input leaves replace
  // mode. A code editor also closes its menus when either becomes true.
  void set_disabled(bool disabled, fendrel::App& app) const;
  void set_readonly(bool readonly, fendrel::App& app) const;
  // Single-line inputs only, redrawing on a change; text areas and code
  // editors keep the alignment they were made with.
  void set_text_align(fendrel::TextAlign align, fendrel::App& app) const;
  // Flips the masked flag and redraws, in every mode.
  void toggle_masked(fendrel::Window& window, fendrel::App& app) const;
  // Stored without a redraw.
  void set_editor_style(fendrel_base::input::InputEditorStyle style, fendrel::App& app) const;
  void set_editor_paddings(fendrel::Edges<fendrel::Pixels> paddings, fendrel::App& app) const;
  // The three replace what the state held; `secure` makes tokens inert
  // (neither clicked nor placed), as in a password field. No redraw.
  void install_token_presentation(std::shared_ptr<const TokenRenderer> render,
                                  std::shared_ptr<const TokenClickHandler> on_click, bool secure,
                                  fendrel::App& app) const;
  // Installed only into a code editor's layout that has no factory yet; the
  // first one stays. No redraw.
  void ensure_highlighter_factory(std::shared_ptr<const fendrel_base::input::HighlighterFactory> factory,
                                  fendrel::App& app) const;
  // Replaces the handler a right click calls; no redraw.
  void on_context_menu(std::shared_ptr<const InputContextMenuHandler> handler, fendrel::App& app) const;
  // Hides a shown touch edit menu (redraws); nothing when it is hidden.
  void close_edit_menu(fendrel::App& app) const;
  void select_all_from_edit_menu(fendrel::Window& window, fendrel::App& app) const;
  // A handle of the touch selection taken, moved and let go. Nothing while
  // no touch selection is shown (begin) or no handle is held (the others).
  // A single-line input follows the finger along x only.
  void begin_edge_drag(fendrel_base::SelectionEdge edge, fendrel::Point<fendrel::Pixels> position,
                       fendrel::App& app) const;
  void update_edge_drag(fendrel::Point<fendrel::Pixels> position, fendrel::App& app) const;
  void end_edge_drag(fendrel::App& app) const;

  // What the input element applies on every frame, in its order: the token
  // presentation, the highlighter factory (kept when one is installed), the
  // editor style, the paddings, the disabled and read-only flags, the
  // alignment and the context-menu handler, each with the effect of its own
  // operation above, all in one update of the entity; then the
  // presentation as they left it.
  struct FrameOptions {
    std::shared_ptr<const TokenRenderer> token_renderer;
    std::shared_ptr<const TokenClickHandler> on_token_click;
    bool secure = false;
    std::shared_ptr<const fendrel_base::input::HighlighterFactory> highlighter_factory;
    fendrel_base::input::InputEditorStyle editor_style;
    // Multi-line states: top and bottom, right, and left (a code editor's
    // at most its own limit); single-line states get none.
    fendrel::Pixels padding_y;
    fendrel::Pixels padding_x;
    fendrel::Pixels code_editor_left_limit{6};
    bool disabled = false;
    bool readonly = false;
    fendrel::TextAlign text_align = fendrel::TextAlign::Left;
    std::shared_ptr<const InputContextMenuHandler> context_menu_handler;
  };
  fendrel_base::input::InputPresentation apply_frame_options(FrameOptions options, fendrel::App& app) const;

  // -------------------------------------------------------------------
  // Reading: the entity read in place; never from inside its own update

  fendrel_base::input::InputPresentation presentation(const fendrel::App& app) const;
  fendrel_base::input::InputContextMenuCapabilities context_menu_capabilities(const fendrel::App& app) const;
  std::optional<fendrel_base::touch_selection::TouchSelectionSnapshot> touch_selection(const fendrel::App& app) const;
  // The first selection covers the whole text (true for an empty text).
  bool is_all_selected(const fendrel::App& app) const;
  // Valid until the application is next updated.
  const fendrel_base::input::Rope& text(const fendrel::App& app) const;
  // Moves on with every edit of the text.
  std::uint64_t edit_version(const fendrel::App& app) const;
  // The primary selection in characters of the text, for assistive
  // technology.
  fendrel::A11yTextSelection a11y_selection(const fendrel::App& app) const;
  // A new handle of the state's own focus handle.
  fendrel::FocusHandle focus_handle(const fendrel::App& app) const;

 private:
  std::variant<Input, Textarea, Editor> m_state;
};

// Plain value: an uncounted handle of one state entity. Threading:
// main-thread-only.
class WeakTextInputState {
 public:
  explicit WeakTextInputState(const TextInputState& state)
      : m_state(state.visit([](const auto& entity) -> Weak { return entity.downgrade(); })) {}

  // The counted handle while the state lives; none once it was released.
  std::optional<TextInputState> upgrade() const {
    return std::visit(
        [](const auto& weak) -> std::optional<TextInputState> {
          if (auto strong = weak.upgrade())
            return TextInputState(std::move(*strong));
          return std::nullopt;
        },
        m_state);
  }

 private:
  using Weak = std::variant<fendrel::WeakEntity<InputBaseState<InputMode>>,
                            fendrel::WeakEntity<InputBaseState<TextareaMode>>,
                            fendrel::WeakEntity<InputBaseState<EditorMode>>>;
  Weak m_state;
};

inline WeakTextInputState TextInputState::downgrade() const { return WeakTextInputState(*this); }

// Keeps the window's record of the focused input current for `state`:
// recorded while its own focus handle is the window's focused one (focus on
// something inside it does not count), forgotten when it is the one recorded
// and no longer has focus. A window without the component state records
// nothing.
void sync_focused_input_registry(const AnyInputState& state, fendrel::Window& window, fendrel::App& app);
void sync_focused_input_registry(const TextInputState& state, fendrel::Window& window, fendrel::App& app);

}  // namespace fendrel_component::input
