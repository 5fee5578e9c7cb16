#include "common/loader_library.h"

#include <dlfcn.h>

#include <filesystem>

#include "common/paths.h"

namespace cs {

LoaderLibrary::LoaderLibrary() : LoaderLibrary(executableDir()) {}

LoaderLibrary::LoaderLibrary(const std::string& folder) {
    // An absolute path keeps dlopen from searching anywhere else.
    const std::string path =
        std::filesystem::absolute(std::filesystem::path(folder) / kFileName).string();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        error_ = why ? why : "cannot load " + path;
    }
}

LoaderLibrary::~LoaderLibrary() {
    if (handle_) dlclose(handle_);
}

void* LoaderLibrary::lookup(const char* name) {
    if (!handle_) return nullptr;
    void* symbol = dlsym(handle_, name);
    if (!symbol) error_ = std::string("entry ") + name + " missing in " + kFileName;
    return symbol;
}

}  // namespace cs
