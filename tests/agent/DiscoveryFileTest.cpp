/*
 * Checks where the discovery file's path falls, what permissions and JSON a write leaves behind,
 * and which process may delete the file. The path test swaps environment variables for one scope,
 * and the other two work on real files in a temporary folder and read the result back from disk.
 */
#include "agent/DiscoveryFile.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vorn {
namespace {

// The mask drops the file type bits, so a regular file's 0100600 compares equal to 0600. A path
// that can't be read gives 0, as `info` starts zeroed.
mode_t modeOf(const QString& path) {
  struct stat info {};
  ::stat(QFile::encodeName(path).constData(), &info);
  return info.st_mode & 07777;
}

// Sets or clears an environment variable for one scope.
class ScopedEnv {
 public:
  // The old value is taken before the change. qgetenv answers empty for an unset variable and for
  // an empty one, so `m_had` tells the destructor which of the two to bring back.
  ScopedEnv(const char* name, const std::optional<QByteArray>& value)
      : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name)) {
    if (value)
      qputenv(name, *value);
    else
      qunsetenv(name);
  }
  ~ScopedEnv() {
    if (m_had)
      qputenv(m_name, m_old);
    else
      qunsetenv(m_name);
  }

 private:
  // Held as a pointer, not copied, so the name has to outlive the scope; string literals do.
  const char* m_name;
  QByteArray m_old;
  bool m_had;
};

TEST(DiscoveryFile, PathFollowsTheDataFolder) {
  ASSERT_FALSE(discovery::discoveryBaseOverride());
  const ScopedEnv home("HOME", QByteArray("/home/someone"));
  {
    const ScopedEnv data("XDG_DATA_HOME", QByteArray("/xdg/data"));
    EXPECT_EQ(discovery::defaultDiscoveryFileURL(), "/xdg/data/Vorn Studio/agent/mcp.json");
  }
  // Unset, relative and empty values all fall back to the folder under HOME.
  for (const std::optional<QByteArray>& unusable :
       {std::optional<QByteArray>(), std::optional<QByteArray>("relative/data"), std::optional<QByteArray>("")}) {
    const ScopedEnv data("XDG_DATA_HOME", unusable);
    EXPECT_EQ(discovery::defaultDiscoveryFileURL(), "/home/someone/.local/share/Vorn Studio/agent/mcp.json");
  }
  discovery::setDiscoveryBaseOverride(QStringLiteral("/tmp/base"));
  EXPECT_EQ(discovery::defaultDiscoveryFileURL(), "/tmp/base/Vorn Studio/agent/mcp.json");
  // The override outlives the test body, so it is cleared for whatever runs next in this process.
  discovery::setDiscoveryBaseOverride(std::nullopt);
}

TEST(DiscoveryFile, WriteTightensAnOlderFileAndFolder) {
  test::TempDir temp;
  const QString path = temp.write("Vorn Studio/agent/mcp.json", "old");
  ::chmod(QFile::encodeName(path).constData(), 0644);
  ::chmod(QFile::encodeName(temp.path("Vorn Studio/agent")).constData(), 0755);

  ASSERT_EQ(discovery::writeDiscoveryFile(4242, "T", path), std::nullopt);
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(temp.path("Vorn Studio/agent")), 0700u);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
  EXPECT_EQ(object.value("port").toInt(), 4242);
  EXPECT_EQ(object.value("token").toString(), "T");
  EXPECT_EQ(object.value("transport").toString(), "http");
  EXPECT_EQ(object.value("path").toString(), "/mcp");
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(QDir(temp.path("Vorn Studio/agent")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"mcp.json"}));

  // None of these folders exist yet; the parent "Vorn Studio" must come out private too, not just
  // the last one.
  const QString fresh = temp.path("new/Vorn Studio/agent/mcp.json");
  ASSERT_EQ(discovery::writeDiscoveryFile(1, "T", fresh), std::nullopt);
  EXPECT_EQ(modeOf(temp.path("new/Vorn Studio")), 0700u);
  EXPECT_EQ(modeOf(fresh), 0600u);
}

TEST(DiscoveryFile, OnlyTheOwnerRemovesItsFileAndStaleFilesGo) {
  test::TempDir temp;
  const QString path = temp.path("agent/mcp.json");
  auto writeWithPid = [&](qint64 pid) {
    temp.write("agent/mcp.json", QJsonDocument(QJsonObject{{"pid", pid}, {"token", "T"}}).toJson());
  };

  ASSERT_EQ(discovery::writeDiscoveryFile(1, "T", path), std::nullopt);
  EXPECT_FALSE(discovery::removeIfOwned(path, "U"));
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_TRUE(discovery::removeIfOwned(path, "T"));
  EXPECT_FALSE(QFileInfo::exists(path));

  // A live process's file stays; a dead process's file goes.
  writeWithPid(::getppid());
  // The token matches here, so the foreign pid alone keeps the file.
  EXPECT_FALSE(discovery::removeIfOwned(path, "T"));
  EXPECT_FALSE(discovery::removeIfStale(path));
  EXPECT_TRUE(QFileInfo::exists(path));

  QProcess finished;
  finished.start("true");
  ASSERT_TRUE(finished.waitForStarted());
  // Read while the child is known, since processId() is 0 once it has finished.
  const qint64 dead = finished.processId();
  ASSERT_TRUE(finished.waitForFinished());
  if (::kill(static_cast<pid_t>(dead), 0) == 0) GTEST_SKIP() << "pid reused";
  writeWithPid(dead);
  EXPECT_TRUE(discovery::removeIfStale(path));
  EXPECT_FALSE(QFileInfo::exists(path));

  // A file naming this very process counts as stale, although the process is alive.
  writeWithPid(QCoreApplication::applicationPid());
  EXPECT_TRUE(discovery::removeIfStale(path));
}

}  // namespace
}  // namespace vorn
