/*
 * Checks a lock file that admits one holder at a time. The lock is given up by release or by
 * destroying the holder, and acquiring it fails on a symbolic link or in a missing folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "LogCapture.h"
#include "TempDir.h"
#include "platform/os/InstanceLock.h"

namespace {

using platform::os::InstanceLock;
namespace fs = std::filesystem;

TEST(InstanceLock, OnlyOneHolderAtATime) {
  qvtest::TempDir dir;
  const std::string path = dir.file("quorvale.lock");
  {
    InstanceLock first(path);
    ASSERT_TRUE(first.tryAcquire());
    EXPECT_TRUE(first.held());
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // The rival is in the same process, so the lock has to belong to the object and not to the
    // process as a whole.
    InstanceLock second(path);
    EXPECT_FALSE(second.tryAcquire());
    EXPECT_FALSE(second.held());

    first.release();
    EXPECT_TRUE(second.tryAcquire());
  }
  // Both were destroyed: the lock is free again.
  InstanceLock third(path);
  EXPECT_TRUE(third.tryAcquire());
}

TEST(InstanceLock, RefusesALinkOrAMissingFolder) {
  qvtest::TempDir dir;
  const std::string target = dir.file("elsewhere");
  const std::string link = dir.file("quorvale.lock");
  fs::create_symlink(target, link);
  qvtest::LogCapture log;
  EXPECT_FALSE(InstanceLock(link).tryAcquire());
  // Following the link would have created its target.
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(InstanceLock(dir.file("missing/quorvale.lock")).tryAcquire());
  EXPECT_TRUE(log.contains("instance lock", qv::LogLevel::Error));
}

}  // namespace
