#pragma once
// Identifying a connected ECU and checking its software: which model it is, whether the
// software version can be used, loading its description, and the offer to load new software.
#include <string>

namespace cs::comm {

class TComThread;

// Software versions compare as texts, byte by byte.
constexpr const char* kOnlyUsableOldVersion = "74.04.03";
constexpr const char* kFirstKnownVersion = "93.02.01";
constexpr const char* kFirstCurrentVersion = "93.04.13";
constexpr int32_t kAcceptedCommandId = 3049;  // written 5A A5 when a current ECU is accepted

class EcuCheck {
  public:
    explicit EcuCheck(TComThread& thread) : t_(thread) {}
    // False when the search pass ends here without a further word: the user accepted new
    // software and the connection was ended for the loader, so "Disconnected" would be wrong
    // (the next pass finds the ECU again).
    [[nodiscard]] bool identifyAndCheck();

  private:
    bool reportModel();
    void checkOldVersion(const std::string& version);
    bool checkVersion(const std::string& version);
    void oldSoftwareOffer();
    bool requestSoftware(const std::string& version);
    void writeAcceptedCommand();

    TComThread& t_;
};

}  // namespace cs::comm
