/*
 * Runs the static gain correction procedure from the communication thread. install puts step and
 * readAtmosphere into the thread's hooks. Each step reads the live data, takes a static sample and
 * hands it to the StaticController; the controller's display updates go to the page on the
 * user-interface thread, and its waits sleep the communication thread. The nested EcuActions
 * carries out what the controller asks of the ECU during a step: fuel switches, gain and dead-time
 * writes, the atmospheric pressure and the clock. enterPage and leavePage run on the
 * user-interface thread and turn the thread's static mode on and off around the page.
 */
#include "comm/static_mode.h"

#include <chrono>
#include <thread>

#include "comm/com_thread.h"
#include "comm/datalog_poll.h"
#include "comm/fuel_switch.h"
#include "comm/upload.h"
#include "common/ui_bridge.h"
#include "lang/language.h"
#include "model/conversion.h"
#include "model/software.h"

namespace cs::comm {

namespace {
// Parameters the static correction writes and reads besides the live values.
constexpr int32_t kInjectorGainId = 1238;         // gain of the petrol injectors, 2 bytes
constexpr int32_t kGainFactorId = 1237;           // gain factor, 1 byte
constexpr int32_t kDeadTimeId = 1093;             // petrol dead-time correction, 2 bytes
constexpr int32_t kAtmosphericPressureId = 4055;  // mbar, 2 bytes
constexpr int kSwitchSettleMs = 100;              // after the switch to petrol on entering the page

// Null when there is no software slot, no current software, or no parameter with this id; callers
// then skip their write or read.
const model::ParameterDescription* describedParameter(const TComThread& thread, int32_t id) {
    const SoftwareSlot* slot = thread.environment().software;
    const model::t_software* sw = slot ? slot->current.get() : nullptr;
    return sw ? sw->parameters.byId(id) : nullptr;
}

// The pressure from the ECU; nothing without a description, the parameter or the line.
std::optional<float> atmosphericPressureOf(TComThread& thread) {
    const model::ParameterDescription* p = describedParameter(thread, kAtmosphericPressureId);
    if (!p || !thread.connected()) return std::nullopt;
    int32_t raw = 0;
    if (readParameterRaw(thread.connection(), *p, raw) != 0) return std::nullopt;
    return static_cast<float>(model::toPhysical(*p, raw));
}
}  // namespace

// Each text is looked up by its key and falls back to the value StaticTexts already holds, so a
// language without that key keeps the default.
correction::StaticTexts staticTexts(const Language& language) {
    correction::StaticTexts t;
    t.start = language.text("bst", t.start);
    t.retry = language.text("brt", t.retry);
    t.repeat = language.text("brp", t.repeat);
    t.ready = language.text("rdy", t.ready);
    t.lpg = language.text("lpg", t.lpg);
    t.cng = language.text("cng", t.cng);
    t.gain = language.text("gain", t.gain);
    t.offset = language.text("offset", t.offset);
    return t;
}

// The ECU side of a procedure step. The thread itself is the caller, inside its static pass:
// the limited claim does not wait then.
class StaticMode::EcuActions : public correction::StaticActions {
  public:
    // Built anew on the stack for every step; it borrows the mode and its thread and keeps no
    // state of its own.
    explicit EcuActions(StaticMode& mode) : mode_(mode), thread_(mode.thread_) {}

    int switchFuel(bool gas) override {
        return comm::switchFuel(thread_, gas ? kSwitchToGas : kSwitchToPetrol);
    }
    void writeGain(correction::CorrectedQuantity q, float value) override {
        write(q == correction::CorrectedQuantity::InjectorGain ? kInjectorGainId : kGainFactorId,
              value);
    }
    void writeDeadTime(float value) override { write(kDeadTimeId, value); }
    float readAtmosphericPressure() override {
        return correction::usableAtmosphericPressure(atmosphericPressureOf(thread_));
    }
    int64_t nowMs() override { return mode_.now(); }

  private:
    // Rounded to the parameter's step and kept within what it can hold; skipped without a
    // description, the parameter or the line.
    void write(int32_t id, float value) {
        const model::ParameterDescription* p = describedParameter(thread_, id);
        if (!p) return;
        // A value that cannot become a raw number skips the write; a rounded one is then limited
        // to the parameter's range before its bytes are built.
        const std::optional<int32_t> rounded = model::toRawRounded(*p, value);
        if (!rounded) return;
        const int32_t raw = model::limitRaw(*p, *rounded);
        // The link is claimed before the connected check and released on both paths, also when the
        // line is gone.
        thread_.claimLinkLimited();
        if (thread_.connected())
            writeParameterRaw(thread_.connection(), thread_.addressMapping(), *p, raw);
        thread_.releaseLink();
    }

    StaticMode& mode_;
    TComThread& thread_;
};

StaticMode::StaticMode(TComThread& thread, correction::StaticSettings settings,
                       StaticModeOptions options)
    : thread_(thread), options_(std::move(options)), controller_(settings) {
    // Without a language the controller keeps its own default texts.
    if (const Language* language = thread.environment().language)
        controller_.setTexts(staticTexts(*language));
}

void StaticMode::install() {
    // The lambdas capture this, so the StaticMode must outlive every call the thread makes through
    // these hooks.
    thread_.staticStep = [this](TComThread&) { step(); };
    thread_.readAtmosphere = [this](TComThread&) { readAtmosphere(); };
}

void StaticMode::enterPage(bool strictMode) {
    const correction::StaticDisplayUpdate update = controller_.enterPage(strictMode);
    if (options_.display) options_.display->apply(update);
    // The ECU switches to petrol and waits kSwitchSettleMs before static mode goes on, so the
    // first static pass comes after the switch; the sleep blocks the calling thread.
    switchFuel(thread_, kSwitchToPetrol);
    sleep(kSwitchSettleMs);
    thread_.setStaticMode(true);
}

void StaticMode::leavePage(bool looseMode) {
    // Static mode goes off first, so the thread stops calling step before the controller leaves
    // the page.
    thread_.setStaticMode(false);
    controller_.leavePage(looseMode);
}

void StaticMode::step() {
    std::array<uint32_t, link::kLiveEntries> raw{};
    // A failed live read drops the connection and skips the procedure step for this cycle; the
    // controller is not polled.
    if (thread_.connection().readLiveData(raw) != 0) {
        thread_.dropConnection();
        return;
    }
    correction::StaticPoll poll;
    poll.values = toLiveValues(thread_.liveTable(), raw);
    poll.newPetrolTime =
        correction::staticSampleStep(poll.values, thread_.recorder, thread_.display);
    poll.gasFactor = thread_.gasFactor;
    poll.referenceFactor = thread_.referenceFactor;
    EcuActions ecu(*this);
    deliver(controller_.poll(poll, ecu));
}

void StaticMode::readAtmosphere() {
    controller_.setAtmosphericPressure(
        correction::usableAtmosphericPressure(atmosphericPressureOf(thread_)));
}

void StaticMode::deliver(const correction::StaticStepOutcome& outcome) {
    for (const correction::StaticDisplayUpdate& update : outcome.updates) applyOnUi(update);
    // The wait runs on the communication thread after all updates are handed over, so the next
    // cycle starts only after it.
    if (outcome.waitMs > 0) sleep(outcome.waitMs);
}

void StaticMode::applyOnUi(const correction::StaticDisplayUpdate& update) {
    correction::StaticDisplaySink* display = options_.display;
    UiBridge* bridge = thread_.environment().bridge;
    if (!display || !bridge) return;
    bridge->runOnUi([&] { display->apply(update); });
}

int64_t StaticMode::now() const {
    if (options_.clockMs) return options_.clockMs();
    // Steady clock milliseconds from its own epoch: only differences between two readings mean
    // anything.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void StaticMode::sleep(int ms) const {
    if (options_.sleepMs)
        options_.sleepMs(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace cs::comm
