/*
 * Writes a calibration into the ECU over the thread's connection while the thread's link is
 * claimed. uploadCalibration first takes the address mapping and ECU type from the identification,
 * then sends the memory image in kUploadBlock-byte pieces with progress. saveInEcu afterwards uses
 * that stored ECU type to choose which command words make the ECU keep the image. writeParameter
 * and writeParameterRaw write one parameter at its single-write address, and readParameterRaw
 * reads one back from its description address.
 */
#include "comm/upload.h"

#include <algorithm>

#include "comm/com_thread.h"
#include "common/dialogs.h"
#include "lang/language.h"
#include "model/conversion.h"
#include "model/memory_image.h"
#include "model/software.h"
#include "model/version.h"

namespace cs::comm {

namespace {

// Save-in-ECU command words, written least significant byte first.
constexpr int32_t kSaveCommandId = 1629;
constexpr int32_t kSaveConfirmVKA = 1594;
constexpr int32_t kSaveConfirmVKB = 3054;
constexpr int32_t kSaveUnlockVKB = 4037;
constexpr uint16_t kSaveCommand = 0xECEC;
constexpr uint16_t kSaveConfirmWordVKA = 0x9669;
constexpr uint16_t kSaveConfirmWordVKB = 0x3C69;
constexpr uint16_t kSaveUnlockWord = 0xA55A;

int writeBlocks(TComThread& thread, const model::MemoryImage& image, UploadProgressSink* progress) {
    link::Connection& conn = thread.connection();
    const model::AddressMapping& mapping = thread.addressMapping();
    const size_t size = image.bytes.size();
    long done = 0;
    size_t at = 0;
    // Full blocks while one ends before the last bytes, then the last 1 to 16 bytes.
    for (; at + kUploadBlock < size; at += kUploadBlock) {
        // Checked before each full block only; returning 1 leaves the blocks already written in
        // place.
        if (!thread.connected() || (progress && progress->stopRequested())) return 1;
        uint32_t address =
            model::blockWriteAddress(mapping, image.start + static_cast<uint32_t>(at));
        if (conn.writeMemoryPieces(address, image.bytes.data() + at, kUploadBlock) != 0) return 1;
        done += static_cast<long>(kUploadBlock);
        if (progress) progress->update(done, static_cast<long>(size));
    }
    if (at < size) {
        if (!thread.connected()) return 1;
        uint32_t address =
            model::blockWriteAddress(mapping, image.start + static_cast<uint32_t>(at));
        if (conn.writeMemoryPieces(address, image.bytes.data() + at, size - at) != 0) return 1;
    }
    return 0;
}

void writeWord(TComThread& thread, const model::t_software& sw, int32_t id, uint16_t word) {
    const model::ParameterDescription* p = sw.parameters.byId(id);
    if (!p || !thread.connected()) return;
    // A word 0x1234 goes out as the bytes 0x34, 0x12.
    const std::vector<uint8_t> bytes = {static_cast<uint8_t>(word & 0xFF),
                                        static_cast<uint8_t>(word >> 8)};
    writeParameter(thread.connection(), thread.addressMapping(), *p, bytes);
}

}  // namespace

int uploadCalibration(TComThread& thread, const model::t_version* calibration,
                      const model::t_software* description, UploadProgressSink* progress) {
    // Returns before the link is claimed; from here on every path releases it.
    if (!thread.connected()) return -1;
    thread.claimLink();
    int result = -1;
    if (const link::Identification* id = thread.identification()) {
        // Mapping and type come from the identification before any write, and the type stays
        // stored for saveInEcu; without an identification both keep their earlier values.
        thread.addressMapping() = model::mappingForType(id->type, thread.addressMapping());
        thread.uploadEcuType() = model::ecuTypeOf(id->type);
    }
    if (calibration && description) {
        if (progress) progress->open();
        auto image = model::makeUploadImage(*calibration, *description);
        // A missing or empty image counts as one failed write; once opened, the progress window is
        // closed on every result.
        result = image && !image->bytes.empty() ? writeBlocks(thread, *image, progress) : 1;
        if (progress) progress->close();
    }
    thread.releaseLink();
    return result;
}

void saveInEcu(TComThread& thread, const model::t_software* description, Dialogs& dialogs,
               const Language* language) {
    thread.claimLink();
    // Uses the type uploadCalibration stored, so this follows an upload; any other type than
    // VKA310 and VKB310 only shows an error.
    const model::EcuType type = thread.uploadEcuType();
    const model::t_software* sw = description;
    auto has = [&](int32_t pid) { return sw && sw->parameters.byId(pid) != nullptr; };
    if (type == model::EcuType::VKA310) {
        // Required parameters are checked before any write, so a missing one writes nothing and
        // shows the error.
        if (!has(kSaveConfirmVKA) || !has(kSaveCommandId)) {
            dialogs.error(messageText(language, Msg::ErrorSavingInEcu));
        } else {
            writeWord(thread, *sw, kSaveCommandId, kSaveCommand);
            writeWord(thread, *sw, kSaveConfirmVKA, kSaveConfirmWordVKA);
        }
    } else if (type == model::EcuType::VKB310) {
        if (!has(kSaveConfirmVKB) || !has(kSaveCommandId)) {
            dialogs.error(messageText(language, Msg::ErrorSavingInEcu));
        } else {
            if (has(kSaveUnlockVKB)) writeWord(thread, *sw, kSaveUnlockVKB, kSaveUnlockWord);
            writeWord(thread, *sw, kSaveCommandId, kSaveCommand);
            writeWord(thread, *sw, kSaveConfirmVKB, kSaveConfirmWordVKB);
        }
    } else {
        dialogs.error(messageText(language, Msg::UndefinedEcuType));
    }
    thread.releaseLink();
}

int writeParameter(link::Connection& conn, const model::AddressMapping& mapping,
                   const model::ParameterDescription& p, const std::vector<uint8_t>& bytes) {
    uint32_t address = model::singleWriteAddress(mapping, static_cast<uint32_t>(p.address));
    return conn.writeMemoryPieces(address, bytes.data(), bytes.size());
}

int writeParameterRaw(link::Connection& conn, const model::AddressMapping& mapping,
                      const model::ParameterDescription& p, int32_t raw) {
    return writeParameter(conn, mapping, p, model::rawBytes(raw, p.size));
}

int readParameterRaw(link::Connection& conn, const model::ParameterDescription& p, int32_t& raw) {
    // Sizes outside 1 to 4 fail before any read, which keeps the read inside the four-byte buffer.
    if (p.size <= 0 || p.size > 4) return 1;
    uint8_t buf[4] = {};
    if (conn.readMemoryPieces(static_cast<uint32_t>(p.address), buf, static_cast<size_t>(p.size)) !=
        0)
        return 1;
    uint32_t pattern = 0;
    // Bytes join least significant first: 0x34, 0x12 of a 2-byte parameter give 0x1234, which
    // signedValue then turns into the signed raw value.
    for (int i = 0; i < p.size; ++i) pattern |= static_cast<uint32_t>(buf[i]) << (8 * i);
    raw = model::signedValue(p, pattern);
    return 0;
}

}  // namespace cs::comm
