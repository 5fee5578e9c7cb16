#pragma once
// Reads the frames of one exchange off the line, keeping bytes that arrived beyond a frame for
// the next one. Each read keeps the time-outs of the profile in use.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/message.h"
#include "link/timed_read.h"

namespace cs::link {

class FrameReader {
  public:
    FrameReader(serial::SerialPort& port, const ReadTimeouts& timeouts)
        : port_(port), timeouts_(timeouts) {}

    // Reads until one frame, as long as its format byte says, is held. The first read asks for
    // `expected` bytes and may end as soon as a frame is complete. False when no whole frame
    // arrived or the first byte is no frame start.
    bool next(size_t expected);
    bool is(const std::vector<uint8_t>& bytes) const;
    bool wholeAndValid() const;
    const uint8_t* frame() const { return block_.data(); }
    size_t size() const { return size_; }
    // Passes over the frame just read.
    void drop();

  private:
    bool fill(size_t count, bool endOnCompleteFrame);

    serial::SerialPort& port_;
    const ReadTimeouts& timeouts_;
    std::array<uint8_t, 2 * kRecordSize> block_{};
    size_t held_ = 0;  // bytes read and not passed over
    size_t size_ = 0;  // size of the frame at the start of block_, once next() has read it
};

}  // namespace cs::link
