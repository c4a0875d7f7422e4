/*
 * Turns a project's cloud state into the choices a user gets, once as named actions for assistive
 * technologies and once as menu rows. Both walk the same decision order: another account's project
 * gets nothing, then a project that is not downloaded, then a linked one, then a local one. The
 * two branch trees are separate code, so a new state or choice has to be added to both. Rows take
 * their object names from the identifier helpers, and callbacks are copied out of the context,
 * never called while the lists are built.
 */
#include "design/editor/ProjectCloudActions.h"

#include "design/surfaces/PopupRow.h"
#include "design/tokens/Palette.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vorn::VornFoundation::Editor {

// An identifier that is set wins even if it is an empty string; only an absent one falls back to
// prefix plus slug. A slug of "my-film" gives "vorn-foundation-project-card-download-my-film".
QString ProjectCardCloudContext::downloadIdentifier(const QString& titleSlug) const {
  return downloadAccessibilityIdentifier.value_or(QStringLiteral("vorn-foundation-project-card-download-") + titleSlug);
}

QString ProjectCardCloudContext::deleteFromCloudIdentifier(const QString& titleSlug) const {
  return deleteFromCloudAccessibilityIdentifier.value_or(
      QStringLiteral("vorn-foundation-project-card-delete-from-cloud-") + titleSlug);
}

QString ProjectCardCloudContext::moveToCloudIdentifier(const QString& titleSlug) const {
  return moveToCloudAccessibilityIdentifier.value_or(QStringLiteral("vorn-foundation-project-card-move-to-cloud-") +
                                                     titleSlug);
}

// `perform` is a plain copy of the context's callback, so it is empty when that callback was not
// set. Unlike the menu rows, nothing here closes a menu first.
QVector<ProjectCardCloudAccessibilityAction> ProjectCardCloudContext::accessibilityActions() const {
  QVector<ProjectCardCloudAccessibilityAction> actions;
  const auto removeAction = [this] {
    return ProjectCardCloudAccessibilityAction{QStringLiteral("delete-from-cloud"), QStringLiteral("Remove from Cloud"),
                                               onDeleteFromCloud};
  };
  if (isAnotherAccounts) return actions;
  // Tested before the link, so a project that is not downloaded offers removal whatever
  // `isCloudLinked` says.
  if (!isDownloaded) {
    const bool downloading = badge.kind() == ProjectSyncBadge::Kind::Downloading;
    actions.append({QStringLiteral("download"),
                    downloading ? QStringLiteral("Stop Downloading") : QStringLiteral("Download"),
                    downloading ? onCancelDownload : onDownload});
    actions.append(removeAction());
  } else if (isCloudLinked) {
    actions.append(removeAction());
  } else {
    // During an upload the move is left out entirely, where the menu keeps a disabled row. An
    // uploading project with reserved storage thus yields one action here, but two rows and two
    // captions in the menu.
    if (badge.kind() != ProjectSyncBadge::Kind::Syncing) {
      actions.append(
          {QStringLiteral("move-to-cloud"),
           routesMoveToUpgrade ? QStringLiteral("Move to Cloud (Upgrade Required)") : QStringLiteral("Move to Cloud"),
           onMoveToCloud});
    }
    if (isServerHeldWithoutLink) {
      actions.append({QStringLiteral("free-reserved-cloud-storage"), QStringLiteral("Free Reserved Cloud Storage"),
                      onDeleteFromCloud});
    }
  }
  return actions;
}

// The rows are a snapshot of the state at construction; a later change of state needs a new
// widget.
ProjectCloudActionRows::ProjectCloudActionRows(ProjectCardCloudContext cloud, const QString& titleSlug,
                                               std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), m_cloud(std::move(cloud)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const auto addRow = [&](const QString& title, const QString& symbol, const std::function<void()>& callback,
                          const QString& identifier, bool destructive, bool disabled, std::optional<QString> trailing) {
    Surface::PopupRowOptions options;
    options.title = title;
    options.systemImage = symbol;
    options.trailingText = std::move(trailing);
    options.isDestructive = destructive;
    options.isDisabled = disabled;
    // Captured by value because the row outlives this constructor, whose parameters and locals are
    // gone by the time of a click.
    options.action = [dismiss, callback] {
      // The menu closes first, so a callback that opens a sheet finds no menu in the way.
      if (dismiss) dismiss();
      // Calling an empty std::function throws, hence the test on both.
      if (callback) callback();
    };
    auto* row = new Surface::PopupRow(std::move(options), this);
    row->setObjectName(identifier);
    layout->addWidget(row);
  };
  const auto addCaption = [&](const QString& text, const QColor& color) {
    auto* caption = new QLabel(text, this);
    QFont font = caption->font();
    font.setPixelSize(10);
    caption->setFont(font);
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, color);
    caption->setPalette(palette);
    caption->setContentsMargins(8, 2, 8, 6);
    caption->setWordWrap(true);
    layout->addWidget(caption);
  };
  // Read the state through `m_cloud` from here on: the parameter `cloud` was moved from in the
  // initializer list.
  const ProjectCardCloudContext& c = m_cloud;
  const QString remove = QStringLiteral("Remove from Cloud…");
  const QString removeSymbol = QStringLiteral("xmark.icloud");
  if (c.isAnotherAccounts) return;
  if (!c.isDownloaded) {
    if (c.badge.kind() == ProjectSyncBadge::Kind::Downloading) {
      // Stop and Download share one identifier, so a lookup by object name finds the row in either
      // state.
      addRow(QStringLiteral("Stop Downloading"), QStringLiteral("stop.circle"), c.onCancelDownload,
             c.downloadIdentifier(titleSlug), false, false, std::nullopt);
    } else {
      addRow(QStringLiteral("Download"), QStringLiteral("arrow.down.circle"), c.onDownload,
             c.downloadIdentifier(titleSlug), false, false, std::nullopt);
    }
    addRow(remove, removeSymbol, c.onDeleteFromCloud, c.deleteFromCloudIdentifier(titleSlug), true, false,
           std::nullopt);
  } else if (c.isCloudLinked) {
    addRow(remove, removeSymbol, c.onDeleteFromCloud, c.deleteFromCloudIdentifier(titleSlug), true, false,
           std::nullopt);
  } else {
    const bool uploading = c.badge.kind() == ProjectSyncBadge::Kind::Syncing;
    addRow(QStringLiteral("Move to Cloud…"), QStringLiteral("icloud.and.arrow.up"), c.onMoveToCloud,
           c.moveToCloudIdentifier(titleSlug), false, uploading,
           c.routesMoveToUpgrade ? std::optional<QString>(QStringLiteral("UPGRADE")) : std::nullopt);
    if (uploading) addCaption(QString::fromUtf8(kUploadingCaption), Palette::textFaint());
    if (c.isServerHeldWithoutLink) {
      addCaption(QString::fromUtf8(kReservedCaption), Palette::warning());
      // Same callback and identifier as the removal rows above, but not styled as destructive.
      addRow(remove, removeSymbol, c.onDeleteFromCloud, c.deleteFromCloudIdentifier(titleSlug), false, false,
             std::nullopt);
    }
  }
}

}  // namespace vorn::VornFoundation::Editor
