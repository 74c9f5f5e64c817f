// The operations that later parts of the panel fill in. Until then each one
// records its call (name and arguments, never a request's, question's or
// answer's text) in `Ai::stand_in_log` and answers the neutral value, so the
// panel runs and a test can see which of them a turn reached. Each owner
// moves its operations into its own module and deletes them here.
#include <string>
#include <utility>

#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/requests/pending_input.h"
#include "desktop/ai/timeline/timeline.h"
#include "desktop/ai/usage/limit.h"
#include "desktop/ai/work/work.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/list.h"
#include "fendrel/window/window.h"
#include "fendrel_component/theme/theme.h"
#include "tavrolith_ui/components/controls.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;

// The log is bounded: a long session keeps its latest calls only.
constexpr std::size_t k_stand_in_log_limit = std::size_t{1} << 16;

void record_stand_in(std::string call) {
  std::vector<std::string>& log = Ai::stand_in_log();
  if (log.size() >= k_stand_in_log_limit)
    log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(k_stand_in_log_limit / 2));
  log.push_back(std::move(call));
}

std::string flag(bool value) { return value ? "true" : "false"; }

}  // namespace

std::vector<std::string>& Ai::stand_in_log() {
  static std::vector<std::string> log;
  return log;
}

// Transcript and details.

fendrel::AnyElement messages::edit_preview(fendrel::SharedString key, std::optional<Preview> preview,
                                           fendrel_component::button::Button button) {
  record_stand_in("messages::edit_preview(" + std::string(key.view()) + ", " + flag(preview.has_value()) + ")");
  return fendrel::into_any_element(std::move(button));
}

}  // namespace desktop::ai
