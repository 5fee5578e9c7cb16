/*
 * Keeps the state of the gas composition form: the composition and total last read, the start
 * texts of the edits, and the verdict on analysis. Edit texts are checked here first and then
 * handed to the composition reader, which updates the stored composition row by row.
 */
#include "app/cng/cng_form_model.h"

#include "app/settings/settings_binding.h"
#include "common/numtext.h"
#include "lang/language.h"

namespace cs::app::cng {

namespace {

constexpr double kMaxShare = 100.0;
// What readCompositionEdits takes as no number.
constexpr const char* kNotANumber = "-";

// The text in the point notation the composition reader knows, or a marker it refuses.
std::string asShare(const std::string& text) {
    const auto value = settings::parseDecimal(text);
    // Unreadable text or a share outside 0 to 100 becomes "-", so readCompositionEdits refuses it.
    if (!value || *value < 0 || *value > kMaxShare) return kNotANumber;
    return formatDouble(*value);
}

}  // namespace

CngFormTexts cngFormTexts(const Language& lang) {
    CngFormTexts t;
    t.caption = lang.text("gcomp", "Gas composition");
    t.analyze = lang.text("ana", "Analyze");
    t.cancel = lang.text("can", "Cancel");
    t.unit = lang.text("vol", "Volume %");
    t.total = lang.text("total", "Total") + ":";
    t.totalError = lang.text("err", "Make up unequal to 100%");
    t.inputError = lang.text("err2", "Error in input!");
    const auto rows = calibration::compositionRows({});
    for (size_t i = 0; i < rows.size(); ++i) t.rowLabels[i] = calibration::rowLabel(lang, rows[i]);
    return t;
}

CngFormModel::CngFormModel(const calibration::GasComposition& start)
    : result_(start), total_(start.total()) {}

EditTexts CngFormModel::startTexts() const {
    EditTexts texts;
    const auto rows = calibration::compositionRows(result_);
    for (size_t i = 0; i < rows.size(); ++i) texts[i] = calibration::formatShare(rows[i].value);
    return texts;
}

std::string CngFormModel::startTotal() const {
    return calibration::formatShare(total_);
}

CngFormModel::Reading CngFormModel::read(const EditTexts& texts) {
    EditTexts shares;
    for (size_t i = 0; i < texts.size(); ++i) shares[i] = asShare(texts[i]);
    const auto edits = calibration::readCompositionEdits(shares, result_);
    Reading r;
    // The rows read before a bad one count; the dialog stays open for the rest.
    result_ = edits.composition;
    if (edits.badRow) {
        r.badRow = edits.badRow;
        return r;
    }
    // After a bad row the previous total stays and no total text is returned.
    total_ = edits.total;
    r.total = calibration::formatShare(total_);
    return r;
}

CngFormModel::Verdict CngFormModel::analyze(const EditTexts& texts, Reading* reading) {
    const Reading r = read(texts);
    // reading may be null; the caller otherwise gets the bad row or the total text.
    if (reading) *reading = r;
    // Input errors take precedence; only a fully read form is judged on its total.
    if (r.badRow) return Verdict::InputError;
    return calibration::dialogAcceptsTotal(total_) ? Verdict::Accept : Verdict::TotalError;
}

}  // namespace cs::app::cng
