/*
 * Captures what logNonFatal writes and compares its text, level and category. The message may be a
 * string or a callable that builds one, and the callable must stay uncalled while the category's
 * critical level is off.
 */
#include "platform/Logging.h"
#include "support/LogCapture.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using NonFatalLogCapture = test::LogCapture;

TEST(LogNonFatal, WritesOneErrorLineOfMessageDashDescription) {
  struct Case {
    QString message;
    QString description;
    QString line;
  };
  const QList<Case> cases = {
      {QStringLiteral("Could not save project thumbnail"), QStringLiteral("disk full"),
       QStringLiteral("Could not save project thumbnail \u2014 disk full")},
      // Nothing after the dash for an empty description; a "%1" in the message is not a placeholder.
      {QStringLiteral("Failed at 100%1"), QString(), QStringLiteral("Failed at 100%1 \u2014 ")},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case keeps earlier lines out of the count, and built shows that the
    // callable ran exactly once for its line.
    NonFatalLogCapture capture;
    int built = 0;
    logNonFatal(
        logPersistence(),
        [&] {
          ++built;
          return c.message;
        },
        c.description);
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_EQ(capture.lines().first().type, QtCriticalMsg);
    EXPECT_EQ(capture.lines().first().category, QStringLiteral("studio.vorn.editor.persistence"));
    EXPECT_EQ(capture.lines().first().text, c.line);
    EXPECT_EQ(built, 1);
  }
}

TEST(LogNonFatal, WithTheErrorLevelOffTheMessageIsNeverBuilt) {
  QLoggingCategory silenced("studio.vorn.editor.test");
  // Only this local category is silenced, so the setting does not carry over to categories that
  // other tests log to.
  silenced.setEnabled(QtCriticalMsg, false);
  NonFatalLogCapture capture;
  bool built = false;
  logNonFatal(
      silenced,
      [&] {
        built = true;
        return QStringLiteral("expensive");
      },
      QStringLiteral("cause"));
  logNonFatal(silenced, QStringLiteral("plain"), QStringLiteral("cause"));
  EXPECT_FALSE(built);
  EXPECT_TRUE(capture.lines().isEmpty());
}

}  // namespace
}  // namespace vorn
