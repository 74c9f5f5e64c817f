// The real program under a private X server in a glass look that a picture
// background brings (a preset other than the kit's own, a picture, a zoom
// of 110 %): the project menu shows its rows on its frosted card, and the
// continue question covers the transcript behind it, a table and a prompt's
// bubble among it.
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/sidebar_window.h"
#include "background_pictures.h"
#include "desktop/ai/storage/database.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"

namespace desktop {
namespace {

namespace pics = shell::background_test;
namespace storage = ai::storage;
using desktop::testing::SidebarShot;
using desktop::testing::SidebarWindowRun;

// A flat, dark picture: the glass over it is one even shade, so any bright
// pixel on a card is something drawn on it.
constexpr pics::Rgba k_glass_picture{34, 30, 52};

// The settings of the look: Tokyo Night, dark, 110 %, the picture behind
// the window.
std::string glass_look(const std::filesystem::path& picture) {
  return R"({"theme": "tokyo_night", "dark": true, "zoom_percent": 110, "background": ")" + picture.string() +
         R"(", "onboarding": {"step": "done", "outcome": "completed"}})";
}

struct GlassLook {
  desktop::testing::TempState state;
  std::filesystem::path project = state.root() / "work" / "api";
  std::filesystem::path picture = state.root() / "flat.jpg";

  explicit GlassLook(std::string_view mode = "Ai") {
    std::filesystem::create_directories(project);
    pics::write(picture, pics::jpeg(320, 200, pics::flat(320, 200, k_glass_picture)));
    desktop::testing::write_one_tab(state.data(), project, mode, glass_look(picture));
  }
  std::map<std::string, std::string> environment() const { return {}; }

  // One thread that was running when the program ended, so that the start
  // asks whether to continue it, over a transcript of `messages`.
  void interrupted(std::vector<storage::SavedMessage> messages) {
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    storage::SavedThread running;
    running.id = 1;
    running.title = "Count the fruit";
    running.named = true;
    running.created = running.activity = now - 600;
    running.provider = engine::protocol::Provider::Claude;
    running.busy = true;
    running.status = "Counting";
    running.turn = 1;
    running.session_id = "fake-session-1";
    running.last_submission = ai::queue::Draft{"Count the fruit", {}, std::nullopt, {}};
    running.messages = storage::Shared<storage::SavedMessage>(std::move(messages));
    storage::Snapshot snapshot;
    snapshot.threads = {running};
    snapshot.active = 1;
    snapshot.next_id = 2;
    snapshot.imports_settled = true;
    ASSERT_TRUE(storage::database::save(state.data() / "conversations.sqlite3", project.native(), 0, snapshot,
                                        std::nullopt)
                    .has_value());
  }
};

storage::SavedMessage glass_message(ai::Role role, std::string text) {
  return storage::SavedMessage{role, fendrel::SharedString(std::move(text)), {}, {}, 1767000000, 1767000000};
}

// Pixels of the rectangle that stand out brightly from the glass: text and
// icons in the dark look.
int glass_ink(const SidebarShot& shot, int left, int top, int width, int height) {
  int ink = 0;
  for (int y = std::max(top, 0); y < std::min(top + height, shot.image.height); ++y)
    for (int x = std::max(left, 0); x < std::min(left + width, shot.image.width); ++x)
      ink += shot.luma(x, y) > 110;
  return ink;
}

TEST(GlassOverlaysRun, TheProjectMenuDrawsItsRowsOnItsFrostedCard) {
  GlassLook look;
  SidebarWindowRun run;
  run.pointer_outside();
  ASSERT_TRUE(run.start(TAVROLITH_PROGRAM, {}, look.environment()));
  // The area under the title bar where the menu opens, beside the tab.
  const int left = 480, top = 50, width = 480, height = 180;
  // Drawn: the server shows white where the window has drawn nothing yet,
  // which the dark look never is.
  std::optional<SidebarShot> before;
  ASSERT_TRUE(run.until([&](const SidebarShot& s) {
    before = s;
    return glass_ink(s, 0, 0, s.image.width, 50) > 40 && glass_ink(s, left, top, width, height) < width * height / 10;
  })) << "the window never drew\n"
      << run.stop();
  const int empty = glass_ink(*before, left, top, width, height);
  run.press("t", {"Control_L"});
  int seen = 0;
  EXPECT_TRUE(run.until([&](const SidebarShot& s) {
    seen = glass_ink(s, left, top, width, height);
    return seen > empty + 300;
  })) << "the menu's rows never showed: " << seen << " bright pixels against " << empty << " before it opened";
  EXPECT_EQ(run.close(), 0);
}

// The luma of part of the question's card as the window shows it once the
// question is up and the window at rest.
struct QuestionCard {
  std::vector<int> luma;
  int width = 0;
};

// The middle of the question's primary answer, the one accent pill in the
// window's upper middle, once it has come in whole.
std::optional<std::pair<int, int>> question_pill(const SidebarShot& s) {
  int count = 0;
  long sx = 0, sy = 0;
  for (int y = 0; y < s.image.height / 2; ++y)
    for (int x = std::max(s.image.width / 2 - 260, 0); x < std::min(s.image.width / 2 + 260, s.image.width); ++x) {
      const fendrel::testing::ScreenColor c = s.image.at(x, y);
      if (c.b > 200 && c.r < 160 && c.g > 120 && c.g < 200) {
        ++count;
        sx += x;
        sy += y;
      }
    }
  if (count < 400)
    return std::nullopt;
  return std::pair(static_cast<int>(sx / count), static_cast<int>(sy / count));
}

std::optional<QuestionCard> continue_question(const std::vector<storage::SavedMessage>& messages) {
  GlassLook look;
  look.interrupted(messages);
  SidebarWindowRun run;
  run.pointer_outside();
  if (!run.start(TAVROLITH_PROGRAM, {}, look.environment()))
    return std::nullopt;
  // Shown and at rest: the pill is there and two shots a moment apart agree
  // (the question fades and slides in).
  std::optional<SidebarShot> shot;
  std::vector<int> last;
  const bool shown = run.until(
      [&](const SidebarShot& s) {
        if (!question_pill(s))
          return false;
        std::vector<int> now;
        now.reserve(s.image.pixels.size());
        for (int y = 0; y < s.image.height; ++y)
          for (int x = 0; x < s.image.width; ++x)
            now.push_back(s.luma(x, y));
        const bool same = now == last;
        last = std::move(now);
        shot = s;
        return same;
      },
      std::chrono::seconds(60));
  if (!shown) {
    ADD_FAILURE() << "the continue question never showed and came to rest\n" << run.stop();
    return std::nullopt;
  }
  // From above the pill's row up 130 px and across 280 px left of it:
  // inside the card, over the question's words and its empty margins.
  const std::pair<int, int> pill = *question_pill(*shot);
  QuestionCard card;
  card.width = 280;
  const int right = pill.first - 60, bottom = pill.second - 20;
  for (int y = bottom - 130; y < bottom; ++y)
    for (int x = right - card.width; x < right; ++x)
      card.luma.push_back(x >= 0 && y >= 0 ? shot->luma(x, y) : -1);
  EXPECT_EQ(run.close(), 0);
  return card;
}

// The question covers the transcript: its card looks the same whatever
// lies behind it, a table of a reply and a prompt's bubble or nearly
// nothing.
TEST(GlassOverlaysRun, TheContinueQuestionCoversTheTranscriptBehindIt) {
  std::vector<storage::SavedMessage> full;
  for (int i = 0; i < 3; ++i) {
    full.push_back(glass_message(ai::Role::User, "Count the fruit in the basket, row by row, and say which is most"));
    full.push_back(glass_message(ai::Role::Assistant,
                                 "Here is the count:\n\n| fruit | count |\n|---|---|\n| first apple row | 12 |\n"
                                 "| second row | 7 |\n| third row | 3 |\n| fourth row | 9 |\n\nAnd a paragraph after "
                                 "it with enough words to run across the whole width of the conversation."));
  }
  const std::optional<QuestionCard> busy = continue_question(full);
  ASSERT_TRUE(busy);
  const std::optional<QuestionCard> bare = continue_question({glass_message(ai::Role::User, "Count")});
  ASSERT_TRUE(bare);
  ASSERT_EQ(busy->luma.size(), bare->luma.size());
  int differing = 0;
  for (std::size_t i = 0; i < busy->luma.size(); ++i)
    differing += std::abs(busy->luma[i] - bare->luma[i]) > 24;
  EXPECT_LT(differing, 40) << differing << " pixels of the card change with what lies behind it";
}

}  // namespace
}  // namespace desktop
