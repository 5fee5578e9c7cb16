/*
 * Runs one ECU programming job from start to finish. It reads the image into a code-block tree,
 * opens the port and wakes the ECU at slow baud, identifies it as empty or programmed, unlocks it,
 * and erases the flash. It then switches speed, writes the image in chunks, runs the self check,
 * writes the historic-zone record and stops communication. Each step returns a Step, and result_
 * holds the code that run() returns. port_ and link_ exist from openAndWake until closePort.
 */
#include "loader/flash_sequence.h"

#include <algorithm>
#include <cstdio>

#include "loader/image_reader.h"
#include "loader/loader_link.h"
#include "loader/thread_priority.h"

namespace cs::loader {

namespace {

using Bytes = std::vector<uint8_t>;

// Wake-up is tried at most 10 times, 100 ms apart; unlocking at most 6 times, 1 s apart.
constexpr int kWakeUpAttempts = 10;
constexpr std::chrono::milliseconds kWakeUpRetryPause{100};
constexpr int kUnlockAttempts = 6;
constexpr std::chrono::milliseconds kUnlockRetryPause{1000};
constexpr std::chrono::milliseconds kSeedToKeyPause{1};
constexpr std::chrono::milliseconds kStatusPollPause{250};

// Service identifiers and answers.
constexpr uint8_t kReadLocalId = 0x21;
constexpr uint8_t kReadLocalIdAnswer = 0x61;
constexpr uint8_t kLocalIdEmpty = 0x80;       // answered only by an ECU without software
constexpr uint8_t kLocalIdProgrammed = 0xFE;  // 24-byte record, all zero when empty
constexpr uint8_t kLocalIdHwSw = 0x9A;
// The record follows the two answer bytes 61 FE, so a complete answer carries at least 26 data
// bytes.
constexpr size_t kProgrammedRecordBytes = 24;
constexpr uint8_t kSecurityAccess = 0x27;
constexpr uint8_t kSecurityAccessAnswer = 0x67;
constexpr uint8_t kRequestSeed = 0x81;
constexpr uint8_t kSendKey = 0x82;
constexpr uint8_t kReasonInvalidKey = 0x35;
constexpr uint8_t kRoutine = 0x31;
constexpr uint8_t kRoutineAnswer = 0x71;
constexpr uint8_t kRoutineErase = 0x81;
constexpr uint8_t kRoutineSelfCheck = 0x82;
constexpr uint8_t kRoutineStatusBusy = 1;
constexpr uint8_t kRoutineStatusDone = 2;
constexpr uint8_t kRoutineStatusNotStarted = 0;
constexpr uint8_t kRoutineStatusCalZone = 4;
constexpr uint8_t kRoutineStatusSoftZone = 8;
constexpr uint8_t kDiagnosticSession = 0x10;
constexpr uint8_t kProgrammingSession = 0x96;  // answered 50: the ECU listens at 57600 baud
constexpr uint8_t kSessionAnswer = 0x50;
constexpr uint8_t kTransferData = 0x34;
constexpr uint8_t kTransferAnswer = 0x74;
constexpr uint8_t kTransferFlashData = 0x82;
constexpr uint8_t kTransferAccepted = 2;
constexpr uint8_t kTransferFlashError = 4;
constexpr uint8_t kTransferNoSpace = 8;
constexpr uint8_t kTransferCrcError = 0x0A;
constexpr uint8_t kReasonBusyRepeat = 0x12;
constexpr uint8_t kReasonConditionsNotCorrect = 0x22;
constexpr uint8_t kStopCommunication = 0x82;
constexpr uint8_t kStopAnswer = 0xC2;

// The historic-zone record written after a good self check, with its CRC (0xCED3).
const Bytes kHistoricZoneRecord{
    0x34, 0x83, 0x00, 0x00, 0x00, 0x30, 0xCC, 0x7B, 0x00, 0x00, 0x05, 0x00, 0x0E, 0x09,
    0x61, 0x00, 0x00, 0x00, 0x00, 0x30, 0x11, 0x04, 0xFE, 0x10, 0x00, 0x00, 0x01, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x5C, 0x82, 0x06, 0xD3, 0xCE};

// Identification fields, as positions in the received frame (format byte = 0).
constexpr size_t kHardwareIdAt = 12;
constexpr size_t kHardwareIdBytes = 5;
constexpr size_t kSoftwareIdAt = 28;
constexpr size_t kSoftwareIdAltAt = 31;  // used when the first position holds 0xFF
constexpr size_t kSoftwareIdBytes = 3;

// Two-digit upper-case hex numbers separated by dots; empty when the frame is too short.
std::string dottedHex(const Response& r, size_t at, size_t count) {
    // The frame holds format, target and source, then the data, so data index i sits at frame
    // position 3 + i. Example: with 30 data bytes the ids at 12..16 can be shown, but a software
    // id at 31..33 gives an empty string.
    const size_t dataEnd = 3 + r.data.size();  // checksum excluded
    if (at + count > dataEnd) return {};
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        char digits[4];
        // Four bytes hold the two hex digits and the terminator.
        std::snprintf(digits, sizeof digits, "%02X", r.frame[at + i]);
        if (i > 0) out.push_back('.');
        out += digits;
    }
    return out;
}

// A chunk whose echo came back but whose answer did not, or was neither 74 nor 7F, is sent
// again this many times before it counts as a transmission error: a line or a machine that
// stalls for longer than the read time-out now and then must not leave a hole in the ECU's
// software.
constexpr int kChunkRepeats = 2;
constexpr std::chrono::milliseconds kChunkRepeatPause{25};

bool isChunkAnswer(const std::optional<Response>& r) {
    // A 74 answer or a negative response means the ECU has decided on the chunk. Only a missing or
    // other answer leads to a repeat.
    return r && (r->startsWith({kTransferAnswer}) || r->startsWith({kNegativeResponse}));
}

// 34 82, the address's low three bytes, the count, the bytes, the CRC (low byte first).
Bytes chunkRequest(uint32_t address, const uint8_t* bytes, uint32_t length) {
    // Example: 16 bytes at 0x012345 give 34 82 01 23 45 10, then the 16 bytes, then two CRC bytes:
    // 24 bytes in all. Address bits above 23 are not sent.
    Bytes request{kTransferData,
                  kTransferFlashData,
                  static_cast<uint8_t>(address >> 16),
                  static_cast<uint8_t>(address >> 8),
                  static_cast<uint8_t>(address),
                  static_cast<uint8_t>(length)};
    request.insert(request.end(), bytes, bytes + length);
    // The CRC covers the service and header bytes as well as the data.
    const uint16_t crc = crc16X25(request.data(), request.size());
    request.push_back(static_cast<uint8_t>(crc));
    request.push_back(static_cast<uint8_t>(crc >> 8));
    return request;
}

enum class UnlockOutcome { Unlocked, InvalidKey, Refused, Error };

// No answer, or any answer that is not a negative response to 27, counts as an error. A negative
// response with reason 35 is an invalid key; any other reason is a refusal.
UnlockOutcome classifySecurityAnswer(const std::optional<Response>& r) {
    if (!r) return UnlockOutcome::Error;
    if (r->startsWith({kNegativeResponse, kSecurityAccess}))
        return r->dataAt(2) == kReasonInvalidKey ? UnlockOutcome::InvalidKey
                                                 : UnlockOutcome::Refused;
    return UnlockOutcome::Error;
}

}  // namespace

// The constructor only stores the job and its collaborators; the port is not opened until
// openAndWake.
FlashSequence::FlashSequence(FlashJob job, const LoaderTexts& texts, LoaderSink& sink,
                             PortOpener openPort, Sleeper& sleeper)
    : job_(std::move(job)),
      texts_(texts),
      report_(sink),
      openPort_(std::move(openPort)),
      sleeper_(sleeper) {}

FlashSequence::~FlashSequence() {
    // Covers a sequence destroyed without passing stopCommunication or endConnection. closePort
    // may run twice, since it checks port_ and resets both pointers.
    closePort();
}

void FlashSequence::memo(TextId id) {
    report_.memo(texts_.get(id));
}

int FlashSequence::run() {
    // Image problems end the job before the port is opened, so nothing reaches the ECU.
    if (readImage() == Step::Stop) return result_;
    // The raised priority lasts until run returns and so covers every exchange below.
    const RaisedThreadPriority raised;  // one step above normal while the ECU is programmed
    Step step = openAndWake();
    if (step == Step::Continue) step = identify();
    if (step == Step::Continue) step = unlock();
    if (step == Step::Continue) step = erase();
    // Up to the erase, any failure only ends the connection. Once the erase has succeeded, the
    // speed switch and the stop request always run, even if writing or the self check fails.
    if (step == Step::EndConnection) {
        endConnection();
        return result_;
    }
    // A refused speed switch does not fail the job; writing then continues at slow baud.
    switchSpeed();
    // The historic-zone record is written only after every chunk was accepted and the self check
    // passed.
    if (writeImage() == Step::Continue && selfCheck() == Step::Continue) writeHistoricZone();
    stopCommunication();
    return result_;
}

FlashSequence::Step FlashSequence::readImage() {
    ImageReadResult read =
        readImageFile(job_.imagePath, texts_, [this](const std::string& t) { report_.memo(t); });
    image_ = std::move(read.tree);
    if (read.result != 0) {
        // Any non-zero reader result is reported as an image that could not be opened.
        result_ = kImageNotOpened;
        return Step::Stop;
    }
    if (!read.badLines.empty()) {
        // A damaged image would leave the ECU with broken software: refuse it before the ECU
        // is touched.
        memo(TextId::ImageNotLoaded);
        result_ = kImageHasErrors;
        return Step::Stop;
    }
    if (image_->empty()) {
        // Erasing the ECU for a file without data (a calibration picked by mistake, say) would
        // leave it without software: refuse it before the port is opened.
        report_.memoAround("", job_.imagePath, texts_.get(TextId::NoData));
        result_ = kImageWithoutData;
        return Step::Stop;
    }
    return Step::Continue;
}

FlashSequence::Step FlashSequence::openAndWake() {
    // Without an opener no port is made, and the job fails as if the port could not be opened.
    port_ = openPort_ ? openPort_(job_.portName) : nullptr;
    if (port_) {
        link_ = std::make_unique<LoaderLink>(*port_, job_.ecuAddress, sleeper_);
        (void)port_->purge();  // what cannot be discarded fails the first frame's checks
        // Profile 0 is applied right after opening. A port that does not accept the time-outs is
        // closed and reported like one that failed to open.
        link_->applyTimeouts(0);
        if (!port_->acceptTimeouts()) closePort();
    }
    // Wake-up runs at the slow baud; the fast baud is set only after the programming session is
    // granted.
    if (port_) link_->setBaud(kSlowBaud);
    if (!port_) {
        report_.memoAround("", job_.portName, texts_.get(TextId::CouldNotOpenComm));
        result_ = kNoCommunication;
        return Step::EndConnection;
    }

    report_.memoAround("", job_.portName, texts_.get(TextId::ComOpened));
    link_->purge();
    for (int failures = 0; !link_->wakeUp();) {
        ++failures;
        report_.retryLine(failures - 1);
        if (failures == kWakeUpAttempts) {
            memo(TextId::CouldNotStartComm);
            result_ = kNoCommunication;
            return Step::EndConnection;
        }
        sleeper_.sleep(kWakeUpRetryPause);
    }
    memo(TextId::CommStarted);
    report_.memo("");
    return Step::Continue;
}

FlashSequence::Step FlashSequence::identify() {
    // Only an ECU without software answers 61 80. Any other answer, or none, leads to reading the
    // FE record.
    const auto emptyAnswer = link_->exchange({kReadLocalId, kLocalIdEmpty}, scan::kIdentifyEmpty);
    bool empty = emptyAnswer && emptyAnswer->startsWith({kReadLocalIdAnswer, kLocalIdEmpty});
    if (!empty) {
        const auto record =
            link_->exchange({kReadLocalId, kLocalIdProgrammed}, scan::kIdentifyProgrammed);
        // No answer, or a 61 FE answer shorter than 26 data bytes, is a communication error. An
        // answer with any other identifier is reported as an invalid service.
        if (!record || (record->startsWith({kReadLocalIdAnswer, kLocalIdProgrammed}) &&
                        record->data.size() < 2 + kProgrammedRecordBytes)) {
            memo(TextId::FailedErrorInComm);
            result_ = kIdentificationFailed;
            return Step::EndConnection;
        }
        if (!record->startsWith({kReadLocalIdAnswer, kLocalIdProgrammed})) {
            memo(TextId::FailedInvalidService);
            result_ = kIdentificationFailed;
            return Step::EndConnection;
        }
        const auto first = record->data.begin() + 2;
        // A record of 24 zero bytes also marks an ECU without software, which is then treated like
        // one that answered 61 80.
        empty =
            std::all_of(first, first + kProgrammedRecordBytes, [](uint8_t b) { return b == 0; });
    }
    if (empty) {
        memo(TextId::EmptyECU);
        return Step::Continue;
    }
    memo(TextId::UsedECU);
    // After the reconnection, a programmed ECU goes on to unlocking once its ids are shown.
    link_->reconnect();
    return showHardwareAndSoftware();
}

FlashSequence::Step FlashSequence::showHardwareAndSoftware() {
    const auto r = link_->exchange({kReadLocalId, kLocalIdHwSw}, scan::kHardwareSoftwareId);
    if (!r) {
        memo(TextId::FailedGetInfo);
        result_ = kIdentificationFailed;
        return Step::EndConnection;
    }
    std::string hardware;
    std::string software;
    // An answer that is not 61 still continues, with both ids shown empty.
    if (r->startsWith({kReadLocalIdAnswer})) {
        hardware = dottedHex(*r, kHardwareIdAt, kHardwareIdBytes);
        // If position 28 holds 0xFF, the software id is read from 31..33 instead. The size check
        // keeps a short frame from being indexed.
        const bool alternative = kSoftwareIdAt < r->frame.size() && r->frame[kSoftwareIdAt] == 0xFF;
        software = dottedHex(*r, alternative ? kSoftwareIdAltAt : kSoftwareIdAt, kSoftwareIdBytes);
    }
    report_.memo("Hardware ID: " + hardware);
    report_.memo("Software ID: " + software);
    return Step::Continue;
}

FlashSequence::Step FlashSequence::unlock() {
    // Every outcome except Unlocked, an invalid key included, leads to another attempt after a 1 s
    // pause, six attempts in all.
    for (int attempt = 1; attempt <= kUnlockAttempts; ++attempt) {
        if (attempt > 1) sleeper_.sleep(kUnlockRetryPause);
        UnlockOutcome outcome;
        const auto seed = link_->exchange({kSecurityAccess, kRequestSeed}, scan::kSecurity);
        if (seed && seed->startsWith({kSecurityAccessAnswer, kRequestSeed})) {
            sleeper_.sleep(kSeedToKeyPause);
            Bytes request{kSecurityAccess, kSendKey};
            // The key request carries kSecurityKey as it stands, whatever seed came back.
            request.insert(request.end(), kSecurityKey.begin(), kSecurityKey.end());
            const auto key = link_->exchange(request, scan::kSecurity);
            outcome = key && key->startsWith({kSecurityAccessAnswer, kSendKey})
                          ? UnlockOutcome::Unlocked
                          : classifySecurityAnswer(key);
        } else {
            outcome = classifySecurityAnswer(seed);
        }
        switch (outcome) {
            case UnlockOutcome::Unlocked:
                memo(TextId::ECUunlocked);
                return Step::Continue;
            case UnlockOutcome::InvalidKey:
                memo(TextId::FailedUnlockingInvalidKey);
                break;
            case UnlockOutcome::Refused:
                if (attempt == 1)
                    memo(TextId::FailedUnlocking);
                else
                    report_.retryLine(attempt - 2);
                break;
            case UnlockOutcome::Error:
                memo(TextId::ErrorUnlocking);
                break;
        }
    }
    // Reached only after six attempts without an unlock.
    result_ = kSecurityFailed;
    return Step::EndConnection;
}

// Polls every 250 ms with no limit on the count. It returns nullopt on a missing or unexpected
// answer, and otherwise the first status that is not busy (1). Each busy answer advances the
// progress bar.
std::optional<uint8_t> FlashSequence::pollRoutineStatus(const Bytes& request, uint8_t routine) {
    for (;;) {
        sleeper_.sleep(kStatusPollPause);
        const auto r = link_->exchange(request, scan::kRoutine);
        if (!r || !r->startsWith({kRoutineAnswer, routine})) return std::nullopt;
        const auto status = r->dataAt(2);
        if (status != kRoutineStatusBusy) return status;
        report_.progressStep();
    }
}

FlashSequence::Step FlashSequence::erase() {
    const auto start = link_->exchange({kRoutine, kRoutineErase, 0x82, 0xF0, 0x5A}, scan::kRoutine);
    if (!start || !start->startsWith({kRoutineAnswer, kRoutineErase})) {
        memo(TextId::ErrorEraseFlash);
    } else {
        report_.progressReset();
        memo(TextId::Erasing);
        const auto status = pollRoutineStatus({kRoutine, kRoutineErase, 0x01}, kRoutineErase);
        // A nullopt status matches none of the codes and falls through to the generic error-status
        // text.
        if (status == kRoutineStatusDone) {
            memo(TextId::Erasingdone);
            report_.progressFull();
            return Step::Continue;
        }
        if (status == kRoutineStatusNotStarted)
            memo(TextId::ErasingNotStarted);
        else if (status == kRoutineStatusCalZone)
            memo(TextId::ErasingErrorCalZone);
        else if (status == kRoutineStatusSoftZone)
            memo(TextId::ErasingErrorSoftZone);
        else
            memo(TextId::ErasingErrorStatus);
        report_.progressFull();
    }
    // Every failed erase ends with this line, also after a more specific status line.
    memo(TextId::ErrorEraseFlash);
    result_ = kEraseFailed;
    return Step::EndConnection;
}

void FlashSequence::switchSpeed() {
    const auto r =
        link_->exchange({kDiagnosticSession, kProgrammingSession}, scan::kProgrammingMode);
    // Any answer starting with 50 switches the local baud at once, so the next request already
    // goes at the fast speed.
    if (r && r->startsWith({kSessionAnswer})) {
        link_->setBaud(kFastBaud);
        memo(TextId::BaudrateHighSpeed);
    } else {
        memo(TextId::BaudrateNoHighSpeed);
    }
}

FlashSequence::ChunkOutcome FlashSequence::writeChunk(uint32_t address, const uint8_t* bytes,
                                                      uint32_t length) {
    const Bytes request = chunkRequest(address, bytes, length);
    // Example: with the echo seen, a lost answer leads to a second send after 25 ms, and a second
    // loss to a third. A third loss counts as a transmission error, so at most three sends go out.
    auto r = link_->exchange(request, scan::kWriteData);
    for (int repeat = 0; repeat < kChunkRepeats && !isChunkAnswer(r) && link_->echoSeen();
         ++repeat) {
        // A write of the same bytes to the same address is safe to repeat; the pause lets a
        // late answer to the previous attempt arrive and be cleared with the receive buffer.
        // Without the echo the line is gone and a repeat would only make the user wait.
        sleeper_.sleep(kChunkRepeatPause);
        r = link_->exchange(request, scan::kWriteData);
    }
    if (r && r->startsWith({kTransferAnswer})) {
        const auto status = r->dataAt(1);
        // Status 2 is the only acceptance. Any other 74 status refuses the chunk, with its own
        // text for a flash error or a CRC error.
        if (status == kTransferAccepted) return ChunkOutcome::Accepted;
        if (status == kTransferFlashError)
            memo(TextId::ErrorWhileFlashing);
        else if (status == kTransferCrcError)
            memo(TextId::CRCdata);
        else
            memo(TextId::UnknownError);
        return ChunkOutcome::Refused;
    }
    if (r && r->startsWith({kNegativeResponse})) {
        const auto reason = r->dataAt(2);
        if (reason == kReasonConditionsNotCorrect)
            memo(TextId::ConditionsNotSatis);
        else if (reason != kReasonBusyRepeat)
            memo(TextId::UnknownError);
        return ChunkOutcome::Refused;
    }
    // Reached when, after the repeats, there is no answer or the answer is neither 74 nor a
    // negative response.
    memo(TextId::ErrorSendingData);
    return ChunkOutcome::TransmissionError;
}

FlashSequence::Step FlashSequence::writeImage() {
    const uint64_t total = image_->totalSize();
    uint64_t written = 0;
    int lastShown = 0;
    int transmissionErrors = 0;
    bool allAccepted = true;
    memo(TextId::Loading);
    // The bar runs from 0 to 200, so it moves in half-percent steps.
    report_.progressSet(0, 200, 1);
    for (const TCodeBlock* block : image_->blocks()) {
        const uint64_t size = block->size();
        // Chunks never cross a block: each block is cut into kChunkBytes pieces from its start,
        // and only the last piece may be shorter.
        for (uint64_t offset = 0; offset < size; offset += kChunkBytes) {
            const auto length =
                static_cast<uint32_t>(std::min<uint64_t>(kChunkBytes, size - offset));
            const bool lastOfBlock = offset + length == size;
            const ChunkOutcome outcome = writeChunk(static_cast<uint32_t>(block->start + offset),
                                                    block->data.data() + offset, length);
            if (outcome == ChunkOutcome::TransmissionError) ++transmissionErrors;
            if (outcome != ChunkOutcome::Accepted) allAccepted = false;
            written += length;
            // Example: 300 of 1200 bytes written gives position 50 of 200. total is not zero here,
            // because readImage refused an empty image.
            const int position = static_cast<int>(written * 200 / total);
            if (position > lastShown) {
                lastShown = position;
                report_.progressSet(position, 200);
            }
            // The error count carries across blocks but is not tested after a block's last chunk.
            // Refused chunks never stop the loop; they only clear allAccepted.
            if (!lastOfBlock && transmissionErrors > kMaxTransmissionErrors) {
                result_ = kWriteFailed;
                return Step::Stop;
            }
        }
    }
    report_.progressFull();
    if (!allAccepted) {
        // A chunk the ECU did not take leaves a hole in its software whatever the self check
        // says; neither the check nor the historic-zone record may make it look programmed.
        memo(TextId::DataNotAccepted);
        result_ = kWriteFailed;
        return Step::Stop;
    }
    return Step::Continue;
}

FlashSequence::Step FlashSequence::selfCheck() {
    const auto start = link_->exchange({kRoutine, kRoutineSelfCheck, 0x00}, scan::kRoutine);
    // The start must answer 71 82 01; the poll then uses the same status codes as the erase.
    if (!start || !start->startsWith({kRoutineAnswer, kRoutineSelfCheck, 0x01})) {
        memo(TextId::ErrorSelfCheck);
        result_ = kSelfCheckFailed;
        return Step::Stop;
    }
    memo(TextId::Checking);
    // The self check uses a ten-step bar, filled only when the routine ends.
    report_.progressSet(0, 10);
    const auto status = pollRoutineStatus({kRoutine, kRoutineSelfCheck, 0x01}, kRoutineSelfCheck);
    if (status == kRoutineStatusDone) {
        memo(TextId::SelfCheckOK);
        report_.progressSet(10, 10);
        return Step::Continue;
    }
    if (status == kRoutineStatusNotStarted)
        memo(TextId::NoCheckStarted);
    else if (status == kRoutineStatusCalZone)
        memo(TextId::CheckingErrorCalZone);
    else if (status == kRoutineStatusSoftZone)
        memo(TextId::CheckingErrorSoftZone);
    else
        memo(TextId::CheckingErrorStatus);
    report_.progressSet(10, 10);
    result_ = kSelfCheckFailed;
    return Step::Stop;
}

void FlashSequence::writeHistoricZone() {
    // The record is sent as a complete request, CRC included. A failure here only prints a text
    // and leaves result_ unchanged.
    const auto r = link_->exchange(kHistoricZoneRecord, scan::kWriteData);
    if (!r || !r->startsWith({kTransferAnswer})) {
        memo(TextId::ErrorSendingData);
        return;
    }
    const auto status = r->dataAt(1);
    if (status == kTransferAccepted) return;
    if (status == kTransferFlashError)
        memo(TextId::ErrorWhileFlashing);
    else if (status == kTransferNoSpace)
        memo(TextId::NoSpaceHistoricZone);
    else if (status == kTransferCrcError)
        memo(TextId::CRCdata);
    else
        memo(TextId::UnknownError);
}

void FlashSequence::stopCommunication() {
    const auto r = link_->exchange({kStopCommunication}, scan::kStop);
    // Only a C2 answer counts as a proper close; the port is closed either way.
    if (!r || !r->startsWith({kStopAnswer})) {
        memo(TextId::CommClosedIncorrectly);
    } else {
        report_.progressFull();
        memo(TextId::FileLoadingReady);
    }
    closePort();
}

void FlashSequence::endConnection() {
    // The stop request is sent only while the port is open. A port that never opened, or was
    // closed in openAndWake, is just released.
    if (port_ && port_->isOpen()) link_->exchange({kStopCommunication}, scan::kStop);
    closePort();
}

void FlashSequence::closePort() {
    if (port_) port_->close();
    // link_ was built on *port_, so it is released first.
    link_.reset();
    port_.reset();
}

const std::vector<uint8_t>& historicZoneRecord() {
    // Returns the same static record that writeHistoricZone sends.
    return kHistoricZoneRecord;
}

}  // namespace cs::loader
