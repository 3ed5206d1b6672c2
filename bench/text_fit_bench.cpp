// Fitting and drawing one rank-row name: ten characters against ten thousand. Cutting to the box
// walks only the glyphs that show, so the two should cost about the same.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/engine/Log.h"
#include "platform/ui/UITextCache.h"

using namespace vorna;

namespace {

void BM_FitAndRasteriseName(benchmark::State& state) {
  Log::SetConsoleEnabled(false);
  const std::string name(static_cast<std::size_t>(state.range(0)), 'W');
  const TextStyle style{46, false, 0, TextHAlign::Left};
  for (auto _ : state) {
    FittedText shown = UITextCache::Fit(name, style, 436, TextFit::Ellipsis, 46);
    UITextCache cache;  // a fresh cache: every round rasterises, as a new row does
    benchmark::DoNotOptimize(cache.Render(shown.text, {shown.pixelSize, false, 0, TextHAlign::Left}));
  }
}
BENCHMARK(BM_FitAndRasteriseName)->Arg(10)->Arg(10000);

}  // namespace
