// Every global, point and filtering operation on the shared 4000 x 3000 photo-like image.
//
// Each iteration copies the source outside the timed region, then runs the
// operation in place; the operations already in their source-and-target form
// run from the source into a target of their own instead, as the pipeline
// runs them. Arguments: threads (1 = one core, 0 = all).
#include <benchmark/benchmark.h>

#include "algorithms/operations.h"
#include "bench/bench_images.h"
#include "core/neighbourhood.h"
#include "core/parallel.h"
#include "document/commands/command_table.h"

namespace {

// The benchmark's first argument is the worker count, where 1 means one worker and 0 the default
// count.
template <typename Operation>
void RunOnCopies(benchmark::State& state, Operation operation)
{
    bench::RunOnCopies(state, static_cast<int>(state.range(0)), operation);
}

template <typename Operation>
void RunIntoTargets(benchmark::State& state, Operation operation)
{
    bench::RunIntoTargets(state, static_cast<int>(state.range(0)), operation);
}

// The copy itself is timed here, because FreshCopy runs inside the loop without PauseTiming;
// passing the buffer pointer to DoNotOptimize keeps the copy from being optimised away.
void BM_CopyFrom(benchmark::State& state)
{
    SetWorkerThreadCount(static_cast<int>(state.range(0)));
    CDibImage work;
    for (auto _ : state) {
        bench::FreshCopy(work);
        benchmark::DoNotOptimize(work.m_pBits.get());
    }
    bench::ReportMegapixels(state);
}

void BM_Histogram(benchmark::State& state)
{
    RunOnCopies(state, [](CDibImage& w) { return w.ComputeHistogram(); });
}
void BM_Stretch(benchmark::State& state)
{
    RunOnCopies(state, [](CDibImage& w) { return Stretch(w.View(), w.Target(), 10); });
}
void BM_Gamma(benchmark::State& state)
{
    RunOnCopies(state, [](CDibImage& w) { return GammaCorrect(w.View(), w.Target(), 2.3f); });
}
void BM_Ghe(benchmark::State& state)
{
    RunOnCopies(state, [](CDibImage& w) { return Ghe(w.View(), w.Target()); });
}
void BM_Tghe(benchmark::State& state)
{
    RunOnCopies(state, [](CDibImage& w) { return Tghe(w.View(), w.Target(), 10); });
}
// Comparing the returned plane's pointer with null gives DoNotOptimize a plain value to hold.
void BM_BoxFilter25(benchmark::State& state)
{
    RunOnCopies(state, [](CDibImage& w) { return BoxFilter(w.View(), 25).get() != nullptr; });
}
void BM_GradientMap(benchmark::State& state)
{
    RunOnCopies(state, [](CDibImage& w) { return GradientMap(w.View()).get() != nullptr; });
}
// These run from the shared source into a target that is allocated outside the timed region but
// left uninitialised, so the target's first touch is timed.
void BM_Lowpass25(benchmark::State& state)
{
    RunIntoTargets(state, [](GrayView s, GrayTarget o) { return Lowpass(s, o, 25); });
}
void BM_Unsharp35(benchmark::State& state)
{
    RunIntoTargets(state, [](GrayView s, GrayTarget o) { return UnsharpMask(s, o, 35, 2.0f); });
}
void BM_ThreeChannel(benchmark::State& state)
{
    RunIntoTargets(state,
                   [](GrayView s, GrayTarget o) { return ThreeChannelFilter(s, o, 2.0f, -0.2f, -0.4f, false, 30, 100); });
}
// Differs from BM_ThreeChannel only in the true flag passed as the sixth argument.
void BM_ThreeChannelNonlinear(benchmark::State& state)
{
    RunIntoTargets(state,
                   [](GrayView s, GrayTarget o) { return ThreeChannelFilter(s, o, 2.0f, -0.2f, -0.4f, true, 30, 100); });
}
// Reads the unchanged shared source and writes into the fresh copy's buffer; the reference capture
// is safe to hold because PhotoLike returns a static image.
void BM_GrayOrTcfTghe(benchmark::State& state)
{
    const CDibImage& source = bench::PhotoLike();
    RunOnCopies(state, [&](CDibImage& w) { return GrayOrTcfTghe(source.View(), w.Target()); });
}

// Registers each benchmark twice, with argument 1 for one worker and 0 for the default count,
// reported in wall-clock milliseconds.
#define LUMIVEX_BENCH(name) BENCHMARK(name)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()

LUMIVEX_BENCH(BM_CopyFrom);
LUMIVEX_BENCH(BM_Histogram);
LUMIVEX_BENCH(BM_Stretch);
LUMIVEX_BENCH(BM_Gamma);
LUMIVEX_BENCH(BM_Ghe);
LUMIVEX_BENCH(BM_Tghe);
LUMIVEX_BENCH(BM_BoxFilter25);
LUMIVEX_BENCH(BM_GradientMap);
LUMIVEX_BENCH(BM_Lowpass25);
LUMIVEX_BENCH(BM_Unsharp35);
LUMIVEX_BENCH(BM_ThreeChannel);
LUMIVEX_BENCH(BM_ThreeChannelNonlinear);
LUMIVEX_BENCH(BM_GrayOrTcfTghe);

}  // namespace
