// Soak: calibration uploads through the communication thread while the ECU loses one answer in
// twenty and corrupts another one in twenty. No upload may report success with a byte missing,
// none may hang, and the repeated requests carry nearly all of them through.
#include <gtest/gtest.h>

#include "comm/faulty_uploads.h"

TEST(UploadSoak, HundredUploadsAtFivePercentLostAndFivePercentCorruptAnswers) {
    faultyuploads::Runner runner(0.05, 7);
    ASSERT_TRUE(runner.ready());
    const auto t = runner.run(100);
    EXPECT_EQ(t.falseSuccesses, 0);
    EXPECT_EQ(t.noConnection, 0);
    EXPECT_EQ(t.succeeded + t.failed, 100);
    // Between 4 and 15 in 100 fail at this rate (by the seed); without the repetition all do.
    EXPECT_GE(t.succeeded, 75) << t.failed << " failed";
}
