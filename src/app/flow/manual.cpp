/*
 * Works out how to open the PDF manual. The file name and chapter pages come from the current
 * language's section, the viewer is the first known program found on a search path, and the
 * arguments follow that viewer's page syntax. manualLaunch checks the file, then the page, then
 * the viewer, and returns the program and arguments for the caller to start; it starts nothing
 * itself.
 */
#include "app/flow/manual.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>

#include "common/ini_file.h"
#include "common/paths.h"
#include "lang/language.h"

namespace cs::app::flow {

namespace {

constexpr const char* kManualFolder = "Manuals";
constexpr const char* kManualNameKey = "ManualName";
constexpr const char* kDynamicPageKey = "DynamicPage";
constexpr const char* kStaticPageKey = "StaticPage";

// With no current language section, the compiled-in default is kept; otherwise getInt's fallback
// covers a missing key.
int pageKey(const Language& language, const char* key, int fallback) {
    const std::string section = language.currentName();
    if (section.empty()) return fallback;
    return static_cast<int>(language.file().getInt(section, key, fallback));
}

// On POSIX the file must also be executable by this process; on Windows any regular file counts.
// Errors go into ec, so a missing path simply gives false.
bool isExecutableFile(const std::filesystem::path& p) {
    std::error_code ec;
#ifdef _WIN32
    return std::filesystem::is_regular_file(p, ec);
#else
    return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
#endif
}

}  // namespace

ManualSettings readManualSettings(const Language& language) {
    ManualSettings s;
    if (!language.currentName().empty())
        s.name = language.file().getString(language.currentName(), kManualNameKey, s.name);
    s.dynamicPage = pageKey(language, kDynamicPageKey, s.dynamicPage);
    s.staticPage = pageKey(language, kStaticPageKey, s.staticPage);
    return s;
}

const std::vector<std::string>& knownPdfViewers() {
    static const std::vector<std::string> viewers{"evince",   "okular", "atril", "zathura",
                                                  "qpdfview", "mupdf",  "xpdf"};
    return viewers;
}

PdfViewer findPdfViewer(const std::string& searchPath) {
    std::vector<std::string> folders;
    size_t start = 0;
    // The test start <= size lets the loop look at a trailing empty entry. For example,
    // "/usr/bin::/bin:" gives "/usr/bin" and "/bin" and skips both empty entries; an empty path
    // gives no folders.
    while (start <= searchPath.size()) {
        const size_t colon = searchPath.find(':', start);
        const size_t end = colon == std::string::npos ? searchPath.size() : colon;
        // An empty entry would mean the working folder: not a place to take a program from.
        if (end > start) folders.push_back(searchPath.substr(start, end - start));
        start = end + 1;
    }
    // Viewer order outranks folder order: evince in the last folder wins over okular in the first.
    for (const auto& name : knownPdfViewers())
        for (const auto& folder : folders) {
            const auto candidate = std::filesystem::path(folder) / name;
            if (isExecutableFile(candidate)) return {name, candidate.string()};
        }
    return {};
}

// For example, evince with page 15 and "m.pdf" gives "--page-index=15" and "m.pdf", and qpdfview
// gives the single argument "m.pdf#15". An unknown viewer gets only the file.
std::vector<std::string> viewerArguments(const std::string& viewerName, int page,
                                         const std::string& file) {
    const std::string n = std::to_string(page);
    if (viewerName == "evince" || viewerName == "atril") return {"--page-index=" + n, file};
    if (viewerName == "okular") return {"--page", n, file};
    if (viewerName == "zathura") return {"--page=" + n, file};
    if (viewerName == "qpdfview") return {file + "#" + n};
    if (viewerName == "mupdf") return {file, n};
    if (viewerName == "xpdf") return {file, n};
    return {file};
}

std::optional<ManualLaunch> manualLaunch(const ManualRequest& request, const Language& language,
                                         const std::function<void(const std::string&)>& errorBox) {
    const std::string file =
        resolveNoCase(request.programDir, std::string(kManualFolder) + "/" + request.settings.name);
    std::error_code ec;
    // A missing manual is reported before the page is checked, so the box appears on any page.
    if (!std::filesystem::is_regular_file(file, ec)) {
        errorBox(language.message(Msg::Manual) + " " + language.message(Msg::NotFound));
        return std::nullopt;
    }
    int page = 0;
    // Only the datalog and static pages have a chapter; any other page returns no launch and shows
    // no error box.
    if (request.page == Page::Datalog)
        page = request.settings.dynamicPage;
    else if (request.page == Page::Static)
        page = request.settings.staticPage;
    else
        return std::nullopt;
    if (request.viewer.path.empty()) {
        std::string tried;
        // The names are joined with ", ", so the box lists every viewer tried, in order.
        for (const auto& v : knownPdfViewers()) tried += (tried.empty() ? "" : ", ") + v;
        errorBox("PDF viewer " + language.message(Msg::NotFound) + " (" + tried + ")");
        return std::nullopt;
    }
    // The program is the viewer's full path, while the arguments depend on its name.
    return ManualLaunch{request.viewer.path, viewerArguments(request.viewer.name, page, file)};
}

}  // namespace cs::app::flow
