// libFuzzer target: the software description reader on arbitrary file contents, and the JSON
// that `kld dump` prints of whatever it read (a text that is not UTF-8 would throw here).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "cli/json/model_json.h"
#include "model/software.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("kld", 0);
    if (fd < 0) return 0;
    if (size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size)) {
        cs::model::t_software sw;
        if (sw.read("/proc/self/fd/" + std::to_string(fd)) == 0) {
            (void)sw.toBytes();
            for (const auto* p : sw.parameters.inFileOrder()) (void)sw.parameters.byId(p->id);
        }
        (void)cs::cli::softwareJson(sw).dump();
    }
    ::close(fd);
    return 0;
}
