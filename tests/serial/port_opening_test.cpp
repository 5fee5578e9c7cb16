// Opening a device tells the user what is wrong: missing, busy, no permission, not a serial
// port, each with the system's own message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "serial/port_opening.h"
#include "support/temp_dir.h"

using namespace cs::serial;

namespace {

// A pseudo-terminal: a real tty without hardware. The slave's path is what a port opens.
struct Pty {
    // Master descriptor from posix_openpt; slave stays empty if any setup step fails, which tests
    // check before use.
    int master = -1;
    std::string slave;
    Pty() {
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave = ptsname(master);
    }
    ~Pty() {
        // Closing the master releases the pseudo-terminal and its slave path.
        if (master >= 0) close(master);
    }
};

}  // namespace

// Several errno values share a kind: ENOENT, ENODEV and ENXIO all mean missing, EBUSY and
// EWOULDBLOCK busy, EACCES and EPERM no permission. Any other error is Other, and 0 is None.
TEST(PortOpening, ErrnoNamesTheKind) {
    struct Case {
        int error;
        OpenFailureKind kind;
    } cases[] = {
        {ENOENT, OpenFailureKind::Missing},     {ENODEV, OpenFailureKind::Missing},
        {ENXIO, OpenFailureKind::Missing},      {EBUSY, OpenFailureKind::Busy},
        {EWOULDBLOCK, OpenFailureKind::Busy},   {EACCES, OpenFailureKind::NoPermission},
        {EPERM, OpenFailureKind::NoPermission}, {ENOTTY, OpenFailureKind::NotSerial},
        {EIO, OpenFailureKind::Other},          {0, OpenFailureKind::None},
    };
    for (const Case& c : cases) EXPECT_EQ(openFailureKind(c.error), c.kind) << c.error;
}

// Descriptions put the system's message in parentheses after the kind and add a hint; the
// permission case gives a hint but no system text.
TEST(PortOpening, DescriptionsSayWhatToDo) {
    EXPECT_EQ(describe(openFailure(EACCES)), "permission denied - is the user in group dialout?");
    EXPECT_EQ(describe(openFailure(ENOENT)),
              "not found (No such file or directory) - is the cable plugged in?");
    EXPECT_EQ(describe(openFailure(EWOULDBLOCK)),
              "busy (Resource temporarily unavailable) - is another program using the port?");
    EXPECT_EQ(describe(openFailure(ENOTTY)), "not a serial port (Inappropriate ioctl for device)");
    EXPECT_EQ(describe(openFailure(EIO)), "cannot open (Input/output error)");
}

TEST(PortOpening, RealDevicesReportTheirKind) {
    testsupport::TempDir dir("cs-port-opening");
    const std::string plainFile = dir.write("not-a-tty", "x");

    // A path that does not exist fails with ENOENT.
    PortOpening missing = openPosixPortDetailed(dir.file("ttyUSB9"));
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.failure.kind, OpenFailureKind::Missing);
    EXPECT_EQ(missing.failure.systemError, ENOENT);

    // A regular file exists but is not a terminal.
    PortOpening file = openPosixPortDetailed(plainFile);
    EXPECT_FALSE(file);
    EXPECT_EQ(file.failure.kind, OpenFailureKind::NotSerial);

    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    PortOpening first = openPosixPortDetailed(pty.slave);
    ASSERT_TRUE(first) << describe(first.failure);
    EXPECT_EQ(first.failure.kind, OpenFailureKind::None);
    // While the first opening holds the slave, a second opening of it fails as Busy.
    PortOpening second = openPosixPortDetailed(pty.slave);
    EXPECT_FALSE(second);
    EXPECT_EQ(second.failure.kind, OpenFailureKind::Busy) << describe(second.failure);
    first.port->close();
    EXPECT_TRUE(openPosixPortDetailed(pty.slave));  // free again once closed
}

TEST(PortOpening, DeviceWithoutPermission) {
    // Root bypasses file permissions, so the test would not see the failure.
    if (geteuid() == 0) GTEST_SKIP() << "root opens any device";
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    // Mode 0 removes every access right from the slave device.
    ASSERT_EQ(chmod(pty.slave.c_str(), 0), 0);
    PortOpening opening = openPosixPortDetailed(pty.slave);
    EXPECT_FALSE(opening);
    EXPECT_EQ(opening.failure.kind, OpenFailureKind::NoPermission);
}
