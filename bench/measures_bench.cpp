// Statistics and quality measures on the shared 4000 x 3000 photo-like image,
// beside the box mean the SSIM cost is held against. The result compared with
// the photo is its GHE. Arguments: threads (1 = one core, 0 = all).
#include <benchmark/benchmark.h>

#include "algorithms/operations.h"
#include "bench/bench_images.h"
#include "core/neighbourhood.h"
#include "core/parallel.h"
#include "measures/image_measures.h"

namespace {

const CDibImage& Equalized()
{
    static const CDibImage* image = [] {
        auto* work = new CDibImage;
        bench::FreshCopy(*work);
        Ghe(work->View(), work->Target());
        return work;
    }();
    return *image;
}

template <typename Measure>
void RunMeasure(benchmark::State& state, Measure measure)
{
    SetWorkerThreadCount(static_cast<int>(state.range(0)));
    const CDibImage& source = bench::PhotoLike();
    const CDibImage& result = Equalized();
    for (auto _ : state)
        benchmark::DoNotOptimize(measure(source, result));
    state.counters["workers"] = WorkerThreadCount();
    SetWorkerThreadCount(0);
    bench::ReportMegapixels(state);
}

void BM_Statistics(benchmark::State& state)
{
    RunMeasure(state, [](const CDibImage& s, const CDibImage&) { return MeasureImage(s).entropy; });
}
void BM_Eme8(benchmark::State& state)
{
    RunMeasure(state, [](const CDibImage& s, const CDibImage&) { return Eme(s, 8); });
}
void BM_Psnr(benchmark::State& state)
{
    RunMeasure(state, [](const CDibImage& s, const CDibImage& r) { return Psnr(s, r).value_or(0); });
}
void BM_Ssim(benchmark::State& state)
{
    RunMeasure(state, [](const CDibImage& s, const CDibImage& r) { return Ssim(s, r).value_or(0); });
}
void BM_CompareImages(benchmark::State& state)
{
    RunMeasure(state, [](const CDibImage& s, const CDibImage& r) { return CompareImages(s, r)->ambe; });
}
// The reference: an 11 x 11 box mean of the same image, as a plane.
void BM_BoxMean11(benchmark::State& state)
{
    RunMeasure(state, [](const CDibImage& s, const CDibImage&) { return BoxFilter(s.View(), 11).get() != nullptr; });
}

#define LUMIVEX_MEASURE_BENCH(name) BENCHMARK(name)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()
LUMIVEX_MEASURE_BENCH(BM_Statistics);
LUMIVEX_MEASURE_BENCH(BM_Eme8);
LUMIVEX_MEASURE_BENCH(BM_Psnr);
LUMIVEX_MEASURE_BENCH(BM_Ssim);
LUMIVEX_MEASURE_BENCH(BM_CompareImages);
LUMIVEX_MEASURE_BENCH(BM_BoxMean11);

}  // namespace
