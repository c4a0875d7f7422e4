#include "platform/DesktopAnimationSetting.h"

#include "support/StandInSettingsPortal.h"
#include "support/TempDir.h"

#include <QDBusVariant>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace vorn {
namespace {

const QString kGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kKey = QStringLiteral("enable-animations");

// How long a reading may take to arrive: it means "never", so it is far longer than a busy machine needs.
constexpr int kHeardWithin = 20'000;

TEST(DesktopAnimationSetting, ReadsGtksSettingFromItsGroupInEveryWayGtkWritesIt) {
  struct Case {
    const char* text;
    // Empty is kept apart from false: a text that says nothing leaves the choice to other sources,
    // while false turns animations off.
    std::optional<bool> enables;
  };
  const Case cases[] = {
      {"[Settings]\ngtk-enable-animations=false\n", false},
      {"[Settings]\ngtk-enable-animations = 0\n", false},
      {"[Settings]\ngtk-theme-name=Adwaita\ngtk-enable-animations=FALSE\n", false},
      {"[Settings]\ngtk-enable-animations=no\n", false},
      {"[Settings]\ngtk-enable-animations=true\n", true},
      {"[Settings]\ngtk-enable-animations=1\n", true},
      // The last one counts, as in GLib's key files.
      {"[Settings]\ngtk-enable-animations=true\ngtk-enable-animations=false\n", false},
      // Another group's key, a comment, a word GTK does not read, nothing set.
      {"[Other]\ngtk-enable-animations=false\n[Settings]\ngtk-theme-name=Adwaita\n", std::nullopt},
      {"[Settings]\n# gtk-enable-animations=false\n", std::nullopt},
      {"[Settings]\ngtk-enable-animations=maybe\n", std::nullopt},
      {"gtk-enable-animations=false\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.text);
    // Compares two optionals, so an empty result does not pass for false: "maybe" has to give
    // nothing, not a no.
    EXPECT_EQ(DesktopAnimationSetting::gtkEnablesAnimations(each.text), each.enables);
  }
}

TEST(DesktopAnimationSetting, ReadsKdesFactorThroughItsFlags) {
  struct Case {
    const char* text;
    std::optional<double> factor;
  };
  // The [$i] flag may follow the group or the key and the value is still found. A negative number
  // or a word gives no factor instead of 0, because 0 would switch animations off.
  const Case cases[] = {
      {"[KDE]\nAnimationDurationFactor=0\n", 0.0},
      {"[General]\nColorScheme=BreezeDark\n\n[KDE]\nAnimationDurationFactor=0.5\nLookAndFeelPackage=x\n", 0.5},
      {"[KDE][$i]\nAnimationDurationFactor=0\n", 0.0},
      {"[KDE]\nAnimationDurationFactor[$i]=0\n", 0.0},
      {"[KDE]\nAnimationDurationFactor=-1\n", std::nullopt},
      {"[KDE]\nAnimationDurationFactor=slow\n", std::nullopt},
      {"[General]\nAnimationDurationFactor=0\n", std::nullopt},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.text);
    EXPECT_EQ(DesktopAnimationSetting::kdeAnimationDurationFactor(each.text), each.factor);
  }
}

TEST(DesktopAnimationSetting, ThePortalStandsInForGtksFileAndKdesFactorAddsToBoth) {
  using Readings = DesktopAnimationSetting::Readings;
  struct Case {
    Readings readings;
    bool off;
  };
  // Each row lists the portal, GTK's file and KDE's factor, in that order. {true, false, empty} is
  // not off because the portal's yes replaces the file's no, while {true, true, 0.0} is off
  // because a zero factor is enough by itself.
  const Case cases[] = {
      {{}, false},
      {{std::nullopt, false, std::nullopt}, true},
      {{true, false, std::nullopt}, false},
      {{false, true, std::nullopt}, true},
      {{std::nullopt, std::nullopt, 0.0}, true},
      {{std::nullopt, std::nullopt, 1.0}, false},
      {{true, true, 0.0}, true},
  };
  for (const Case& each : cases) EXPECT_EQ(each.readings.animationsOff(), each.off);
}

class DesktopAnimationSettingFiles : public ::testing::Test {
 protected:
  // Leaves sessionBusAddress at its default; the tests that involve a bus fill it in on their own
  // copy.
  DesktopAnimationSetting::Places places() const {
    DesktopAnimationSetting::Places places;
    places.configHome = user.path();
    places.configDirs = {system.path()};
    return places;
  }
  // Waits, running the event loop, until the setting says `off`.
  static bool becomes(const DesktopAnimationSetting& setting, bool off) {
    // The condition is tested before any waiting, so asking for false returns at once on a setting
    // that has read nothing yet. Ask for false only after the setting has been seen to be off.
    return QTest::qWaitFor([&] { return setting.animationsOff() == off; }, kHeardWithin);
  }
  test::TempDir user;
  test::TempDir system;
};

TEST_F(DesktopAnimationSettingFiles, EachFileTurnsThemOffAndTheUsersOwnFileStandsOverTheSystems) {
  struct Case {
    const char* name;
    // Only whether this is empty matters: empty puts the file in the user's folder, anything else
    // in the system's.
    QString folder;
    const char* file;
    const char* text;
    bool off;
  };
  const Case cases[] = {
      {"GTK 3", {}, "gtk-3.0/settings.ini", "[Settings]\ngtk-enable-animations=false\n", true},
      {"GTK 4", {}, "gtk-4.0/settings.ini", "[Settings]\ngtk-enable-animations=0\n", true},
      {"KDE", {}, "kdeglobals", "[KDE]\nAnimationDurationFactor=0\n", true},
      {"system GTK 3", QStringLiteral("system"), "gtk-3.0/settings.ini", "[Settings]\ngtk-enable-animations=false\n",
       true},
      {"GTK on", {}, "gtk-3.0/settings.ini", "[Settings]\ngtk-enable-animations=true\n", false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // New folders for each case, so a file from one row cannot decide the next.
    test::TempDir userFolder;
    test::TempDir systemFolder;
    (each.folder.isEmpty() ? userFolder : systemFolder).write(QString::fromLatin1(each.file), each.text);
    DesktopAnimationSetting::Places where;
    where.configHome = userFolder.path();
    where.configDirs = {systemFolder.path()};
    DesktopAnimationSetting setting(where);
    // Attached before start(), so that no change the first reading causes can be missed.
    QSignalSpy told(&setting, &DesktopAnimationSetting::animationsOffChanged);
    setting.start();
    if (each.off) {
      EXPECT_TRUE(becomes(setting, true));
      EXPECT_EQ(told.count(), 1);
    } else {
      // Not being off is also the state before anything is read, so the file's yes must have
      // arrived before the next two checks mean anything.
      ASSERT_TRUE(QTest::qWaitFor([&] { return setting.readings().gtkEnablesAnimations.has_value(); }, kHeardWithin));
      EXPECT_FALSE(setting.animationsOff());
      EXPECT_EQ(told.count(), 0);
    }
  }

  // The user's own file says on over the system's off.
  user.write(QStringLiteral("gtk-3.0/settings.ini"), "[Settings]\ngtk-enable-animations=true\n");
  system.write(QStringLiteral("gtk-3.0/settings.ini"), "[Settings]\ngtk-enable-animations=false\n");
  DesktopAnimationSetting setting(places());
  setting.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return setting.readings().gtkEnablesAnimations.has_value(); }, kHeardWithin));
  // The two files disagree, so the value itself shows which one won: the system's file would have
  // given false.
  EXPECT_EQ(setting.readings().gtkEnablesAnimations, true);
  EXPECT_FALSE(setting.animationsOff());
}

TEST_F(DesktopAnimationSettingFiles, AChangeWhileRunningIsHeardAlsoInAFileMadeSinceOrSavedByReplacingIt) {
  DesktopAnimationSetting setting(places());
  QSignalSpy told(&setting, &DesktopAnimationSetting::animationsOffChanged);
  setting.start();
  // No file yet: on. Then GTK's folder and file appear.
  user.write(QStringLiteral("gtk-3.0/settings.ini"), "[Settings]\ngtk-enable-animations=false\n");
  // Each step waits for its effect before the next write. Otherwise two changes could merge into
  // one reading and the signal count at the end would not hold.
  ASSERT_TRUE(becomes(setting, true));
  // Saved the way editors save, a new file put in the old one's place.
  user.write(QStringLiteral("gtk-3.0/settings.ini.new"), "[Settings]\ngtk-enable-animations=true\n");
  // QFile::rename does not replace an existing file, so the old one has to go first. A reading
  // taken in that gap finds no file and gives "on" as well, so still only one change is signalled.
  ASSERT_TRUE(QFile::remove(user.path(QStringLiteral("gtk-3.0/settings.ini"))));
  ASSERT_TRUE(QFile::rename(user.path(QStringLiteral("gtk-3.0/settings.ini.new")),
                            user.path(QStringLiteral("gtk-3.0/settings.ini"))));
  ASSERT_TRUE(becomes(setting, false));
  // Written in place.
  user.write(QStringLiteral("gtk-3.0/settings.ini"), "[Settings]\ngtk-enable-animations=0\n");
  ASSERT_TRUE(becomes(setting, true));
  // Written before GTK's file is removed: in the other order, a reading between the two steps
  // could find neither and briefly report animations on.
  user.write(QStringLiteral("kdeglobals"), "[KDE]\nAnimationDurationFactor=0\n");
  QFile::remove(user.path(QStringLiteral("gtk-3.0/settings.ini")));
  // animationsOff() stays true throughout this step, so only the vanished GTK reading can show
  // that the removal was noticed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !setting.readings().gtkEnablesAnimations.has_value(); }, kHeardWithin));
  EXPECT_TRUE(setting.animationsOff()) << "KDE's factor still says none";
  // Off, on and off again make three. Passing from GTK's no to KDE's zero leaves the verdict as it
  // was and must not signal.
  EXPECT_EQ(told.count(), 3);
}

TEST_F(DesktopAnimationSettingFiles, AFileFarTooLargeOrNotAFileIsPassedOver) {
  QByteArray large = "[Settings]\ngtk-enable-animations=false\n";
  // The padding is a single comment line, so the text would still parse as false. At 524,288 bytes
  // plus the 39 before them, its size alone is the reason to pass it over.
  large += QByteArray(512 * 1024, '#');
  user.write(QStringLiteral("gtk-3.0/settings.ini"), large);
  // Makes a folder where the settings file is expected.
  QDir(user.path()).mkpath(QStringLiteral("gtk-4.0/settings.ini"));
  // A factor of 1 turns nothing off, so it can mark the end of the reading pass without affecting
  // the verdict.
  system.write(QStringLiteral("kdeglobals"), "[KDE]\nAnimationDurationFactor=1\n");
  DesktopAnimationSetting setting(places());
  setting.start();
  // The system's KDE file is read in the same pass as the others.
  ASSERT_TRUE(QTest::qWaitFor([&] { return setting.readings().kdeAnimationDurationFactor.has_value(); }, kHeardWithin));
  EXPECT_FALSE(setting.readings().gtkEnablesAnimations.has_value());
  EXPECT_FALSE(setting.animationsOff());
}

TEST_F(DesktopAnimationSettingFiles, ThePortalIsReadAndFollowedAndStandsInForGtksFile) {
  test::StandInSettingsPortal portal;
  if (!portal.isServing()) GTEST_SKIP() << "A private session bus needs dbus-daemon (the Debian package dbus-daemon)";
  // GTK's file says off; the portal, which speaks for the desktop, says on.
  user.write(QStringLiteral("gtk-3.0/settings.ini"), "[Settings]\ngtk-enable-animations=false\n");
  portal.set(kGroup, kKey, true);
  DesktopAnimationSetting::Places where = places();
  where.sessionBusAddress = portal.address();
  DesktopAnimationSetting setting(where);
  setting.start();
  // Until the portal answers, GTK's file may count and say off, so the verdict is checked only
  // once the portal's reading is there.
  ASSERT_TRUE(QTest::qWaitFor([&] { return setting.readings().portalEnablesAnimations.has_value(); }, kHeardWithin));
  EXPECT_FALSE(setting.animationsOff());
  portal.change(kGroup, kKey, false);
  // The portal's earlier yes outranked the file, so turning off here shows that its change was
  // heard.
  ASSERT_TRUE(becomes(setting, true));
  // Another key of the group changes nothing.
  portal.change(kGroup, QStringLiteral("gtk-theme"), QStringLiteral("Adwaita"));
  portal.change(kGroup, kKey, true);
  ASSERT_TRUE(becomes(setting, false));
}

TEST_F(DesktopAnimationSettingFiles, AnOlderPortalIsReadThroughReadAndAPortalWithoutTheKeyLeavesTheFilesToSay) {
  struct Case {
    const char* name;
    bool answersReadOne;
    // Empty means the key is never set on the portal, so GTK's file decides.
    std::optional<bool> portal;
    bool off;
  };
  const Case cases[] = {
      {"older portal, off", false, false, true},
      {"newer portal, off", true, false, true},
      {"no key: GTK's file", true, std::nullopt, true},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    test::StandInSettingsPortal portal;
    // Skipping returns from the whole test, not just from this case.
    if (!portal.isServing()) GTEST_SKIP() << "A private session bus needs dbus-daemon";
    portal.setAnswersReadOne(each.answersReadOne);
    if (each.portal) portal.set(kGroup, kKey, *each.portal);
    test::TempDir folder;
    folder.write(QStringLiteral("gtk-3.0/settings.ini"), "[Settings]\ngtk-enable-animations=false\n");
    DesktopAnimationSetting::Places where;
    where.configHome = folder.path();
    where.sessionBusAddress = portal.address();
    DesktopAnimationSetting setting(where);
    setting.start();
    EXPECT_TRUE(becomes(setting, each.off));
    // GTK's file says off in every case, so the verdict alone cannot tell that the portal was
    // read; its own reading is compared too.
    if (each.portal) {
      EXPECT_TRUE(
          QTest::qWaitFor([&] { return setting.readings().portalEnablesAnimations == each.portal; }, kHeardWithin));
    }
  }
}

TEST_F(DesktopAnimationSettingFiles, ABusWhereNothingListensLeavesTheFilesToSay) {
  user.write(QStringLiteral("kdeglobals"), "[KDE]\nAnimationDurationFactor=0\n");
  DesktopAnimationSetting::Places where = places();
  where.sessionBusAddress = QStringLiteral("unix:path=") + user.path(QStringLiteral("no-bus"));
  // Held by pointer so that the test can destroy it at a chosen moment, even if work on the dead
  // bus address is still under way.
  auto setting = std::make_unique<DesktopAnimationSetting>(where);
  setting->start();
  EXPECT_TRUE(becomes(*setting, true));
  // Ends at once, whatever it was doing.
  setting.reset();
}

}  // namespace
}  // namespace vorn
