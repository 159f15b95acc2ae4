#include "debugger.hpp"
#include "deployment_log.hpp"
#include "temp_folder.hpp"
#include "timestamp.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

namespace qlx::deploy {
namespace {

using testing::TempFolder;
using testing::readFile;

// Pins local time to UTC for the time stamps, restoring the zone afterwards.
class UtcClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        hadZone_ = std::getenv("TZ") != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override
    {
        if (hadZone_) setenv("TZ", saved_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string saved_;
    bool hadZone_ = false;
};

using Timestamp = UtcClock;

TEST_F(Timestamp, PadsTheDayWithABlankAndUsesTwentyFourHours)
{
    EXPECT_EQ(logTimestamp(1704164645), "Jan  2 03:04:05");   // 2024-01-02 03:04:05
    EXPECT_EQ(logTimestamp(1734210000), "Dec 14 21:00:00");   // 2024-12-14 21:00:00
}

using Logs = UtcClock;

TEST_F(Logs, DeploymentLogAppendsEntriesReadableOnlyByTheOwner)
{
    TempFolder temp;
    const DeploymentLog log(temp / DeploymentLog::fileName);
    log.append("first", 1704164645);
    log.append("second", 1734210000);

    EXPECT_EQ(log.read(), "Jan  2 03:04:05\n first\nDec 14 21:00:00\n second\n");
    struct stat info{};
    ASSERT_EQ(::stat(log.file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(Logs, ReadingAMissingDeploymentLogThrows)
{
    TempFolder temp;
    EXPECT_THROW(DeploymentLog(temp / "absent.log").read(), std::system_error);
}

TEST_F(Logs, DebuggerWritesOnlyWhenActiveAndShoutsErrors)
{
    TempFolder temp;
    Debugger debugger;
    debugger.log("before activation", 1704164645);
    debugger.err("before activation", 1704164645);
    EXPECT_FALSE(std::filesystem::exists(temp / Debugger::fileName));

    debugger.activate(temp / Debugger::fileName);
    debugger.log("Driver: md", 1704164645);
    debugger.err("target path does not exist: /srv/älter", 1704164645);
    EXPECT_EQ(readFile(temp / Debugger::fileName),
              "Jan  2 03:04:05| Driver: md\n"
              "Jan  2 03:04:05| ERROR: TARGET PATH DOES NOT EXIST: /SRV/äLTER\n");
}

TEST_F(Logs, DebuggerThatCannotWriteThrows)
{
    TempFolder temp;
    Debugger debugger;
    debugger.activate(temp.path());  // a folder: opening it for append fails even for root
    EXPECT_THROW(debugger.log("x"), std::system_error);
}

}  // namespace
}  // namespace qlx::deploy
