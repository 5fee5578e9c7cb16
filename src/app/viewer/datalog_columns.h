#pragma once
// A datalog's samples as the viewer holds them: every field in a column of its own, read
// straight from the file's records in pieces, so the plots can be thinned piece by piece while
// the values are still in cache.
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "measurement/sample.h"

namespace cs::app::viewer {

// Every field of a sample but the time stamp, which is the plots' common axis.
constexpr std::size_t kChannels = 10;

struct ChannelInfo {
    const char* name;
    const char* unit;
    const char* axisLabel;  // short enough for a plot's side
};
const std::array<ChannelInfo, kChannels>& channelInfo();
// A channel's value as stored (the fuel flag as its byte, normally 0 or 1).
float channelValue(const measurement::t_sample& s, std::size_t channel);

// Column 0 holds the time stamps (ms) and column k + 1 channel k, in the order of a record's
// fields, so a record is read straight into them.
class Columns {
  public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Time stamp of the first sample, ms: the zero of the plots' time axis.
    float timeOrigin() const { return size_ ? time()[0] : 0.0f; }
    // Sample i's time on the plots' axis, seconds from the first sample.
    double seconds(std::size_t i) const {
        return (static_cast<double>(time()[i]) - timeOrigin()) / 1000.0;
    }
    const float* time() const { return column(0); }
    const float* channel(std::size_t k) const { return column(k + 1); }
    measurement::t_sample sample(std::size_t i) const;

    void reserve(std::size_t samples);
    void append(const measurement::t_sample& s);
    // Appends binary datalog records of measurement::kSampleRecordSize bytes each.
    void appendRecords(const uint8_t* records, std::size_t count);

  private:
    static constexpr std::size_t kColumns = kChannels + 1;
    const float* column(std::size_t c) const { return store_.get() + c * capacity_; }
    float* column(std::size_t c) { return store_.get() + c * capacity_; }
    void makeRoom();

    // One block for all columns, left uninitialised: every value is written before it is read.
    std::unique_ptr<float[]> store_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};
Columns columnsOf(const std::vector<measurement::t_sample>& data);

// Reads a datalog file for looking at it, a piece at a time: the records as the datalog load
// reads them (the same result codes, the count never trusted beyond what the file holds),
// without building a measurement and its running sums. Appends to the columns it is given.
class DatalogColumnReader {
  public:
    DatalogColumnReader(const std::string& path, Columns& into);
    // The samples the file both claims and holds: what a complete read appends.
    std::size_t expected() const { return expected_; }
    // Appends the next piece; false once there is nothing more to read.
    bool readPiece();
    // The datalog load's result code for what has been read so far.
    int result() const;

  private:
    void open(const std::string& path);

    Columns& into_;
    std::ifstream in_;
    std::vector<uint8_t> piece_;
    std::size_t expected_ = 0;
    std::size_t remaining_ = 0;  // records the count still claims
    int code_;
};

[[nodiscard]] int readDatalogColumns(const std::string& path, Columns& columns);

// What a reader's result code means for the fitter looking at the file; empty for success.
std::string datalogProblem(int code);

}  // namespace cs::app::viewer
