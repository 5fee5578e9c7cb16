#include "comm/loader_call.h"

#include <dlfcn.h>

#include <filesystem>

#include "common/paths.h"

namespace cs::comm {

namespace {
constexpr const char* kEntryPoint = "_DealerTool";
using DealerTool = void (*)(const char* image, const char* port, const char* languageFile,
                            const char* languageName);

// Releases the library however the call ends.
struct LibraryHandle {
    void* handle;
    ~LibraryHandle() {
        if (handle) dlclose(handle);
    }
};
}  // namespace

LoaderLibrary::LoaderLibrary(std::string programDir) : programDir_(std::move(programDir)) {}

std::string LoaderLibrary::libraryFileName() {
    return "libromwriter.so";
}

LoaderOutcome LoaderLibrary::call(const LoaderCallData& data) {
    // An absolute path keeps dlopen from searching anywhere else.
    std::string path =
        std::filesystem::absolute(std::filesystem::path(programDir_) / libraryFileName()).string();
    LibraryHandle lib{dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)};
    if (!lib.handle) return LoaderOutcome::LibraryMissing;
    auto entry = reinterpret_cast<DealerTool>(dlsym(lib.handle, kEntryPoint));
    if (!entry) return LoaderOutcome::EntryMissing;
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
