// The state of one text input of any kind: a single-line input, a text area
// or a code editor, named by its kind and a weak handle of its
// `InputBaseState`. The window's component state keeps the one that last
// reported having keyboard focus in this form.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "fendrel/entity/entity.h"

namespace fendrel_base::input {
struct InputMode;
struct TextareaMode;
struct EditorMode;
template <class M>
class InputBaseState;
}  // namespace fendrel_base::input

namespace fendrel_component::input {

// Which of the three input kinds an `AnyInputState` names, in the order of
// its forms.
enum class InputKind : std::uint8_t {
  Input = 0,
  Textarea = 1,
  Editor = 2,
};

// Plain value. Holds its input weakly: it never keeps an input alive, and
// two values name the same input when they are of the same kind and hold
// the same entity, whether or not that entity still lives.
class AnyInputState {
 public:
  using Input = fendrel::WeakEntity<fendrel_base::input::InputBaseState<fendrel_base::input::InputMode>>;
  using Textarea = fendrel::WeakEntity<fendrel_base::input::InputBaseState<fendrel_base::input::TextareaMode>>;
  using Editor = fendrel::WeakEntity<fendrel_base::input::InputBaseState<fendrel_base::input::EditorMode>>;

  explicit AnyInputState(Input input) : m_state(std::move(input)) {}
  explicit AnyInputState(Textarea textarea) : m_state(std::move(textarea)) {}
  explicit AnyInputState(Editor editor) : m_state(std::move(editor)) {}

  InputKind kind() const { return static_cast<InputKind>(m_state.index()); }
  fendrel::EntityId entity_id() const {
    return std::visit([](const auto& weak) { return weak.entity_id(); }, m_state);
  }

  // The weak handle when the input is of mode M; none for another kind.
  template <class M>
  std::optional<fendrel::WeakEntity<fendrel_base::input::InputBaseState<M>>> as() const {
    using Weak = fendrel::WeakEntity<fendrel_base::input::InputBaseState<M>>;
    if (const Weak* weak = std::get_if<Weak>(&m_state))
      return *weak;
    return std::nullopt;
  }

  friend bool operator==(const AnyInputState& a, const AnyInputState& b) {
    return a.kind() == b.kind() && a.entity_id() == b.entity_id();
  }

 private:
  std::variant<Input, Textarea, Editor> m_state;
};

}  // namespace fendrel_component::input
