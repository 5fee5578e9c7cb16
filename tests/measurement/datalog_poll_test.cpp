// The datalog poll's side of the communication thread: the time-stamp wrap derived from the
// description of the time-stamp parameter.
#include <gtest/gtest.h>

#include "comm/datalog_poll.h"
#include "model/software.h"

using namespace cs;

namespace {

struct WrapCase {
    int32_t conversion;
    float factor;
    float offset;
    float wrap;  // expected, in the converted unit
};

comm::LiveTable tableWithTimeStamp(const model::ParameterDescription* timeStamp) {
    comm::LiveTable table{};
    table[measurement::live::kTimeStamp] = timeStamp;
    return table;
}

}  // namespace

TEST(TimeStampWrap, IsTheConvertedValueOf65536RawCounts) {
    const WrapCase cases[] = {
        {model::kConversionLinear, 1.0f, 0.0f, 65536.0f},
        {model::kConversionLinear, 0.5f, 10.0f, 32778.0f},   // the offset counts
        {model::kConversionLinear, 2.0f, -3.0f, 131069.0f},  // also a negative one
        {model::kConversionLinear, 0.0f, 5.0f, 65536.0f},    // no usable factor: ticks
        {model::kConversionBit, 3.0f, 0.0f, 65536.0f},       // not a counter conversion
        {model::kConversionInteger, 1.0f, 7.0f, 65536.0f},
    };
    for (const auto& c : cases) {
        model::ParameterDescription p;
        p.id = 1262;
        p.conversion = c.conversion;
        p.factor = c.factor;
        p.offset = c.offset;
        EXPECT_FLOAT_EQ(comm::timeStampWrapOf(tableWithTimeStamp(&p)), c.wrap)
            << "conversion " << c.conversion << " factor " << c.factor << " offset " << c.offset;
    }
    EXPECT_FLOAT_EQ(comm::timeStampWrapOf(tableWithTimeStamp(nullptr)), 65536.0f);
}
