// AHE, TAHE and CLHE on the shared 4000 x 3000 image, for the window sizes a
// user is likely to pick (3, the dialogs' 45, and a wide 151), on one worker
// and on all cores ("threads:0" = the default worker count).
//
// Ahe, Tahe, Clhe: from the source into a separate target, as a command runs.
// The */InPlace runs: over the image's own buffer, as the combination
// commands chain operations.
#include <benchmark/benchmark.h>

#include "algorithms/operations.h"
#include "bench/bench_images.h"
#include "core/parallel.h"

namespace {

enum class Operation { Ahe, Tahe, Clhe };

template <Operation operation>
int Run(GrayView source, GrayTarget out, int window)
{
    if constexpr (operation == Operation::Ahe)
        return Ahe(source, out, window);
    else if constexpr (operation == Operation::Tahe)
        return Tahe(source, out, window, 10);
    else
        return Clhe(source, out, window, 0.7f);
}

template <Operation operation>
void ToTarget(benchmark::State& state)
{
    const int window = static_cast<int>(state.range(0));
    SetWorkerThreadCount(static_cast<int>(state.range(1)));
    const CDibImage& source = bench::PhotoLike();
    // One target for every run: what is timed is the operation, not the
    // first touch of fresh pages.
    CDibImage out;
    out.CreateGray(source.m_nWidth, source.m_nHeight);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Run<operation>(source.View(), out.Target(), window));
        benchmark::ClobberMemory();
    }
    state.counters["workers"] = WorkerThreadCount();
    SetWorkerThreadCount(0);
    bench::ReportMegapixels(state);
}

template <Operation operation>
void InPlace(benchmark::State& state)
{
    const int window = static_cast<int>(state.range(0));
    bench::RunOnCopies(state, static_cast<int>(state.range(1)),
                       [window](CDibImage& work) { return Run<operation>(work.View(), work.Target(), window); });
}

void Arguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"window", "threads"})->ArgsProduct({{3, 45, 151}, {1, 0}});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(ToTarget<Operation::Ahe>)->Name("Ahe")->Apply(Arguments);
BENCHMARK(ToTarget<Operation::Tahe>)->Name("Tahe")->Apply(Arguments);
BENCHMARK(ToTarget<Operation::Clhe>)->Name("Clhe")->Apply(Arguments);
BENCHMARK(InPlace<Operation::Ahe>)->Name("Ahe/InPlace")->Apply(Arguments);
BENCHMARK(InPlace<Operation::Tahe>)->Name("Tahe/InPlace")->Apply(Arguments);
BENCHMARK(InPlace<Operation::Clhe>)->Name("Clhe/InPlace")->Apply(Arguments);
