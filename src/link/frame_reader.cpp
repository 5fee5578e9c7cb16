/*
 * Splits the bytes of one exchange into frames. next reads one frame, whose length comes from its
 * format byte; is and wholeAndValid test that frame; drop moves any bytes past it to the front for
 * the next frame.
 */
#include "link/frame_reader.h"

#include <algorithm>

namespace cs::link {

bool FrameReader::next(size_t expected) {
    if (held_ == 0 && !fill(std::min(expected, block_.size()), true)) return false;
    if (!(block_[0] & kAddressBit)) return false;
    // The frame length is the length bits of the format byte plus the fixed header and checksum
    // bytes.
    size_ = kFrameOverhead + (block_[0] & kLengthMask);
    if (size_ > kRecordSize) return false;
    return fill(size_, false);
}

bool FrameReader::is(const std::vector<uint8_t>& bytes) const {
    return size_ == bytes.size() && std::equal(bytes.begin(), bytes.end(), block_.begin());
}

bool FrameReader::wholeAndValid() const {
    return size_ >= kFrameOverhead && checksum(block_.data(), size_ - 1) == block_[size_ - 1];
}

void FrameReader::drop() {
    std::copy(block_.begin() + static_cast<long>(size_), block_.begin() + static_cast<long>(held_),
              block_.begin());
    held_ -= size_;
    size_ = 0;
}

bool FrameReader::fill(size_t count, bool endOnCompleteFrame) {
    if (held_ >= count) return true;
    auto got =
        timedRead(port_, block_.data() + held_, count - held_, timeouts_, endOnCompleteFrame);
    if (got.received > 0) held_ += static_cast<size_t>(got.received);
    // The first read counts as done once anything has arrived, because it may end on a complete
    // frame; next then reads on until size_ bytes are held.
    return held_ >= count || (endOnCompleteFrame && got.received > 0);
}

}  // namespace cs::link
