#include "measurement/datalog_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>

#include "common/atomic_file.h"
#include "common/numtext.h"

namespace cs::measurement {

namespace {

constexpr size_t kCountBytes = 4;
// Bytes read from a datalog file at a time: large enough that the system calls do not count,
// small enough to stay in the processor's cache.
constexpr size_t kReadPiece = size_t(256) << 10;

uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::vector<std::string_view> splitBlanks(std::string_view line) {
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// One text line: time stamp and engine speed as integers, eight numbers, the fuel flag as an
// integer. Further tokens are ignored.
std::optional<t_sample> parseTextLine(std::string_view line) {
    auto tokens = splitBlanks(line);
    if (tokens.size() < 11) return std::nullopt;
    auto time = parseLong(tokens[0]);
    auto speed = parseLong(tokens[1]);
    auto fuel = parseLong(tokens[10]);
    if (!time || !speed || !fuel) return std::nullopt;
    float numbers[8];
    for (size_t i = 0; i < 8; ++i) {
        auto v = parseDouble(tokens[2 + i]);
        if (!v) return std::nullopt;
        numbers[i] = static_cast<float>(*v);
    }
    t_sample s;
    s.time = static_cast<float>(*time);
    s.engineSpeed = static_cast<float>(*speed);
    s.petrolTime = numbers[0];
    s.auxA = numbers[1];
    s.map = numbers[2];
    s.reserved = numbers[3];
    s.coolant = numbers[4];
    s.petrolOffset = numbers[5];
    s.auxB = numbers[6];
    s.injectorGain = numbers[7];
    s.fuelGas = *fuel != 0 ? 1 : 0;
    return s;
}

bool isBlank(std::string_view line) {
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\r') return false;
    return true;
}

}  // namespace

bool isTextDatalogPath(const std::string& path) {
    // Only the file's own name counts: "./log.txt" or a folder such as "Tools 2.0" must not
    // decide the form, while "log.TxT.dat" stays text.
    const size_t slash = path.find_last_of("/\\");
    const std::string_view name =
        std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = name.find('.');
    return dot != std::string_view::npos && startsWithNoCase(name.substr(dot), ".TXT");
}

std::vector<uint8_t> encodeDatalog(const t_meetdata& measurement) {
    std::vector<uint8_t> out;
    out.reserve(kCountBytes + measurement.count() * kSampleRecordSize);
    const uint32_t n = static_cast<uint32_t>(measurement.count());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
    for (const auto& node : measurement.nodes()) {
        auto record = encodeSample(node.sample);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

// Binary records arrive in pieces of any length; a record split between two pieces is kept
// until the rest of it has come.
class BinaryDatalogReader {
  public:
    explicit BinaryDatalogReader(t_meetdata& into) : into_(into) {}

    // False when no further bytes are wanted: all records read, or an unusable count.
    bool feed(std::span<const uint8_t> bytes) {
        if (!countKnown_) {
            const size_t take = std::min(kCountBytes - pending_.size(), bytes.size());
            pending_.insert(pending_.end(), bytes.begin(), bytes.begin() + ptrdiff_t(take));
            bytes = bytes.subspan(take);
            if (pending_.size() < kCountBytes) return true;
            remaining_ = static_cast<int32_t>(readLe32(pending_.data()));
            pending_.clear();
            countKnown_ = true;
            if (remaining_ < 0) return false;
        }
        if (!pending_.empty()) {
            const size_t take = std::min(kSampleRecordSize - pending_.size(), bytes.size());
            pending_.insert(pending_.end(), bytes.begin(), bytes.begin() + ptrdiff_t(take));
            bytes = bytes.subspan(take);
            if (pending_.size() < kSampleRecordSize) return true;
            append(pending_);
            pending_.clear();
        }
        while (remaining_ > 0 && bytes.size() >= kSampleRecordSize) {
            append(bytes.first(kSampleRecordSize));
            bytes = bytes.subspan(kSampleRecordSize);
        }
        if (remaining_ > 0) pending_.assign(bytes.begin(), bytes.end());
        return remaining_ > 0;  // bytes after the last record are not read
    }

    int finish() const {
        if (!countKnown_ || remaining_ < 0) return kDatalogBadCount;
        return remaining_ == 0 ? kDatalogOk : kDatalogBadRecord;
    }

  private:
    void append(std::span<const uint8_t> record) {
        into_.appendPlain(decodeSample(record));
        --remaining_;
    }

    t_meetdata& into_;
    std::vector<uint8_t> pending_;
    bool countKnown_ = false;
    int32_t remaining_ = 0;
};

// Text lines arrive in pieces; the header line is skipped, a line split between two pieces is
// kept until its end has come.
class TextDatalogReader {
  public:
    explicit TextDatalogReader(t_meetdata& into) : into_(into) {}

    // False after a line that ends the load.
    bool feed(std::string_view text) {
        while (!text.empty() && code_ == kDatalogOk) {
            const size_t eol = text.find('\n');
            if (eol == std::string_view::npos) {
                partial_.append(text);
                return true;
            }
            if (partial_.empty()) {
                takeLine(text.substr(0, eol));
            } else {
                partial_.append(text.substr(0, eol));
                takeLine(partial_);
                partial_.clear();
            }
            text.remove_prefix(eol + 1);
        }
        return code_ == kDatalogOk;
    }

    int finish() {
        if (code_ == kDatalogOk && !partial_.empty()) takeLine(partial_);
        partial_.clear();
        return code_;
    }

  private:
    void takeLine(std::string_view line) {
        if (!headerSeen_) {
            headerSeen_ = true;
            return;
        }
        if (isBlank(line)) return;
        auto sample = parseTextLine(line);
        if (!sample) {
            code_ = kDatalogBadRecord;
            return;
        }
        into_.appendPlain(*sample);
    }

    t_meetdata& into_;
    std::string partial_;
    bool headerSeen_ = false;
    int code_ = kDatalogOk;
};

int parseBinaryDatalog(std::span<const uint8_t> bytes, t_meetdata& into) {
    BinaryDatalogReader reader(into);
    reader.feed(bytes);
    return reader.finish();
}

int parseTextDatalog(std::string_view text, t_meetdata& into) {
    TextDatalogReader reader(into);
    reader.feed(text);
    return reader.finish();
}

int saveDatalog(const t_meetdata& measurement, const std::string& path) {
    return writeFileAtomic(path, encodeDatalog(measurement)) ? kDatalogOk : kDatalogCannotOpen;
}

namespace {

// Reads the file in pieces and hands each to the reader, so a datalog of any size is never
// held in memory next to the samples made of it.
template <typename Reader, typename Piece>
int streamFile(int fd, Reader& reader) {
    std::vector<uint8_t> buffer(kReadPiece);
    while (true) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return kDatalogBadRecord;
        if (n == 0) break;
        const auto* data = buffer.data();
        const Piece piece(reinterpret_cast<const typename Piece::value_type*>(data),
                          static_cast<size_t>(n));
        if (!reader.feed(piece)) break;
    }
    return reader.finish();
}

}  // namespace

#ifdef _WIN32
// Binary: the text mode of the C runtime there would turn CR LF into LF under the readers.
constexpr int kReadFlags = O_RDONLY | O_BINARY;
#else
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC;
#endif

int loadDatalog(const std::string& path, t_meetdata& into) {
    const int fd = ::open(path.c_str(), kReadFlags);
    if (fd < 0) return kDatalogCannotOpen;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return kDatalogCannotOpen;
    }
    int code;
    if (isTextDatalogPath(path)) {
        TextDatalogReader reader(into);
        code = streamFile<TextDatalogReader, std::string_view>(fd, reader);
    } else {
        BinaryDatalogReader reader(into);
        code = streamFile<BinaryDatalogReader, std::span<const uint8_t>>(fd, reader);
    }
    ::close(fd);
    return code;
}

int t_meetdata::save(const std::string& path) const {
    return saveDatalog(*this, path);
}
int t_meetdata::load(const std::string& path) {
    return loadDatalog(path, *this);
}

std::string floatText(float value) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::string datalogToCsv(const t_meetdata& measurement) {
    std::string out =
        "time [ms],engine speed [1/min],petrol injection time [ms],auxiliary value A [-],"
        "MAP [mbar],reserved [-],coolant temperature [degC],petrol time offset [ms],"
        "auxiliary value B [-],petrol injector gain [-],fuel gas [0/1]\n";
    for (const auto& node : measurement.nodes()) {
        const t_sample& s = node.sample;
        const float fields[] = {s.time,     s.engineSpeed, s.petrolTime,   s.auxA, s.map,
                                s.reserved, s.coolant,     s.petrolOffset, s.auxB, s.injectorGain};
        for (float f : fields) {
            out += floatText(f);
            out += ',';
        }
        out += s.fuelGas ? '1' : '0';
        out += '\n';
    }
    return out;
}

}  // namespace cs::measurement
