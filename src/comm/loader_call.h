#pragma once
// Calling the loader library: loaded from the running program's own folder at the moment it
// is needed (common/loader_library.h), entry point looked up by name, called, released.
#include <string>

namespace cs::comm {

struct LoaderCallData {
    std::string question;  // asked before anything happens
    std::string imageFile;
    std::string portName;
    std::string languageFile;
    std::string languageName;
    bool disconnectFirst = false;
};

// What running the loader came to, for the caller and the tests.
enum class LoaderOutcome { Declined, ImageMissing, LibraryMissing, EntryMissing, Called, Failed };

class LoaderRunner {
  public:
    virtual ~LoaderRunner() = default;
    // Calls the entry point with image, port, language file and language name; false when
    // the library or its entry point could not be found.
    virtual LoaderOutcome call(const LoaderCallData& data) = 0;
};

// The real library beside the running program.
class LoaderLibraryRunner : public LoaderRunner {
  public:
    LoaderOutcome call(const LoaderCallData& data) override;
};

// The system image file that an empty or old ECU is offered: Software/930413/Kalo930413.ULP.
std::string systemImagePath(const std::string& programDir);

}  // namespace cs::comm
