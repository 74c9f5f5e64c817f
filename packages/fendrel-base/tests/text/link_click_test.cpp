// Following links: an empty URL does nothing, a view's handler answers
// alone, and otherwise only left, middle and keyboard clicks on web and mail
// links reach the desktop's opener; everything else is refused and logged.
#include "fendrel_base/text/link_click.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/window_fixture.h"

namespace fendrel_base::text {
namespace {

using namespace fendrel;
using fendrel::testing::Blank;
using fendrel::testing::in_window;
using fendrel::testing::open_view;

// Press and release carry the same button at the same point, so the cases built from this differ
// only in the button.
ClickEvent mouse_click(MouseButton button) {
  return ClickEvent{ClickEvent::Mouse{MouseDownEvent{{px(5), px(5)}, button, 1, {}, false},
                                      MouseUpEvent{{px(5), px(5)}, button, 1, {}}}};
}

ClickEvent keyboard_click() { return ClickEvent{ClickEvent::Keyboard{ClickKey::Enter, {}}}; }

// Holds one app context with one blank window. Tests that loop over cases build a new one for each
// case, because opened URLs and log messages add up over the life of a context.
struct Harness {
  Harness() : handle(open_view<Blank>(cx, [](auto&) { return Blank{}; })) {}

  // Runs the link code inside the window, since it needs both the window and the app. Leaving
  // `handler` out passes null, which is how a test says that the view has no handler of its own.
  void click(std::string_view url, const ClickEvent& event, std::shared_ptr<const LinkHandler> handler = nullptr) {
    in_window(cx, handle, [&](Window& window, App& app) {
      handle_link_click(handler, SharedString(url), event, window, app);
    });
  }
  const std::vector<std::string>& opened() const { return cx.platform()->opened_urls(); }
  // Reads warnings logged under this one target only, so messages from other modules cannot upset
  // the counts.
  std::vector<std::string> warnings() const { return cx.logs().messages(LogLevel::Warn, "fendrel_base::text"); }

  // Must stay declared before `handle`: members are initialised in declaration order, and the
  // initialiser of `handle` opens its view through this context.
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;
};

TEST(LinkClickTest, OnlyWebAndMailLinksReachTheDesktop) {
  struct Case {
    std::string url;
    bool opens;
  };
  // The scheme has to match as a whole and without regard to case: "Http" passes, while "httpx"
  // and a bare "https" without a colon do not. The last case has a good scheme but bytes that are
  // not UTF-8, and is refused for them.
  const Case cases[] = {
      {"https://example.com/a?b=c", true},
      {"http://127.0.0.1:8080/", true},
      {"mailto:someone@example.com", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"Http://example.com", true},
      {"MAILTO:someone@example.com", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"vscode://file/home/user/x", false},
      {"ssh://host", false},
      {"httpx://example.com", false},
      {"https", false},
      {"example.com/no-scheme", false},
      {":no-scheme", false},
      {std::string("https://example.com/\xff\xfe"), false},
  };
  for (const Case& c : cases) {
    Harness h;
    h.click(c.url, mouse_click(MouseButton::Left));
    EXPECT_EQ(h.opened(), c.opens ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
    // A refused link leaves exactly one warning, an opened one leaves none.
    EXPECT_EQ(h.warnings().size(), c.opens ? 0u : 1u) << c.url;
  }
}

TEST(LinkClickTest, LeftMiddleAndKeyboardClicksOpenRightAndNavigationClicksDoNot) {
  struct Case {
    const char* what;
    ClickEvent event;
    bool opens;
  };
  const Case cases[] = {
      {"left", mouse_click(MouseButton::Left), true},
      {"middle", mouse_click(MouseButton::Middle), true},
      {"keyboard", keyboard_click(), true},
      {"right", mouse_click(MouseButton::Right), false},
      {"back", mouse_click(MouseButton::NavigateBack), false},
      {"forward", mouse_click(MouseButton::NavigateForward), false},
  };
  for (const Case& c : cases) {
    Harness h;
    h.click("https://example.com", c.event);
    EXPECT_EQ(h.opened().size(), c.opens ? 1u : 0u) << c.what;
    // A click with a button that opens nothing is silent, unlike a refused scheme, which warns.
    EXPECT_TRUE(h.warnings().empty()) << c.what;
  }
}

TEST(LinkClickTest, AHandlerAnswersAloneAndAnEmptyUrlDoesNothing) {
  Harness h;
  std::vector<std::string> handled;
  auto handler = std::make_shared<const LinkHandler>(
      [&](SharedString url, const ClickEvent&, Window&, App&) { handled.emplace_back(url.view()); });
  // The handler decides, whatever the scheme or the button.
  h.click("javascript:void(0)", mouse_click(MouseButton::Right), handler);
  h.click("https://example.com", keyboard_click(), handler);
  // Even the handler is not asked about an empty URL: three clicks are made with it, yet `handled`
  // ends up with two entries.
  h.click("", mouse_click(MouseButton::Left), handler);
  EXPECT_EQ(handled, (std::vector<std::string>{"javascript:void(0)", "https://example.com"}));
  EXPECT_TRUE(h.opened().empty());
  h.click("", mouse_click(MouseButton::Left));
  EXPECT_TRUE(h.opened().empty());
  EXPECT_TRUE(h.warnings().empty());
}

}  // namespace
}  // namespace fendrel_base::text
