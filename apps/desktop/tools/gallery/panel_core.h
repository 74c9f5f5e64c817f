// The gallery view "panel-core": an agent panel over the fake engine, fed a
// recorded script of the engine's envelopes and drawn as the panel draws
// itself.
#pragma once

#include <filesystem>
#include <vector>

#include "base/result.h"
#include "engine/protocol/envelope.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::gallery {

// The window-filling frame a gallery's agent panel sits in: the window's
// colour, the kit's text style and 16 px of padding, a flex box.
fendrel::Div panel_frame(const fendrel::App& app);

// The same frame without padding, its children in a column.
fendrel::Div view_column(const fendrel::App& app);

// One envelope per line of `file`; blank lines are skipped. A line that does
// not read fails the whole script, naming the line.
base::Result<std::vector<engine::protocol::Envelope>> read_envelope_script(const std::filesystem::path& file);

// The panel of a sample project. The threads the script speaks to are made
// and their turns started as sending a message would; the script then goes
// to the panel's page, and the panel's pump applies it.
fendrel::AnyView make_panel_core(std::vector<engine::protocol::Envelope> script, fendrel::Window& window,
                                 fendrel::App& app);

}  // namespace desktop::gallery
