#include "app/viewer/bucket_extremes.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cs::app::viewer {

namespace {

struct LowHigh {
    float low, high;
};

void take(LowHigh& m, float x) {
    m.low = x < m.low ? x : m.low;
    m.high = x > m.high ? x : m.high;
}

// The first index from begin whose value equals x; end when none does (x NaN).
std::size_t firstEqual(const float* v, std::size_t begin, std::size_t end, float x) {
    std::size_t i = begin;
#if defined(__SSE2__)
    const __m128 wanted = _mm_set1_ps(x);
    for (; i + 4 <= end; i += 4) {
        const int hits = _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(v + i), wanted));
        if (hits != 0) return i + static_cast<std::size_t>(std::countr_zero(unsigned(hits)));
    }
#endif
    while (i < end && !(v[i] == x)) ++i;
    return i;
}

#if defined(__SSE2__)
// Eight values at a time in two pairs of running extremes. minps and maxps keep their second
// operand when either is NaN, which is the running extreme here: the scalar rule exactly.
std::size_t takeEights(const float* v, std::size_t begin, std::size_t end, LowHigh& m) {
    __m128 lo = _mm_set1_ps(m.low), hi = _mm_set1_ps(m.high), lo2 = lo, hi2 = hi;
    std::size_t i = begin;
    for (; i + 8 <= end; i += 8) {
        const __m128 a = _mm_loadu_ps(v + i), b = _mm_loadu_ps(v + i + 4);
        lo = _mm_min_ps(a, lo);
        hi = _mm_max_ps(a, hi);
        lo2 = _mm_min_ps(b, lo2);
        hi2 = _mm_max_ps(b, hi2);
    }
    float lows[8], highs[8];
    _mm_storeu_ps(lows, lo);
    _mm_storeu_ps(lows + 4, lo2);
    _mm_storeu_ps(highs, hi);
    _mm_storeu_ps(highs + 4, hi2);
    for (int j = 0; j < 8; ++j) {
        m.low = lows[j] < m.low ? lows[j] : m.low;
        m.high = highs[j] > m.high ? highs[j] : m.high;
    }
    return i;
}
#else
std::size_t takeEights(const float*, std::size_t begin, std::size_t, LowHigh&) {
    return begin;
}
#endif

}  // namespace

std::pair<std::size_t, std::size_t> bucketExtremes(const float* v, std::size_t begin,
                                                   std::size_t end) {
    LowHigh m{v[begin], v[begin]};
    for (std::size_t i = takeEights(v, begin, end, m); i < end; ++i) take(m, v[i]);
    // With v[begin] NaN the extremes stay NaN, equal to nothing: begin is both.
    const std::size_t lo = firstEqual(v, begin, end, m.low);
    const std::size_t hi = firstEqual(v, begin, end, m.high);
    return {lo < end ? lo : begin, hi < end ? hi : begin};
}

}  // namespace cs::app::viewer
