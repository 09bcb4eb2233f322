// The neighbourhood helpers the spatial filters are built from: the n x n box
// mean (core/box_filter.cpp holds its rules) and the 3 x 3 gradient map
// (core/gradient_map.cpp).
//
// Each has a plain definition, a direct loop over every pixel's neighbourhood,
// and a fast schedule (running sums, vector rows, row bands) giving the same
// values; the functions outside namespace plain run the fast schedule, or the
// plain definition when dispatch::PlainOnly() (core/cpu_dispatch.h).
#pragma once

#include <cstdint>
#include <memory>

#include "core/gray_view.h"

// The plane of n x n box means of source (at least one element, so an empty
// image gets a valid pointer): half-up rounding inside, truncation in the border band.
std::unique_ptr<std::uint8_t[]> BoxFilter(GrayView source, int n);
// The same plane written to out, source's size and not overlapping it.
void BoxFilter(GrayView source, int n, std::uint8_t* out);
// The plane of signed 3 x 3 edge strengths, -255..255, outermost rows and columns 0.
std::unique_ptr<float[]> GradientMap(GrayView source);

namespace plain {
std::unique_ptr<std::uint8_t[]> BoxFilter(GrayView source, int n);
std::unique_ptr<float[]> GradientMap(GrayView source);
}  // namespace plain
