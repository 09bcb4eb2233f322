// Holding an operation's fast schedule to its plain definition.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dib_image.h"
#include "core/parallel.h"
#include "tests/support/test_images.h"

namespace testing_support {

// An operation with its parameters bound: (source, out) -> result.
using BoundOperation = std::function<int(GrayView, GrayTarget)>;

// The plain definition's bytes for source, into a target of their own; the
// plain definition in place must give the same.
inline std::vector<std::uint8_t> PlainResult(const CDibImage& source, const BoundOperation& plainOperation,
                                             const std::string& what)
{
    CDibImage out;
    EXPECT_TRUE(out.AllocateGray(source.m_nWidth, source.m_nHeight));
    EXPECT_EQ(plainOperation(source.View(), out.Target()), 1) << what;
    const auto inPlace = MakeImage(Rows(source));
    EXPECT_EQ(plainOperation(inPlace->View(), inPlace->Target()), 1) << what;
    EXPECT_EQ(Pixels(*inPlace), Pixels(out)) << what << ": the plain definition in place";
    return Pixels(out);
}

// The entry point (the schedule the dispatcher selects on this machine) gives
// the plain definition's bytes with 1, 2 and 3 workers, into a separate target
// and in place, and leaves a separate source untouched.
inline void ExpectPlainBytes(const CDibImage& source, const BoundOperation& operation, const BoundOperation& plainOperation,
                             const std::string& what)
{
    const std::vector<std::uint8_t> before = Pixels(source);
    const std::vector<std::uint8_t> expected = PlainResult(source, plainOperation, what);
    for (const int threads : {1, 2, 3}) {
        SetWorkerThreadCount(threads);
        CDibImage out;
        ASSERT_TRUE(out.AllocateGray(source.m_nWidth, source.m_nHeight));
        ASSERT_EQ(operation(source.View(), out.Target()), 1) << what;
        EXPECT_EQ(Pixels(out), expected) << what << ", separate target, " << threads << " threads";
        EXPECT_EQ(Pixels(source), before) << what << ": the source was changed";
        const auto inPlace = MakeImage(Rows(source));
        ASSERT_EQ(operation(inPlace->View(), inPlace->Target()), 1) << what;
        EXPECT_EQ(Pixels(*inPlace), expected) << what << ", in place, " << threads << " threads";
    }
    SetWorkerThreadCount(0);
}

}  // namespace testing_support
