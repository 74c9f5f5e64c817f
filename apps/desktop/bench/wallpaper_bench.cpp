// A background picture's whole load (read, decode, scale to 2560 and 640,
// frost, colours) of a 5120 × 2880 JPEG and a 3840 × 2400 PNG against the
// plain decode of the same file in the same run; and a re-frost at blur 25
// of the kept source against the first frost of the same picture.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/bounded_file.h"
#include "bench_ratio.h"
#include "desktop/shell/background/wallpaper.h"
#include "fendrel/image/image.h"
#include "support/picture_encoder.h"

namespace {

namespace bg = desktop::shell::background;

// Soft colour fields, as a photograph's: what JPEG and PNG compress as they
// would a real picture.
std::vector<std::uint8_t> wallpaper_bench_pixels(std::uint32_t width, std::uint32_t height) {
  // Four bytes a pixel in RGBA order, rows packed without padding. Widening to size_t first keeps
  // the product out of 32-bit arithmetic.
  std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = rgba.data() + (std::size_t{y} * width + x) * 4;
      const float u = static_cast<float>(x) / static_cast<float>(width);
      const float v = static_cast<float>(y) / static_cast<float>(height);
      // 127 ± 120 stays between 7 and 247, so the cast to a byte never wraps. The top left pixel,
      // with u and v both 0, comes out as 127, 227, 247.
      p[0] = static_cast<std::uint8_t>(127 + 120 * std::sin(u * 9 + v * 3));
      p[1] = static_cast<std::uint8_t>(127 + 120 * std::sin(v * 7 + 1));
      p[2] = static_cast<std::uint8_t>(127 + 120 * std::cos((u + v) * 5));
      p[3] = 255;
    }
  return rgba;
}

struct WallpaperBenchFiles {
  std::filesystem::path folder;
  std::filesystem::path jpeg;
  std::filesystem::path png;
  WallpaperBenchFiles() {
    // A writable array rather than a pointer to a literal, because mkdtemp replaces the six X
    // characters in place and returns the same buffer.
    char name[] = "/tmp/wallpaper-bench-XXXXXX";
    folder = ::mkdtemp(name);
    // Writes the encoded bytes and hands the path back, so that the members are set in the same
    // statement that creates their file.
    auto save = [&](const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
      return path;
    };
    const std::vector<std::uint8_t> big = wallpaper_bench_pixels(5120, 2880);
    base::test::JpegPicture j;
    j.width = 5120;
    j.height = 2880;
    j.layout = base::test::JpegLayout::Rgba;
    // The picture struct is given a bare pointer, so the pixel vector has to stay alive until the
    // encode call below has returned; the PNG half follows the same order.
    j.pixels = big.data();
    j.quality = 88;
    jpeg = save(folder / "photo.jpg", base::test::encode_jpeg(j));
    const std::vector<std::uint8_t> wide = wallpaper_bench_pixels(3840, 2400);
    base::test::PngPicture p;
    p.width = 3840;
    p.height = 2400;
    p.pixels = wide.data();
    // The length of one row in bytes, 15360 here, equal to the packed rows that
    // wallpaper_bench_pixels produces.
    p.row_bytes = 3840 * 4;
    png = save(folder / "shot.png", base::test::encode_png(p));
  }
  ~WallpaperBenchFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

// The first call encodes and saves both pictures, whichever one is asked for. The benchmarks call
// it ahead of their timed loops, so that cost stays out of the results.
const WallpaperBenchFiles& wallpaper_bench_files() {
  static WallpaperBenchFiles files;
  return files;
}

// Times the complete load from the path at blur 25. The flag only selects the file; the format
// isn't passed on to load.
void BM_Load(benchmark::State& state, bool jpeg) {
  const std::filesystem::path& path = jpeg ? wallpaper_bench_files().jpeg : wallpaper_bench_files().png;
  for (auto _ : state) {
    auto loaded = bg::load(path, 25);
    // load returns a variant, and anything but a Wallpaper is reported as an error rather than
    // passed off as a timing.
    if (!std::holds_alternative<bg::Wallpaper>(loaded))
      state.SkipWithError("the picture did not load");
    benchmark::DoNotOptimize(loaded);
  }
}

void BM_Decode(benchmark::State& state, bool jpeg) {
  const std::filesystem::path& path = jpeg ? wallpaper_bench_files().jpeg : wallpaper_bench_files().png;
  for (auto _ : state) {
    // The file is read inside the timed loop because BM_Load also starts from the path; the ratio
    // then compares two runs that both include the read.
    base::Result<std::vector<std::uint8_t>> bytes = base::read_whole_file_bytes(path, bg::k_max_file_bytes);
    // The decoder is told the format outright, so the flag must agree with the file chosen above;
    // one flag selects both.
    auto frames = fendrel::decode_static_image(*bytes, jpeg ? fendrel::ImageDecoderFormat::Jpeg
                                                            : fendrel::ImageDecoderFormat::Png);
    benchmark::DoNotOptimize(frames);
  }
}

// Loads the JPEG once and keeps only its source, which outlives the temporary Wallpaper through
// the shared pointer. If the load fails, std::get throws instead of returning an empty source.
std::shared_ptr<const bg::Source> wallpaper_bench_source() {
  static std::shared_ptr<const bg::Source> source =
      std::get<bg::Wallpaper>(bg::load(wallpaper_bench_files().jpeg, 25)).source;
  return source;
}

void BM_Refrost(benchmark::State& state) {
  // Fetched before the loop, so the timed part contains only the frost. Its blur of 25 is the same
  // as in the load that it is compared with.
  const std::shared_ptr<const bg::Source> source = wallpaper_bench_source();
  for (auto _ : state)
    benchmark::DoNotOptimize(bg::frost(source, 25));
}

}  // namespace

BENCHMARK_CAPTURE(BM_Load, jpeg, true)->Name("jpeg-5120/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decode, jpeg, true)->Name("jpeg-5120/decode")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Load, png, false)->Name("png-3840/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decode, png, false)->Name("png-3840/decode")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Refrost)->Name("refrost/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
// The same function and picture as jpeg-5120/ours, registered a second time under its own name to
// give the re-frost ratio a separate baseline.
BENCHMARK_CAPTURE(BM_Load, first, true)->Name("refrost/first-load")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  // Each call pairs a measured benchmark with its baseline by the names registered above, which
  // have to match these strings. The calls chain on one reporter, which must be filled before the
  // run begins.
  reporter.ratio("5120 x 2880 JPEG: whole load / plain decode", "jpeg-5120/ours", "jpeg-5120/decode")
      .ratio("3840 x 2400 PNG: whole load / plain decode", "png-3840/ours", "png-3840/decode")
      .ratio("re-frost at blur 25 / first load", "refrost/ours", "refrost/first-load");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
