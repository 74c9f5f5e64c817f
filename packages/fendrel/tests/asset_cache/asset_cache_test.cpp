// The asset cache on a test application: one load per source however many
// views wait, their notification in one update, failures kept and logged
// once, and images loaded from files, embedded assets,
// addresses and encoded images in memory.
#include "fendrel/asset_cache/asset_cache.h"

#include "image/test_pictures.h"

#include "base/system.h"
#include "fendrel/asset_cache/image_source.h"
#include "fendrel/asset_cache/render_image.h"
#include "fendrel/asset_cache/svg_asset.h"
#include "fendrel/platform/image.h"
#include "fendrel/scene/atlas.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/view/any_view.h"
#include "fendrel/window/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace fendrel {
namespace {

using namespace std::chrono_literals;
using testing::TestAppContext;
using LoggedImages = AssetLogger<ImageAssetLoader>;

// Carries no state. The tests need only an entity whose id can be passed to `use_asset` as the one
// waiting for the load.
struct View {};

// Loads `source * 10`, counting its loads.
struct Counted {
  using Source = int;
  using Output = int;
  // Shared by the whole test binary, so a test that reads the count must set it to zero first.
  static inline int loads = 0;

  static std::uint64_t source_hash(const int& source) { return static_cast<std::uint64_t>(source); }
  // Not a coroutine itself: the count rises when the cache calls `load`, whether or not the
  // returned task has begun to run. The work is left to `times_ten`.
  static Task<int> load(const int& source, App&) {
    ++loads;
    return times_ten(source);
  }
  // Takes the number by value, so the coroutine's frame holds its own copy. A reference parameter
  // would dangle if the caller's source ended before the task ran.
  static Task<int> times_ten(int source) { co_return source * 10; }
};

class TempFolder {
 public:
  // `mkdtemp` replaces the trailing X characters with a unique suffix, so tests running at the
  // same time get separate folders.
  TempFolder()
      : m_path(MUST(base::system::mkdtemp(std::filesystem::temp_directory_path() / "fendrel-assets-XXXXXX"))) {}
  // Destructors are noexcept by default, so an exception here would end the process. The overload
  // taking an error code reports a failed removal there instead of throwing.
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path write(const std::string& name, const test::Bytes& bytes) const {
    const std::filesystem::path file = m_path / name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are flushed
    // before the path is returned. Binary mode keeps them unchanged, and an existing file of that
    // name is replaced.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
  }

 private:
  std::filesystem::path m_path;
};

// Embedded assets from a map; the name "broken" fails.
class MapAssets final : public AssetSource {
 public:
  explicit MapAssets(std::map<std::string, test::Bytes> assets) : m_assets(std::move(assets)) {}
  // Gives three different answers: an error for a source that fails, an empty optional for a name
  // it does not hold, and a copy of the bytes otherwise.
  base::Result<std::optional<std::vector<std::uint8_t>>> load(std::string_view path) const override {
    // Tested before the map, so this name fails even if an asset was stored under it.
    if (path == "broken")
      return base::failure("the archive is damaged");
    // The map compares `std::string` keys without a transparent comparator, so the view has to be
    // copied into a string for the lookup.
    auto found = m_assets.find(std::string(path));
    if (found == m_assets.end())
      return std::nullopt;
    return found->second;
  }
  base::Result<std::vector<std::string>> list(std::string_view) const override { return std::vector<std::string>{}; }

 private:
  std::map<std::string, test::Bytes> m_assets;
};

// Makes a new entity on every call, so two calls give two waiting views with different ids.
Entity<View> new_view(App& app) {
  return app.new_entity<View>([](Context<View>&) { return View{}; });
}

// Loads `resource` to its end through the cache and returns the result.
ImageResult load_image(TestAppContext& cx, const Resource& resource) {
  // Declared outside both updates because the view that starts the load is also the one that asks
  // for its result, and its handle must last in between.
  std::optional<Entity<View>> view;
  cx.update([&](App& app) {
    view = new_view(app);
    // This also sets a precondition: a test may pass a given resource only once per `cx`, since a
    // resource already loaded would answer at once and fail here.
    EXPECT_FALSE(use_asset<LoggedImages>(app, resource, view->entity_id())) << "the first ask only starts the load";
  });
  cx.run_until_parked();
  std::optional<ImageResult> result;
  // The second ask starts nothing new. It picks up what the finished load left in the cache.
  cx.update([&](App& app) { result = use_asset<LoggedImages>(app, resource, view->entity_id()); });
  // Turns a load that never finished into an ordinary error, so the caller's assertion fails with
  // a readable text instead of an empty optional being dereferenced.
  if (!result)
    return std::unexpected(ImageCacheError::other("still loading"));
  return *result;
}

// Two observed views ask for source 4 within one update. The observers record who was notified and
// how many effects were still waiting, which shows whether one update queued both notifications.
TEST(AssetCache, TwoViewsWaitingOnOneSourceCauseOneLoadAndAreNotifiedInOneUpdate) {
  TestAppContext cx;
  Counted::loads = 0;
  std::optional<Entity<View>> a;
  std::optional<Entity<View>> b;
  std::vector<std::string> notified;
  // The effects left in the queue as each observer runs. With both notifications queued together,
  // the first observer sees 1 and the second 0; two separate updates would give 0 and 0.
  std::vector<std::size_t> still_queued;
  std::vector<Subscription> subscriptions;
  cx.update([&](App& app) {
    a = new_view(app);
    b = new_view(app);
    // The pairs point into `a` and `b`, which must therefore be filled first. The observer copies
    // `name`, a variable that ends with its iteration, and refers to the vectors that outlive it.
    for (auto [view, name] : {std::pair{&*a, "a"}, std::pair{&*b, "b"}})
      subscriptions.push_back(app.observe(*view, [&, name](Entity<View>, App& app) {
        notified.push_back(name);
        still_queued.push_back(app.pending_effect_count());
      }));
  });
  // View `a` asks three times and `b` once, so a cache that counted asks rather than views would
  // notify `a` more than once.
  cx.update([&](App& app) {
    EXPECT_FALSE(use_asset<Counted>(app, 4, a->entity_id()));
    EXPECT_FALSE(use_asset<Counted>(app, 4, b->entity_id()));
    EXPECT_FALSE(use_asset<Counted>(app, 4, a->entity_id())) << "asking again while loading changes nothing";
    EXPECT_FALSE(use_asset<Counted>(app, 4, a->entity_id()));
  });
  // Asking must not notify by itself; the notifications come after the load has run.
  EXPECT_TRUE(notified.empty());
  cx.run_until_parked();

  EXPECT_EQ(Counted::loads, 1);
  // Sorted because the order in which the two views are told is not part of what is tested.
  std::sort(notified.begin(), notified.end());
  EXPECT_EQ(notified, (std::vector<std::string>{"a", "b"})) << "each view once, however often it asked";
  std::sort(still_queued.begin(), still_queued.end());
  EXPECT_EQ(still_queued, (std::vector<std::size_t>{0, 1}))
      << "the second notification was queued by the same update as the first";

  cx.update([&](App& app) {
    EXPECT_EQ(use_asset<Counted>(app, 4, b->entity_id()), 40) << "a finished load answers at once";
    // Reads the same entry directly, without naming a view to notify.
    EXPECT_EQ(app.asset_entry<Counted>(4).output(), 40);
    EXPECT_EQ(app.asset_loads().size(), 1u);
  });
  // Gives a notification wrongly queued by the asks above the chance to run before the counts are
  // checked again.
  cx.run_until_parked();
  EXPECT_EQ(Counted::loads, 1);
  EXPECT_EQ(notified.size(), 2u) << "a finished load notifies nobody again";
}

// The file is missing at first and then written, so a cache that retried a failed load would show
// itself by a success, a second entry or a second log line.
TEST(AssetCache, AFailedLoadStaysFailedAndIsLoggedOnceHoweverOftenItIsAskedFor) {
  TestAppContext cx;
  TempFolder folder;
  const Resource late = Resource::path(folder.path() / "late.png");
  // The log line is a fixed prefix followed by the error's debug text, which names the kind and
  // wraps the system's message.
  const std::vector<std::string> one_failure = {"Failed to load asset: Io(open: No such file or directory)"};

  ImageResult missing = load_image(cx, late);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ImageCacheError::Kind::Io);
  // `load_image` has asked twice by now, once to start the load and once for the result, yet one
  // line was logged.
  EXPECT_EQ(cx.logs().messages(LogLevel::Error, "fendrel::asset_cache"), one_failure);

  // The file appears later; the view that shows the failure keeps drawing
  // and asking, seconds and hours on. Each ask answers the same failure at
  // once, and nothing loads or logs again.
  folder.write("late.png", test::encode_png(2, 1, test::k_two_pixels));
  // A view other than the one inside `load_image`, so the kept failure is shown to belong to the
  // source and not to the view that first asked.
  std::optional<Entity<View>> view;
  cx.update([&](App& app) { view = new_view(app); });
  for (Duration later : {Duration(1ms), Duration(5s), Duration(1h)}) {
    cx.advance_clock(later);
    cx.update([&](App& app) {
      std::optional<ImageResult> kept = use_asset<LoggedImages>(app, late, view->entity_id());
      // An ASSERT inside a lambda leaves only the lambda, not the test. That is enough here, as it
      // keeps the lines below from dereferencing an empty optional.
      ASSERT_TRUE(kept) << "answered at once";
      ASSERT_FALSE(*kept);
      EXPECT_EQ(kept->error().kind(), ImageCacheError::Kind::Io);
      EXPECT_EQ(app.asset_loads().size(), 1u);
      // Together with the single entry above, this shows that no reload was started behind the
      // kept answer.
      EXPECT_FALSE(app.asset_loads().any_loading());
    });
    cx.run_until_parked();
  }
  EXPECT_EQ(cx.logs().messages(LogLevel::Error, "fendrel::asset_cache"), one_failure) << "logged once";
}

TEST(AssetCache, FileSourcesAreDecodedByContent) {
  TestAppContext cx;
  TempFolder folder;
  const std::filesystem::path png_named_gif = folder.write("dot.gif", test::encode_png(2, 1, test::k_two_pixels));
  const std::filesystem::path empty = folder.write("empty.png", {});
  // An empty `failure` means that the file must load; otherwise it holds the kind of error
  // expected.
  struct Case {
    std::filesystem::path path;
    std::optional<ImageCacheError::Kind> failure;
    const char* why;
  };
  const Case cases[] = {
      {png_named_gif, std::nullopt, "a PNG named .gif is a PNG"},
      {empty, ImageCacheError::Kind::SvgParse, "no bytes: no signature, and not SVG"},
      {folder.path(), ImageCacheError::Kind::Io, "a folder cannot be read"},
      {folder.path() / "absent.png", ImageCacheError::Kind::Io, "no such file"},
  };
  // Every case has its own path, so each starts a load of its own although all share one
  // application and one log.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ImageResult result = load_image(cx, Resource::path(c.path));
    if (!c.failure) {
      ASSERT_TRUE(result) << result.error().debug_text();
      EXPECT_EQ((*result)->frame_count(), 1u);
      // The test picture is 2 by 1 pixels, so the width confirms that its real content was
      // decoded.
      EXPECT_EQ((*result)->size(0).width.value(), 2);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind(), *c.failure) << result.error().debug_text();
    }
  }
  // Of the four cases one loads and three fail, which makes three lines.
  EXPECT_EQ(cx.logs().messages(LogLevel::Error, "fendrel::asset_cache").size(), 3u) << "each failure once";
}

TEST(AssetCache, AFileOverTheDecodingLimitIsRefusedBeforeItIsRead) {
  TestAppContext cx;
  TempFolder folder;
  // Starts from a valid picture, so that the size is the reason for the refusal and not a broken
  // header.
  const std::filesystem::path huge = folder.write("huge.png", test::encode_png(1, 1, {0, 0, 0, 255}));
  // One byte past the limit is the smallest size that must be refused.
  std::filesystem::resize_file(huge, k_max_decode_bytes + 1);  // sparse: takes no disk
  ImageResult result = load_image(cx, Resource::path(huge));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().debug_text(), "Io(the file is larger than 512 MiB)");
}

// What a path names need not be a file: a FIFO with no writer would stall
// the loading thread for good, and /dev/zero would feed it without end.
TEST(AssetCache, PathsToWhatIsNoRegularFileFailPromptlyWithoutBeingRead) {
  TestAppContext cx;
  TempFolder folder;
  const std::filesystem::path fifo = folder.path() / "pipe.png";
  // Mode 0600 lets the owner open the pipe for writing, which the fallback below relies on.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path zeros = folder.path() / "zeros.png";
  // The link has an ordinary image name but leads to a device, so the check has to look at what
  // the link points to.
  std::filesystem::create_symlink("/dev/zero", zeros);

  // Read on a thread of its own first, so that a reader that blocks fails
  // the test instead of hanging it: opening the FIFO's writing end frees it.
  auto finished = std::make_shared<std::promise<std::string>>();
  // The future is taken before the thread starts. The thread holds its own copy of the shared
  // pointer, so the promise lives as long as the thread uses it.
  std::future<std::string> answer = finished->get_future();
  std::thread reader([fifo, finished] {
    base::Result<std::vector<std::uint8_t>> read = read_file_bytes(fifo);
    // Both outcomes become text, so an unexpected success arrives as "read" and fails the
    // comparison below.
    finished->set_value(read ? std::string("read") : read.error().message);
  });
  // The 20 seconds are only an upper bound: a reader that refuses the pipe answers as soon as it
  // is done, and the wait ends then.
  if (answer.wait_for(20s) != std::future_status::ready) {
    ADD_FAILURE() << "reading a FIFO with no writer blocked";
    base::system::Fd writer = MUST(base::system::open(fifo, O_WRONLY | O_CLOEXEC));
    reader.join();
    return;
  }
  // A thread must be joined before its object is destroyed, or `std::terminate` ends the process.
  // The early return above joins for the same reason.
  reader.join();
  EXPECT_EQ(answer.get(), "not a regular file");

  // Reached only once the direct read has returned, so a reader known to block is not run through
  // the cache. Each path then goes through the image loader and the SVG loader.
  for (const std::filesystem::path& path : {fifo, zeros, folder.path()}) {
    SCOPED_TRACE(path.native());
    const ImageResult image = load_image(cx, Resource::path(path));
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().debug_text(), "Io(not a regular file)");
    const SharedString svg(path.native());
    std::optional<Entity<View>> view;
    // `load_image` serves image loads only, so the same three steps are written out here: ask, run
    // the load, ask again.
    cx.update([&](App& app) {
      view = new_view(app);
      EXPECT_FALSE(use_asset<SvgAsset>(app, svg, view->entity_id()));
    });
    cx.run_until_parked();
    cx.update([&](App& app) {
      std::optional<SvgAsset::Output> bytes = use_asset<SvgAsset>(app, svg, view->entity_id());
      // Two layers are checked: the optional is filled once the load has finished, and the result
      // inside it holds the error.
      ASSERT_TRUE(bytes && !*bytes);
      EXPECT_EQ(bytes->error().message, "not a regular file");
    });
  }
}

// Asks for a present and an absent file under one view in the same update, then checks that each
// source got its own result.
TEST(AssetCache, SvgFilesAreReadOnceAsBytes) {
  TestAppContext cx;
  TempFolder folder;
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)";
  const SharedString icon(folder.write("icon.svg", test::Bytes(svg.begin(), svg.end())).native());
  const SharedString absent((folder.path() / "absent.svg").native());
  std::optional<Entity<View>> view;
  cx.update([&](App& app) {
    view = new_view(app);
    EXPECT_FALSE(use_asset<SvgAsset>(app, icon, view->entity_id()));
    EXPECT_FALSE(use_asset<SvgAsset>(app, absent, view->entity_id()));
  });
  cx.run_until_parked();
  cx.update([&](App& app) {
    std::optional<SvgAsset::Output> bytes = use_asset<SvgAsset>(app, icon, view->entity_id());
    // Checks both that the load has finished and that it succeeded before the next line reaches
    // through the two layers to the bytes.
    ASSERT_TRUE(bytes && *bytes);
    // The bytes equal the file's text exactly: this asset is neither parsed nor drawn while
    // loading.
    EXPECT_EQ(std::string((**bytes)->begin(), (**bytes)->end()), svg);
    std::optional<SvgAsset::Output> missing = use_asset<SvgAsset>(app, absent, view->entity_id());
    ASSERT_TRUE(missing && !*missing);
    EXPECT_EQ(missing->error().message, "open: No such file or directory");
  });
}

TEST(AssetCache, EmbeddedSourcesComeFromTheAssetSource) {
  TestAppContext cx;
  // The source is set before the first ask, since embedded resources are looked up in it when they
  // load.
  cx.with_app([](App& app) {
    app.set_asset_source(std::make_shared<MapAssets>(
        std::map<std::string, test::Bytes>{{"icons/dot.png", test::encode_png(2, 1, test::k_two_pixels)}}));
  });
  ImageResult found = load_image(cx, Resource::embedded(SharedString("icons/dot.png")));
  ASSERT_TRUE(found) << found.error().debug_text();
  EXPECT_EQ((*found)->size(0).width.value(), 2);

  // A name the source does not hold and a source that fails give the same error. For "broken" the
  // text is `Asset("Embedded resource not found: broken")`, and the source's own message does not
  // appear.
  for (const char* name : {"icons/none.png", "broken"}) {
    SCOPED_TRACE(name);
    ImageResult missing = load_image(cx, Resource::embedded(SharedString(name)));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().debug_text(), std::string(R"(Asset("Embedded resource not found: )") + name + "\")");
  }
}

// The count is taken inside the update that asks, so it depends on the keys alone and not on how
// the two loads end.
TEST(AssetCache, AFilePathAndAnAssetPathWithOneTextAreTwoEntries) {
  TestAppContext cx;
  cx.update([&](App& app) {
    const Entity<View> view = new_view(app);
    EXPECT_FALSE(use_asset<LoggedImages>(app, Resource::path("a.png"), view.entity_id()));
    EXPECT_FALSE(use_asset<LoggedImages>(app, Resource::embedded(SharedString("a.png")), view.entity_id()));
    EXPECT_EQ(app.asset_loads().size(), 2u);
  });
  // Lets both loads finish before the application is torn down. Their results do not matter here.
  cx.run_until_parked();
}

TEST(AssetCache, AddressesFailThroughTheNullHttpClient) {
  TestAppContext cx;
  ImageResult result = load_image(cx, Resource::uri(SharedString("https://example.com/a.png")));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), ImageCacheError::Kind::Other);
  // The message quotes the address and then adds the client's own text. With no response there is
  // no status to report, so the kind is Other and not a bad status.
  EXPECT_EQ(result.error().message().view(),
            R"(loading image asset from "https://example.com/a.png": No HttpClient available)");
}

TEST(AssetCache, EncodedImagesInMemoryShareAnEntryByContent) {
  TestAppContext cx;
  const test::Bytes png = test::encode_png(2, 1, test::k_two_pixels);
  // Two separate objects with equal format and bytes, so sharing an entry cannot come from
  // comparing pointers.
  auto first = std::make_shared<const Image>(ImageFormat::Png, png);
  auto equal = std::make_shared<const Image>(ImageFormat::Png, png);
  // PNG bytes under a JPEG label. Here the stated format decides, so decoding fails, whereas a
  // file with a wrong extension is decoded by its content.
  auto labelled_wrong = std::make_shared<const Image>(ImageFormat::Jpeg, test::encode_png(1, 1, {0, 0, 0, 255}));
  std::optional<Entity<View>> view;
  cx.update([&](App& app) {
    view = new_view(app);
    EXPECT_FALSE((use_asset<AssetLogger<ImageDecoder>>(app, first, view->entity_id())));
    EXPECT_FALSE((use_asset<AssetLogger<ImageDecoder>>(app, equal, view->entity_id())));
    EXPECT_FALSE((use_asset<AssetLogger<ImageDecoder>>(app, labelled_wrong, view->entity_id())));
    // Three asks make two entries: `first` and `equal` share one, and `labelled_wrong` has its
    // own.
    EXPECT_EQ(app.asset_loads().size(), 2u);
  });
  cx.run_until_parked();
  cx.update([&](App& app) {
    // Asks through `equal`, although the load was started through `first`.
    std::optional<ImageResult> decoded = use_asset<AssetLogger<ImageDecoder>>(app, equal, view->entity_id());
    ASSERT_TRUE(decoded && *decoded);
    EXPECT_EQ((**decoded)->size(0).width.value(), 2);
    std::optional<ImageResult> wrong = use_asset<AssetLogger<ImageDecoder>>(app, labelled_wrong, view->entity_id());
    ASSERT_TRUE(wrong && !*wrong);
    EXPECT_EQ(wrong->error().kind(), ImageCacheError::Kind::Other);
  });
}

struct AssetRootView {};

AnyWindowHandle open_asset_window(App& app) {
  base::Result<AnyWindowHandle> handle = app.open_window(WindowOptions{}, [](Window&, App& app) {
    return AnyView(app.new_entity<AssetRootView>([](Context<AssetRootView>&) { return AssetRootView{}; }));
  });
  // The streamed text is evaluated only when the expectation fails, so the error is not read from
  // a successful result.
  EXPECT_TRUE(handle) << handle.error().message;
  return *handle;
}

TEST(AssetCache, ImageSourcesResolveDecodedAndCustomImagesWithoutTheCache) {
  TestAppContext cx;
  // No frames are needed, because the test compares the pointer and never looks at pixels.
  auto image = std::make_shared<const RenderImage>(std::vector<ImageFrame>{});
  int custom_calls = 0;
  // Counts its calls and answers that there is no image yet, which `use_data` must pass on
  // unchanged.
  const ImageSource custom(
      std::make_shared<const ImageSource::Custom>([&](Window&, App&) -> std::optional<ImageResult> {
        ++custom_calls;
        return std::nullopt;
      }));
  cx.update([&](App& app) {
    const AnyWindowHandle window = open_asset_window(app);
    const Entity<View> view = new_view(app);
    EXPECT_TRUE(app.update_window(window, [&](AnyView&, Window& window, App& app) {
      std::optional<ImageResult> decoded = ImageSource(image).use_data(std::nullopt, window, app, view.entity_id());
      ASSERT_TRUE(decoded && *decoded);
      // Compares shared pointers: the very same image object must come back, not an equal copy.
      EXPECT_EQ(**decoded, image);
      EXPECT_FALSE(custom.use_data(std::nullopt, window, app, view.entity_id()));
      // Text without a scheme names an embedded asset. This goes through the cache, so the first
      // ask has no answer and adds the one entry counted below.
      EXPECT_FALSE(ImageSource("icons/a.png").use_data(std::nullopt, window, app, view.entity_id()));
    }));
    EXPECT_EQ(custom_calls, 1);
    EXPECT_EQ(app.asset_loads().size(), 1u) << "only the resource went through the cache";
  });
  cx.run_until_parked();
}

// Tiles are painted into the atlases of two windows and the builds counted, so every later rise in
// the count is a tile that had been evicted.
TEST(AssetCache, DroppingAnImageEvictsItsTilesFromEveryWindowTheOneHeldOutIncluded) {
  TestAppContext cx;
  // Two frames of one pixel each, at four bytes a pixel.
  std::vector<ImageFrame> frames(2, ImageFrame{1, 1, std::vector<std::uint8_t>(4), {}, 0, 0});
  auto image = std::make_shared<const RenderImage>(std::move(frames));
  cx.update([&](App& app) {
    const AnyWindowHandle a = open_asset_window(app);
    const AnyWindowHandle b = open_asset_window(app);
    std::vector<std::shared_ptr<PlatformAtlas>> atlases;
    for (AnyWindowHandle handle : {a, b})
      app.with_window(handle.id,
                      [&](Window& window, App&) { atlases.push_back(window.platform_window().sprite_atlas()); });
    ASSERT_EQ(atlases.size(), 2u);
    int builds = 0;
    // The atlas calls `build` only for a key it does not hold, so `builds` counts missing tiles.
    // The key joins the image's id with the frame number.
    auto paint = [&](PlatformAtlas& atlas, std::uint64_t frame) {
      auto build = [&]() -> AtlasBuildResult {
        ++builds;
        return AtlasPixels::owned({DevicePixels(1), DevicePixels(1)}, std::vector<std::uint8_t>(4));
      };
      EXPECT_TRUE(atlas.get_or_insert_with(AtlasKey(RenderImageParams{image->id(), frame}), build));
    };
    auto paint_all = [&] {
      for (const std::shared_ptr<PlatformAtlas>& atlas : atlases)
        for (std::uint64_t frame : {0, 1})
          paint(*atlas, frame);
    };
    paint_all();
    // Two windows times two frames make 4, which also shows that the windows do not share an
    // atlas.
    ASSERT_EQ(builds, 4);
    paint_all();
    EXPECT_EQ(builds, 4) << "painting again reuses the tiles";

    // Dropped outside any window's update, so both windows can be reached through the application.
    app.drop_image(image);
    paint_all();
    EXPECT_EQ(builds, 8) << "every frame in every window was evicted";

    // While window `a` is being updated it is held out of the application, so it is passed along
    // by pointer. Were its atlas skipped, only the two tiles of `b` would be rebuilt and the count
    // would end at 10 instead of 12.
    EXPECT_TRUE(app.update_window(a, [&](AnyView&, Window& window, App& app) { app.drop_image(image, &window); }));
    paint_all();
    EXPECT_EQ(builds, 12) << "the window held out for the update too";
  });
}

}  // namespace
}  // namespace fendrel
