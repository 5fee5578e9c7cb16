#pragma once
// Switching the ECU between petrol and gas: the switch bit of parameter 1643 and the fuel state
// enumeration value of parameter 1234.
namespace cs::comm {

class TComThread;

constexpr int kSwitchToPetrol = 1;
constexpr int kSwitchToGas = 2;

// fuel: kSwitchToPetrol or kSwitchToGas. 0 on success, 1 on failure. Claims the link with the
// limited wait (no wait when called from the thread itself or in static mode).
int switchFuel(TComThread& thread, int fuel);

}  // namespace cs::comm
