#include "app/viewer/datalog_columns.h"

#include <algorithm>
#include <filesystem>

#include "measurement/datalog_file.h"
#include "measurement/meetdata.h"

namespace cs::app::viewer {

const std::array<ChannelInfo, kChannels>& channelInfo() {
    static const std::array<ChannelInfo, kChannels> info{{
        {"engine speed", "1/min", "rpm"},
        {"petrol time", "ms", "ti [ms]"},
        {"aux A", "-", "aux A"},
        {"MAP", "mbar", "MAP [mbar]"},
        {"reserved", "-", "reserved"},
        {"coolant", "\u00b0C", "ECT [\u00b0C]"},
        {"petrol offset", "ms", "ti offset"},
        {"aux B", "-", "aux B"},
        {"injector gain", "-", "inj. gain"},
        {"fuel gas", "0/1", "gas"},
    }};
    return info;
}

float channelValue(const measurement::t_sample& s, std::size_t channel) {
    const float values[kChannels] = {s.engineSpeed,  s.petrolTime,    s.auxA,         s.map,
                                     s.reserved,     s.coolant,       s.petrolOffset, s.auxB,
                                     s.injectorGain, float(s.fuelGas)};
    return values[channel];
}

measurement::t_sample Columns::sample(std::size_t i) const {
    measurement::t_sample s;
    s.time = time()[i];
    s.engineSpeed = channel(0)[i];
    s.petrolTime = channel(1)[i];
    s.auxA = channel(2)[i];
    s.map = channel(3)[i];
    s.reserved = channel(4)[i];
    s.coolant = channel(5)[i];
    s.petrolOffset = channel(6)[i];
    s.auxB = channel(7)[i];
    s.injectorGain = channel(8)[i];
    s.fuelGas = static_cast<uint8_t>(channel(9)[i]);  // a stored byte, so exact
    return s;
}

void Columns::reserve(std::size_t samples) {
    if (samples <= capacity_) return;
    std::unique_ptr<float[]> larger(new float[samples * kColumns]);
    for (std::size_t c = 0; c < kColumns; ++c)
        std::copy(column(c), column(c) + size_, larger.get() + c * samples);
    store_ = std::move(larger);
    capacity_ = samples;
}

void Columns::makeRoom() {
    if (size_ == capacity_) reserve(std::max<std::size_t>(2 * capacity_, 1024));
}

void Columns::append(const measurement::t_sample& s) {
    makeRoom();
    column(0)[size_] = s.time;
    for (std::size_t k = 0; k < kChannels; ++k) column(k + 1)[size_] = channelValue(s, k);
    ++size_;
}

void Columns::appendRecords(const uint8_t* records, std::size_t count) {
    if (size_ + count > capacity_) reserve(std::max(size_ + count, 2 * capacity_));
    static_assert(kColumns == measurement::kRecordFloats + 1, "a column per record field");
    constexpr std::size_t kStride = measurement::kSampleRecordSize;
    // A column at a time: each is written in one sequential run, while the records, already
    // in cache, are read again for the next.
    for (std::size_t c = 0; c < measurement::kRecordFloats; ++c) {
        float* to = column(c) + size_;
        for (std::size_t r = 0; r < count; ++r)
            to[r] = measurement::recordFloat(records + r * kStride, c);
    }
    float* fuel = column(kChannels) + size_;
    for (std::size_t r = 0; r < count; ++r)
        fuel[r] = records[r * kStride + measurement::kRecordFuelOffset];
    size_ += count;
}

Columns columnsOf(const std::vector<measurement::t_sample>& data) {
    Columns c;
    c.reserve(data.size());
    for (const auto& s : data) c.append(s);
    return c;
}

namespace {

constexpr std::size_t kCountBytes = 4;  // the int32 record count before the records
// Records read at a time: a piece of a few tens of kB stays in cache while it is decoded and
// its plot points are taken.
constexpr std::size_t kRecordsPerPiece = 1024;
// About ten hours at 50 samples a second, some 700 MB of columns.
constexpr std::size_t kMostReservedAtOnce = std::size_t(1) << 24;

int32_t countOf(const uint8_t* bytes) {
    uint32_t v = 0;
    for (std::size_t i = 0; i < kCountBytes; ++i) v |= uint32_t(bytes[i]) << (8 * i);
    return static_cast<int32_t>(v);
}

}  // namespace

DatalogColumnReader::DatalogColumnReader(const std::string& path, Columns& into)
    : into_(into), code_(measurement::kDatalogOk) {
    if (measurement::isTextDatalogPath(path)) {
        // Text datalogs are small and slow to parse anyway: the load reads them whole.
        measurement::t_meetdata data;
        code_ = measurement::loadDatalog(path, data);
        into_.reserve(into_.size() + data.count());
        for (const auto& node : data.nodes()) into_.append(node.sample);
        expected_ = data.count();
        return;
    }
    open(path);
}

void DatalogColumnReader::open(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        code_ = measurement::kDatalogCannotOpen;
        return;
    }
    in_.open(path, std::ios::binary);
    if (!in_) {
        code_ = measurement::kDatalogCannotOpen;
        return;
    }
    uint8_t count[kCountBytes];
    in_.read(reinterpret_cast<char*>(count), kCountBytes);
    const int32_t claimed = countOf(count);
    if (in_.gcount() < static_cast<std::streamsize>(kCountBytes) || claimed < 0) {
        code_ = measurement::kDatalogBadCount;
        return;
    }
    // Room for what the file can hold at most; a count beyond it is never reserved.
    const auto size = std::filesystem::file_size(path, ec);
    const std::size_t held =
        ec || size < kCountBytes ? 0 : (size - kCountBytes) / measurement::kSampleRecordSize;
    remaining_ = static_cast<std::size_t>(claimed);
    expected_ = std::min(held, remaining_);
    // Room made at once only for what a real recording can hold: a file of mostly nothing (a
    // sparse file claiming millions of records) must not take the memory before it is read.
    into_.reserve(into_.size() + std::min(expected_, kMostReservedAtOnce));
    piece_.resize(kRecordsPerPiece * measurement::kSampleRecordSize);
}

bool DatalogColumnReader::readPiece() {
    if (remaining_ == 0 || code_ != measurement::kDatalogOk) return false;
    const std::size_t records = std::min(remaining_, kRecordsPerPiece);
    in_.read(reinterpret_cast<char*>(piece_.data()),
             static_cast<std::streamsize>(records * measurement::kSampleRecordSize));
    const auto got = static_cast<std::size_t>(in_.gcount()) / measurement::kSampleRecordSize;
    into_.appendRecords(piece_.data(), got);
    remaining_ -= got;
    if (got < records) code_ = measurement::kDatalogBadRecord;
    return got > 0;
}

int DatalogColumnReader::result() const {
    if (code_ == measurement::kDatalogOk && remaining_ > 0) return measurement::kDatalogBadRecord;
    return code_;
}

std::string datalogProblem(int code) {
    switch (code) {
        case measurement::kDatalogOk:
            return {};
        case measurement::kDatalogCannotOpen:
            return "The file cannot be opened.";
        case measurement::kDatalogBadCount:
            return "The file holds no readable record count: it is not a datalog, or damaged.";
        case measurement::kDatalogBadRecord:
            return "A record is damaged or missing; the records before it are shown.";
        default:
            return "The file cannot be read (" + std::to_string(code) + ").";
    }
}

int readDatalogColumns(const std::string& path, Columns& columns) {
    DatalogColumnReader reader(path, columns);
    while (reader.readPiece()) {
    }
    return reader.result();
}

}  // namespace cs::app::viewer
