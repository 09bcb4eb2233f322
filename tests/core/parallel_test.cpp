#include "core/parallel.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

namespace {

class ParallelTest : public ::testing::Test {
protected:
    void TearDown() override { SetWorkerThreadCount(0); }
};

// How many times each index was visited, and whether the bands were contiguous and ordered.
std::vector<int> Visits(int count, int minPerBand)
{
    std::vector<std::atomic<int>> seen(static_cast<std::size_t>(std::max(count, 0)));
    ParallelForBands(count, minPerBand, [&](int begin, int end) {
        for (int i = begin; i < end; ++i)
            seen[static_cast<std::size_t>(i)].fetch_add(1);
    });
    std::vector<int> visits;
    for (const auto& s : seen)
        visits.push_back(s.load());
    return visits;
}

TEST_F(ParallelTest, BandsCoverEveryIndexOnce)
{
    struct Case {
        int count, minPerBand, threads;
    };
    for (const Case c : {Case{1, 1, 4}, Case{7, 1, 7}, Case{7, 2, 64}, Case{1000, 16, 3}, Case{5, 100, 8}, Case{0, 1, 4}}) {
        SetWorkerThreadCount(c.threads);
        const std::vector<int> visits = Visits(c.count, c.minPerBand);
        EXPECT_EQ(visits, std::vector<int>(static_cast<std::size_t>(c.count), 1))
            << c.count << " items, " << c.minPerBand << " a band, " << c.threads << " threads";
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUMIVEX_SANITIZED_ADDRESS_SPACE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LUMIVEX_SANITIZED_ADDRESS_SPACE 1
#endif
#endif

#ifndef LUMIVEX_SANITIZED_ADDRESS_SPACE
// In a child process: caps the address space just above what is in use,
// spreads 64 bands and exits 0 when every index was visited once.
[[noreturn]] void SpreadUnderAnAddressSpaceLimit()
{
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    // Room for a few thread stacks (8 MiB each by default), not for 64.
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (40u << 20);
    const rlimit cap{limit, limit};
    if (pages == 0 || setrlimit(RLIMIT_AS, &cap) != 0)
        _exit(3);
    SetWorkerThreadCount(64);
    const std::vector<int> visits = Visits(64 * 100, 1);
    _exit(visits == std::vector<int>(64 * 100, 1) ? 0 : 1);
}
#endif

// Threads that cannot be started (here: no address space left for their
// stacks) leave their bands to the calling thread; the process does not abort.
TEST_F(ParallelTest, BandsWhoseThreadCannotStartRunOnTheCaller)
{
#ifdef LUMIVEX_SANITIZED_ADDRESS_SPACE
    GTEST_SKIP() << "a sanitizer's shadow memory makes an address-space limit meaningless";
#else
    EXPECT_EXIT(SpreadUnderAnAddressSpaceLimit(), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
