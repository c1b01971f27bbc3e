// SPDX-License-Identifier: MIT
#include "ResultsListing.h"

#include "Sha256.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

// A stored run's own log is used while it holds what was stored; otherwise the stored copy is written to
// a new file, never over one that exists, and a log path that is now a pipe does not block.
TEST(ResultsListingTest, AStoredLogIsWrittenToANewFileUnlessItsOwnFileStillMatches) {
    TempDir dir;
    StoredMeasurement m;
    m.id = 7;
    m.logText = "Version: 1.0\r\n";
    m.logSha256 = sha256Hex(m.logText);
    m.logPath = dir.file("own.txt");
    writeFile(m.logPath, m.logText);
    EXPECT_EQ(storedLogPath(m, dir.file("")), m.logPath);

    writeFile(m.logPath, "edited\r\n");
    writeFile(dir.file("stored-measurement-7.txt"), "someone else's\r\n");
    const std::string copy = storedLogPath(m, dir.file(""));
    EXPECT_EQ(copy, dir.file("stored-measurement-7-2.txt"));
    EXPECT_EQ(readFile(copy), m.logText);
    EXPECT_EQ(readFile(dir.file("stored-measurement-7.txt")), "someone else's\r\n");

    m.logPath = dir.file("pipe");
    ASSERT_EQ(::mkfifo(m.logPath.c_str(), 0600), 0);
    EXPECT_EQ(storedLogPath(m, dir.file("")), dir.file("stored-measurement-7-3.txt"));
}
