#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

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
  EXPECT_TRUE(lines.contains(QStringLiteral("Exec=\"%1\" %u").arg(QStringLiteral(VORN_STUDIO_BINARY))))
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

}  // namespace
