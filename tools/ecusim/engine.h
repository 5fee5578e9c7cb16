#pragma once
// The engine behind the virtual ECU: engine speed and manifold pressure following a scenario,
// a warming coolant, the petrol ECU's injection time with a wall film on petrol, and on gas a
// petrol injection time that the petrol ECU's mixture control pulls away from its petrol value
// until the kit's gain and dead-time correction are right.
//
// The petrol ECU (one injection per revolution, times in ms):
//   needed fuel        F = kFuelPerMbar * MAP                      (ms at reference pressure)
//   pressure factor    p = 1 - 0.1619 * MAP / 1000
//   wall film          per revolution of period P = 60000 / n, with x(T) = x0 + x_slope * T,
//                      tau(T) = tau0 + tau_slope * T (ms at 1500 1/min), tau_rev = max(tau *
//                      1500 / n, 100): the injected fuel I keeps the cylinder at F despite the
//                      film: I = max((F - evaporation) / x, 0); film += (1 - x) I - evaporation;
//                      evaporation = film * P / tau_rev (the first revolution starts settled)
//   base time          t_base = petrol_offset + I / p
// On gas the kit delivers rho * (t - petrol_offset + c - c_right) with
//   rho = gain_injectors * gain_factor / (right_gain * right_gain_factor)
// and the mixture control trims the petrol time t = petrol_offset + lambda * (t_base -
// petrol_offset) toward lambda = 1 / rho + (c_right - c) / (t_base - petrol_offset) with a time
// constant of kLambdaMs; on petrol lambda returns to 1. Settled on gas:
//   t = petrol_offset + (t_base - petrol_offset) / rho + (c_right - c)
// so the petrol time on gas equals the petrol time on petrol exactly when the gain product and
// the dead-time correction are right.
// Live values besides: flow value 2 is the needed fuel (t_base - petrol_offset) per second and
// flow value 1 what arrives (on gas the kit's delivery, so it drops at a switch to gas with too
// low a gain until the mixture control has caught up); auxiliary value A is the intake air
// temperature, auxiliary value B the mixture trim lambda; the sample counter counts samples of
// kSamplePeriodMs, the time stamp counts kTickMs ticks and wraps with its size.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ecusim/ecu.h"
#include "ecusim/memory_map.h"

namespace ecusim {

enum class Scenario {
    Idle,        // warm engine at idle
    Cruise,      // warm engine at a steady part load
    Transients,  // tip-ins and let-offs while the engine warms up
    Static,      // steady high load; a switch back from gas with a kit that is right at this
                 // load toggles high and low load (a stop with a wrong kit keeps the load)
};
std::optional<Scenario> parseScenario(const std::string& name);
const char* scenarioName(Scenario s);

// A quantity that is linear in coolant temperature T (degrees C).
struct LinearInT {
    double atZero = 0;
    double slope = 0;
    double at(double t) const { return atZero + slope * t; }
};
// "0.55" (constant) or "0.55:0.004" (value at 0 degrees C, change per degree).
bool parseLinearInT(const std::string& text, LinearInT& out);

struct EngineConfig {
    Scenario scenario = Scenario::Transients;
    LinearInT wallFilmX{0.55, 0.004};
    LinearInT wallFilmTau{1600, -14};  // ms at 1500 1/min
    double rightGain = 3.0;            // gain of the petrol injectors that needs no correction
    double rightGainFactor = 1.0;      // ... together with this gain factor
    double rightDeadTime = 0.2;        // dead-time correction that needs no correction, ms
    double warmupSeconds = 300;        // transients: coolant from cold to warm
    int virtualTimeMs = 0;             // > 0: engine time per live-data read; 0: real time
    uint32_t seed = 1;
};

// Fixed engine constants.
constexpr double kFuelPerMbar = 0.009;        // ms of injection per mbar of MAP
constexpr double kPetrolOffset = 0.6;         // petrol injector dead time, ms
constexpr double kPressureFactor = 0.1619;    // injector pressure effect per bar of MAP
constexpr double kTauReferenceSpeed = 1500;   // 1/min at which tau is given
constexpr double kMinTauPerRevolution = 100;  // ms
constexpr double kLambdaMs = 300;             // mixture control time constant
constexpr double kSamplePeriodMs = 10;        // the ECU takes a new sample this often
constexpr double kTickMs = 1.024;             // one count of the ECU's time stamp
constexpr double kAtmosphericMbar = 1013;
constexpr double kColdCoolant = 20, kWarmCoolant = 90;

// One published sample.
struct EngineSample {
    double timeMs = 0;
    uint64_t counter = 0;
    double speed = 0, map = 0, coolant = 0;
    double petrolTime = 0;      // what the petrol ECU commands
    double basePetrolTime = 0;  // what it would command on petrol
    double lambda = 1;
    double flowDelivered = 0, flowNeeded = 0;  // flow values 1 and 2
    double x = 0, tau = 0;                     // wall film at this coolant temperature
    bool gas = false;
};

// What the kit's calibration currently says (working copy).
struct KitSettings {
    double gainInjectors = 0, gainFactor = 0, deadTime = 0;
};

class Engine {
  public:
    explicit Engine(EngineConfig config);

    const EngineConfig& config() const { return config_; }
    // Runs the engine up to the last whole sample period before timeMs.
    void runUntil(double timeMs);
    double timeMs() const { return sample_.timeMs; }
    const EngineSample& sample() const { return sample_; }

    void setGas(bool gas);
    bool gas() const { return gas_; }
    void setKit(const KitSettings& kit) { kit_ = kit; }
    const KitSettings& kit() const { return kit_; }
    bool highLoad() const { return highLoad_; }

    // "ENGINE key=value ..." lines describing the model, for tests to compare against.
    std::vector<std::string> facts() const;

  private:
    struct Target {
        double speed, map;
    };
    Target scenarioTarget(double t) const;
    Target transientTarget(double t) const;
    double coolantAt(double t) const;
    void revolution();
    void followLoad(const Target& target, double dt);
    double gainRatio() const;                       // rho: kit gain over the right gain
    double gasLambdaTarget(double fuelTime) const;  // where the mixture control settles on gas
    bool kitRightAtThisLoad() const;

    EngineConfig config_;
    KitSettings kit_;
    bool gas_ = false;
    bool highLoad_ = true;  // static scenario
    double time_ = 0;       // time of the next revolution
    double speed_, map_;    // what the engine runs at
    bool filmStarted_ = false;
    double film_ = 0, evaporation_ = 0;
    double lambda_ = 1;
    std::mt19937 rng_;
    EngineSample sample_;
};

// Brings the engine into the ECU: before every live-data read the engine runs to the read's
// time and its values are written into memory at the live parameters; memory writes of the
// fuel switch, the fuel state request and the save command take effect after they are
// answered. Placed before the application services and never answers itself.
class EngineService : public ServiceHandler {
  public:
    EngineService(std::unique_ptr<Engine> engine, std::shared_ptr<const MemoryMap> map, Ecu& ecu);

    bool handle(Ecu& ecu, const Request& request, Reply& reply) override;
    // Called once the request has been answered (Ecu::onRequest).
    void afterRequest(Ecu& ecu);
    // Writes the current sample into memory.
    void publish(std::vector<uint8_t>& memory);

    Engine& engine() { return *engine_; }
    const Engine& engine() const { return *engine_; }
    int saves() const { return saves_; }
    // The kit settings in the working copy of memory.
    KitSettings kitIn(const std::vector<uint8_t>& memory) const;
    // Called after every memory write has taken effect.
    std::function<void()> afterWrite;

  private:
    struct PendingWrite {
        uint32_t address;
        uint32_t size;
    };
    void advance(const std::vector<uint8_t>& memory, bool liveRead);
    void applyWrite(std::vector<uint8_t>& memory, const PendingWrite& w);
    bool touches(const PendingWrite& w, int32_t id) const;
    bool saveCommand(const std::vector<uint8_t>& memory, const PendingWrite& w) const;

    std::unique_ptr<Engine> engine_;
    std::shared_ptr<const MemoryMap> keep_;  // the map outlives every request
    const MemoryMap& map_;
    uint8_t typeByte_;
    Clock::time_point start_;
    double virtualTime_ = 0;
    std::optional<PendingWrite> pending_;
    int saves_ = 0;
};

}  // namespace ecusim
