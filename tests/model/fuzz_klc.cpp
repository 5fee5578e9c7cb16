// libFuzzer target: the calibration reader (all header variants), the JSON that `klc dump`
// prints of whatever it read, and the header-only reader.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "cli/json/model_json.h"
#include "ecusim/demo/demo.h"
#include "model/memory_image.h"
#include "model/version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The description is static, so it is built once for all inputs of the run.
    static const auto description = ecusim::demo::demoSoftware("93.04.13");
    // An in-memory file gives the readers a path, /proc/self/fd/N, without touching the disk. If
    // it cannot be created, the input is skipped.
    const int fd = memfd_create("klc", 0);
    if (fd < 0) return 0;
    // An empty input needs no write and is still read as an empty file. A short write skips the
    // input.
    if (size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        cs::model::t_version cal;
        std::vector<std::string> unresolved;
        // Serializing, validating and building an image happen only after a successful read.
        if (cal.read(path, description.get(), &unresolved) == 0) {
            (void)cal.toBytes();
            (void)cal.isValid();
            (void)cs::model::makeUploadImage(cal, *description);
        }
        // The JSON is built and dumped even after a failed read, as the command line would print
        // it.
        auto json = cs::cli::calibrationJson(cal);
        for (const auto& n : unresolved) json["unresolved"].push_back(cs::cli::shownText(n));
        (void)json.dump();
        std::string name, software;
        if (cs::model::readCalibrationHeader(path, name, software) == 0) {
            (void)nlohmann::json{cs::cli::shownText(name), cs::cli::shownText(software)}.dump();
        }
    }
    ::close(fd);
    return 0;
}
