#include "app/viewer/column_line.h"

#include <cmath>
#include <utility>

namespace cs::app::viewer {

namespace {

// Rows from the one holding yA to the one holding yB, as far as the image goes. A row number
// is only made of a coordinate known to lie inside the image, so nothing overflows, and cutting
// the fraction of a coordinate that is not negative is rounding it down.
void setRun(PixelImage image, int column, double yA, double yB, uint32_t colour) {
    if (yA > yB) std::swap(yA, yB);
    if (yB < 0 || yA >= image.height) return;
    const int top = yA <= 0 ? 0 : static_cast<int>(yA);
    const int bottom = yB >= image.height ? image.height - 1 : static_cast<int>(yB);
    uint32_t* pixel = image.pixels + static_cast<std::size_t>(top) * image.stride +
                      static_cast<std::size_t>(column);
    for (int r = top; r <= bottom; ++r, pixel += image.stride) *pixel = colour;
}

}  // namespace

void setLine(PixelImage image, double x0, double y0, double x1, double y1, uint32_t colour) {
    if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) return;
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    if (x1 < 0 || x0 >= image.width) return;
    const int first = x0 <= 0 ? 0 : static_cast<int>(x0);
    const int last = x1 >= image.width ? image.width - 1 : static_cast<int>(x1);
    if (x0 >= 0 && x1 < image.width && first == last) {  // most lines of a thinned trace
        setRun(image, first, y0, y1, colour);
        return;
    }
    const double slope = x1 > x0 ? (y1 - y0) / (x1 - x0) : 0.0;
    for (int c = first; c <= last; ++c) {
        // The part of the line inside column c; a vertical line is wholly in one column.
        const double from = x0 > c ? x0 : c, to = x1 < c + 1 ? x1 : c + 1;
        const double yFrom = x1 > x0 ? y0 + (from - x0) * slope : y0;
        const double yTo = x1 > x0 ? y0 + (to - x0) * slope : y1;
        setRun(image, c, yFrom, yTo, colour);
    }
}

}  // namespace cs::app::viewer
