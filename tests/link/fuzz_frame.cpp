// Any block of bytes handed to the frame check: never a read or write past the record.
#include <cstddef>
#include <cstdint>

#include "link/message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t capacity = data[0];  // the caller's largest response length
    cs::link::Message msg;
    cs::link::checkReceived(msg, data + 1, size - 1 <= capacity ? size - 1 : capacity, capacity);
    cs::link::frameComplete(data + 1, size - 1);
    return 0;
}
