#include "common/loader_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <filesystem>

#include "common/paths.h"

namespace cs {

namespace {

#ifdef _WIN32
// An absolute path keeps LoadLibrary from searching anywhere else; the altered search path
// makes the library's own dependencies come from its folder too, not from the current one.
void* openLibrary(const std::string& path, std::string& error) {
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(module);
}
void closeLibrary(void* handle) {
    FreeLibrary(static_cast<HMODULE>(handle));
}
void* findSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
#else
// An absolute path keeps dlopen from searching anywhere else.
void* openLibrary(const std::string& path, std::string& error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = why ? why : "cannot load " + path;
    }
    return handle;
}
void closeLibrary(void* handle) {
    dlclose(handle);
}
void* findSymbol(void* handle, const char* name) {
    return dlsym(handle, name);
}
#endif

}  // namespace

LoaderLibrary::LoaderLibrary() : LoaderLibrary(executableDir()) {}

LoaderLibrary::LoaderLibrary(const std::string& folder) {
    const std::string path =
        std::filesystem::absolute(std::filesystem::path(folder) / kFileName).string();
    handle_ = openLibrary(path, error_);
}

LoaderLibrary::~LoaderLibrary() {
    if (handle_) closeLibrary(handle_);
}

void* LoaderLibrary::lookup(const char* name) {
    if (!handle_) return nullptr;
    void* symbol = findSymbol(handle_, name);
    if (!symbol) error_ = std::string("entry ") + name + " missing in " + kFileName;
    return symbol;
}

}  // namespace cs
