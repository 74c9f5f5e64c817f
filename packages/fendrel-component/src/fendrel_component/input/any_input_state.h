// The state of one text input of any kind: a single-line input, a text area,
// a code editor or a one-time-code input, named by its kind and a weak
// handle of its state. The window's component state keeps the one that last
// reported having keyboard focus in this form.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "fendrel/entity/entity.h"
#include "fendrel/window/focus.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel_base::otp_input {
class OtpState;
}  // namespace fendrel_base::otp_input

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
  Otp = 3,
};

class TextInputState;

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
  using Otp = fendrel::WeakEntity<fendrel_base::otp_input::OtpState>;

  explicit AnyInputState(Editor editor) : m_state(std::move(editor)) {}
  explicit AnyInputState(Otp otp) : m_state(std::move(otp)) {}
  // The same form as `state`, naming the same entity.
  explicit AnyInputState(const TextInputState& state);

  InputKind kind() const { return static_cast<InputKind>(m_state.index()); }
  fendrel::EntityId entity_id() const {
    return std::visit([](const auto& weak) { return weak.entity_id(); }, m_state);
  }

  // A new handle of the held state's focus handle; none once that state is
  // gone.
  std::optional<fendrel::FocusHandle> focus_handle(const fendrel::App& app) const;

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
  std::variant<Input, Textarea, Editor, Otp> m_state;
};

}  // namespace fendrel_component::input
