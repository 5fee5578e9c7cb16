// The Win32 backend's reasons for a port that does not open, and the device names it is given.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "serial/port_opening.h"

using namespace cs::serial;

TEST(Win32PortOpening, SystemErrorsMapToWhatTheUserCanDo) {
    struct Case {
        DWORD code;
        OpenFailureKind kind;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, OpenFailureKind::Missing},
        {ERROR_PATH_NOT_FOUND, OpenFailureKind::Missing},
        {ERROR_ACCESS_DENIED, OpenFailureKind::Busy},  // another program holds the port
        {ERROR_SHARING_VIOLATION, OpenFailureKind::Busy},
        {ERROR_INVALID_FUNCTION, OpenFailureKind::NotSerial},
        {ERROR_NOT_ENOUGH_MEMORY, OpenFailureKind::Other},
    };
    for (const auto& c : cases) {
        const OpenFailure f = openFailureFromWin32(c.code);
        EXPECT_EQ(f.kind, c.kind) << c.code;
        EXPECT_EQ(f.systemError, static_cast<int>(c.code));
        ASSERT_FALSE(f.systemMessage.empty()) << c.code;
        // The system's text is quoted inside a sentence: no line break or full stop at its end.
        const char last = f.systemMessage.back();
        EXPECT_TRUE(last != '\n' && last != '\r' && last != '.') << f.systemMessage;
    }
}

TEST(Win32PortOpening, APortThatIsNotThereSaysSo) {
    const PortOpening opening = openPortDetailed("\\\\.\\COM199");
    EXPECT_FALSE(opening);
    EXPECT_EQ(opening.failure.kind, OpenFailureKind::Missing) << describe(opening.failure);
    EXPECT_NE(describe(opening.failure).find("not found"), std::string::npos);
}

TEST(Win32PortOpening, APlainFileIsNoPort) {
    const auto path = std::filesystem::temp_directory_path() / "calstation-not-a-port.txt";
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const PortOpening opening = openPortDetailed(path.string());
    EXPECT_FALSE(opening);
    EXPECT_NE(opening.failure.kind, OpenFailureKind::None);
    std::filesystem::remove(path);
}
