#pragma once
// The ECU loader library, loaded by absolute path from the folder of the running program and
// released when this object goes. Never from the library search path: a library planted there
// would run with the tool's rights. The communication thread and the command-line tool both
// load it through this class, so both find the same file.
#include <string>

namespace cs {

class LoaderLibrary {
  public:
#ifdef _WIN32
    static constexpr const char* kFileName = "romwriter.dll";
#else
    static constexpr const char* kFileName = "libromwriter.so";
#endif

    // Loads folder/kFileName; folder defaults to the running program's own folder.
    LoaderLibrary();
    explicit LoaderLibrary(const std::string& folder);
    ~LoaderLibrary();
    LoaderLibrary(const LoaderLibrary&) = delete;
    LoaderLibrary& operator=(const LoaderLibrary&) = delete;

    bool loaded() const {
        return handle_ != nullptr;
    }
    // The entry point of that name, or null (error() then says why).
    template <typename Fn>
    Fn entry(const char* name) {
        return reinterpret_cast<Fn>(lookup(name));
    }
    // Why loading or the last look-up failed; empty when nothing failed.
    const std::string& error() const {
        return error_;
    }

  private:
    void* lookup(const char* name);

    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace cs
