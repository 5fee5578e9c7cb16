/*
 * Builds a new calibration for a vehicle and, when asked, uploads it. validateSettings and
 * loadIntoCalibration ask questions and report problems through the context's dialogs. The Build
 * class reads the basic calibration and then each component file over one calibration set. It
 * writes computed parameters into that set through a ParameterWriter, which records each
 * assignment in the result. buildCalibration wraps one Build run, and createAndUpload runs
 * validation, build, upload and the save command in that order, stopping at the first failure with
 * its message. Displacement and identification may be asked again along the way, so the vehicle
 * settings passed in can change.
 */
#include "calibration/builder.h"

#include <cmath>
#include <filesystem>

#include "calibration/parameter_writer.h"
#include "common/dialogs.h"
#include "common/ini_file.h"
#include "common/numtext.h"
#include "common/paths.h"
#include "lang/language.h"

namespace cs::calibration {

namespace {

namespace fs = std::filesystem;

// Multiplying cubic inches by this gives cc: 120 cubic inches is about 1966.45 cc. The range below
// is checked in cc whatever unit was typed.
constexpr double kCubicInchInCc = 16.3871;
constexpr double kMinDisplacementCc = 250;
constexpr double kMaxDisplacementCc = 8000;

// Becomes the result's gasFactor, chosen by the vehicle's fuel when the component files are
// loaded.
constexpr float kGasFactorLpg = 1.0f;
constexpr float kGasFactorCng = 1.13f;
constexpr double kPpcPressure = 15.6;  // physical value of 1555 without vacuum reference
constexpr double kPetrolAfr = 14.7;
constexpr long double kFlowScale = 0.98619329388560156584L;
// Written as both arguments of setRaw when the gas gain's description has a zero factor, so it
// cannot be set as a physical value.
constexpr int32_t kOldStyleGainRaw = 128;  // 1237 when its factor is 0
// Old-style gas gain is displacement divided by one of these, picked by the injection mode: 1800
// cc sequential gives 1.0.
constexpr double kOldStyleSequential = 1800;
constexpr double kOldStyleSemiSequential = 2400;
constexpr int32_t kSaveCommandWord = 236;
// Identification table length used when the description gives no table for it.
constexpr size_t kIdentificationFallbackLength = 10;
constexpr size_t kMaxNameLength = 99;

// The split-fuel setting picks which basic file starts the build.
constexpr const char* kBasic = "basic.klc";
constexpr const char* kBasicSplitFuel = "basic_sf.klc";
// Prepended to the catalogue's injector file name when the fuel is CNG.
constexpr const char* kCngInjectorPrefix = "CNG_";

// Software versions below the first that knows the save-in-ECU command of this tool.
constexpr const char* kFirstSavableSoftware = "93.04.13";
// Software identifications are compared as text. One below this one gets the undefined-ECU-type
// message; one from here up to kFirstSavableSoftware gets the too-old message.
constexpr const char* kFirstKnownEcuType = "93.02.01";

std::string msg(const BuildContext& ctx, Msg n) {
    return messageText(ctx.lang, n);
}

// Without a language, the English fallback is returned unchanged.
std::string langText(const BuildContext& ctx, const char* key, const char* fallback) {
    return ctx.lang ? ctx.lang->text(key, fallback) : std::string(fallback);
}

std::string ask(const BuildContext& ctx, Msg prompt, const std::string& initial) {
    // A cancelled input box answers with its initial text, as the settings pages always did.
    return ctx.dialogs->inputBox(kInputCaption, msg(ctx, prompt), initial).value_or(initial);
}

}  // namespace

// Each entry pairs a parameter with the value a new calibration holds while recording. value stays
// 0 until Build::putAside reads the basic calibration.
std::array<PutAsideValue, kPutAsideCount> putAsideTable() {
    return {{
        {1666, "So_rpm_min", 0},
        {1665, "So_pression_collecteur_max", 1100},
        {4057, "So_switchdelay_to_lpg_delay", 0},
        {1735, "Tempo_maxi_pwrl", 90},
        {1736, "Tempo_mini_pwrl", 10},
    }};
}

namespace {

// ---- displacement ----------------------------------------------------------------------------

// The number in the displacement text; a text that is no number has none (and is asked again).
std::optional<double> displacementNumber(const std::string& text) {
    auto d = parseDouble(text);
    // Rejects infinities and NaN as well as non-numbers, so the loop in askDisplacement asks
    // again.
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return d;
}

double inCc(double number, int unit) {
    return unit == kCubicInches ? number * kCubicInchInCc : number;
}

bool inRange(double cc) {
    return cc >= kMinDisplacementCc && cc <= kMaxDisplacementCc;
}

// Asks until the displacement lies in range; returns the number checked (cut to a whole number
// when whole is set).
double askDisplacement(VehicleSettings& v, const BuildContext& ctx, bool whole) {
    // Loops until a typed value converts into 250 to 8000 cc. Cancelling returns the initial text,
    // "2000" or "120", which passes on the next round.
    for (;;) {
        if (auto d = displacementNumber(v.displacement)) {
            // With whole set, 1999.7 is cut to 1999 before the range check, so the checked number
            // is the one returned.
            double n = whole ? std::trunc(*d) : *d;
            if (inRange(inCc(n, v.displacementUnit))) return n;
        }
        v.displacement =
            ask(ctx, Msg::GiveDisplacement, v.displacementUnit == kCubicInches ? "120" : "2000");
    }
}

// ---- validation ------------------------------------------------------------------------------

// The list offers the catalogue's names; the typed text must be one of them (lists compare
// without letter case) and then reads as the catalogue spells it.
bool selectFromCatalogue(std::string& choice, const IniFile& ini, Component c) {
    // The typed text is rewritten to the catalogue's spelling, so later file lookups see the exact
    // name.
    for (const auto& name : catalogueChoices(ini, c)) {
        if (equalsNoCase(name, choice)) {
            choice = name;
            return true;
        }
    }
    return false;
}

}  // namespace

bool validateSettings(VehicleSettings& v, const BuildContext& ctx) {
    // An identification left empty after the question stops validation; the other checks do not
    // run.
    if (v.calibId.empty()) {
        v.calibId = ask(ctx, Msg::GiveIdentification, "");
        if (v.calibId.empty()) return false;
    }
    // Result ignored here: only the side effect of a valid displacement text matters. The build
    // asks again with whole numbers.
    askDisplacement(v, ctx, false);
    struct Required {
        Component component;
        Msg message;
    };
    static constexpr Required kRequired[] = {{Component::Injectors, Msg::SelectInjector},
                                             {Component::MapSensor, Msg::SelectMapSensor},
                                             {Component::GasSensor, Msg::SelectGasSensor},
                                             {Component::EctSensor, Msg::SelectEctSensor}};
    for (const auto& r : kRequired) {
        // Fails at the first required list whose text is not a catalogue name, showing that
        // component's message.
        if (!selectFromCatalogue(v.component(r.component), *ctx.ini, r.component)) {
            ctx.dialogs->error(msg(ctx, r.message));
            return false;
        }
    }
    return true;
}

// ---- loading files ---------------------------------------------------------------------------

namespace {

bool readInto(model::t_version& cal, const std::string& path, const BuildContext& ctx) {
    return cal.read(path, ctx.software) == model::kCalReadOk;
}

// The installation offer: a picked calibration file is copied to the path the installation
// expects. True when it was copied.
bool offerInstallation(const std::string& target, const BuildContext& ctx) {
    std::string question =
        msg(ctx, Msg::FileNotFound) + " " + baseName(target) + "\n" + msg(ctx, Msg::InstallNow);
    if (!ctx.dialogs->confirm(question)) return false;
    FileDialogRequest request;
    request.title = msg(ctx, Msg::SelectFile);
    request.folder = fs::path(target).parent_path().string();
    request.filter = "Kalo Tool Calibration files (*.klc)";
    auto picked = ctx.dialogs->openFile(request);
    if (!picked) return false;
    model::t_version temp;
    // The picked file is read before copying, so only a file that reads as a calibration is
    // installed.
    if (!readInto(temp, *picked, ctx)) return false;
    std::error_code ec;
    // The error code is not checked here; the is_directory test that follows decides whether the
    // copy goes ahead.
    fs::create_directories(fs::path(target).parent_path(), ec);
    if (!fs::is_directory(fs::path(target).parent_path(), ec)) return false;
    (void)temp.write(target);  // a failure shows when the target is read again
    return true;
}

}  // namespace

bool loadIntoCalibration(model::t_version& cal, const std::string& path, const BuildContext& ctx) {
    bool read = readInto(cal, path, ctx);
    // The offer only comes after a failed read. A copy that still cannot be read shows
    // StillNotReadable and then CalibrationUnreadable.
    if (!read && offerInstallation(path, ctx)) {
        read = readInto(cal, path, ctx);
        if (!read) ctx.dialogs->error(msg(ctx, Msg::StillNotReadable));
    }
    // A file that reads but lacks the validity marker is treated like an unreadable one.
    if (!read || !cal.isValid()) {
        ctx.dialogs->error(msg(ctx, Msg::CalibrationUnreadable));
        return false;
    }
    return true;
}

// ---- the build -------------------------------------------------------------------------------

namespace {

// State of one build. run() must be called once after construction, and each of its steps writes
// into the calibration held by the result.
class Build {
  public:
    Build(VehicleSettings& v, const BuildContext& ctx, BuildResult& r)
        : v_(v),
          ctx_(ctx),
          r_(r),
          sw_(*ctx.software),
          folder_(softwareFolder(ctx.programDir, sw_.identification)) {
        // The calibration must exist before the writer, which is built on it. w_ is an optional,
        // so it can be emplaced here in the body.
        r_.calibration = std::make_unique<model::t_version>("", "");
        w_.emplace(*r_.calibration, sw_, r_.assignments);
    }

    // Order matters. The basic file is read first and the component files are read over it. The
    // software, identification and computed parameters follow, so no later file overwrites them.
    bool run() {
        if (!loadBasic()) return false;
        w_->setRawIfDescribed(param::kFuelType, v_.fuel == kFuelCng ? 1 : 0);
        w_->setRawIfDescribed(param::kCleared4030, 0);
        putAside();
        if (!loadComponents()) return false;
        cal().setSoftware(sw_.identification);
        setPressureReference();
        setIdentification();
        if (!setEngine()) return false;
        if (ctx_.newStyleFactor) {
            if (!setNewStyleFactors()) return false;
        } else {
            setOldStyleFactors();
        }
        setZeroPoints();
        w_->setRawIfDescribed(param::kInjectionMode, v_.seq == kSemiSequential ? 1 : 0);
        // Both elements of the save-command table get the same word.
        w_->setTableElement(param::kSaveCommand, 0, kSaveCommandWord);
        w_->setTableElement(param::kSaveCommand, 1, kSaveCommandWord);
        return true;
    }

  private:
    model::t_version& cal() { return *r_.calibration; }
    std::string msg(Msg n) const { return calibration::msg(ctx_, n); }

    bool loadBasic() {
        const char* basic = v_.splitFuel == kNo ? kBasic : kBasicSplitFuel;
        return loadIntoCalibration(cal(), fileIn(folder_, basic), ctx_);
    }

    void putAside() {
        // Undescribed entries are skipped and keep value 0 and the basic calibration's setting.
        for (auto& p : r_.putAside) {
            if (!w_->described(p.id)) continue;
            p.value = w_->physicalOf(p.id);
            w_->setPhysical(p.id, p.whileRecording);
        }
    }

    // A component without a file in the catalogue is reported and left out; a file that cannot
    // be loaded fails the build.
    bool loadComponent(Component c, std::string fileName, bool alwaysTry = false,
                       const char* prefix = "") {
        // A missing catalogue file is only reported; returning true lets the build go on without
        // that component. alwaysTry skips this check.
        if (fileName.empty() && !alwaysTry) {
            ctx_.dialogs->error(msg(Msg::FileNotFound));
            return true;
        }
        fileName = prefix + fileName;
        const auto& kind = componentKind(c);
        return loadIntoCalibration(
            cal(), fileIn(folder_, std::string(kind.subFolder) + "/" + fileName), ctx_);
    }

    std::string fileOf(Component c) const {
        return componentFileName(*ctx_.ini, c, v_.component(c));
    }

    bool loadComponents() {
        const bool cng = v_.fuel == kFuelCng;
        // CNG also needs a regulator and an intake air sensor, and its injector files carry the
        // CNG_ prefix.
        if (cng) {
            if (!loadComponent(Component::Injectors, fileOf(Component::Injectors), true,
                               kCngInjectorPrefix) ||
                !loadComponent(Component::Regulator, fileOf(Component::Regulator)) ||
                !loadComponent(Component::IatSensor, fileOf(Component::IatSensor)))
                return false;
            r_.gasFactor = kGasFactorCng;
        } else {
            if (!loadComponent(Component::Injectors, fileOf(Component::Injectors))) return false;
            r_.gasFactor = kGasFactorLpg;
        }
        // These four are loaded for both fuels, each after the injectors.
        for (Component c : {Component::MapSensor, Component::GasSensor, Component::EctSensor,
                            Component::Switch}) {
            if (!loadComponent(c, fileOf(c))) return false;
        }
        std::string fuel = cng ? langText(ctx_, "cng", "CNG") : langText(ctx_, "lpg", "LPG");
        r_.gainCaption = fuel + " " + langText(ctx_, "gain", "Gain") + " [%]";
        r_.offsetCaption = fuel + " " + langText(ctx_, "offset", "Offset") + " [%]";
        return true;
    }

    void setPressureReference() {
        // Without the pressure reference setting (ppc is kNo), parameter 1555 gets kPpcPressure;
        // otherwise it gets 0.
        w_->setPhysicalTruncated(param::kPressureReference, v_.ppc == kNo ? kPpcPressure : 0.0, 0);
    }

    void setIdentification() {
        for (const auto& id : ctx_.libraryIds) {
            // A library clash is asked about once; the answer is used as it comes back.
            if (equalsNoCase(id, v_.calibId)) {
                v_.calibId = ask(ctx_, Msg::IdentificationExists, v_.calibId);
                break;
            }
        }
        // The calibration name is cut to 99 characters; the ECU copy below has its own limit.
        cal().setName(v_.calibId.substr(0, std::min(v_.calibId.size(), kMaxNameLength)));
        // The identification also goes into the ECU, one character per table element and
        // zero-terminated within the table's length.
        size_t n = kIdentificationFallbackLength;
        // The element count comes from the description's table for 1042 and is clamped to 0 if
        // negative. Without a description it falls back to 10.
        if (const auto* p = w_->describe(param::kIdentificationTable)) {
            if (const auto* table = sw_.tables.byId(p->tableId))
                n = static_cast<size_t>(std::max<int32_t>(table->elementCount, 0));
        }
        // Stops here because n - 1 would wrap around for an empty table.
        if (n == 0) return;
        // One element is kept for the terminator. With n = 10 and a 12-character id, 9 characters
        // go to elements 0 to 8 and 0 goes to element 9.
        const size_t k = std::min(v_.calibId.size(), n - 1);
        for (size_t i = 0; i < k; ++i)
            w_->setTableElement(param::kIdentificationTable, static_cast<int32_t>(i),
                                static_cast<unsigned char>(v_.calibId[i]));
        w_->setTableElement(param::kIdentificationTable, static_cast<int32_t>(k), 0);
    }

    bool setEngine() {
        double y = askDisplacement(v_, ctx_, true);
        // Cubic inches are first cut to whole units and then converted and cut again: 120 gives
        // 1966.45 and then 1966 cc.
        if (v_.displacementUnit == kCubicInches) y = std::trunc(y * kCubicInchInCc);
        r_.displacementCc = static_cast<int>(y);
        w_->setRawIfDescribed(param::kDisplacement, r_.displacementCc);

        const int n = v_.cylinders;
        static constexpr int32_t kFiringOrders[4][4] = {
            {1, 0, 0, 0}, {1, 2, 0, 0}, {1, 3, 2, 0}, {1, 3, 4, 2}};
        // Only 1 to 4 cylinders have a firing order here. Other counts leave the table as the
        // loaded files set it.
        if (n >= 1 && n <= 4) {
            for (int32_t i = 0; i < 4; ++i)
                w_->setTableElement(param::kFiringOrder, i, kFiringOrders[n - 1][i]);
        }
        w_->setRawIfDescribed(param::kCylinders, n);
        // The cylinder count is written before this check. It also keeps the per-cylinder division
        // in setNewStyleFactors from seeing zero.
        if (n < 1) {
            // The injection factor is per cylinder; without cylinders there is nothing sound
            // to compute.
            ctx_.dialogs->error(msg(Msg::SettingsNotOk));
            return false;
        }
        return true;
    }

    bool setNewStyleFactors() {
        const double f = v_.seq == kSemiSequential
                             ? ctx_.ini->getDouble("Defaults", "SemiSequentialGPIFac", 0.005)
                             : ctx_.ini->getDouble("Defaults", "SequentialGPIFac", 0.00667);
        static constexpr double kGainAdjust[] = {0.5, 0.75, 1.0, 1.25, 1.5};
        // Index 0 to 4 picks 0.5 to 1.5. Any other value scales by 1.0.
        const double a = v_.petrolGainAdjust >= 0 && v_.petrolGainAdjust < 5
                             ? kGainAdjust[v_.petrolGainAdjust]
                             : 1.0;
        // Integer division per cylinder. 1998 cc over 4 cylinders gives 499, times 0.00667 and
        // 1.0, which is about 3.33.
        r_.injectionFactor = double(r_.displacementCc / v_.cylinders) * f * a;
        w_->setPhysical(param::kInjectionFactor, r_.injectionFactor);

        if (!computeGases()) return false;
        w_->setPhysical(param::kAfr, r_.fuelGas.afr);
        const float air = 1.0f - r_.fuelVolumeShare;
        // With a MAF sensor, the air share goes to referenceFactor and the gain is the plain AFR
        // ratio. Without one, the gain carries the air share. For example, 14.7/15.5 ≈ 0.948,
        // times an air share of 0.969, gives ≈ 0.919.
        if (v_.maf == kYes) {
            r_.referenceFactor = air;
            w_->setPhysical(param::kGasGain, kPetrolAfr / r_.fuelGas.afr);
        } else {
            r_.referenceFactor = 1.0f;
            w_->setPhysical(param::kGasGain, kPetrolAfr / r_.fuelGas.afr * air);
        }
        if (w_->described(param::kFlowFactor)) {
            // Scales the value the loaded files left in 1100, so it depends on those files having
            // been read first.
            const long double p = w_->physicalOf(param::kFlowFactor);
            w_->setPhysical(param::kFlowFactor,
                            static_cast<double>(p * kFlowScale * r_.fuelGas.cfc));
        }
        w_->setRawIfDescribed(param::kNewStyle, 1);
        w_->setRawIfDescribed(param::kCleared396, 0);
        w_->setRawIfDescribed(param::kCleared401, 0);
        return true;
    }

    bool computeGases() {
        // Reference temperature and pressure come from the ini, with the library defaults when
        // absent.
        const double t = ctx_.ini->getDouble("GasDefaults", "RefTemp", kDefaultRefTemperatureC);
        const double p = ctx_.ini->getDouble("GasDefaults", "RefPres", kDefaultRefPressurePa);
        GasAmounts fuel = lpgAmounts();
        if (v_.fuel == kFuelCng) {
            r_.composition = readComposition(*ctx_.ini, v_.cngComposition);
            r_.compositionRead = true;
            // An unacceptable CNG total stops the build. The composition read is still kept in the
            // result.
            if (!builderAcceptsTotal(r_.composition)) {
                ctx_.dialogs->error(langText(ctx_, "err", "Make up unequal to 100%"));
                return false;
            }
            fuel = r_.composition.amounts();
        }
        r_.air = computeGas(p, t, airAmounts());
        r_.fuelGas = computeGas(p, t, fuel);
        // The AFR times the fuel-to-air density ratio is the volume of air per volume of fuel. An
        // AFR of 15.5 with a density ratio of 2 gives a fuel share of 1/32 ≈ 0.031.
        r_.fuelVolumeShare = static_cast<float>(
            1.0 / (double(r_.fuelGas.afr) * r_.fuelGas.density / r_.air.density + 1.0));
        return true;
    }

    void setOldStyleFactors() {
        r_.referenceFactor = 1.0f;
        const double divisor =
            v_.seq == kSemiSequential ? kOldStyleSemiSequential : kOldStyleSequential;
        const auto* p = w_->describe(param::kGasGain);
        // An undescribed gas gain leaves the loaded value as it is. referenceFactor is already 1.
        if (!p) return;
        if (p->factor == 0.0f)
            w_->setRaw(param::kGasGain, kOldStyleGainRaw, kOldStyleGainRaw);
        else
            w_->setPhysical(param::kGasGain, r_.displacementCc / divisor);
    }

    // Raw value of physical 0 for the two parameters whose zero point the basic calibration
    // does not hold.
    void setZeroPoints() {
        for (int32_t id : {param::kZeroPoint1483, param::kZeroPoint1093}) {
            const auto* p = w_->describe(id);
            if (!p || p->factor == 0.0f) continue;
            // Negated offset, cut to whole: an offset of -40.5 gives 40, which is passed to
            // rawTruncated. The raw value is written only when rawTruncated yields one.
            const double t = std::trunc(-double(p->offset));
            if (auto raw = rawTruncated(t, p->factor, 0.0f)) w_->setRaw(id, *raw, 0.0);
        }
    }

    VehicleSettings& v_;
    const BuildContext& ctx_;
    BuildResult& r_;
    const model::t_software& sw_;
    std::string folder_;
    std::optional<ParameterWriter> w_;
};

}  // namespace

BuildResult buildCalibration(VehicleSettings& vehicle, const BuildContext& ctx) {
    BuildResult result;
    result.putAside = putAsideTable();
    // Without a software description, ok stays false and calibration stays null. The put-aside
    // table is still filled.
    if (!ctx.software) return result;
    Build build(vehicle, ctx, result);
    result.ok = build.run();
    return result;
}

// ---- create and upload -----------------------------------------------------------------------

CreateResult createAndUpload(VehicleSettings& vehicle, const BuildContext& ctx,
                             const EcuLink& link) {
    CreateResult out;
    if (!validateSettings(vehicle, ctx)) {
        ctx.dialogs->info(msg(ctx, Msg::SettingsNotOk));
        return out;
    }
    // An unset connected callback counts as not connected.
    if (!link.connected || !link.connected()) {
        ctx.dialogs->error(msg(ctx, Msg::NoConnection));
        return out;
    }
    const std::string software = ctx.software ? ctx.software->identification : std::string();
    // The text comparison works field by field for same-width versions: "93.02.05" sorts below
    // "93.04.13".
    if (software < kFirstSavableSoftware) {
        ctx.dialogs->error(
            msg(ctx, software < kFirstKnownEcuType ? Msg::UndefinedEcuType : Msg::SoftwareTooOld));
        return out;
    }
    out.build = buildCalibration(vehicle, ctx);
    if (!out.build.ok) {
        ctx.dialogs->error(msg(ctx, Msg::NoSoftware));
        return out;
    }
    if (!link.skipDownload) {
        if (link.showStatusMessage) link.showStatusMessage(Msg::Uploading);
        // A missing upload callback gives code -1 and fails like a rejected upload.
        out.uploadCode = link.upload ? link.upload(*out.build.calibration) : -1;
        if (out.uploadCode != 0) {
            if (link.restoreStatus) link.restoreStatus();
            ctx.dialogs->error(msg(ctx, Msg::UploadError) + " (" + std::to_string(out.uploadCode) +
                               ")");
            return out;
        }
        // The save command runs only after an upload that returned 0. skipDownload skips both, and
        // the result still counts as ok.
        if (link.saveInEcu) link.saveInEcu();
    }
    if (link.restoreStatus) link.restoreStatus();
    out.ok = true;
    return out;
}

}  // namespace cs::calibration
