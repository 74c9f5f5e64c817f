// Effects: the named factories that drivers build their lists with.
#include "engine/providers/effect.h"

namespace engine::providers {

Effect Effect::write(json::Value value) { return Effect(Write{std::move(value)}); }

Effect Effect::event(protocol::Event event) { return Effect(Event{std::move(event)}); }

Effect Effect::status(std::string text) { return Effect(Status{std::move(text)}); }

}  // namespace engine::providers
