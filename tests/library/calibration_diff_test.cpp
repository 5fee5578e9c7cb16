// Comparing two calibrations: values, tables element by element, and parameters only one
// side holds.
#include "calibration/adjust/calibration_diff.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace cs::calibration {
namespace {

using ::testing::ElementsAre;

TEST(CalibrationDiff, ListsExactlyWhatDiffers) {
    model::t_version a("A", "93.04.13"), b("A", "93.04.13");
    for (auto* c : {&a, &b}) {
        c->setValue(1, 10);
        c->setTable(50, {1, 2, 3});
    }
    EXPECT_TRUE(compareCalibrations(a, b).empty());

    b.setName("B");
    a.setValue(2, 5);             // only left
    b.setValue(3, 6);             // only right
    b.setValue(1, 11);            // changed
    b.setTableElement(50, 1, 9);  // one element
    a.setTable(60, {1});          // table only left
    b.setTable(70, {1, 2});
    a.setTable(70, {1});  // longer on the right
    model::t_software sw;
    model::ParameterDescription p;
    p.id = 1;
    p.name = "Gain";
    p.conversion = model::kConversionLinear;
    p.factor = 0.5f;
    p.unit = "ms";
    sw.parameters.insert(p);

    const auto d = compareCalibrations(a, b, &sw);
    EXPECT_TRUE(d.nameDiffers);
    EXPECT_FALSE(d.softwareDiffers);
    EXPECT_EQ(d.ids(), (std::vector<int32_t>{1, 2, 3, 50, 60, 70}));
    EXPECT_THAT(describeDifference(d),
                ElementsAre("1 Gain: 5 (10) -> 5.5 (11) ms", "2: 5 -> (none)", "3: (none) -> 6",
                            "table 50 [1]: 2 -> 9", "table 60: only in the first",
                            "table 70 [1]: (none) -> 2"));
}

}  // namespace
}  // namespace cs::calibration
