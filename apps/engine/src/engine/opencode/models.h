// The model catalogue of an OpenCode installation: there is no command that
// prints it, so a throw-away server is started in the folder under check,
// asked through the relay until its list is stable, and ended again.
#pragma once

#include <filesystem>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/opencode/settings.h"
#include "engine/process/owned_child.h"

namespace engine::opencode {

inline constexpr std::string_view k_probe_exited = "OpenCode exited during the check.";

// Starts `command` (the probe command of the folder) as a server and returns
// the array of models it lists, once two listings in a row agree or, for any
// list, once the settle limit has passed since the server became reachable.
// Otherwise the failure's text: the server's last output line when it ended
// before answering. The server's whole process group is ended on return.
// Must run on a runtime task.
boost::asio::awaitable<Result<json::Value>> models(process::Command command, std::filesystem::path folder,
                                                   std::shared_ptr<const Settings> settings);

}  // namespace engine::opencode
