#include "app/viewer/column_line.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace cs::app::viewer {

namespace {

void setRun(PixelImage image, int column, double yA, double yB, uint32_t colour) {
    if (yA > yB) std::swap(yA, yB);
    // Rows as doubles first: a coordinate far outside the image must not overflow an int.
    const double top = std::max(std::floor(yA), 0.0);
    const double bottom = std::min(std::floor(yB), double(image.height - 1));
    for (int r = static_cast<int>(top); r <= static_cast<int>(bottom) && top <= bottom; ++r)
        image
            .pixels[static_cast<std::size_t>(r) * image.stride + static_cast<std::size_t>(column)] =
            colour;
}

}  // namespace

void setLine(PixelImage image, double x0, double y0, double x1, double y1, uint32_t colour) {
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const double first = std::max(std::floor(x0), 0.0);
    const double last = std::min(std::floor(x1), double(image.width - 1));
    if (first > last) return;
    if (first == last && std::floor(x0) == std::floor(x1)) {  // most lines of a thinned trace
        setRun(image, static_cast<int>(first), y0, y1, colour);
        return;
    }
    const double slope = x1 > x0 ? (y1 - y0) / (x1 - x0) : 0.0;
    for (int c = static_cast<int>(first); c <= static_cast<int>(last); ++c) {
        // The part of the line inside column c; a vertical line is wholly in one column.
        const double from = std::max(x0, double(c)), to = std::min(x1, double(c + 1));
        const double yFrom = x1 > x0 ? y0 + (from - x0) * slope : y0;
        const double yTo = x1 > x0 ? y0 + (to - x0) * slope : y1;
        setRun(image, c, yFrom, yTo, colour);
    }
}

}  // namespace cs::app::viewer
