// JGACE on the shared 4000 x 3000 image (W = 251, 15 x 11 blocks) with the
// dialog's defaults, from the source into a target of its own as the pipeline
// runs it, on one worker and on all cores ("threads:0" = the default worker
// count). The sequential float sum of the edge threshold is measured on its
// own as well: it is the part no thread count speeds up.
#include <benchmark/benchmark.h>

#include "algorithms/jgace_stages.h"
#include "algorithms/operations.h"
#include "bench/bench_images.h"
#include "core/parallel.h"

namespace {

void Jgace(benchmark::State& state)
{
    bench::RunIntoTargets(state, static_cast<int>(state.range(0)),
                          [](GrayView source, GrayTarget out) { return ::Jgace(source, out, 200, 1, 3.0f); });
}

void JgaceEdgeThreshold(benchmark::State& state)
{
    const CDibImage& image = bench::PhotoLike();
    const jgace::Grid grid = jgace::MakeGrid(image.m_nWidth, image.m_nHeight);
    const jgace::BlockStatistics statistics = jgace::GatherBlockStatistics(grid, image.m_pBits.get());
    const int V = jgace::ValleyLevel(jgace::ActivityHistogram(statistics.gradientSums, grid.Area()));
    const jgace::Background background = jgace::FindBackground(jgace::StoredBlockSums(statistics.gradientSums), grid.Area(),
                                                               V);
    for (auto _ : state)
        benchmark::DoNotOptimize(jgace::EdgeThresholdFromCounts(grid, image.m_pBits.get(), statistics, background));
    state.counters["background blocks"] = static_cast<double>(background.count);
    bench::ReportMegapixels(state);
}

}  // namespace

BENCHMARK(Jgace)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JgaceEdgeThreshold)->Unit(benchmark::kMillisecond);
