#pragma once
// The ECU services that the main program uses: waking up, diagnostic mode, line speed,
// identification, the live-data record, memory reads and writes, and the stop request.
#include "ecusim/ecu.h"

namespace ecusim {

class AppServices : public ServiceHandler {
  public:
    bool handle(Ecu& ecu, const Request& request, Reply& reply) override;

    struct LiveEntry {
        uint8_t size = 0;
        uint32_t address = 0;
    };
    const std::array<LiveEntry, 16>& liveRecord() const { return live_; }

  private:
    bool startCommunication(Ecu& ecu, Reply& reply);
    bool readLocalId(Ecu& ecu, const Request& request, Reply& reply);
    bool defineLocalId(const Request& request, Reply& reply);
    bool readMemory(Ecu& ecu, const Request& request, Reply& reply);
    bool writeMemory(Ecu& ecu, const Request& request, Reply& reply);
    std::vector<uint8_t> identification(const Ecu& ecu) const;

    std::array<LiveEntry, 16> live_{};
};

// Answer for a refused request: 7F, the service, the reason.
std::vector<uint8_t> negative(uint8_t service, uint8_t reason);

}  // namespace ecusim
