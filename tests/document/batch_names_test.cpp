#include <gtest/gtest.h>

#include "document/commands/batch_names.h"

TEST(BatchNames, EqualTitlesAreNumberedInInputOrder)
{
    // A title that looks numbered already is only another title: it gets a number of its own when taken.
    const std::vector<std::string> expected = {"a - GHE.bmp", "b - GHE.bmp", "a - GHE (2).bmp", "a - GHE (2) (2).bmp",
                                               "a - GHE (3).bmp"};
    EXPECT_EQ(BatchOutputNames({"a - GHE", "b - GHE", "a - GHE", "a - GHE (2)", "a - GHE"}), expected);
}
