/*
 * Checks how COM port names map to port numbers and to the device path opened on each platform,
 * including the per-port overrides read from an ini section.
 */
#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "link/port_names.h"

using namespace cs::link;

TEST(PortNames, ShortAndDeviceNames) {
    EXPECT_EQ(portDeviceName(1), "COM1");
    EXPECT_EQ(portDeviceName(9), "COM9");
    // From port 10 up, the name takes the device-path prefix; ports 1 to 9 keep the short form.
    EXPECT_EQ(portDeviceName(10), "\\\\.\\COM10");
    EXPECT_EQ(portDeviceName(15), "\\\\.\\COM15");
    EXPECT_EQ(portNumber("\\\\.\\COM12"), 12);
    EXPECT_EQ(portNumber("com3"), 3);
    // A name that is not a COM name gives port number 0.
    EXPECT_EQ(portNumber("/dev/pts/3"), 0);
}

TEST(PortNames, LinuxMapping) {
    cs::IniFile ini;
    ini.loadFromString("[Ports]\nCOM3=/dev/pts/4\n");
    // An entry in the [Ports] section overrides the default mapping for that name.
    EXPECT_EQ(devicePathFor("COM3", ini), "/dev/pts/4");
#ifdef _WIN32
    // Windows names every COM port by its device, also the ones below 10.
    EXPECT_EQ(devicePathFor("COM1", ini), "\\\\.\\COM1");
    EXPECT_EQ(devicePathFor("\\\\.\\COM12", ini), "\\\\.\\COM12");
#else
    // Without an entry, COMn maps to /dev/ttyUSB(n-1), so COM1 gives ttyUSB0 and COM12 gives
    // ttyUSB11.
    EXPECT_EQ(devicePathFor("COM1", ini), "/dev/ttyUSB0");
    EXPECT_EQ(devicePathFor("\\\\.\\COM12", ini), "/dev/ttyUSB11");
#endif
    // A name that is already a device path is passed through unchanged.
    EXPECT_EQ(devicePathFor("/dev/ttyACM0", ini), "/dev/ttyACM0");
}
