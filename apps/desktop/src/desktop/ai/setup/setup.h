// The shell words of the agents' set-up: quoting a text for a POSIX shell,
// and the command line that signs a provider's command-line program in.
// Every command the program types into a terminal quotes through here, so
// there is one quoting to get right.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/protocol/options.h"
#include "engine/protocol/setup.h"
#include "fendrel/elements/div.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai {
class Ai;
}  // namespace desktop::ai

namespace desktop::ai::setup {

// `text` in POSIX single quotes, each `'` inside written as `'\''`; the
// bytes go through unchanged, valid UTF-8 or not. None for a text holding
// NUL, a line feed or a carriage return: typed into a terminal, those would
// end the command line early or could not be typed at all.
std::optional<std::string> shell_quote(std::string_view text);

// The program named in a provider's sign-in command ("cursor-agent" for
// Cursor).
std::string_view sign_in_program(engine::protocol::Provider provider);

// The shell command that signs `provider`'s program in: "pi" for Pi and
// "cursor-agent login" for Cursor always; for the others the program (or
// the quoted `path` of the found executable) and "auth login" (Claude Code,
// OpenCode) or "login". None when the path cannot be quoted.
std::optional<std::string> login_command(engine::protocol::Provider provider,
                                         const std::optional<std::filesystem::path>& path);

// Installation, login, compatibility and connection all passed; unknown
// counts as not passed.
bool all_passed(const engine::protocol::ProviderStatus& status);

// The address of the provider's official setup guide (https), or empty
// when no address is known for it.
std::string_view guide_address(engine::protocol::Provider provider);

// The note under a provider's "Install and sign in" group.
std::string_view provider_note(engine::protocol::Provider provider);

// An address the program hands to the browser: http or https only.
bool web_address(std::string_view url);

// One row of the Checks group: the state's icon, the name with the detail
// under it, and the state's word.
fendrel::Div check_row(std::string name, const engine::protocol::CheckResult& result,
                       const tavrolith_ui::theme::Palette& palette);

// One row of the Antigravity box: title and detail, and the optional button.
fendrel::Div action_row(std::string title, std::string detail, std::optional<fendrel::AnyElement> button,
                        const tavrolith_ui::theme::Palette& palette);

}  // namespace desktop::ai::setup
