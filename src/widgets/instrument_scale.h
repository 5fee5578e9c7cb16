#pragma once
// The geometry of the instruments without Qt: where a value sits on a dial or a scale, which
// part of the scale a coloured band covers, where the ticks go and how they are labelled. The
// widgets only turn these numbers into strokes, so every number a fitter reads off a gauge is
// decided here, under test.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cs::widgets {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The band colours of the window: green where the engine should be, red where it should not.
inline constexpr Rgb kBandGreen{40, 170, 70};
inline constexpr Rgb kBandRed{215, 50, 40};
inline constexpr Rgb kBandYellow{235, 180, 20};

// A coloured part of a scale, from one value to another (either order).
struct Band {
    double from = 0, to = 0;
    Rgb colour;
};

// The values an instrument can show; min < max always.
struct ScaleRange {
    double min = 0, max = 1;
    double span() const { return max - min; }
    friend bool operator==(const ScaleRange&, const ScaleRange&) = default;
};
// A range given the wrong way round is turned; an empty one is widened by one unit upwards,
// so no drawing ever divides by zero.
ScaleRange makeRange(double a, double b);

// The value pinned to the range (NaN shows as the minimum: a needle never vanishes).
double clampToRange(double value, ScaleRange range);
// Where the value lies between min (0) and max (1), pinned to the range.
double fractionOf(double value, ScaleRange range);

// A dial's sweep in degrees, counter-clockwise from three o'clock as QPainter counts them. The
// default runs clockwise from lower left (225) over the top to lower right (-45), leaving the
// gap at the bottom for the value text.
struct DialSweep {
    double startDeg = 225;
    double spanDeg = -270;
};
// Angle of the needle for a value, pinned to the ends of the sweep.
double dialAngle(double value, ScaleRange range, DialSweep sweep = {});

// A band on a dial: start angle and signed span as QPainter::drawArc wants them (in degrees),
// clipped to the range; none when the band lies wholly outside it or is empty.
struct ArcSpan {
    double startDeg = 0, spanDeg = 0;
};
std::optional<ArcSpan> bandArc(const Band& band, ScaleRange range, DialSweep sweep = {});

// Position along a straight scale of the given length (0 at min), pinned to the scale.
double linearPosition(double value, ScaleRange range, double length);
// A band on a straight scale, from and to in the same units as the length; none when outside.
struct Segment {
    double from = 0, to = 0;
};
std::optional<Segment> bandSegment(const Band& band, ScaleRange range, double length);

// Step between labelled ticks: 1, 2 or 5 times a power of ten, the smallest that gives at most
// maxIntervals intervals over the range (at least one).
double tickStep(ScaleRange range, int maxIntervals);
// Like tickStep, but a somewhat coarser nice step is taken when it lands on both ends of the
// range (-5 to 5 in steps of 5, not 2), so the ends carry labels of their own.
double labelStep(ScaleRange range, int maxIntervals);
// The multiples of step inside the range, ends included (within rounding).
std::vector<double> ticks(ScaleRange range, double step);
// The values that get a label: the ticks, plus an end of the range that lies more than 0.6 of a
// step from the nearest tick (an auto-ranged meter from -7 to 12 shows its ends), in order.
std::vector<double> labelledValues(ScaleRange range, double step);
// Unlabelled ticks between two labelled ones: 5 for steps of 1 and 5, 4 for steps of 2.
int minorDivisions(double step);
// A tick's label with as many decimals as the step needs: "850", "-2.5", "0.25"; never "-0".
std::string tickLabel(double value, double step);
// A value with a fixed number of decimals, "-0" shown as "0".
std::string valueText(double value, int decimals);

// How many labelled intervals fit: one label per minSpacing pixels of scale length, between 2
// and 10 so a small gauge stays readable and a large one does not turn into a ruler.
int intervalsFor(double scaleLength, double minSpacing);

// Text size that scales with the instrument: fraction of its side, never below a size that is
// still readable on a workshop screen.
double fontPixels(double side, double fraction, double minimum = 9);

}  // namespace cs::widgets
