// The engine events of the whole panel: connection, checks, commands, forks
// and rewinds, outside sessions, sign-ins, accounts and plan limits.
#include <type_traits>
#include <variant>

#include "desktop/ai/ai.h"

namespace desktop::ai {

bool Ai::apply_panel_event(engine::protocol::Envelope& envelope, fendrel::Window&, Cx&) {
  namespace event = engine::protocol::event;
  return std::visit(
      []<class E>(const E&) {
        return std::is_same_v<E, event::Connection> || std::is_same_v<E, event::CapabilitiesChecked> ||
               std::is_same_v<E, event::ProvidersChecked> || std::is_same_v<E, event::ProviderCheckFailed> ||
               std::is_same_v<E, event::Commands> || std::is_same_v<E, event::Forked> ||
               std::is_same_v<E, event::Rewound> || std::is_same_v<E, event::SessionsListed> ||
               std::is_same_v<E, event::SessionOpened> || std::is_same_v<E, event::SignInUrl> ||
               std::is_same_v<E, event::ProviderActionDone> || std::is_same_v<E, event::AccountSignIn> ||
               std::is_same_v<E, event::AccountChecked> || std::is_same_v<E, event::LimitsRead>;
      },
      envelope.event);
}

}  // namespace desktop::ai
