// The notices a window raises by itself: the crash of the last run, the
// hang the watchdog recorded, and the agent threads that want attention.
//
// Threading: main-thread-only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/ai/run_state.h"
#include "desktop/watchdog/watchdog.h"
#include "fendrel/executor/channel.h"
#include "fendrel_component/notification/notification.h"

namespace desktop::ai {
class Ai;
}  // namespace desktop::ai

namespace desktop::shell {

struct Desktop;

// The markers of the start-up notices.
struct CrashNotice {};
struct HangNotice {};
struct ProjectsFileNotice {};
struct SettingsFileNotice {};
struct ReadOnlyFolderNotice {};
struct SharedFolderNotice {};

inline constexpr const char* k_projects_title = "Could not read saved projects";
inline constexpr const char* k_projects_kept =
    "projects.json has been left unchanged. Tabs and recent folders will not be saved until it is mended or moved "
    "aside.";
inline constexpr const char* k_projects_aside_id = "projects-move-aside";
inline constexpr const char* k_projects_aside_label = "Move aside";
inline constexpr const char* k_projects_aside_suffix = ".unreadable";

inline constexpr const char* k_settings_title = "Could not read settings";
inline constexpr const char* k_settings_kept =
    "settings.json has been left unchanged. The default settings are used, and changes made in this window will not "
    "be saved.";

inline constexpr const char* k_read_only_title = "The data folder cannot be written";
inline constexpr const char* k_read_only_kept =
    "Settings, tabs, chats and logs of this run will not be saved. Make the folder writable, then restart "
    "Tavrolith.";
inline constexpr const char* k_shared_title = "Tavrolith is already running on this data folder";
inline constexpr const char* k_shared_kept =
    "Changes made in both can overwrite each other, and this window stops saving chats once the other saves. Close "
    "one of them.";

inline constexpr const char* k_crash_title = "Tavrolith closed after an error last time";
inline constexpr const char* k_crash_message = "Its details are in crash.log.";
inline constexpr const char* k_crash_show_id = "crash-log-show";
inline constexpr const char* k_crash_show_label = "Show log";
inline constexpr const char* k_attention_open_label = "Open";

// The message and the type of an attention notice about a thread in `state`.
const char* attention_message(ai::RunState state);
fendrel_component::notification::NotificationType attention_type(ai::RunState state);
// "ai-attention-open-7".
std::string attention_open_id(std::uint64_t thread);
// The key of the notice about thread `thread` of `project`: "/src/api#7".
std::string attention_key(const std::filesystem::path& project, std::uint64_t thread);

// The crash notice: "Show log" dismisses it and reveals `crash_log`.
fendrel_component::notification::Notification crash_notice(std::filesystem::path crash_log);
// The hang notice: the watchdog's text, no title, no type; it hides by
// itself.
fendrel_component::notification::Notification hang_notice(std::string text);

// The notice about a settings.json that could not be read: the look fell
// back to the defaults, which would otherwise pass for lost settings.
fendrel_component::notification::Notification unreadable_settings_notice();
// What the start finds of the data folder.
struct DataFolderState {
  // The folder cannot be written (its permissions, a read-only mount).
  bool read_only = false;
  // Another program holds the folder: another Tavrolith started on it.
  bool shared = false;
};
// Makes `folder` with its parents when it is missing, then takes, for the
// rest of the run, this process's hold on it (an advisory lock on the folder
// itself, which goes with the process however it ends, so a crash leaves
// nothing to clean up) and says whether another program holds it already
// and whether the folder can be written. A second
// call for the same folder in the same process finds it held by itself. A
// folder that cannot be made is found read-only, and held by nobody.
DataFolderState take_data_folder(const std::filesystem::path& folder);
// The notices of `state`, each when it holds: the folder's path and what
// cannot be kept.
std::vector<fendrel_component::notification::Notification> data_folder_notices(const std::filesystem::path& folder,
                                                                               DataFolderState state);

// Shows `notice` in the window once the window is drawn, detached.
void show_start_notice(fendrel_component::notification::Notification notice, fendrel::Window& window,
                       fendrel::Context<Desktop>& cx);

// Application global: the clocks the first window's watchdog runs on; a
// test sets it to run the watchdog under the test dispatcher.
struct WatchdogClocks {
  watchdog::Clocks clocks;
};

// Starts, detached in the window, the task that shows the watchdog's text.
void start_hang_notice(fendrel::Receiver<std::string> hang, fendrel::Window& window, fendrel::Context<Desktop>& cx);
// Starts, detached in the window, the task that takes the last run's crash
// marker on the background executor and shows the crash notice.
void start_crash_notice(fendrel::Window& window, fendrel::Context<Desktop>& cx);

// Whether an attention event about the thread at `index` of `panel` (the
// panel of `project`) raises a notice: not while the user looks at that very
// thread in the agent page of the active tab.
bool attention_wanted(const Desktop& desktop, const std::filesystem::path& project, const ai::Ai& panel,
                      std::size_t index);

}  // namespace desktop::shell
