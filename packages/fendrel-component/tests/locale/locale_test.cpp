// Interface texts by key: every built-in entry, the locale fallbacks in the
// order they are tried (seen through the extension slot, which is asked
// first at every step), the extension slot itself, the current locale
// across threads, and hostile keys and locales.
#include "fendrel_component/locale.h"

#include <latch>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel_component::locale {
namespace {

using namespace std::string_view_literals;

// Every English text and, in the other four locales, the texts of every key
// the program looks up, written out here on their own so a slip in a table
// (a typo, a lost entry, a key out of order that the search then misses)
// shows.
struct Expected {
  std::string_view locale;
  std::string_view key;
  std::string_view text;
};

const Expected k_expected[] = {
    {"en", "Attachment.Remove", "Remove"},
    {"en", "Attachment.Retry", "Retry"},
    {"en", "Calendar.month.April", "April"},
    {"en", "Calendar.month.August", "August"},
    {"en", "Calendar.month.December", "December"},
    {"en", "Calendar.month.February", "February"},
    {"en", "Calendar.month.January", "January"},
    {"en", "Calendar.month.July", "July"},
    {"en", "Calendar.month.June", "June"},
    {"en", "Calendar.month.March", "March"},
    {"en", "Calendar.month.May", "May"},
    {"en", "Calendar.month.November", "November"},
    {"en", "Calendar.month.October", "October"},
    {"en", "Calendar.month.September", "September"},
    {"en", "Calendar.week.0", "Su"},
    {"en", "Calendar.week.1", "Mo"},
    {"en", "Calendar.week.2", "Tu"},
    {"en", "Calendar.week.3", "We"},
    {"en", "Calendar.week.4", "Th"},
    {"en", "Calendar.week.5", "Fr"},
    {"en", "Calendar.week.6", "Sa"},
    {"en", "Carousel.go_to_slide", "Go to slide %{current}"},
    {"en", "Carousel.label", "Carousel"},
    {"en", "Carousel.next", "Next slide"},
    {"en", "Carousel.pagination", "Carousel pagination"},
    {"en", "Carousel.previous", "Previous slide"},
    {"en", "Carousel.slide", "Slide %{current} of %{total}"},
    {"en", "Chart.close", "Close"},
    {"en", "Chart.high", "High"},
    {"en", "Chart.low", "Low"},
    {"en", "Chart.open", "Open"},
    {"en", "ColorPicker.Alpha", "Alpha"},
    {"en", "ColorPicker.HSLA", "HSLA"},
    {"en", "ColorPicker.Hue", "Hue"},
    {"en", "ColorPicker.Lightness", "Lightness"},
    {"en", "ColorPicker.Palette", "Palette"},
    {"en", "ColorPicker.Saturation", "Saturation"},
    {"en", "ComboBox.empty", "No results"},
    {"en", "ComboBox.placeholder", "Please select"},
    {"en", "ComboBox.search_placeholder", "Search..."},
    {"en", "Command.empty", "No results found."},
    {"en", "Command.placeholder", "Type a command or search..."},
    {"en", "DatePicker.placeholder", "Select date"},
    {"en", "DatePicker.time", "Time"},
    {"en", "Dialog.cancel", "Cancel"},
    {"en", "Dialog.ok", "OK"},
    {"en", "Dock.Close", "Close"},
    {"en", "Dock.Collapse", "Collapse"},
    {"en", "Dock.Expand", "Expand"},
    {"en", "Dock.Unnamed", "Unnamed"},
    {"en", "Dock.Zoom In", "Zoom In"},
    {"en", "Dock.Zoom Out", "Zoom Out"},
    {"en", "Input.Copy", "Copy"},
    {"en", "Input.Cut", "Cut"},
    {"en", "Input.Decrement", "Decrement"},
    {"en", "Input.Go to Definition", "Go to Definition"},
    {"en", "Input.Increment", "Increment"},
    {"en", "Input.Paste", "Paste"},
    {"en", "Input.Replace", "Replace"},
    {"en", "Input.Replace All", "Replace All"},
    {"en", "Input.Select All", "Select All"},
    {"en", "Input.Show Code Actions", "Show Code Actions"},
    {"en", "List.search_placeholder", "Search..."},
    {"en", "Pagination.next", "Next"},
    {"en", "Pagination.previous", "Previous"},
    {"en", "Questionnaire.error.optional", "Choose an answer or skip this question."},
    {"en", "Questionnaire.error.required", "Choose an answer to continue."},
    {"en", "Questionnaire.next", "Next"},
    {"en", "Questionnaire.previous", "Previous"},
    {"en", "Questionnaire.progress", "Question %{current} of %{total}"},
    {"en", "Questionnaire.skip", "Skip"},
    {"en", "Questionnaire.submit", "Submit"},
    {"en", "Select.placeholder", "Please select"},
    {"en", "Settings.Reset All", "Reset All"},
    {"en", "Settings.search_placeholder", "Search..."},
    {"it", "List.search_placeholder", "Ricerca..."},
    {"zh-CN", "Input.Cut", "剪切"},
    {"zh-CN", "Input.Copy", "复制"},
    {"zh-CN", "Input.Paste", "粘贴"},
    {"zh-CN", "Input.Select All", "全选"},
    {"zh-CN", "Input.Go to Definition", "跳转到定义"},
    {"zh-CN", "Input.Show Code Actions", "显示代码操作"},
    {"zh-CN", "Input.Replace", "替换"},
    {"zh-CN", "Input.Replace All", "全部替换"},
    {"zh-CN", "List.search_placeholder", "搜索..."},
    {"zh-HK", "Input.Cut", "剪切"},
    {"zh-HK", "Input.Copy", "複製"},
    {"zh-HK", "Input.Paste", "貼上"},
    {"zh-HK", "Input.Select All", "全選"},
    {"zh-HK", "Input.Go to Definition", "跳轉到定義"},
    {"zh-HK", "Input.Show Code Actions", "顯示代碼操作"},
    {"zh-HK", "Input.Replace", "替換"},
    {"zh-HK", "Input.Replace All", "全部替換"},
    {"zh-HK", "List.search_placeholder", "搜索..."},
    {"zh-TW", "Input.Cut", "剪下"},
    {"zh-TW", "Input.Copy", "複製"},
    {"zh-TW", "Input.Paste", "貼上"},
    {"zh-TW", "Input.Select All", "全選"},
    {"zh-TW", "Input.Go to Definition", "前往定義"},
    {"zh-TW", "Input.Show Code Actions", "顯示程式碼動作"},
    {"zh-TW", "Input.Replace", "取代"},
    {"zh-TW", "Input.Replace All", "全部取代"},
    {"zh-TW", "List.search_placeholder", "搜尋..."},
};

// ---------------------------------------------------------------------------
// The probe: an extension that answers a few keys of its own and notes,
// under a lock, every locale it was asked about. The slot is filled once per
// process, so every test that needs it goes through here.

constexpr std::string_view k_probe_space = "probe";

struct Probe {
  std::mutex mutex;
  std::vector<std::string> asked;

  std::vector<std::string> take() {
    const std::lock_guard lock(mutex);
    return std::exchange(asked, {});
  }
};

Probe& probe() {
  static Probe* const made = [] {
    static Probe instance;
    const bool filled = fill_extension_slot(std::string(k_probe_space), [](std::string_view locale, std::string_view key)
                                                -> std::optional<std::string_view> {
      // Only the probing keys are noted, so the very long locales of the
      // hostile cases leave no trail.
      if (key == "probe.Probe.order" || key == "probe.Input.Cut") {
        const std::lock_guard lock(instance.mutex);
        instance.asked.emplace_back(locale);
      }
      // Only the pseudo-locale "xx" has texts, so every real lookup is
      // untouched by the probe.
      if (locale != "xx")
        return std::nullopt;
      if (key == "probe.Gallery.greeting")
        return "Hallo"sv;
      if (key == "probe.Input.Copy")
        return "Kopie"sv;
      return std::nullopt;
    });
    EXPECT_TRUE(filled);
    return &instance;
  }();
  return *made;
}

// ---------------------------------------------------------------------------
// The tables

// A table in its packed form: the entry count, ";", then for each entry the
// key's and the text's byte lengths ("17,6;") followed by the key and the
// text. Its size pins every key and every text length of a table at once.
std::string packed(std::span<const TranslationEntry> table) {
  std::string out = std::to_string(table.size()) + ";";
  for (const TranslationEntry& entry : table) {
    out += std::to_string(entry.key.size()) + "," + std::to_string(entry.text.size()) + ";";
    out.append(entry.key).append(entry.text);
  }
  return out;
}

bool italian_has(std::string_view key) {
  for (std::string_view group : {"Calendar.", "ColorPicker.", "ComboBox.", "Command.", "Dialog.", "Dock.", "List.",
                                 "Select.", "Settings."}) {
    if (key.starts_with(group))
      return true;
  }
  return key == "DatePicker.placeholder";
}

TEST(Translations, EveryExpectedTextIsFoundInItsLocale) {
  for (const Expected& entry : k_expected) {
    SCOPED_TRACE(std::string(entry.locale) + " " + std::string(entry.key));
    EXPECT_EQ(backend_translate(entry.locale, entry.key), entry.text);
    EXPECT_EQ(try_translate(entry.locale, entry.key), entry.text);
  }
  EXPECT_EQ(std::vector<std::string_view>(built_in_locales().begin(), built_in_locales().end()),
            (std::vector<std::string_view>{"en", "it", "zh-CN", "zh-HK", "zh-TW"}));
  EXPECT_TRUE(built_in_table("fr").empty());
}

TEST(Translations, EachTableHoldsItsLocalesKeysWithTheirPackedSizes) {
  struct Case {
    std::string_view locale;
    std::size_t keys;
    std::size_t packed_size;
    bool (*holds)(std::string_view key);
  };
  const Case cases[] = {
      {"en", 75, 2341, [](std::string_view) { return true; }},
      {"it", 43, 1331, italian_has},
      {"zh-CN", 75, 2380, [](std::string_view) { return true; }},
      {"zh-HK", 75, 2380, [](std::string_view) { return true; }},
      {"zh-TW", 74, 2354, [](std::string_view key) { return key != "DatePicker.time"; }},
  };
  const std::span<const TranslationEntry> english = built_in_table("en");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale));
    const std::span<const TranslationEntry> table = built_in_table(c.locale);
    EXPECT_EQ(table.size(), c.keys);
    EXPECT_EQ(packed(table).size(), c.packed_size);
    // The keys are exactly the English keys the locale covers, each with a
    // text of its own.
    std::vector<std::string_view> want;
    for (const TranslationEntry& entry : english) {
      if (c.holds(entry.key))
        want.push_back(entry.key);
    }
    std::vector<std::string_view> have;
    for (const TranslationEntry& entry : table) {
      have.push_back(entry.key);
      EXPECT_FALSE(entry.text.empty()) << entry.key;
      EXPECT_EQ(backend_translate(c.locale, entry.key), entry.text) << entry.key;
    }
    EXPECT_EQ(have, want);
  }
  // The English table begins as its packed form's example does.
  EXPECT_TRUE(packed(english).starts_with("75;17,6;Attachment.RemoveRemove"));
}

TEST(Translations, TheCurrentLocaleStartsAsEnglishAndEveryEnglishKeyShowsItsText) {
  ASSERT_EQ(current_locale(), "en");
  for (const Expected& entry : k_expected) {
    if (entry.locale == "en") {
      EXPECT_EQ(translate(entry.key), entry.text) << entry.key;
    }
  }
}

TEST(Translations, LocalesFallBackThroughTheirShorterFormsToEnglish) {
  struct Case {
    std::string_view locale;
    std::string_view key;
    std::optional<std::string_view> text;
  };
  const Case cases[] = {
      {"it", "List.search_placeholder", "Ricerca..."},
      {"it", "Input.Copy", "Copy"},  // no Italian entry
      {"it", "Input.Cut", "Cut"},
      {"it", "Questionnaire.next", "Next"},
      {"it", "Carousel.label", "Carousel"},
      {"it", "DatePicker.time", "Time"},
      {"it", "Dialog.cancel", "Annulla"},
      {"zh-TW", "Dialog.cancel", "取消"},
      {"zh-CN", "DatePicker.time", "时间"},
      {"zh-HK", "DatePicker.time", "時間"},
      {"zh-TW", "DatePicker.time", "Time"},
      {"zh-TW", "Input.Cut", "剪下"},
      {"zh-HK", "Input.Cut", "剪切"},
      // A script tag in the middle: zh-Hant-TW has no table and neither has
      // zh-Hant or zh, so English answers.
      {"zh-Hant-TW", "Input.Cut", "Cut"},
      {"zh-CN-x-private", "Input.Copy", "复制"},
      {"", "Input.Paste", "Paste"},
      {"en-x-priv", "Dialog.ok", "OK"},
      {"it-CH", "List.search_placeholder", "Ricerca..."},
      // Names and keys match byte for byte: case counts.
      {"ZH-TW", "Input.Cut", "Cut"},
      {"en", "input.copy", std::nullopt},
      {"zh-TW", "No.such.key", std::nullopt},
      {"en", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + std::string(c.key));
    EXPECT_EQ(try_translate(c.locale, c.key), c.text);
  }
}

TEST(Translations, EachShorterFormIsTriedInTurnAndPrivateUseEndingsAreDropped) {
  Probe& asked = probe();
  struct Case {
    std::string_view locale;
    std::vector<std::string> tried;
  };
  const Case cases[] = {
      {"zh-Hant-TW", {"zh-Hant-TW", "zh-Hant", "zh", "en"}},
      {"", {"", "en"}},
      {"en-x-a", {"en-x-a", "en"}},
      {"en-x-priv", {"en-x-priv", "en"}},
      {"en", {"en"}},
      // Every trailing "-x" goes, however many there are.
      {"de-x-x-b", {"de-x-x-b", "de", "en"}},
      {"-", {"-", "", "en"}},
      {"fr", {"fr", "en"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale));
    asked.take();
    EXPECT_EQ(try_translate(c.locale, "Probe.order"), std::nullopt);
    EXPECT_EQ(asked.take(), c.tried);
  }
  // The search stops at the first step that has a text.
  asked.take();
  EXPECT_EQ(try_translate("zh-TW-x-a", "Input.Cut"), "剪下");
  EXPECT_EQ(asked.take(), (std::vector<std::string>{"zh-TW-x-a", "zh-TW"}));
}

// ---------------------------------------------------------------------------
// The extension slot

TEST(Translations, TheExtensionSlotIsAskedFirstWithItsNamespaceAndFillsOnlyOnce) {
  probe();
  // Its texts come before the tables', and a shortened locale reaches them.
  EXPECT_EQ(try_translate("xx", "Input.Copy"), "Kopie");
  EXPECT_EQ(try_translate("xx-YY", "Gallery.greeting"), "Hallo");
  EXPECT_EQ(backend_translate("xx-YY", "Gallery.greeting"), std::nullopt);
  // Without a text of its own the tables answer as before.
  EXPECT_EQ(try_translate("xx", "Input.Cut"), "Cut");
  EXPECT_EQ(try_translate("en", "Input.Copy"), "Copy");
  // A second fill, or an empty source, changes nothing.
  EXPECT_FALSE(fill_extension_slot("other", [](std::string_view, std::string_view) {
    return std::optional<std::string_view>("replaced"sv);
  }));
  EXPECT_FALSE(fill_extension_slot("other", nullptr));
  EXPECT_EQ(try_translate("en", "Input.Copy"), "Copy");
  EXPECT_EQ(try_translate("xx", "Input.Copy"), "Kopie");
}

// ---------------------------------------------------------------------------
// The current locale and the callers' rule

// Puts the current locale back to English when a test ends.
struct LocaleGuard {
  ~LocaleGuard() { set_locale("en"); }
};

TEST(Translations, TranslateFollowsTheCurrentLocaleAndShowsAnUnknownKeyAsItself) {
  LocaleGuard guard;
  set_locale("zh-TW");
  EXPECT_EQ(current_locale(), "zh-TW");
  EXPECT_EQ(translate("Input.Cut"), "剪下");
  EXPECT_EQ(translate("DatePicker.time"), "Time");
  const std::string key = "Input.Frobnicate";
  const std::string_view shown = translate(key);
  EXPECT_EQ(shown, key);
  EXPECT_EQ(shown.data(), key.data());
  EXPECT_EQ(translate(""), "");
  set_locale("it");
  EXPECT_EQ(translate("List.search_placeholder"), "Ricerca...");
  EXPECT_EQ(translate("Input.Select All"), "Select All");
}

TEST(Translations, AnotherThreadSeesEachNewLocaleOnItsNextRead) {
  LocaleGuard guard;
  std::latch first_read(1);
  std::latch changed(1);
  std::string before;
  std::string after;
  std::string_view translated;
  std::thread reader([&] {
    before = current_locale();
    first_read.count_down();
    changed.wait();
    after = current_locale();
    translated = translate("Input.Copy");
  });
  first_read.wait();
  set_locale("zh-CN");
  changed.count_down();
  reader.join();
  EXPECT_EQ(before, "en");
  EXPECT_EQ(after, "zh-CN");
  EXPECT_EQ(translated, "复制");
}

// ---------------------------------------------------------------------------
// Hostile input

TEST(Translations, BrokenKeysAndLocalesEndInATextOrNoneNeverAFault) {
  LocaleGuard guard;
  // Not UTF-8, with stray NULs, or very long: byte comparisons throughout.
  EXPECT_EQ(try_translate("\xff\xfe", "Input.Copy"), "Copy");
  EXPECT_EQ(try_translate("zh-TW", "Input.\xc3"), std::nullopt);
  EXPECT_EQ(try_translate("zh-TW", "Input.Cut\0"sv), std::nullopt);
  EXPECT_EQ(try_translate("zh-TW\0"sv, "Input.Cut"), "Cut");
  std::string long_locale;
  for (int i = 0; i < 20000; ++i)
    long_locale += "en-x-";
  EXPECT_EQ(try_translate(long_locale, "Input.Copy"), "Copy");
  EXPECT_EQ(try_translate(long_locale, "Missing.key"), std::nullopt);
  EXPECT_EQ(try_translate(std::string(100000, '-'), "Input.Copy"), "Copy");
  // The current locale itself may be any bytes.
  set_locale("\x80-\xff-x");
  EXPECT_EQ(translate("Input.Paste"), "Paste");
  set_locale(long_locale);
  EXPECT_EQ(translate("Missing.key"), "Missing.key");
}

}  // namespace
}  // namespace fendrel_component::locale
