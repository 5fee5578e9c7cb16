/*
 * Answers the tester's request bytes as a simulated ECU, picking the service from the first byte.
 * The Ecu's session is the shared state: start-communication wakes it from Asleep, and while it
 * sleeps every other request goes unanswered. The live-data record in live_ is filled by
 * defineLocalId and read back through readLocalId. Each answer is either the service id plus 0x40
 * followed by data, or the three bytes built by negative(). A false return leaves the reply data
 * unset.
 */
#include "ecusim/app_services.h"

namespace ecusim {

namespace {
constexpr uint8_t kStartComm = 0x81, kStopComm = 0x82;
constexpr uint8_t kDiagSession = 0x10, kDiagModeDealer = 0x93;
constexpr uint8_t kSpeedRequest = 0xA2, kSpeedFast = 0x81;
constexpr uint8_t kReadLocalId = 0x21;
constexpr uint8_t kEmptyProbeId = 0x80, kIdentId = 0x9A, kLiveRecordId = 0xE0;
constexpr uint8_t kDefineLocalId = 0x2C, kDefineByAddress = 0xD0, kClearRecord = 0x04;
constexpr uint8_t kWriteMemory = 0x3D, kReadMemory = 0x23;
constexpr uint8_t kPositive = 0x40;    // positive answer = service + 0x40
constexpr uint8_t kNrcRefused = 0x11;  // also the "already started" answer to 81
constexpr uint8_t kNrcSubFunction = 0x12;
constexpr uint8_t kNrcConditions = 0x22;
constexpr uint8_t kNrcOutOfRange = 0x31;
// Goes into reply.baudAfter: slow after a stop request, fast after an accepted speed request.
constexpr uint32_t kBaudSlow = 10400, kBaudFast = 57600;

// Identification answer: 61 9A and 30 data bytes. In the tester's record the answer starts
// at index 3, so record index i is answer byte i - 3.
constexpr size_t kIdentAnswerSize = 32;
// The ECU id is copied from answer byte 9 onward; for example, record index 12 is answer byte 9.
constexpr size_t kIdentEcuIdAt = 12 - 3;
constexpr size_t kIdentVersionAt = 28 - 3;
// With the version moved, its three bytes fill answer bytes 28 to 30, inside the 32-byte answer.
constexpr size_t kIdentVersionAltAt = 31 - 3;
constexpr uint8_t kVersionMoved = 0xFF;

// Big-endian from the three bytes after at, so d[at] is skipped; for example, bytes 01 23 45 give
// 0x012345.
uint32_t address24(const std::vector<uint8_t>& d, size_t at) {
    return (uint32_t(d[at + 1]) << 16) | (uint32_t(d[at + 2]) << 8) | d[at + 3];
}

// Wraps within a byte; for example, 0x21 gives 0x61.
uint8_t positive(uint8_t service) {
    return static_cast<uint8_t>(service + kPositive);
}
}  // namespace

std::vector<uint8_t> negative(uint8_t service, uint8_t reason) {
    return {0x7F, service, reason};
}

// Start-communication is tested before the awake check, so it is the only service an asleep ECU
// answers.
bool AppServices::handle(Ecu& ecu, const Request& request, Reply& reply) {
    const uint8_t sid = request.data[0];
    const bool awake = ecu.session() != Session::Asleep;
    if (sid == kStartComm) return startCommunication(ecu, reply);
    if (!awake) return false;  // an ECU that is not communicating ignores everything else
    switch (sid) {
        case kStopComm:
            // Sends the ECU back to sleep, and the line falls to the slow rate once the answer is
            // out.
            ecu.setSession(Session::Asleep);
            reply.data = {positive(kStopComm)};
            reply.baudAfter = kBaudSlow;
            return true;
        case kDiagSession:
            // Without the dealer-mode byte there is no answer; an empty configuration refuses and
            // leaves the session as it was.
            if (request.data.size() < 2 || request.data[1] != kDiagModeDealer) return false;
            if (ecu.config().empty) {
                reply.data = negative(sid, kNrcConditions);
                return true;
            }
            ecu.setSession(Session::Diagnostic);
            reply.data = {positive(sid), kDiagModeDealer};
            return true;
        case kSpeedRequest:
            // Only the Diagnostic session may change speed; baudAfter switches the line after this
            // answer is sent.
            if (ecu.session() != Session::Diagnostic || ecu.config().refuseSpeedChange) {
                reply.data = negative(sid, kNrcConditions);
                return true;
            }
            reply.data = {positive(sid), kSpeedFast};
            reply.baudAfter = kBaudFast;
            return true;
        case kReadLocalId:
            return readLocalId(ecu, request, reply);
        case kDefineLocalId:
            return defineLocalId(request, reply);
        case kReadMemory:
            return readMemory(ecu, request, reply);
        case kWriteMemory:
            return writeMemory(ecu, request, reply);
        default:
            return false;
    }
}

// Wakes only from Asleep, so a repeated request keeps the current session. The session changes
// even when the configuration makes the answer negative.
bool AppServices::startCommunication(Ecu& ecu, Reply& reply) {
    if (ecu.session() == Session::Asleep) ecu.setSession(Session::Communicating);
    if (ecu.config().startCommNegative)
        reply.data = negative(kStartComm, kNrcRefused);
    else
        reply.data = {0xC1, 0xD0, 0x8F};
    return true;
}

// Unset bytes stay 0x20. The version occupies answer bytes 25 to 27 or, when moved, byte 25 holds
// kVersionMoved and the version starts at byte 28.
std::vector<uint8_t> AppServices::identification(const Ecu& ecu) const {
    const EcuConfig& c = ecu.config();
    std::vector<uint8_t> d(kIdentAnswerSize, 0x20);
    d[0] = positive(kReadLocalId);
    d[1] = kIdentId;
    for (size_t i = 0; i < c.ecuId.size(); ++i) d[kIdentEcuIdAt + i] = c.ecuId[i];
    size_t at = kIdentVersionAt;
    if (c.versionAtSecondPosition) {
        d[kIdentVersionAt] = kVersionMoved;
        at = kIdentVersionAltAt;
    }
    for (size_t i = 0; i < 3; ++i) d[at + i] = c.software[i];
    return d;
}

// The probe id is answered positively only by an empty ECU, which answers no other local id.
bool AppServices::readLocalId(Ecu& ecu, const Request& request, Reply& reply) {
    if (request.data.size() < 2) return false;
    const uint8_t id = request.data[1];
    if (id == kEmptyProbeId) {
        reply.data = ecu.config().empty ? std::vector<uint8_t>{positive(kReadLocalId), id}
                                        : negative(kReadLocalId, kNrcSubFunction);
        return true;
    }
    if (ecu.config().empty) return false;
    if (id == kIdentId) {
        reply.data = identification(ecu);
        return true;
    }
    // Unused entries have size 0 and add nothing. Two header bytes plus 59 data bytes give 61,
    // which exceeds 60 and is refused.
    if (id == kLiveRecordId) {
        reply.data = {positive(kReadLocalId), id};
        for (const auto& e : live_)
            for (uint8_t b = 0; b < e.size; ++b) reply.data.push_back(ecu.read8(e.address + b));
        if (reply.data.size() > 60) reply.data = negative(kReadLocalId, kNrcOutOfRange);
        return true;
    }
    return false;
}

// Slot d[3] from 1 to 16 maps to index 0 to 15, with the size in d[4] and the address in d[6..8].
// A short request or any other sub-function is refused as out of range.
bool AppServices::defineLocalId(const Request& request, Reply& reply) {
    const auto& d = request.data;
    if (d.size() < 3 || d[1] != kLiveRecordId) return false;
    if (d[2] == kClearRecord) {
        live_ = {};
    } else if (d[2] == kDefineByAddress && d.size() >= 9 && d[3] >= 1 && d[3] <= 16) {
        live_[d[3] - 1] = {d[4], address24(d, 5)};
    } else {
        reply.data = negative(kDefineLocalId, kNrcOutOfRange);
        return true;
    }
    reply.data = {positive(kDefineLocalId), kLiveRecordId};
    return true;
}

bool AppServices::readMemory(Ecu& ecu, const Request& request, Reply& reply) {
    const auto& d = request.data;
    // The count in d[5] is capped at 59, so the answer stays at 60 bytes or fewer.
    if (d.size() < 6 || d[5] > 59) {
        reply.data = negative(kReadMemory, kNrcOutOfRange);
        return true;
    }
    const uint32_t address = address24(d, 1);
    reply.data = {positive(kReadMemory)};
    for (uint8_t i = 0; i < d[5]; ++i) reply.data.push_back(ecu.read8(address + i));
    return true;
}

bool AppServices::writeMemory(Ecu& ecu, const Request& request, Reply& reply) {
    const auto& d = request.data;
    // The length must match exactly: six header bytes plus the count. A count of 4 needs 10 bytes,
    // and the data starts at index 6.
    if (d.size() < 6 || d.size() != 6u + d[5]) {
        reply.data = negative(kWriteMemory, kNrcOutOfRange);
        return true;
    }
    ecu.write(address24(d, 1), d.data() + 6, d[5]);
    reply.data = {positive(kWriteMemory)};
    return true;
}

}  // namespace ecusim
