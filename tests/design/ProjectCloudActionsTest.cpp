/*
 * Checks the rows and the accessibility actions a project card offers for cloud storage. A table
 * gives each project state as a badge and four flags, and a context built from them feeds both
 * ProjectCloudActionRows and accessibilityActions(). The context's callbacks append their names to
 * one shared log, so a test can run an action and read back which callback it reached. The rows
 * are flattened to strings and compared as whole lists, so a missing, extra or reordered row fails
 * as well. A second test covers identifiers that the caller supplies.
 */
#include "design/editor/ProjectCloudActions.h"
#include "design/surfaces/PopupRow.h"

#include <QLabel>
#include <QStringList>

#include <gtest/gtest.h>

namespace vorn::VornFoundation::Editor {
namespace {

// A context whose callbacks write their names into `log`.
ProjectCardCloudContext loggingContext(QStringList& log) {
  ProjectCardCloudContext cloud;
  // The callbacks hold `log` by reference, so the caller's list has to outlive the context and
  // whatever copies these functions.
  cloud.onMoveToCloud = [&log] { log << QStringLiteral("move"); };
  cloud.onDeleteFromCloud = [&log] { log << QStringLiteral("delete"); };
  cloud.onDownload = [&log] { log << QStringLiteral("download"); };
  cloud.onCancelDownload = [&log] { log << QStringLiteral("cancel"); };
  return cloud;
}

// "title|identifier|flags|trailing → callback" for a row, the text for a caption.
QStringList describeRows(ProjectCloudActionRows& rows, QStringList& log) {
  QStringList out;
  // Children come in the order they were added, which makes the order of rows and captions part of
  // the expectation. A child of another type, such as a layout, is passed over.
  for (QObject* child : rows.children()) {
    if (auto* row = qobject_cast<Surface::PopupRow*>(child)) {
      const auto& o = row->options();
      // Cleared before each action so that the text after the arrow names just what this row
      // called.
      log.clear();
      // The stored function is called directly, without a click, so a disabled row reports its
      // callback too: the uploading case expects `X` together with "dismiss,move".
      o.action();
      out << QStringLiteral("%1|%2|%3%4|%5 -> %6")
                 .arg(o.title, row->objectName(), o.isDestructive ? QStringLiteral("D") : QString(),
                      o.isDisabled ? QStringLiteral("X") : QString(), o.trailingText.value_or(QString()),
                      log.join(QLatin1Char(',')));
    } else if (auto* caption = qobject_cast<QLabel*>(child)) {
      out << caption->text();
    }
  }
  return out;
}

TEST(ProjectCloudActions, RowsAndAccessibilityActionsPerCase) {
  const QString d = QStringLiteral("vorn-foundation-project-card-download-my-film");
  const QString r = QStringLiteral("vorn-foundation-project-card-delete-from-cloud-my-film");
  const QString m = QStringLiteral("vorn-foundation-project-card-move-to-cloud-my-film");
  const struct {
    const char* name;
    ProjectSyncBadge badge;
    // The table fills these by position: with "false, true, false, false" the project is linked
    // but neither downloaded, reserved nor in need of an upgrade.
    bool downloaded, linked, reserved, upgrade;
    QStringList rows;
    // Not a mirror of the rows: uploading shows a disabled row and a caption but has no action,
    // and reserved storage names its delete action differently from its row.
    QStringList actions;
  } cases[] = {
      {"downloading",
       ProjectSyncBadge::downloading(0.4),
       false,
       true,
       false,
       false,
       {"Stop Downloading|" + d + "|| -> dismiss,cancel", "Remove from Cloud…|" + r + "|D| -> dismiss,delete"},
       {"download|Stop Downloading -> cancel", "delete-from-cloud|Remove from Cloud -> delete"}},
      {"cloud only after a failed download",
       ProjectSyncBadge::downloadFailed(),
       false,
       true,
       false,
       false,
       {"Download|" + d + "|| -> dismiss,download", "Remove from Cloud…|" + r + "|D| -> dismiss,delete"},
       {"download|Download -> download", "delete-from-cloud|Remove from Cloud -> delete"}},
      {"linked",
       ProjectSyncBadge::synced(),
       true,
       true,
       false,
       false,
       {"Remove from Cloud…|" + r + "|D| -> dismiss,delete"},
       {"delete-from-cloud|Remove from Cloud -> delete"}},
      {"local",
       ProjectSyncBadge::local(),
       true,
       false,
       false,
       false,
       {"Move to Cloud…|" + m + "|| -> dismiss,move"},
       {"move-to-cloud|Move to Cloud -> move"}},
      {"local, upgrade needed",
       ProjectSyncBadge::local(),
       true,
       false,
       false,
       true,
       {"Move to Cloud…|" + m + "||UPGRADE -> dismiss,move"},
       {"move-to-cloud|Move to Cloud (Upgrade Required) -> move"}},
      {"uploading",
       ProjectSyncBadge::syncing(0.3),
       true,
       false,
       false,
       false,
       {"Move to Cloud…|" + m + "|X| -> dismiss,move", "Uploading — finishes in the background"},
       {}},
      {"reserved storage",
       ProjectSyncBadge::local(),
       true,
       false,
       true,
       false,
       {"Move to Cloud…|" + m + "|| -> dismiss,move", "Cloud storage is still reserved for this project",
        "Remove from Cloud…|" + r + "|| -> dismiss,delete"},
       {"move-to-cloud|Move to Cloud -> move", "free-reserved-cloud-storage|Free Reserved Cloud Storage -> delete"}},
  };
  for (const auto& c : cases) {
    QStringList log;
    ProjectCardCloudContext cloud = loggingContext(log);
    cloud.badge = c.badge;
    cloud.isDownloaded = c.downloaded;
    cloud.isCloudLinked = c.linked;
    cloud.isServerHeldWithoutLink = c.reserved;
    cloud.routesMoveToUpgrade = c.upgrade;

    // The dismiss callback writes to the same log, so "dismiss,cancel" also fixes the order: the
    // row dismisses first and then acts.
    ProjectCloudActionRows rows(cloud, QStringLiteral("my-film"), [&log] { log << QStringLiteral("dismiss"); });
    EXPECT_EQ(describeRows(rows, log), c.rows) << c.name;

    QStringList actions;
    // These run without a dismissal, hence "cancel" here where the matching row gives
    // "dismiss,cancel".
    for (const auto& action : cloud.accessibilityActions()) {
      log.clear();
      action.perform();
      actions << QStringLiteral("%1|%2 -> %3").arg(action.id, action.name, log.join(QLatin1Char(',')));
    }
    EXPECT_EQ(actions, c.actions) << c.name;
  }
}

TEST(ProjectCloudActions, GivenIdentifiersReplaceTheDefaults) {
  QStringList log;
  ProjectCardCloudContext cloud = loggingContext(log);
  cloud.isDownloaded = false;
  cloud.badge = ProjectSyncBadge::notDownloaded();
  cloud.downloadAccessibilityIdentifier = QStringLiteral("custom-download");
  cloud.deleteFromCloudAccessibilityIdentifier = QStringLiteral("custom-delete");
  // The dismiss function is empty because this test looks rows up by object name and runs none of
  // their actions.
  ProjectCloudActionRows rows(cloud, QStringLiteral("my-film"), {});
  EXPECT_NE(rows.findChild<Surface::PopupRow*>(QStringLiteral("custom-download")), nullptr);
  EXPECT_NE(rows.findChild<Surface::PopupRow*>(QStringLiteral("custom-delete")), nullptr);
}

}  // namespace
}  // namespace vorn::VornFoundation::Editor
