// Counting gray levels: the one histogram loop, shared by the image's own
// histogram and by the statistics of measures/.
#pragma once

#include <array>
#include <cstdint>

// counts[v] = the number of pixels of level v in the width x rows levels at
// pixels (packed, no row padding). Row bands count on several cores and are
// added up as integers, so the counts never depend on the thread count.
// The picture holds fewer than 2^31 pixels (core/decode_limits.h).
void CountLevels(const std::uint8_t* pixels, int width, int rows, std::array<int, 256>& counts);
