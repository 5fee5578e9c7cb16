#pragma once
// The PDF manual, opened at the page of the current step of the road. The viewer is started
// as a separate program with an argument list (never through a shell), without waiting for it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/flow/page_flow.h"

namespace cs {
class Language;
}

namespace cs::app::flow {

struct ManualSettings {
    std::string name = "000000_0.pdf";  // ManualName
    int dynamicPage = 15;               // DynamicPage: the datalog page's chapter
    int staticPage = 17;                // StaticPage: the static page's chapter
};

// The keys of the current language's section.
ManualSettings readManualSettings(const Language& language);

// A PDF viewer found on the search path, with the way it takes a page number.
struct PdfViewer {
    std::string name;  // "evince"
    std::string path;  // "/usr/bin/evince"; empty when none was found
};

// The viewers tried, in order.
const std::vector<std::string>& knownPdfViewers();
// The first known viewer that is an executable file in one of the folders of searchPath
// (":"-separated, as PATH).
PdfViewer findPdfViewer(const std::string& searchPath);
// The arguments that open file at page with the viewer.
std::vector<std::string> viewerArguments(const std::string& viewerName, int page,
                                         const std::string& file);

struct ManualLaunch {
    std::string program;
    std::vector<std::string> arguments;
};

// Starts a program without waiting; false when it could not be started.
using ProgramStarter = std::function<bool(const ManualLaunch&)>;

// BInstruction: the manual of the language at the page of the current page, or the error box
// saying what is missing. Returns the launch made, if any.
struct ManualRequest {
    std::string programDir;
    ManualSettings settings;
    Page page = Page::None;
    PdfViewer viewer;
};
std::optional<ManualLaunch> manualLaunch(const ManualRequest& request, const Language& language,
                                         const std::function<void(const std::string&)>& errorBox);

}  // namespace cs::app::flow
