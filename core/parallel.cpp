#include "core/parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::atomic<int> g_override{0};

int DefaultThreadCount()
{
    if (const char* env = std::getenv("LUMIVEX_THREADS")) {
        char* end = nullptr;
        const long value = std::strtol(env, &end, 10);
        if (end != env && *end == '\0' && value > 0)
            return static_cast<int>(std::min<long>(value, 256));
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min(cores, 256u));
}

}  // namespace

int WorkerThreadCount()
{
    const int forced = g_override.load();
    return forced > 0 ? forced : DefaultThreadCount();
}

void SetWorkerThreadCount(int threads)
{
    g_override.store(threads > 0 ? std::min(threads, 256) : 0);
}

void ParallelForBands(int count, int minPerBand, const std::function<void(int, int)>& body)
{
    if (count <= 0)
        return;
    minPerBand = std::max(minPerBand, 1);
    const int bands = std::clamp(count / minPerBand, 1, WorkerThreadCount());
    if (bands == 1) {
        body(0, count);
        return;
    }
    // Joins whatever was started, also when a band on this thread throws: a
    // std::thread destroyed while joinable would end the process.
    struct Workers {
        std::vector<std::thread> threads;
        ~Workers()
        {
            for (std::thread& thread : threads)
                if (thread.joinable())
                    thread.join();
        }
    } workers;
    // A band whose thread cannot be started (a process or address-space limit)
    // runs here instead: the bands, and so the output, stay the same.
    std::vector<std::pair<int, int>> here;
    try {
        workers.threads.reserve(bands - 1);
        here.reserve(bands);
    } catch (const std::bad_alloc&) {
    }
    int begin = 0;
    for (int b = 0; b < bands; ++b) {
        const int end = static_cast<int>(static_cast<long long>(count) * (b + 1) / bands);
        bool started = false;
        if (b + 1 < bands) {
            try {
                workers.threads.emplace_back(body, begin, end);
                started = true;
            } catch (const std::system_error&) {
            } catch (const std::bad_alloc&) {
            }
        }
        if (!started) {
            if (here.size() < here.capacity())
                here.emplace_back(begin, end);
            else
                body(begin, end);  // no room to queue it: the band runs now
        }
        begin = end;
    }
    for (const auto& [first, last] : here)
        body(first, last);
}
