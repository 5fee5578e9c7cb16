#pragma once
// The road of a new calibration with the work of the settings, analysis and library pages
// stood in for through the flow's hooks, so that what the road itself does can be driven and
// measured: the settings page "builds" the demo's basic calibration, the analysis leaves fixed
// results, the static stages give fixed values and the library stores under ROAD1.
#include <string>
#include <vector>

#include "app/flow/window_flow_host.h"
#include "app/main_form.h"
#include "model/version.h"

namespace testsupport {

struct RoadStandIns {
    cs::model::t_version created;  // what the settings page built
    std::vector<cs::app::flow::ResultStepOutcome> outcomes;
    bool folderSelected = false;
    int storeStatus = -1;  // of writing the created calibration; -1 until it is stored

    // Sets the hooks of form, whose installation is programDir; both outlive the road.
    void install(cs::app::TMainForm& form, const std::string& programDir);
};

}  // namespace testsupport
