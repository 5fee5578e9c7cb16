// Calibration uploads on a bad line: an in-process virtual ECU loses answers and corrupts
// others, each at the rate given, and the uploads are counted as they come out (success with
// every byte in the ECU, failure, success with bytes missing). In-process, so the figures are
// the link's own and not the machine's pseudo-terminal stalls.
//   bench_upload_faults [RATE ...] [--uploads N] [--seed S]
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "comm/faulty_uploads.h"

int main(int argc, char** argv) {
    std::vector<double> rates;
    int uploads = 100;
    uint32_t seed = 1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--uploads" && i + 1 < argc)
            uploads = std::atoi(argv[++i]);
        else if (arg == "--seed" && i + 1 < argc)
            seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else
            rates.push_back(std::strtod(arg.c_str(), nullptr));
    }
    if (rates.empty()) rates = {0.01, 0.05};
    nlohmann::json out = nlohmann::json::array();
    for (double rate : rates) {
        faultyuploads::Runner runner(rate, seed);
        if (!runner.ready()) {
            std::printf("rate %.3f: no set-up\n", rate);
            return 1;
        }
        auto t = runner.run(uploads);
        std::printf(
            "no-answer %.3f + bad-checksum %.3f: %d of %d uploads succeeded, %d failed, "
            "%d false successes, %d without connection, %ld search passes, %zu bytes per "
            "upload, %.1f s\n",
            rate, rate, t.succeeded, t.uploads, t.failed, t.falseSuccesses, t.noConnection,
            t.searchPasses, t.imageBytes, t.seconds);
        out.push_back({{"rate", rate},
                       {"uploads", t.uploads},
                       {"succeeded", t.succeeded},
                       {"failed", t.failed},
                       {"false_successes", t.falseSuccesses},
                       {"no_connection", t.noConnection},
                       {"search_passes", t.searchPasses},
                       {"image_bytes", t.imageBytes},
                       {"seconds", t.seconds}});
    }
    std::printf("%s\n", out.dump().c_str());
    return 0;
}
