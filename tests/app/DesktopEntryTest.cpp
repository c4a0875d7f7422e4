#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString readText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

QStringList entryLines(const QString& text) { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

// The build tree's entry starts the program just built with the opened link, and claims the links' scheme.
TEST(DesktopEntry, TheBuiltEntryStartsTheBuiltProgramWithTheLinkAndClaimsTheScheme) {
  const QString text = readText(QStringLiteral(VORN_BUILD_DESKTOP_ENTRY));
  ASSERT_FALSE(text.isEmpty()) << VORN_BUILD_DESKTOP_ENTRY;
  const QStringList lines = entryLines(text);
  EXPECT_EQ(lines.value(0), QStringLiteral("[Desktop Entry]"));
  EXPECT_TRUE(lines.contains(QStringLiteral("Name=Vorn Studio")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Type=Application")));
  EXPECT_TRUE(lines.contains(QStringLiteral("MimeType=x-scheme-handler/razovadodo;")));
  // A plain path stays unquoted: xdg-open, without a known desktop, cannot read a quoted one.
  EXPECT_TRUE(lines.contains(QStringLiteral("Exec=%1 %u").arg(QStringLiteral(VORN_STUDIO_BINARY))))
      << text.toStdString();
  EXPECT_FALSE(text.contains(QLatin1Char('@'))) << "every placeholder is filled";
}

struct Registration {
  int exitCode = -1;
  QString output;
};

// Runs the registration script on the build tree with `home` as the user's home and `path` as the search path.
Registration registerFor(const vorn::test::TempDir& home, const QString& path) {
  QProcess script;
  QProcessEnvironment env;
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("PATH"), path);
  script.setProcessEnvironment(env);
  script.setProcessChannelMode(QProcess::MergedChannels);
  script.start(QStringLiteral("/bin/bash"),
               {QStringLiteral(VORN_SOURCE_DIR "/scripts/register-desktop-entry"), QStringLiteral(VORN_BUILD_DIR)});
  if (!script.waitForFinished(10000)) script.kill();
  return {script.exitCode(), QString::fromUtf8(script.readAll())};
}

TEST(DesktopEntry, RegistrationWritesTheUsersEntryAndMakesTheProgramTheSchemesHandler) {
  vorn::test::TempDir home;
  // A stand-in for xdg-utils that notes how it was asked.
  home.write(QStringLiteral("bin/xdg-mime"), QByteArray("#!/bin/bash\necho \"$@\" >> \"$HOME/xdg-mime.calls\"\n"));
  QFile::setPermissions(home.path(QStringLiteral("bin/xdg-mime")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const Registration registration = registerFor(home, home.path(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin"));
  ASSERT_EQ(registration.exitCode, 0) << registration.output.toStdString();
  EXPECT_EQ(readText(home.path(QStringLiteral(".local/share/applications/vorn-studio.desktop"))),
            readText(QStringLiteral(VORN_BUILD_DESKTOP_ENTRY)));
  EXPECT_EQ(readText(home.path(QStringLiteral("xdg-mime.calls"))),
            QStringLiteral("default vorn-studio.desktop x-scheme-handler/razovadodo\n"));
}

TEST(DesktopEntry, RegistrationWithoutXdgUtilsStillWritesTheEntryQuietly) {
  vorn::test::TempDir home;
  // A search path with the shell's tools only, and no xdg-mime among them.
  home.write(QStringLiteral("bin/.keep"), QByteArray());
  for (const char* tool : {"mkdir", "install"}) {
    QFile::link(QStringLiteral("/usr/bin/") + QString::fromLatin1(tool),
                home.path(QStringLiteral("bin/") + QString::fromLatin1(tool)));
  }
  const Registration registration = registerFor(home, home.path(QStringLiteral("bin")));
  EXPECT_EQ(registration.exitCode, 0) << registration.output.toStdString();
  EXPECT_TRUE(registration.output.isEmpty()) << registration.output.toStdString();
  EXPECT_TRUE(QFileInfo::exists(home.path(QStringLiteral(".local/share/applications/vorn-studio.desktop"))));
}

// A path with a reserved character is quoted whole, as the Desktop Entry Specification asks, and a literal "%" is
// doubled.
TEST(DesktopEntry, APathThatNeedsItIsQuotedAndItsPercentDoubled) {
  const QStringList lines = entryLines(readText(QStringLiteral(VORN_LINK_STUB_DIR "/quoted.desktop")));
  EXPECT_TRUE(lines.contains(
      QStringLiteral("Exec=\"%1/link stub 100%%/record-link\" %u").arg(QStringLiteral(VORN_APP_TEST_BINARY_DIR))))
      << lines.join(QLatin1Char('\n')).toStdString();
}

// A "razovadodo:" link opened with xdg-open where no desktop is known (its own parser of the entry) reaches the
// program the entry names, with the link as its argument.
TEST(DesktopEntry, XdgOpenWithoutAKnownDesktopStartsTheEntrysProgramWithTheLink) {
  if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) GTEST_SKIP() << "xdg-utils is missing";
  // xdg-open splits its search folders at spaces: a home without any.
  QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vorn-xdg-open-XXXXXX"));
  ASSERT_TRUE(folder.isValid());
  const auto write = [&folder](const QString& relative, const QByteArray& bytes) {
    const QString path = folder.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
  };
  const QString calls = folder.filePath(QStringLiteral("link.calls"));
  QFile stub(QStringLiteral(VORN_LINK_STUB_PROGRAM));
  ASSERT_TRUE(stub.open(QIODevice::WriteOnly | QIODevice::Truncate));
  stub.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$LINK_CALLS\"\n");
  stub.close();
  QFile::setPermissions(stub.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  ASSERT_TRUE(write(QStringLiteral("data/applications/vorn-studio.desktop"),
                    readText(QStringLiteral(VORN_LINK_STUB_DIR "/plain.desktop")).toUtf8()));
  ASSERT_TRUE(write(QStringLiteral("config/mimeapps.list"),
                    QByteArray("[Default Applications]\nx-scheme-handler/razovadodo=vorn-studio.desktop\n")));

  QProcess open;
  QProcessEnvironment env;
  env.insert(QStringLiteral("HOME"), folder.path());
  env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_DATA_DIRS"), folder.filePath(QStringLiteral("none")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_CONFIG_DIRS"), folder.filePath(QStringLiteral("none")));
  // A display but no desktop: xdg-open reads the entry itself.
  env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));
  env.insert(QStringLiteral("LINK_CALLS"), calls);
  open.setProcessEnvironment(env);
  open.setProcessChannelMode(QProcess::MergedChannels);
  open.start(QStringLiteral("xdg-open"), {QStringLiteral("razovadodo://auth/callback?code=abc")});
  ASSERT_TRUE(open.waitForFinished(20000));
  EXPECT_EQ(open.exitCode(), 0) << open.readAll().toStdString();
  EXPECT_EQ(readText(calls), QStringLiteral("razovadodo://auth/callback?code=abc\n"));
}

}  // namespace
