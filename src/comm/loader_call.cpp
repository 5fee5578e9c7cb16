/*
 * Loads the loader library for a single call, looks up its entry point by name and passes the four
 * strings of LoaderCallData; the library object ends with the call.
 */
#include "comm/loader_call.h"

#include "common/loader_library.h"
#include "common/paths.h"

namespace cs::comm {

namespace {
constexpr const char* kEntryPoint = "_DealerTool";
using DealerTool = void (*)(const char* image, const char* port, const char* languageFile,
                            const char* languageName);
}  // namespace

LoaderOutcome LoaderLibraryRunner::call(const LoaderCallData& data) {
    LoaderLibrary library;
    if (!library.loaded()) return LoaderOutcome::LibraryMissing;
    auto entry = library.entry<DealerTool>(kEntryPoint);
    if (!entry) return LoaderOutcome::EntryMissing;
    // An exception thrown out of the entry point comes back as Failed.
    try {
        entry(data.imageFile.c_str(), data.portName.c_str(), data.languageFile.c_str(),
              data.languageName.c_str());
    } catch (...) {
        return LoaderOutcome::Failed;
    }
    return LoaderOutcome::Called;
}

std::string systemImagePath(const std::string& programDir) {
    return resolveNoCase(programDir, "Software/930413/Kalo930413.ULP");
}

}  // namespace cs::comm
