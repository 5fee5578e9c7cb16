// The program's command line and the port a search opens.
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "common/ini_file.h"

using namespace cs::app;

TEST(CommandLine, ProgramFolderPortMapsAndHelp) {
    CommandLine cl = parseCommandLine({"--program-dir", "/opt/kalo", "--port-map",
                                       "COM1=/dev/pts/7", "--port-map", "com12=/dev/ttyS0"});
    EXPECT_TRUE(cl.error.empty()) << cl.error;
    EXPECT_EQ(cl.programDir, "/opt/kalo");
    EXPECT_EQ(cl.portMap.at("COM1"), "/dev/pts/7");
    // Port names are upper-cased, so com12 is stored as COM12.
    EXPECT_EQ(cl.portMap.at("COM12"), "/dev/ttyS0");
    EXPECT_TRUE(parseCommandLine({"--help"}).help);
}

TEST(CommandLine, UnusableArgumentsAreRefused) {
    // Each of these is refused: an option with no value, COM16 (while COM12 above is accepted), a
    // map with no '=' or no device, a non-COM name and an unknown option.
    for (std::vector<std::string> args : {std::vector<std::string>{"--program-dir"},
                                          {"--port-map", "COM16=/dev/x"},
                                          {"--port-map", "COM1"},
                                          {"--port-map", "COM1="},
                                          {"--port-map", "LPT1=/dev/x"},
                                          {"--verbose"}})
        EXPECT_FALSE(parseCommandLine(args).error.empty()) << args.front();
}

TEST(CommandLine, PortMapComesBeforeTheIniAndTheIniBeforeThePlatformName) {
    cs::IniFile ini;
    ini.loadFromString("[Ports]\nCOM2=/dev/pts/3\nCOM1=/dev/pts/9\n");
    const std::map<std::string, std::string> map{{"COM1", "/dev/pts/7"}};
    // A --port-map entry wins over the ini's Ports section; COM2, which only the ini maps, comes
    // from there.
    EXPECT_EQ(portDevice("COM1", map, ini), "/dev/pts/7");
    EXPECT_EQ(portDevice("COM2", map, ini), "/dev/pts/3");
#ifdef _WIN32
    EXPECT_EQ(portDevice("COM3", map, ini), "\\\\.\\COM3");
    EXPECT_EQ(portDevice("\\\\.\\COM12", map, ini), "\\\\.\\COM12");
#else
    // Elsewhere, COMn becomes /dev/ttyUSB with n - 1, and the Windows device form is mapped the
    // same way.
    EXPECT_EQ(portDevice("COM3", map, ini), "/dev/ttyUSB2");
    EXPECT_EQ(portDevice("\\\\.\\COM12", map, ini), "/dev/ttyUSB11");
#endif
    // A device path is passed through unchanged.
    EXPECT_EQ(portDevice("/dev/ttyACM0", map, ini), "/dev/ttyACM0");
}
