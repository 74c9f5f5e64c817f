// The folder check before a turn and the change report after it.
#include <fstream>

#include <gtest/gtest.h>

#include "engine/server/turn_changes.h"
#include "runtime/runtime_fixture.h"
#include "support/temp_folder.h"

namespace engine::server {
namespace {

namespace fs = std::filesystem;
using runtime::test::run_guarded;

class TurnChangesTest : public ::testing::Test {
 protected:
  Result<void> check(fs::path folder) {
    // Two results are nested here: the outer one says whether the coroutine ran to its end, the
    // inner one is the verdict of check_directory. A coroutine that did not end is reported as a
    // test failure and then turned into an ordinary failure, so callers have one result to look
    // at.
    runtime::JoinResult<Result<void>> checked = run_guarded(m_runtime, check_directory(std::move(folder)));
    EXPECT_TRUE(checked);
    return checked.value_or(failure("the check did not end"));
  }

  runtime::Runtime m_runtime;
  test::TempFolder m_temp;
};

TEST_F(TurnChangesTest, OnlyAnAbsolutePathToAFolderIsUsable) {
  fs::create_directories(m_temp.path() / "project");
  std::ofstream(m_temp.path() / "file.txt") << "x";
  fs::create_directory_symlink(m_temp.path() / "project", m_temp.path() / "link");

  EXPECT_TRUE(check(m_temp.path() / "project"));
  EXPECT_TRUE(check(m_temp.path() / "link")) << "a link to a folder is followed";
  // The last entry names a folder that was created above, but only relative to the temporary
  // folder, so it has to be refused for not being absolute.
  const fs::path unusable[] = {m_temp.path() / "file.txt", m_temp.path() / "missing", "", "project"};
  for (const fs::path& path : unusable) {
    Result<void> checked = check(path);
    ASSERT_FALSE(checked) << path;
    EXPECT_EQ(checked.error().message, "The conversation's working folder is unavailable: " + path.string() +
                                           ". Restore it before continuing; no other folder was used.");
  }
}

TEST_F(TurnChangesTest, ARelativePathFailsEvenWhenItExistsHere) {
  // The working directory belongs to the whole process. It is put back before the expectation, so
  // later tests start from the usual place whatever the outcome; the check has already finished by
  // then.
  fs::path here = fs::current_path();
  fs::current_path(m_temp.path());
  fs::create_directories("relative");
  Result<void> checked = check("relative");
  fs::current_path(here);
  EXPECT_FALSE(checked);
}

// The byte 0xFF never occurs in UTF-8, so the message shows U+FFFD (EF BF BD) in its place. The
// folder is never created, which is what makes the check fail; the full stop in the searched text
// pins the replacement to the end of the path.
TEST_F(TurnChangesTest, AFolderNameThatIsNotUtf8IsShownLossily) {
  Result<void> checked = check(m_temp.path() / "bad\xff");
  ASSERT_FALSE(checked);
  EXPECT_NE(checked.error().message.find("bad\xEF\xBF\xBD."), std::string::npos) << checked.error().message;
}

TEST_F(TurnChangesTest, EveryCaptureIsReportedOnceEvenWithoutChanges) {
  fs::path project = m_temp.path() / "project";
  fs::create_directories(project);
  // Room for eight envelopes, though one is expected: a repeated report would fit in the channel
  // and be caught by the last try_recv instead of holding up the turn.
  auto [sender, receiver] = runtime::bounded<protocol::Envelope>(8);
  // The coroutine reaches the moved sender through the lambda object, so the lambda is kept in a
  // named variable that outlives the run.
  auto turn = [&, sender = std::move(sender)]() mutable -> boost::asio::awaitable<void> {
    std::optional<changes::TurnCapture> slot;
    co_await finish_changes(slot, sender, protocol::ChatId{1, 2}, 3);  // nothing to report
    changes::TurnCapture capture = co_await changes::TurnCapture::start(project);
    slot.emplace(std::move(capture));
    co_await finish_changes(slot, sender, protocol::ChatId{1, 2}, 3);
    co_await finish_changes(slot, sender, protocol::ChatId{1, 2}, 3);  // already reported
  };
  ASSERT_TRUE(run_guarded(m_runtime, turn()));
  runtime::TryRecvResult<protocol::Envelope> only = receiver.try_recv();
  ASSERT_TRUE(only);
  EXPECT_EQ(only->chat, (protocol::ChatId{1, 2}));
  EXPECT_EQ(only->turn, 3u);
  const auto* changes = std::get_if<protocol::event::Changes>(&only->event);
  ASSERT_NE(changes, nullptr);
  // The project did not change during the capture, yet the event arrives, with an empty file list.
  EXPECT_TRUE(changes->changes.files.empty());
  EXPECT_FALSE(receiver.try_recv());
}

TEST_F(TurnChangesTest, AClosedChannelDropsTheReport) {
  fs::path project = m_temp.path() / "project";
  fs::create_directories(project);
  auto [sender, receiver] = runtime::bounded<protocol::Envelope>(1);
  // Assigning an empty receiver destroys the one that was bound, which closes the channel before
  // the turn starts.
  receiver = runtime::Receiver<protocol::Envelope>();
  auto turn = [&, sender = std::move(sender)]() mutable -> boost::asio::awaitable<bool> {
    std::optional<changes::TurnCapture> slot;
    changes::TurnCapture capture = co_await changes::TurnCapture::start(project);
    slot.emplace(std::move(capture));
    co_await finish_changes(slot, sender, protocol::ChatId{1, 2}, 3);
    // The slot must end up empty although nobody could receive the report; a capture left behind
    // would still look unreported to the next call.
    co_return !slot.has_value();
  };
  runtime::JoinResult<bool> ended = run_guarded(m_runtime, turn());
  ASSERT_TRUE(ended);
  EXPECT_TRUE(*ended);
}

}  // namespace
}  // namespace engine::server
