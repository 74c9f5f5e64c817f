// The searchable list's key bindings, bound once at start-up.
#pragma once

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel_component::list::list {

// Binds escape, enter, secondary-enter, up and down in the "List" context.
void init(fendrel::App& app);

}  // namespace fendrel_component::list::list
