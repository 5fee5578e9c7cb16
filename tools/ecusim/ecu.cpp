/*
 * Models the ECU's side of the K-line byte by byte. receive echoes each block of tester bytes and
 * collects the bytes into frames. handleFrame checks the checksum and address, then asks the
 * handlers in the order they were added; the first one that accepts supplies the reply, which
 * queueAnswer queues with the configured faults. Queued bytes wait in output_, each with its send
 * time and speed, until takeOutput drains them. Public entry points take the recursive mutex and
 * handlers run with it held, so a handler may call back into the Ecu.
 */
#include "ecusim/ecu.h"

#include <algorithm>

namespace ecusim {

namespace {
constexpr uint8_t kNegative = 0x7F;
constexpr uint8_t kNrcConditions = 0x22;                        // conditions not correct
constexpr auto kInterByteReset = std::chrono::milliseconds(5);  // a gap ends a partial frame
}  // namespace

// The checksum is the low byte of the sum of all bytes before it: data {0x50} to 0xF1 from 0x79
// gives 81 F1 79 50, whose sum is 0x23B, so the checksum is 3B.
std::vector<uint8_t> buildFrame(uint8_t target, uint8_t source, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f;
    f.push_back(static_cast<uint8_t>(kAddressBit | (data.size() & kLengthMask)));
    f.push_back(target);
    f.push_back(source);
    f.insert(f.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : f) sum += b;
    f.push_back(static_cast<uint8_t>(sum));
    return f;
}

Ecu::Ecu(EcuConfig config, std::vector<uint8_t> memory)
    : config_(config), memory_(std::move(memory)), rng_(config.seed) {
    // Memory of any size other than 16 MB is replaced by zeros, so the default empty vector yields
    // a fresh one.
    if (memory_.size() != kMemorySize) memory_.assign(kMemorySize, 0);
    baud_ = config_.startBaud;
    testerBaud_ = config_.startBaud;
    if (config_.startInDiagnostic) session_ = Session::Diagnostic;
}

Ecu::~Ecu() = default;

void Ecu::addHandler(std::unique_ptr<ServiceHandler> handler) {
    std::lock_guard lock(mutex);
    handlers_.push_back(std::move(handler));
}

uint8_t Ecu::read8(uint32_t address) const {
    // kMemorySize is a power of two, so the mask wraps any address into the 24-bit space.
    return memory_[address & (kMemorySize - 1)];
}

void Ecu::write(uint32_t address, const uint8_t* data, size_t size) {
    WriteRecord rec{address, std::vector<uint8_t>(data, data + size)};
    for (size_t i = 0; i < size; ++i) memory_[(address + i) & (kMemorySize - 1)] = data[i];
    writes_.push_back(std::move(rec));
}

std::vector<Ecu::WriteRecord> Ecu::writeLog() const {
    std::lock_guard lock(mutex);
    return writes_;
}

void Ecu::setTesterBaud(uint32_t baud) {
    std::lock_guard lock(mutex);
    testerBaud_ = baud;
}

uint32_t Ecu::baud() const {
    std::lock_guard lock(mutex);
    return baud_;
}

void Ecu::breakCondition(bool on) {
    std::lock_guard lock(mutex);
    if (on) pending_.clear();
}

bool Ecu::chance(double rate) {
    // A zero rate returns before drawing, so faults that are off consume no random numbers, and
    // the sequence rng() gives handlers is unchanged.
    if (rate <= 0) return false;
    return std::uniform_real_distribution<double>(0, 1)(rng_) < rate;
}

bool Ecu::disconnected() const {
    return config_.faults.disconnectAfter >= 0 && requests_ >= config_.faults.disconnectAfter;
}

void Ecu::receive(const uint8_t* data, size_t size) {
    std::lock_guard lock(mutex);
    if (disconnected()) return;  // a pulled cable gives neither echo nor answer
    const auto now = Clock::now();
    if (chance(config_.faults.stall))
        stalledUntil_ = now + std::chrono::milliseconds(config_.faults.stallMs);
    // A gap of more than 5 ms drops a partial frame, so a truncated frame cannot swallow the start
    // of the next.
    if (!pending_.empty() && now - lastByte_ > kInterByteReset) pending_.clear();
    lastByte_ = now;
    // The K-line gives the tester its own bytes back, whatever the ECU makes of them.
    queueBytes(std::vector<uint8_t>(data, data + size), now, testerBaud_);
    if (testerBaud_ != baud_) return;  // at another speed the ECU hears only garbage
    for (size_t i = 0; i < size; ++i) {
        pending_.push_back(data[i]);
        // Format, target, source and checksum plus the data length: a format byte 0x82 needs 6
        // bytes. A leading byte without the address bit is dropped, so reception resynchronises.
        const size_t need = 4 + (pending_[0] & kLengthMask);
        if (!(pending_[0] & kAddressBit)) {
            pending_.clear();
            continue;
        }
        if (pending_.size() == need) {
            std::vector<uint8_t> frame;
            frame.swap(pending_);
            handleFrame(frame);
        }
    }
}

void Ecu::handleFrame(const std::vector<uint8_t>& frame) {
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < frame.size(); ++i) sum += frame[i];
    if (static_cast<uint8_t>(sum) != frame.back()) return;
    Request req;
    req.target = frame[1];
    req.source = frame[2];
    req.data.assign(frame.begin() + 3, frame.end() - 1);
    if (req.target != config_.address || req.data.empty()) return;
    ++requests_;
    // The last chunk is usually the echo that receive has just queued, so the tester sees one
    // wrong echoed byte.
    if (chance(config_.faults.badEcho) && !output_.empty()) output_.back().bytes.back() ^= 0x01;

    Reply reply;
    reply.silent = true;
    for (auto& h : handlers_) {
        Reply r;
        if (h->handle(*this, req, r)) {
            reply = std::move(r);
            break;
        }
    }
    queueAnswer(req, std::move(reply));
    if (onRequest) onRequest();
}

void Ecu::queueAnswer(const Request& request, Reply reply) {
    const Faults& f = config_.faults;
    // The faults apply in this order: a lost answer, then a negative answer that replaces the data
    // (data[0] exists because empty requests were dropped), then a bad checksum. A new speed takes
    // effect after queuing, so the answer itself goes out at the old speed.
    if (reply.silent || chance(f.noAnswer)) return;
    if (chance(f.negative)) reply.data = {kNegative, request.data[0], kNrcConditions};
    auto frame = buildFrame(request.source, config_.address, reply.data);
    if (chance(f.badChecksum)) frame.back() ^= 0x5A;
    auto at = Clock::now() + std::chrono::milliseconds(f.latencyMs);
    queueBytes(frame, at, baud_);
    if (reply.baudAfter) baud_ = *reply.baudAfter;
}

void Ecu::queueBytes(std::vector<uint8_t> bytes, Clock::time_point notBefore, uint32_t baud) {
    output_.push_back(Chunk{std::max(notBefore, stalledUntil_), baud, std::move(bytes)});
}

std::vector<Ecu::Chunk> Ecu::takeOutput() {
    std::lock_guard lock(mutex);
    std::vector<Chunk> out(output_.begin(), output_.end());
    output_.clear();
    return out;
}

bool Ecu::hasOutput() const {
    std::lock_guard lock(mutex);
    return !output_.empty();
}

}  // namespace ecusim
