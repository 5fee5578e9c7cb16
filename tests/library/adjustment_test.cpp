// The adjustment dialog's fields without the dialog: fill rules, the gain track bar, leaving an
// edit, write-back into the calibration, undo and redo, and what OK would change.
#include "calibration/adjust/adjustment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace cs::calibration {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One described parameter: raw times factor plus offset gives the shown value, and kind defaults
// to a plain value.
struct Param {
    int32_t id;
    float factor;
    float offset;
    const char* unit = "";
    int32_t kind = model::kKindValue;
};

// Describes 19 two-byte linear parameters named "P" plus their id. Ids in without are left out, so
// tests can see how the form treats a missing parameter.
model::t_software description(std::initializer_list<int32_t> without = {}) {
    model::t_software sw;
    sw.identification = "93.04.13";
    const Param params[] = {
        {1661, 1, -40, "C"},
        {1666, 10, 0, "rpm"},
        {1093, 0.01f, 0, "ms"},
        {1238, 0.01f, 0, "mg"},
        {4057, 0.1f, 0, "s"},
        {1612, 1, 0, "mbar"},
        {4030, 1, 0},
        {3623, 0.5f, 0, "kPa"},
        {3569, 0.1f, 0, "%"},
        {3622, 0.1f, 0, "%"},
        {1509, 1, 0},
        {1511, 1, 0},
        {1513, 1, 0},
        {1531, 0.5f, 0, "%"},
        {1532, 1, 0},
        {3340, 1, 0},
        {1525, 10, 0, "mbar", model::kKindTable},
        {1526, 0.01f, 0, "%", model::kKindTable},
        {1042, 1, 0, "", model::kKindTable},
    };
    for (const Param& p : params) {
        if (std::find(without.begin(), without.end(), p.id) != without.end()) continue;
        model::ParameterDescription d;
        d.id = p.id;
        d.name = "P" + std::to_string(p.id);
        d.kind = p.kind;
        d.size = 2;
        d.conversion = model::kConversionLinear;
        d.factor = p.factor;
        d.offset = p.offset;
        d.unit = p.unit;
        sw.parameters.insert(d);
    }
    return sw;
}

// All values are raw. 1042 holds the identification as characters, padded with 0 and spaces. 1525
// has 12 elements, and 1526 has 3.
model::t_version calibration() {
    model::t_version cal("Demo", "93.04.13");
    const std::pair<int32_t, int32_t> values[] = {
        {1661, 75}, {1666, 80},  {1093, 250}, {1238, 333}, {4057, 25}, {1612, 1200},
        {4030, 1},  {3623, 180}, {3569, 150}, {3622, 120}, {1509, 0},  {1511, 4},
        {1513, 2},  {1531, 11},  {1532, 7},   {3340, 0}};
    for (auto [id, v] : values) cal.setValue(id, v);
    cal.setTable(1042, {'D', 'e', 'm', 'o', 0, 32, 32, 32});
    cal.setTable(1525, {20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130});
    cal.setTable(1526, {100, 150, 200});
    return cal;
}

TEST(Adjustment, FillsEveryFieldInItsFormat) {
    const auto sw = description();
    const auto cal = calibration();
    AdjustmentForm form(cal, sw);
    EXPECT_EQ(form.state().identification, "Demo");
    // Worked numbers: DeadTime is 250 × 0.01 = 2.50, MaxLoad is 180 × 0.5 = 90.0, and
    // NoxResetLevel is 11 × 0.5 = 5.5. SwitchOverTime is 25 × 0.1 = 2.5, shown with no decimals as
    // 3. SwitchOverTemp is 75 - 40 = 35.
    const std::pair<Field, const char*> shown[] = {
        {Field::SwitchOverTemp, "35"},      {Field::SwitchOverRpm, "800"},
        {Field::DeadTime, "2.50"},          {Field::SwitchOverTime, "3"},
        {Field::EmptyTankPressure, "1200"}, {Field::MaxLoad, "90.0"},
        {Field::MaxEnrichment, "15.0"},     {Field::NoxApplication, "4"},
        {Field::NoxResetLevel, "5.5"},      {Field::NoxFilter, "7"}};
    for (auto [f, text] : shown) EXPECT_EQ(form.field(f).text, text) << fieldLayout(f).control;
    EXPECT_EQ(form.field(Field::MaxLoad).unit, "kPa");  // the parameter's own unit
    EXPECT_EQ(form.field(Field::DeadTime).unit, "ms");  // the language default
    EXPECT_EQ(form.gpiText(), "3.33");
    // The switches follow raw values: 4030 = 1 turns fuel limiting on, 1509 = 0 leaves NOx off,
    // and 3340 = 0 hides the split-fuel page.
    EXPECT_TRUE(form.state().fuelLimitingOn);
    EXPECT_FALSE(form.state().noxOn);
    EXPECT_TRUE(form.fuelLimitingPageShown());
    EXPECT_FALSE(form.splitFuelPageShown());
    // The axis row shows the first 11 of 1525's 12 elements times 10. The value row shows 1526's
    // three elements times 0.01, then blanks.
    EXPECT_THAT(form.state().nox[0], ElementsAre("200", "300", "400", "500", "600", "700", "800",
                                                 "900", "1000", "1100", "1200"));
    EXPECT_THAT(form.state().nox[1],
                ElementsAre("1.00", "1.50", "2.00", "", "", "", "", "", "", "", ""));
}

TEST(Adjustment, MissingParametersHideDisableOrEmptyTheirControls) {
    // Without 1525 the whole axis reads kMissingTable. With 3340 set to 1, the split-fuel page is
    // shown.
    const auto sw = description({4057, 3623, 1513, 1525, 4030});
    auto cal = calibration();
    cal.setValue(3340, 1);
    AdjustmentForm form(cal, sw);
    EXPECT_FALSE(form.field(Field::SwitchOverTime).visible);
    EXPECT_FALSE(form.field(Field::MaxLoad).enabled);
    EXPECT_EQ(form.field(Field::MaxLoad).unit, "");
    EXPECT_TRUE(form.field(Field::NoxDelay).enabled);  // a NOx edit only loses its unit
    EXPECT_EQ(form.field(Field::NoxDelay).unit, "");
    // Leaving out 4030 disables the fuel-limiting radios, while the NOx radios stay enabled.
    EXPECT_FALSE(form.fuelLimitingRadiosEnabled());
    EXPECT_TRUE(form.noxRadiosEnabled());
    EXPECT_EQ(form.state().nox[0][0], kMissingTable);
    EXPECT_TRUE(form.splitFuelPageShown());

    // Nothing missing is written.
    model::t_version written = cal;
    form.writeBack(written);
    EXPECT_EQ(written.valueOf(4057), 25);
    EXPECT_EQ(written.valueOf(3623), 180);
    // The missing axis is left with the calibration's elements rather than the form's
    // placeholders.
    EXPECT_EQ(written.findTable(1525)->elements, cal.findTable(1525)->elements);
}

TEST(Adjustment, GainTrackBarScalesTheOpeningGain) {
    const auto sw = description();
    const auto cal = calibration();
    AdjustmentForm form(cal, sw);
    struct Case {
        int position;
        const char* gain;
        const char* percent;
        int32_t raw;
    };
    // The position is a percent of the opening gain, limited to ±20. At -20, 333 × 0.8 = 266.4,
    // shown 2.66 and written 266. At +20, 399.6 is shown rounded as 4.00 but written cut to 399. A
    // position of 35 acts as 20.
    for (const Case& c : {Case{-20, "2.66", "-20", 266}, Case{20, "4.00", "20", 399},
                          Case{0, "3.33", "0", 333}, Case{35, "4.00", "20", 399}}) {
        SCOPED_TRACE(c.position);
        form.setGpiPosition(c.position);
        EXPECT_EQ(form.gpiText(), c.gain);
        EXPECT_EQ(form.gpiPercentText(), c.percent);
        model::t_version written = cal;
        form.writeBack(written);
        EXPECT_EQ(written.valueOf(1238), c.raw);
    }
}

TEST(Adjustment, LeavingAnEditWithANonNumberRestoresTheAcceptedValue) {
    const auto sw = description();
    AdjustmentForm form(calibration(), sw);
    struct Case {
        Field field;
        const char* typed;
        const char* shown;
    };
    // "1,5" is read as 1.5 and keeps its typed text. Letters, an empty text or a unit suffix put
    // back the last accepted number, formatted anew, which is how NoxApplication's 4 returns as
    // 4.0.
    for (const Case& c :
         {Case{Field::DeadTime, "1,5", "1,5"}, Case{Field::DeadTime, "abc", "1.50"},
          Case{Field::SwitchOverTemp, "x", "35"}, Case{Field::NoxApplication, "", "4.0"},
          Case{Field::MaxLoad, "12kPa", "90.0"}}) {
        SCOPED_TRACE(c.typed);
        form.typeText(c.field, c.typed);
        form.leave(c.field);
        EXPECT_EQ(form.field(c.field).text, c.shown);
    }
    // accepted holds the number behind the text, here from the comma entry.
    EXPECT_DOUBLE_EQ(form.field(Field::DeadTime).accepted, 1.5);
}

TEST(Adjustment, WriteBackStoresIdentificationValuesAndTables) {
    const auto sw = description();
    auto cal = calibration();
    AdjustmentForm form(cal, sw);
    // 120 characters: the name keeps 99 of them and table 1042 its 8 elements.
    form.setIdentification(std::string(120, 'x'));
    for (auto [f, text] :
         {std::pair{Field::DeadTime, "1.23"}, std::pair{Field::SwitchOverRpm, "1500"},
          std::pair{Field::NoxResetLevel, "7.5"}, std::pair{Field::NoxFilter, "9.9"}}) {
        form.typeText(f, text);
        form.leave(f);
    }
    form.setNox(true);
    form.setFuelLimiting(false);
    form.setNoxCell(1, 0, "3.5");
    form.setNoxCell(1, 1, "n/a");  // keeps the element
    form.writeBack(cal);
    EXPECT_EQ(cal.name(), std::string(99, 'x'));
    EXPECT_EQ(cal.findTable(1042)->elements, std::vector<int32_t>(8, 'x'));
    // Typed values are divided back by the factor: 1.23 / 0.01 = 123, 1500 / 10 = 150 and 7.5 /
    // 0.5 = 15.
    EXPECT_EQ(cal.valueOf(1093), 123);
    EXPECT_EQ(cal.valueOf(1666), 150);
    EXPECT_EQ(cal.valueOf(1531), 15);
    EXPECT_EQ(cal.valueOf(1532), 9);  // shown raw, the fraction dropped
    // The switches write raw flags: NOx on gives 1509 = 1, and fuel limiting off gives 4030 = 0.
    EXPECT_EQ(cal.valueOf(1509), 1);
    EXPECT_EQ(cal.valueOf(4030), 0);
    // Cell (1, 0) becomes 3.5 / 0.01 = 350, and the unreadable cell keeps its 150.
    EXPECT_THAT(cal.findTable(1526)->elements, ElementsAre(350, 150, 200));

    AdjustmentForm shortName(cal, sw);
    shortName.setIdentification("Ab");
    shortName.writeBack(cal);
    // A short name is followed by a 0, and the elements after it keep what they held.
    EXPECT_THAT(cal.findTable(1042)->elements, ElementsAre('A', 'b', 0, 'x', 'x', 'x', 'x', 'x'));
}

TEST(Adjustment, UnchangedFieldsWriteBackTheirRawValues) {
    // Shown values are rounded texts of raw * factor; cutting their quotient would lower
    // 2.50 / 0.01 to 249 on every OK.
    const auto sw = description();
    const auto cal = calibration();
    AdjustmentForm form(cal, sw);
    EXPECT_TRUE(form.pendingChanges(cal).empty());
    // Typing the value already shown counts as no change, so pendingChanges stays empty.
    form.typeText(Field::DeadTime, "2.5");
    form.leave(Field::DeadTime);
    EXPECT_TRUE(form.pendingChanges(cal).empty());
}

TEST(Adjustment, UnusableNoxAxisShowsTheDefaultAxisAndOkWritesIt) {
    const auto sw = description();
    auto cal = calibration();
    // With element 1 set to 0 the axis is unusable. The form shows the default 100 to 1100, and OK
    // writes raw 10 to 110 into the first 11 elements while the 12th keeps 130.
    cal.setTableElement(1525, 1, 0);
    AdjustmentForm form(cal, sw);
    EXPECT_EQ(form.state().nox[0][0], "100");
    EXPECT_EQ(form.state().nox[0][10], "1100");
    form.writeBack(cal);
    EXPECT_THAT(cal.findTable(1525)->elements,
                ElementsAre(10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 130));
}

TEST(Adjustment, UndoAndRedoEveryChangeAndListWhatOkWillWrite) {
    const auto sw = description();
    const auto cal = calibration();
    AdjustmentForm form(cal, sw);
    EXPECT_FALSE(form.canUndo());
    form.typeText(Field::DeadTime, "3");
    form.leave(Field::DeadTime);
    form.setGpiPosition(-10);
    form.setNox(true);
    // Three changes, three ids: DeadTime is 1093, the gain is 1238 and the NOx switch is 1509.
    EXPECT_EQ(form.pendingChanges(cal).ids(), (std::vector<int32_t>{1093, 1238, 1509}));

    // Undo takes the changes back last first: NOx, then the gain, then DeadTime.
    EXPECT_TRUE(form.undo());
    EXPECT_FALSE(form.state().noxOn);
    EXPECT_TRUE(form.undo());
    EXPECT_EQ(form.state().gpiPosition, 0);
    EXPECT_TRUE(form.undo());
    EXPECT_EQ(form.field(Field::DeadTime).text, "2.50");
    // Past the first change undo returns false, and the form matches the calibration again.
    EXPECT_FALSE(form.undo());
    EXPECT_TRUE(form.pendingChanges(cal).empty());

    EXPECT_TRUE(form.redo());
    EXPECT_EQ(form.field(Field::DeadTime).text, "3");
    // Each line reads id, name, old shown value with raw, an arrow, the new shown value with raw,
    // then the unit.
    EXPECT_THAT(describeDifference(form.pendingChanges(cal)),
                ElementsAre("1093 P1093: 2.5 (250) -> 3 (300) ms"));
    // A new change drops what could be redone.
    form.setNox(true);
    EXPECT_FALSE(form.canRedo());
    // Leaving an edit without changing it is no change.
    form.leave(Field::SwitchOverRpm);
    // This undo therefore reverses the second setNox, the last real change.
    EXPECT_TRUE(form.undo());
    EXPECT_FALSE(form.state().noxOn);
}

TEST(Adjustment, SearchFindsFieldsByNameNumberOrUnit) {
    const auto sw = description();
    AdjustmentForm form(calibration(), sw);
    // "1093" matches by id and "kpa" matches the unit kPa despite case. "enox" matches nothing,
    // and an empty query matches every field.
    EXPECT_THAT(form.matchingFields("1093"), ElementsAre(Field::DeadTime));
    EXPECT_THAT(form.matchingFields("kpa"), ElementsAre(Field::MaxLoad));
    EXPECT_THAT(form.matchingFields("enox"), IsEmpty());
    EXPECT_EQ(form.matchingFields("").size(), kFieldCount);
}

}  // namespace
}  // namespace cs::calibration
