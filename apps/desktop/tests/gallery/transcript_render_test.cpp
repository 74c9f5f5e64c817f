// The gallery's "transcript" view drawn headless against its references,
// dark and light: a streaming reply with code, a table and a link, a
// folded turn, work groups with a changes card, the rewind confirmation,
// the empty state and the skeleton.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "desktop_gallery.h"
#include "fendrel/testing/test_fonts.h"
#include "transcript_view.h"
#include "view_pictures.h"

namespace desktop::gallery {
namespace {

TEST(TranscriptView, EachStateMatchesItsReferenceDarkAndLight) {
  fendrel::testing::use_test_fonts();
  for (const std::string_view state : k_transcript_states) {
    const std::string name = "transcript-" + std::string(state);
    expect_view_matches("transcript", {"--state", state}, name + "-dark");
    expect_view_matches("transcript", {"--state", state, "--light"}, name + "-light");
  }
}

}  // namespace
}  // namespace desktop::gallery
