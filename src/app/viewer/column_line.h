#pragma once
// A line one pixel wide set into 32-bit pixels column by column: in every pixel column it
// crosses, the rows it passes through in that column. A steep line is a solid vertical run, a
// flat one a pixel per column, and the pieces of a polyline meet without gaps.
#include <cstddef>
#include <cstdint>

namespace cs::app::viewer {

struct PixelImage {
    uint32_t* pixels;
    int width, height;
    std::size_t stride;  // pixels from one row to the next
};

// Pixel (c, r) covers [c, c + 1) x [r, r + 1); points are in the same units. Whatever lies
// outside the image is left out; a line with a coordinate that is not a number is not set.
void setLine(PixelImage image, double x0, double y0, double x1, double y1, uint32_t colour);

}  // namespace cs::app::viewer
