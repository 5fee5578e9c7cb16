/*
 * Simulates a petrol engine one revolution at a time and serves its state through ECU memory.
 * Engine follows the scenario's target speed and manifold pressure and models a fuel film. On gas,
 * a lambda controller trims the petrol time until the kit, judged against the right gain and dead
 * time, delivers the fuel needed. EngineService sits in the ECU's handler chain without ever
 * answering: reads advance the engine and publish its sample into the live-value slots. Writes
 * noted in handle are acted on in afterRequest, which switches the fuel, saves and re-reads the
 * kit.
 */
#include "ecusim/engine.h"

#include <algorithm>
#include <cmath>

#include "common/numtext.h"

namespace ecusim {

namespace {

constexpr double kMsPerMinute = 60000;
constexpr double kMinSpeed = 100;   // keeps a stalled scenario from dividing by zero
constexpr double kSpeedJitter = 2;  // 1/min either side, drawn per revolution
constexpr double kMinX = 0.05, kMaxX = 1.0;
constexpr double kMinTau = 1;
constexpr double kMinLambda = 0.2, kMaxLambda = 5;
constexpr double kRevolutionsPerInjection = 2;  // sequential injection: once per cycle

// Steady operating points of the scenarios.
struct Point {
    double speed, map;
};
constexpr Point kIdle{800, 330};
constexpr Point kCruise{2500, 600};
constexpr Point kStaticHigh{2600, 880};  // inside the gain window at sea level
constexpr Point kStaticLow{3400, 260};   // inside the dead-time window
constexpr double kMapRate = 1.0;         // mbar per ms when the load changes
constexpr double kSpeedRate = 2.0;       // 1/min per ms
// The tool finishes a stage when the petrol time on gas comes within 2 % of the one on petrol;
// the virtual fitter takes a kit that is that right (with a margin for the tool's averaging)
// as the sign to move to the other load.
constexpr double kFinishedBand = 0.03;

// The transients cycle: low hold, tip-in, high hold, let-off. The holds outlast the settling
// that follows a load change at any coolant temperature and engine speed used here.
constexpr double kLowHoldMs = 5000, kTipInMs = 150, kHighHoldMs = 5000, kLetOffMs = 400;
// 5000 + 150 + 5000 + 400 = 10550 ms per cycle.
constexpr double kCycleMs = kLowHoldMs + kTipInMs + kHighHoldMs + kLetOffMs;
constexpr double kMapLow = 300, kMapHigh = 920;
constexpr double kSpeedChangeMs = 2000;  // a new cycle's speed is reached early in its low hold
constexpr double kCycleSpeeds[] = {2500, 2000, 3000, 2200, 2800};
constexpr size_t kCycleSpeedCount = sizeof kCycleSpeeds / sizeof kCycleSpeeds[0];

// Moves at most maxStep towards to without passing it: towards(800, 2500, 50) is 850, and
// towards(2480, 2500, 50) is 2500.
double towards(double from, double to, double maxStep) {
    if (to > from) return std::min(to, from + maxStep);
    return std::max(to, from - maxStep);
}

std::string num(double v) {
    return cs::formatDouble(v);
}

}  // namespace

std::optional<Scenario> parseScenario(const std::string& name) {
    if (name == "idle") return Scenario::Idle;
    if (name == "cruise") return Scenario::Cruise;
    if (name == "transients") return Scenario::Transients;
    if (name == "static") return Scenario::Static;
    return std::nullopt;
}

const char* scenarioName(Scenario s) {
    switch (s) {
        case Scenario::Idle:
            return "idle";
        case Scenario::Cruise:
            return "cruise";
        case Scenario::Static:
            return "static";
        default:
            return "transients";
    }
}

// Accepts "a" or "a:b". "0.3:0.01" gives atZero 0.3 and slope 0.01; "0.3" gives slope 0. If either
// part does not parse or is not finite, the call fails and out is left untouched.
bool parseLinearInT(const std::string& text, LinearInT& out) {
    const auto colon = text.find(':');
    const auto atZero = cs::parseDouble(text.substr(0, colon));
    if (!atZero || !std::isfinite(*atZero)) return false;
    double slope = 0;
    if (colon != std::string::npos) {
        const auto s = cs::parseDouble(text.substr(colon + 1));
        if (!s || !std::isfinite(*s)) return false;
        slope = *s;
    }
    out = {*atZero, slope};
    return true;
}

// The kit starts at the right values and the engine at its scenario's point for time 0. One
// revolution runs here so that sample() is filled before the first read.
Engine::Engine(EngineConfig config) : config_(config), rng_(config.seed) {
    kit_ = {config_.rightGain, config_.rightGainFactor, config_.rightDeadTime};
    const Target start = scenarioTarget(0);
    speed_ = start.speed;
    map_ = start.map;
    revolution();
}

// Only the transients scenario warms up, linearly from cold to warm over warmupSeconds; a zero
// warmup becomes 1 ms so the division stays defined. With 60 s of warmup, t = 30000 ms lies
// halfway.
double Engine::coolantAt(double t) const {
    if (config_.scenario != Scenario::Transients) return kWarmCoolant;
    const double warmup = std::max(config_.warmupSeconds * 1000, 1.0);
    return kColdCoolant + (kWarmCoolant - kColdCoolant) * std::min(t / warmup, 1.0);
}

// At t = 12000 ms it is cycle 1 with u = 1450, inside the speed change: speed is 2500 + (2000 -
// 2500) * 1450 / 2000 = 2137.5 at map 300. At u = 5075, 75 ms into the tip-in, map is 300 + 620 *
// 0.5 = 610.
Engine::Target Engine::transientTarget(double t) const {
    const auto cycle = static_cast<size_t>(t / kCycleMs);
    double u = t - static_cast<double>(cycle) * kCycleMs;
    const double speed = kCycleSpeeds[cycle % kCycleSpeedCount];
    const double previous = kCycleSpeeds[(cycle + kCycleSpeedCount - 1) % kCycleSpeedCount];
    Target target{speed, kMapLow};
    if (cycle > 0 && u < kSpeedChangeMs) {
        target.speed = previous + (speed - previous) * u / kSpeedChangeMs;
    }
    if (u < kLowHoldMs) return target;
    u -= kLowHoldMs;
    if (u < kTipInMs) {
        target.map = kMapLow + (kMapHigh - kMapLow) * u / kTipInMs;
        return target;
    }
    u -= kTipInMs;
    target.map = kMapHigh;
    if (u < kHighHoldMs) return target;
    u -= kHighHoldMs;
    target.map = kMapHigh - (kMapHigh - kMapLow) * std::min(u / kLetOffMs, 1.0);
    return target;
}

Engine::Target Engine::scenarioTarget(double t) const {
    switch (config_.scenario) {
        case Scenario::Idle:
            return {kIdle.speed, kIdle.map};
        case Scenario::Cruise:
            return {kCruise.speed, kCruise.map};
        case Scenario::Static: {
            const Point p = highLoad_ ? kStaticHigh : kStaticLow;
            return {p.speed, p.map};
        }
        default:
            return transientTarget(t);
    }
}

// Transients already ramps its targets, so the engine takes them at once. The other scenarios move
// at most kSpeedRate and kMapRate per ms of dt, which is one revolution's length.
void Engine::followLoad(const Target& target, double dt) {
    if (config_.scenario == Scenario::Transients) {
        speed_ = target.speed;
        map_ = target.map;
        return;
    }
    speed_ = towards(speed_, target.speed, kSpeedRate * dt);
    map_ = towards(map_, target.map, kMapRate * dt);
}

void Engine::setGas(bool gas) {
    // Back to petrol after a finished stage the fitter moves to the other load; after a stop
    // (the kit still wrong here) the load stays, so the stopped stage can be resumed.
    if (gas_ && !gas && config_.scenario == Scenario::Static && kitRightAtThisLoad())
        highLoad_ = !highLoad_;
    gas_ = gas;
}

// Kit gain times gain factor over the right product, so a kit gain 10 % high gives 1.1. A right
// product of zero or less counts as a right kit.
double Engine::gainRatio() const {
    const double rightProduct = config_.rightGain * config_.rightGainFactor;
    return rightProduct > 0 ? kit_.gainInjectors * kit_.gainFactor / rightProduct : 1;
}

// The factor on the fuel time at which the kit delivers what is needed: 1/rho for the gain, plus
// the dead-time error spread over the fuel time. With rho 1.1 and a kit dead time 0.1 ms short at
// a fuel time of 4 ms, the result is 0.909 + 0.025 = 0.934.
double Engine::gasLambdaTarget(double fuelTime) const {
    const double rho = gainRatio();
    double lambda = rho > 0 ? 1 / rho : kMaxLambda;
    if (fuelTime > 0) lambda += (config_.rightDeadTime - kit_.deadTime) / fuelTime;
    return lambda;
}

// Judged on the last sample. It compares the petrol time the engine would settle at on gas with
// the base petrol time, within 3 %. A non-positive fuel time counts as not right.
bool Engine::kitRightAtThisLoad() const {
    const double fuelTime = sample_.basePetrolTime - kPetrolOffset;
    if (fuelTime <= 0) return false;
    const double settledOnGas = kPetrolOffset + gasLambdaTarget(fuelTime) * fuelTime;
    return std::abs(settledOnGas - sample_.basePetrolTime) < kFinishedBand * sample_.basePetrolTime;
}

// Rounds down to whole sample periods and does nothing unless that passes the last sample.
// Revolutions run until one would start after the sample time, so the sample shows the last
// revolution begun by then.
void Engine::runUntil(double timeMs) {
    const double sampleTime = std::floor(timeMs / kSamplePeriodMs) * kSamplePeriodMs;
    if (sampleTime <= sample_.timeMs) return;
    while (time_ <= sampleTime) revolution();
    sample_.timeMs = sampleTime;
    sample_.counter = static_cast<uint64_t>(std::llround(sampleTime / kSamplePeriodMs));
}

void Engine::revolution() {
    const double t = time_;
    followLoad(scenarioTarget(t), kMsPerMinute / std::max(speed_, kMinSpeed));
    const double n =
        std::max(speed_ + std::uniform_real_distribution<double>(-kSpeedJitter, kSpeedJitter)(rng_),
                 kMinSpeed);
    const double period = kMsPerMinute / n;
    const double coolant = coolantAt(t);
    const double x = std::clamp(config_.wallFilmX.at(coolant), kMinX, kMaxX);
    const double tau = std::max(config_.wallFilmTau.at(coolant), kMinTau);
    const double tauRev = std::max(tau * kTauReferenceSpeed / n, kMinTauPerRevolution);

    // The petrol ECU injects so that the cylinder gets the needed fuel despite the film.
    const double needed = kFuelPerMbar * map_;
    double injected;
    // The film starts in balance: evaporation becomes (1 - x) * injected, so on the next
    // revolution (needed - evaporation) / x is again needed, and at a steady load the injection
    // stays put.
    if (!filmStarted_) {
        injected = needed;
        film_ = tauRev / period * (1 - x) * injected;
        filmStarted_ = true;
    } else {
        // The petrol ECU injects extra while the film builds. When evaporation alone exceeds the
        // need, as after a let-off, the injection is 0 rather than negative.
        injected = std::max((needed - evaporation_) / x, 0.0);
        film_ = (1 - x) * injected + film_ - evaporation_;
    }
    evaporation_ = film_ * period / tauRev;
    const double fuelTime = injected / (1 - kPressureFactor * map_ / 1000);

    // Mixture control: on gas it trims the petrol time until the kit delivers what is needed.
    const double rho = gainRatio();
    const double lambdaTarget = gas_ ? gasLambdaTarget(fuelTime) : 1.0;
    // Each revolution closes 1 - exp(-period / kLambdaMs) of the gap to the target, so the
    // settling time is the same at any speed.
    lambda_ += (lambdaTarget - lambda_) * (1 - std::exp(-period / kLambdaMs));
    lambda_ = std::clamp(lambda_, kMinLambda, kMaxLambda);
    const double petrolTime = std::max(kPetrolOffset + lambda_ * fuelTime, 0.0);

    const double injectionsPerSecond = n / kRevolutionsPerInjection / 60;
    double delivered = petrolTime - kPetrolOffset;
    // At the settled lambda target, delivered before this line is fuelTime / rho + rightDeadTime -
    // kitDeadTime, so the result is exactly fuelTime: the kit delivers what is needed.
    if (gas_) delivered = rho * (delivered + kit_.deadTime - config_.rightDeadTime);

    sample_.speed = n;
    sample_.map = map_;
    sample_.coolant = coolant;
    sample_.basePetrolTime = kPetrolOffset + fuelTime;
    sample_.petrolTime = petrolTime;
    sample_.lambda = lambda_;
    sample_.flowNeeded = fuelTime * injectionsPerSecond;
    sample_.flowDelivered = std::max(delivered, 0.0) * injectionsPerSecond;
    sample_.x = x;
    sample_.tau = tau;
    sample_.gas = gas_;
    time_ += period;
}

// One line per group of settings, as key=value pairs; time is virtual when virtualTimeMs is above
// zero.
std::vector<std::string> Engine::facts() const {
    const EngineConfig& c = config_;
    std::string time = c.virtualTimeMs > 0 ? "virtual" : "real";
    return {
        "ENGINE scenario=" + std::string(scenarioName(c.scenario)) + " time=" + time +
            " virtual_time_ms=" + std::to_string(c.virtualTimeMs) +
            " seed=" + std::to_string(c.seed) + " sample_period_ms=" + num(kSamplePeriodMs) +
            " tick_ms=" + num(kTickMs),
        "ENGINE x0=" + num(c.wallFilmX.atZero) + " x_slope=" + num(c.wallFilmX.slope) +
            " tau0=" + num(c.wallFilmTau.atZero) + " tau_slope=" + num(c.wallFilmTau.slope) +
            " tau_speed=" + num(kTauReferenceSpeed) + " tau_rev_min=" + num(kMinTauPerRevolution),
        "ENGINE coolant_start=" +
            num(c.scenario == Scenario::Transients ? kColdCoolant : kWarmCoolant) +
            " coolant_warm=" + num(kWarmCoolant) + " warmup_s=" + num(c.warmupSeconds),
        "ENGINE fuel_per_mbar=" + num(kFuelPerMbar) + " petrol_offset=" + num(kPetrolOffset) +
            " pressure_factor=" + num(kPressureFactor),
        "ENGINE right_gain=" + num(c.rightGain) + " right_gain_factor=" + num(c.rightGainFactor) +
            " right_dead_time=" + num(c.rightDeadTime) + " lambda_ms=" + num(kLambdaMs),
    };
}

// --- the engine inside the ECU -----------------------------------------------------------

namespace {

// Service identifiers the engine watches.
constexpr uint8_t kReadLocalId = 0x21, kLiveRecordId = 0xE0;
constexpr uint8_t kReadMemory = 0x23, kWriteMemory = 0x3D;
constexpr size_t kWriteHeader = 6;  // 3D, three address bytes (after a spare), count

// Parameters by identifier.
constexpr int32_t kEngineSpeed = 1597, kPetrolTime = 1772, kCounterHigh = 2008, kCounterLow = 2009,
                  kTimeStamp = 1262, kAuxA = 1767, kGainFactorActual = 3490, kFlowDelivered = 1095,
                  kDeadTimeActual = 3489, kMap = 1584, kFlowNeeded = 1094, kCoolant = 1729,
                  kPetrolOffsetId = 1092, kAuxB = 1091, kGainInjectorsActual = 4062,
                  kFuelStateActual = 1247;
constexpr int32_t kAtmosphericPressure = 4055;
constexpr int32_t kFuelSwitch = 1643, kFuelStateRequest = 1234;
constexpr int32_t kGainInjectors = 1238, kGainFactor = 1237, kDeadTime = 1093;
// Save-in-ECU command words and the values that start the save, per ECU type byte.
constexpr int32_t kSaveCommandVka = 1594, kSaveCommandVkb = 3054;
constexpr uint32_t kSaveValueVka = 0x9669, kSaveValueVkb = 0x3C69;
// Compared with the ECU's software[0]; EcuConfig's default 0x93 makes the default ECU a VKB one.
constexpr uint8_t kTypeVka = 0x74, kTypeVkb = 0x93;

constexpr const char* kEnumPetrol = "FS_STATE_PETROL";
constexpr const char* kEnumGas = "FS_STATE_LPG";
constexpr int32_t kGasStateFallback = 1;  // "non-zero means gas" without an enumeration

// A counter of 70000 is published as high 1 and low 4464.
constexpr uint32_t kCounterLowBits = 16;  // the tool combines low + high * 65536

// Intake air, shown as auxiliary value A: warms a little with the engine.
double intakeAir(double coolant) {
    return 25 + 0.2 * (coolant - kColdCoolant);
}

// Reads the three bytes after d[at], which is the spare. With at = 1, the write 3D 00 01 7C 24 02
// ... addresses 0x017C24 with a count of 2.
uint32_t address24(const std::vector<uint8_t>& d, size_t at) {
    return (uint32_t(d[at + 1]) << 16) | (uint32_t(d[at + 2]) << 8) | d[at + 3];
}

}  // namespace

// keep_ shares ownership of the map that map_ refers to. The type byte is read once here and picks
// the save command for the service's whole life. The kit is read and a first sample published
// before any request arrives.
EngineService::EngineService(std::unique_ptr<Engine> engine, std::shared_ptr<const MemoryMap> map,
                             Ecu& ecu)
    : engine_(std::move(engine)),
      keep_(std::move(map)),
      map_(*keep_),
      typeByte_(ecu.config().software[0]),
      start_(Clock::now()) {
    engine_->setKit(kitIn(ecu.memory()));
    publish(ecu.memory());
}

// Always returns false, so a later handler answers. Requests are ignored while the ECU is asleep.
// A live-record or memory read brings the engine up to now and republishes, so the answer holds
// fresh values. A write whose length matches its count byte (8 data bytes for a 2-byte write) is
// only noted here for afterRequest.
bool EngineService::handle(Ecu& ecu, const Request& request, Reply&) {
    const auto& d = request.data;
    if (ecu.session() == Session::Asleep || d.empty()) return false;
    if (d[0] == kReadLocalId && d.size() >= 2 && d[1] == kLiveRecordId) {
        advance(ecu.memory(), true);
        publish(ecu.memory());
    } else if (d[0] == kReadMemory) {
        advance(ecu.memory(), false);
        publish(ecu.memory());
    } else if (d[0] == kWriteMemory && d.size() >= kWriteHeader &&
               d.size() == kWriteHeader + d[5]) {
        pending_ = PendingWrite{address24(d, 1), d[5]};
    }
    return false;  // the application services answer
}

// With virtual time, only live-record reads move the clock, by virtualTimeMs each; with real time,
// the clock is the time since construction. The kit is re-read first, so edits to it count from
// this step.
void EngineService::advance(const std::vector<uint8_t>& memory, bool liveRead) {
    double now;
    const int step = engine_->config().virtualTimeMs;
    if (step > 0) {
        if (!liveRead) return;
        virtualTime_ += step;
        now = virtualTime_;
    } else {
        now = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    }
    engine_->setKit(kitIn(memory));
    engine_->runUntil(now);
}

void EngineService::afterRequest(Ecu& ecu) {
    if (!pending_) return;
    const PendingWrite w = *pending_;
    pending_.reset();
    applyWrite(ecu.memory(), w);
    if (afterWrite) afterWrite();
}

// Half-open ranges overlap, so a slot at 0x17C24 of length 1 is touched by a 2-byte write at
// 0x17C23. The end is computed in 64 bits so it cannot wrap. An id with no slot is never touched.
bool EngineService::touches(const PendingWrite& w, int32_t id) const {
    const auto slot = map_.lookup(id);
    if (!slot) return false;
    const uint64_t at = map_.workingAddress(*slot);
    return w.address < at + slot->length && at < uint64_t(w.address) + w.size;
}

// touches is true only when lookup finds the slot, so the dereferences below hold. A state request
// equal to neither enumeration value leaves the fuel unchanged. A save commits the working copy
// before clearing the command word.
void EngineService::applyWrite(std::vector<uint8_t>& memory, const PendingWrite& w) {
    if (touches(w, kFuelSwitch)) {
        const auto slot = map_.lookup(kFuelSwitch);
        engine_->setGas(readPhysical(memory, map_.workingAddress(*slot), *slot) != 0);
    }
    if (touches(w, kFuelStateRequest)) {
        const auto slot = map_.lookup(kFuelStateRequest);
        const int32_t state = readRaw(memory, map_.workingAddress(*slot), *slot);
        if (state == map_.enumValue(kEnumGas)) engine_->setGas(true);
        if (state == map_.enumValue(kEnumPetrol)) engine_->setGas(false);
    }
    if (saveCommand(memory, w)) {
        map_.commitWorkingCopy(memory);
        const int32_t id = typeByte_ == kTypeVka ? kSaveCommandVka : kSaveCommandVkb;
        const auto slot = map_.lookup(id);
        writePattern(memory, map_.workingAddress(*slot), *slot, 0);  // done: the ECU clears it
        ++saves_;
    }
    engine_->setKit(kitIn(memory));
    publish(memory);
}

// True when the write covers this type's command word and that word now holds its start value; on
// a VKB ECU that means 0x3C69 in Cmd_save_vkb.
bool EngineService::saveCommand(const std::vector<uint8_t>& memory, const PendingWrite& w) const {
    int32_t id;
    uint32_t value;
    if (typeByte_ == kTypeVka) {
        id = kSaveCommandVka;
        value = kSaveValueVka;
    } else if (typeByte_ == kTypeVkb) {
        id = kSaveCommandVkb;
        value = kSaveValueVkb;
    } else {
        return false;  // an ECU of unknown type has no save command
    }
    if (!touches(w, id)) return false;
    const auto slot = map_.lookup(id);
    return static_cast<uint32_t>(readRaw(memory, map_.workingAddress(*slot), *slot)) == value;
}

// A kit parameter missing from the map falls back to its right value, so it reads as correct.
KitSettings EngineService::kitIn(const std::vector<uint8_t>& memory) const {
    const EngineConfig& c = engine_->config();
    auto working = [&](int32_t id, double fallback) {
        const auto slot = map_.lookup(id);
        return slot ? readPhysical(memory, map_.workingAddress(*slot), *slot) : fallback;
    };
    return {working(kGainInjectors, c.rightGain), working(kGainFactor, c.rightGainFactor),
            working(kDeadTime, c.rightDeadTime)};
}

// Writes the sample at slot->address, while commands and the kit are read at workingAddress. Ids
// without a slot are skipped. The counters and time stamp are written as raw patterns.
void EngineService::publish(std::vector<uint8_t>& memory) {
    const EngineSample& s = engine_->sample();
    const KitSettings& kit = engine_->kit();
    auto put = [&](int32_t id, double value) {
        if (const auto slot = map_.lookup(id)) writePhysical(memory, slot->address, *slot, value);
    };
    auto count = [&](int32_t id, uint64_t pattern) {
        if (const auto slot = map_.lookup(id)) writePattern(memory, slot->address, *slot, pattern);
    };
    put(kEngineSpeed, s.speed);
    put(kPetrolTime, s.petrolTime);
    count(kCounterHigh, s.counter >> kCounterLowBits);
    count(kCounterLow, s.counter & ((uint64_t(1) << kCounterLowBits) - 1));
    count(kTimeStamp, static_cast<uint64_t>(std::llround(s.timeMs / kTickMs)));
    put(kAuxA, intakeAir(s.coolant));
    put(kGainFactorActual, kit.gainFactor);
    put(kFlowDelivered, s.flowDelivered);
    put(kDeadTimeActual, kit.deadTime);
    put(kMap, s.map);
    put(kFlowNeeded, s.flowNeeded);
    put(kCoolant, s.coolant);
    put(kPetrolOffsetId, kPetrolOffset);
    put(kAuxB, s.lambda);
    put(kGainInjectorsActual, kit.gainInjectors);
    // FS_STATE_LPG's value, or 1 when that enumeration is missing or 0, so gas never shows as the
    // petrol state 0.
    int32_t gasState = map_.enumValue(kEnumGas).value_or(kGasStateFallback);
    if (gasState == 0) gasState = kGasStateFallback;
    put(kFuelStateActual, engine_->gas() ? gasState : 0);
    put(kAtmosphericPressure, kAtmosphericMbar);
}

}  // namespace ecusim
