#pragma once
// Repeats an end-to-end figure and summarises it honestly: a run whose operation failed has no
// ratio; it is counted, never averaged in. The figure is the median of the good runs, with
// the minimum and maximum beside it, so one stall of the machine cannot pass for the link's
// speed.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace bench {

struct RunOutcome {
    bool ok = false;
    double ratio = 0;        // figure / wire limit (or limit / figure, as the run defines)
    long reconnections = 0;  // searches the communication thread needed during the run
    nlohmann::json detail;   // the run's own numbers
};

inline nlohmann::json summarise(const std::string& name, const std::vector<RunOutcome>& runs) {
    std::vector<double> ratios;
    long failed = 0, reconnections = 0;
    nlohmann::json details = nlohmann::json::array();
    for (const auto& r : runs) {
        if (r.ok)
            ratios.push_back(r.ratio);
        else
            ++failed;
        reconnections += r.reconnections;
        details.push_back(r.detail);
    }
    std::sort(ratios.begin(), ratios.end());
    nlohmann::json out = {{"runs", runs.size()},
                          {"failed_runs", failed},
                          {"reconnections", reconnections},
                          {"details", details}};
    if (ratios.empty()) {
        std::printf("%s: no good run of %zu\n", name.c_str(), runs.size());
        return out;
    }
    const double median = ratios[ratios.size() / 2];
    out["ratio_median"] = median;
    out["ratio_min"] = ratios.front();
    out["ratio_max"] = ratios.back();
    std::printf(
        "%s: ratio median %.3f (min %.3f, max %.3f) of %zu runs, %ld failed, "
        "%ld reconnections\n",
        name.c_str(), median, ratios.front(), ratios.back(), runs.size(), failed, reconnections);
    return out;
}

inline nlohmann::json repeat(const std::string& name, int times,
                             const std::function<RunOutcome()>& run) {
    std::vector<RunOutcome> runs;
    for (int i = 0; i < times; ++i) runs.push_back(run());
    return summarise(name, runs);
}

}  // namespace bench
