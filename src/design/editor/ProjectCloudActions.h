#pragma once

#include "design/editor/ProjectSyncBadge.h"

#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn::VornFoundation::Editor {

// One named action a card offers to assistive technologies.
struct ProjectCardCloudAccessibilityAction {
  QString id;
  QString name;
  std::function<void()> perform;
};

// A project's cloud state and the callbacks that act on it; nothing here talks to the cloud.
struct ProjectCardCloudContext {
  ProjectSyncBadge badge = ProjectSyncBadge::local();
  bool isCloudLinked = false;
  // Linked to another account's cloud project: the account signed in can do nothing to it in the cloud, so no cloud
  // choice is offered.
  bool isAnotherAccounts = false;
  bool isServerHeldWithoutLink = false;
  bool isDownloaded = true;
  std::optional<QString> leaseHolderName;
  bool routesMoveToUpgrade = false;
  std::optional<QString> moveToCloudAccessibilityIdentifier;
  std::optional<QString> deleteFromCloudAccessibilityIdentifier;
  std::optional<QString> downloadAccessibilityIdentifier;
  std::function<void()> onMoveToCloud;
  std::function<void()> onDeleteFromCloud;
  std::function<void()> onDownload;
  std::function<void()> onCancelDownload;

  // The same choices as the menu rows, as named actions, in menu order.
  QVector<ProjectCardCloudAccessibilityAction> accessibilityActions() const;

  // The identifiers of the download, remove and move rows for a project whose title slug is `titleSlug`.
  QString downloadIdentifier(const QString& titleSlug) const;
  QString deleteFromCloudIdentifier(const QString& titleSlug) const;
  QString moveToCloudIdentifier(const QString& titleSlug) const;
};

// The cloud rows at the top of a project card's more-actions menu. Every row closes the menu before it acts.
class ProjectCloudActionRows : public QWidget {
  Q_OBJECT

 public:
  ProjectCloudActionRows(ProjectCardCloudContext cloud, const QString& titleSlug, std::function<void()> dismiss,
                         QWidget* parent = nullptr);

  static constexpr const char* kUploadingCaption = "Uploading — finishes in the background";
  static constexpr const char* kReservedCaption = "Cloud storage is still reserved for this project";

 private:
  ProjectCardCloudContext m_cloud;
};

}  // namespace vorn::VornFoundation::Editor
