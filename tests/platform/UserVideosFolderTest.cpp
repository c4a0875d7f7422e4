#include "platform/UserVideosFolder.h"

#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(UserVideosFolder, TheDesktopsVideosFolderWhenItExistsElseHomeNeverTheWorkingFolder) {
  test::TempDir dir;
  const QString home = dir.path(QStringLiteral("home"));
  QDir().mkpath(home);
  test::ScopedEnvironmentVariable homeVariable("HOME", home);
  test::ScopedEnvironmentVariable configVariable("XDG_CONFIG_HOME", dir.path(QStringLiteral("config")));
  dir.write(QStringLiteral("config/user-dirs.dirs"), "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n");

  // The named folder does not exist yet: home.
  EXPECT_EQ(userVideosFolder(), home);
  QDir().mkpath(home + QStringLiteral("/Filme"));
  EXPECT_EQ(userVideosFolder(), home + QStringLiteral("/Filme"));

  // Without user directories Qt proposes ~/Videos; it too counts only when it is there.
  QFile::remove(dir.path(QStringLiteral("config/user-dirs.dirs")));
  EXPECT_EQ(userVideosFolder(), home);
  QDir().mkpath(home + QStringLiteral("/Videos"));
  EXPECT_EQ(userVideosFolder(), home + QStringLiteral("/Videos"));
  EXPECT_NE(userVideosFolder(), QDir::currentPath());
}

}  // namespace
}  // namespace vorn
