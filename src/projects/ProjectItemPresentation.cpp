/*
 * Turns a project stub, its cloud badge and the item's flags into what a card or row shows, reads
 * out and offers as actions, and loads its picture. The text, colour and motion functions keep no
 * state of their own, so the same input gives the same look. An item's cloud context is built
 * first and then handed to both the listing and the running of actions, which keeps the two in
 * agreement. Pictures take another path: a loader tries the project's own thumbnail, then the
 * remote one, and answers through a callback. The thumbnail task wraps that loader, holds the
 * current image and drops answers that come too late.
 */
#include "projects/ProjectItemPresentation.h"

#include "canvas/cards/ImageThumbnailCache.h"
#include "cloud/RemoteThumbnailCache.h"
#include "design/tokens/Palette.h"
#include "model/ProjectResolution.h"
#include "platform/FutureHandOff.h"
#include "platform/MainThread.h"
#include "platform/PlatformText.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace ProjectItemPresentation {

namespace {

using Kind = ProjectCloudBadge::Kind;
using VornFoundation::Editor::ProjectCardCloudContext;

// Action names double as keys: the list offers them and performAction compares against the same
// strings, so a name has to change here and nowhere else.
const QString& renameActionName() {
  static const QString name = QStringLiteral("Rename Project");
  return name;
}
const QString& revealActionName() {
  static const QString name = QStringLiteral("Reveal in ") + PlatformText::fileManager();
  return name;
}
const QString& deleteActionName() {
  static const QString name = QStringLiteral("Delete Project");
  return name;
}

}  // namespace

// Qt writes a UUID in lower case, so the upper-casing is part of the identifiers built from this
// text; anything that looks them up must use the same form.
QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

int percent(double progress) {
  // NaN passes through clamp and has no defined conversion to int, so it is caught first. Infinity
  // ends here too and reads as 0, not 100.
  if (!std::isfinite(progress)) return 0;
  // Rounded to nearest after clamping: 0.456 gives 46, 1.7 gives 100, and 0.996 already gives 100
  // before the work is complete.
  return static_cast<int>(std::round(std::clamp(progress, 0.0, 1.0) * 100.0));
}

QString resolutionText(const ProjectResolution& resolution) {
  return QString::number(resolution.width) + QStringLiteral(" × ") + QString::number(resolution.height) +
         QStringLiteral(" · ") + aspectRatioLabel(resolution.width, resolution.height);
}

std::optional<QString> badgeAccessibilityText(const ProjectCloudBadge& badge) {
  switch (badge.kind) {
    case Kind::syncing:
      return QStringLiteral("syncing %1%").arg(percent(badge.progress));
    case Kind::downloading:
      return QStringLiteral("downloading %1%").arg(percent(badge.progress));
    case Kind::local:
      // A purely local project has nothing to report, so value() leaves the part out instead of
      // reading an empty one.
      return std::nullopt;
    case Kind::synced:
      return QStringLiteral("synced to cloud");
    case Kind::offlinePending:
      return QStringLiteral("offline, changes pending");
    case Kind::overQuota:
      return QStringLiteral("cloud full, sync paused");
    case Kind::failed:
      return QStringLiteral("sync failed");
    case Kind::notDownloaded:
      return QStringLiteral("in cloud, not downloaded to ") + PlatformText::thisComputer();
    case Kind::downloadFailed:
      return QStringLiteral("download failed");
  }
  // The switch has no default, so a compiler that warns about unhandled enumerators points here
  // when a kind is added. This return covers a value outside the enum.
  return std::nullopt;
}

std::optional<QString> leaseAccessibilityText(const ProjectStub& project) {
  if (!project.remote) return std::nullopt;
  const auto holder = project.remote->leaseHolderName();
  if (!holder) return std::nullopt;
  return QStringLiteral("open on ") + *holder;
}

QString label(const ProjectItemInputs& item) {
  return (item.project.isDownloaded() ? QStringLiteral("Open ") : QStringLiteral("Download ")) + item.project.name;
}

QString value(const ProjectItemInputs& item, const ProjectCloudBadge& badge) {
  const ProjectResolution& resolution = item.project.resolution;
  // The order is what a listener hears: last opened, size, ratio, then the optional badge, lease
  // and opening parts. A syncing item at 0.456 that is being opened ends in "syncing 46%,
  // opening".
  QStringList parts{item.project.lastOpened,
                    QString::number(resolution.width) + QStringLiteral(" × ") + QString::number(resolution.height),
                    aspectRatioLabel(resolution.width, resolution.height)};
  if (const auto text = badgeAccessibilityText(badge)) parts.append(*text);
  if (const auto lease = leaseAccessibilityText(item.project)) parts.append(*lease);
  if (item.isOpening) parts.append(QStringLiteral("opening"));
  return parts.join(QStringLiteral(", "));
}

QString hint(const ProjectItemInputs& item, const ProjectCloudBadge& badge) {
  // Being downloaded wins over the badge, so a project already here reads as one to open even
  // while its badge shows a transfer.
  if (item.project.isDownloaded()) return QStringLiteral("Opens this project");
  if (badge.kind == Kind::downloading) return QStringLiteral("Already downloading. Use Stop Downloading to cancel.");
  return QStringLiteral("Downloads this project to ") + PlatformText::thisComputer();
}

VornFoundation::Editor::ProjectSyncBadge syncBadge(const ProjectCloudBadge& badge) {
  using Sync = VornFoundation::Editor::ProjectSyncBadge;
  switch (badge.kind) {
    case Kind::syncing:
      // Progress is handed on as it came; the clamping and rounding in percent() apply to the
      // texts alone.
      return Sync::syncing(badge.progress);
    case Kind::downloading:
      return Sync::downloading(badge.progress);
    case Kind::local:
      return Sync::local();
    case Kind::synced:
      return Sync::synced();
    case Kind::offlinePending:
      return Sync::offlinePending();
    case Kind::overQuota:
      return Sync::overQuota();
    case Kind::failed:
      return Sync::failed();
    case Kind::notDownloaded:
      return Sync::notDownloaded();
    case Kind::downloadFailed:
      return Sync::downloadFailed();
  }
  return Sync::local();
}

VornFoundation::Editor::ProjectTone tone(Project::ProjectTone tone) {
  using Tone = VornFoundation::Editor::ProjectTone;
  switch (tone) {
    case Project::ProjectTone::vorn:
      return Tone::Vorn;
    case Project::ProjectTone::oak:
      return Tone::Oak;
    case Project::ProjectTone::ember:
      return Tone::Ember;
    case Project::ProjectTone::smoke:
      return Tone::Smoke;
    case Project::ProjectTone::grove:
      return Tone::Grove;
    case Project::ProjectTone::amber:
      return Tone::Amber;
  }
  return Tone::Vorn;
}

ProjectCardCloudContext cloudContext(const ProjectItemInputs& item, const ProjectCloudBadge& badge,
                                     const QString& prefix) {
  // The prefix tells apart views that show the same project, and the id tells apart the projects
  // within one view.
  const QString id = idText(item.project.id);
  ProjectCardCloudContext cloud;
  cloud.badge = syncBadge(badge);
  cloud.isCloudLinked = item.project.cloudLinkage.has_value();
  cloud.isServerHeldWithoutLink = item.isServerHeldWithoutLink;
  cloud.isAnotherAccounts = item.isAnotherAccounts;
  cloud.isDownloaded = item.project.isDownloaded();
  cloud.leaseHolderName = item.project.remote ? item.project.remote->leaseHolderName() : std::nullopt;
  cloud.routesMoveToUpgrade = item.routesMoveToCloudToUpgrade;
  cloud.moveToCloudAccessibilityIdentifier = prefix + QStringLiteral("move-to-cloud-") + id;
  cloud.deleteFromCloudAccessibilityIdentifier = prefix + QStringLiteral("delete-from-cloud-") + id;
  cloud.downloadAccessibilityIdentifier = prefix + QStringLiteral("download-") + id;
  cloud.onMoveToCloud = item.onMoveToCloud;
  cloud.onDeleteFromCloud = item.onDeleteFromCloud;
  cloud.onDownload = item.onDownload;
  cloud.onCancelDownload = item.onCancelDownload;
  return cloud;
}

QStringList actionNames(const ProjectItemInputs& item, const ProjectCardCloudContext& cloud) {
  QStringList names;
  // Cloud actions come first, in the order the context gives them; the local ones follow.
  for (const auto& action : cloud.accessibilityActions()) names.append(action.name);
  // Rename, reveal and delete are offered for a downloaded project only; otherwise the cloud
  // actions are the whole list.
  if (!item.project.isDownloaded()) return names;
  // A project of another account can be shown in the file manager but not renamed or deleted from
  // here.
  if (item.isAnotherAccounts) return names << revealActionName();
  names << renameActionName() << revealActionName() << deleteActionName();
  return names;
}

// True means the name was on offer, not that something ran: an action whose callback is empty
// still counts as handled.
bool performAction(const ProjectItemInputs& item, const ProjectCardCloudContext& cloud, const QString& name) {
  for (const auto& action : cloud.accessibilityActions()) {
    if (action.name == name) {
      if (action.perform) action.perform();
      return true;
    }
  }
  // Checked against the current list, so a name kept from an earlier state is refused. "Delete
  // Project" on another account's item returns false even when onDelete is set.
  if (!actionNames(item, cloud).contains(name)) return false;
  // A pointer keeps two cases apart: null for a name that is none of these, and a callback that is
  // known but empty.
  const std::function<void()>* local = name == renameActionName()   ? &item.onEdit
                                       : name == revealActionName() ? &item.onReveal
                                       : name == deleteActionName() ? &item.onDelete
                                                                    : nullptr;
  if (!local) return false;
  if (*local) (*local)();
  return true;
}

QString rowStatusText(const ProjectItemInputs& item, const ProjectCloudBadge& badge) {
  const QString separator = QStringLiteral(" · ");
  const std::optional<QString> holder = item.project.remote ? item.project.remote->leaseHolderName() : std::nullopt;
  const std::optional<QString> lease =
      holder ? std::optional<QString>(QStringLiteral("Open on ") + *holder) : std::nullopt;
  QString prefix;
  switch (badge.kind) {
    case Kind::syncing:
      prefix = QStringLiteral("Syncing %1%").arg(percent(badge.progress));
      break;
    case Kind::downloading:
      prefix = QStringLiteral("Downloading %1%").arg(percent(badge.progress));
      break;
    case Kind::local:
    case Kind::synced:
    case Kind::offlinePending:
      // In the quiet states the lease holder takes the place of the last-opened text. Transfers, a
      // full cloud and failures keep their own words and leave the holder out.
      prefix = lease.value_or(item.project.lastOpened);
      break;
    case Kind::overQuota:
      prefix = QStringLiteral("Cloud full");
      break;
    case Kind::failed:
      prefix = QStringLiteral("Sync failed");
      break;
    case Kind::notDownloaded:
      prefix = lease.value_or(QStringLiteral("In cloud"));
      break;
    case Kind::downloadFailed:
      prefix = QStringLiteral("Download failed");
      break;
  }
  return prefix + separator + resolutionText(item.project.resolution);
}

QColor rowStatusColor(const ProjectCloudBadge& badge) {
  switch (badge.kind) {
    case Kind::overQuota:
      return Palette::warning();
    case Kind::failed:
    case Kind::downloadFailed:
      return Palette::danger();
    default:
      return Palette::textSecondary();
  }
}

double openingAnimationSeconds(double effectsIntensity) {
  // The length grows with intensity but not below 0.05 s: 1.0 gives 0.15 s, while 0.2 would give
  // 0.03 s and is raised to 0.05 s. At 0.001 or less the result is nearly instant yet still above
  // zero.
  return effectsIntensity > 0.001 ? std::max(effectsIntensity * 0.15, 0.05) : 0.0001;
}

// Index 3 waits 0.135 s, index 7 and later 0.315 s, so a long list does not keep its last items
// waiting. A negative index counts as 0.
double entryDelaySeconds(int index) { return std::min(std::max(index, 0), 7) * 0.045; }

EntryLook entryLook(double visibility) {
  const double shown = std::clamp(visibility, 0.0, 1.0);
  // Halfway, at 0.5, the item has opacity 0.5, scale 0.95 and sits 5 points low; at 1 it has its
  // full size and place.
  return {shown, 0.9 + 0.1 * shown, 10.0 * (1.0 - shown)};
}

}  // namespace ProjectItemPresentation

ProjectThumbnailLoader defaultProjectThumbnailLoader() { return projectThumbnailLoader(nullptr); }

// The cache pointer is captured as it is, so a cache passed in must outlive the loader and its
// pending loads. Null is resolved through orShared at each decode.
ProjectThumbnailLoader projectThumbnailLoader(ImageThumbnailCache* thumbnails) {
  return [thumbnails](const ProjectStub& project, std::function<void(QImage)> done) {
    const auto decode = [thumbnails, done](const QUrl& url, const QUuid& id, const QString& version) {
      QObject* context = QCoreApplication::instance();
      thenOnMainThread(ImageThumbnailCache::orShared(thumbnails)
                           .thumbnail(url, id, version, ProjectItemPresentation::kThumbnailMaxPixels),
                       context, [done](const std::optional<QImage>& image) { done(image.value_or(QImage())); });
    };
    if (const auto request = project.thumbnailRequest()) {
      decode(request->url, project.id, request->sourceVersion);
      return;
    }
    if (const auto remote = project.remoteThumbnailURL()) {
      // The id and version are copied because the callback may run after the stub reference is
      // gone.
      const QUuid id = project.id;
      // The version is the path without host or query, so addresses that differ only in their
      // query share one version.
      const QString version = remote->path(QUrl::FullyDecoded);
      RemoteThumbnailCache::shared().localFile(*remote, id, [decode, done, id, version](std::optional<QString> file) {
        if (!file) {
          // No file still means an answer: the caller gets a null image rather than waiting
          // forever.
          done(QImage());
          return;
        }
        decode(QUrl::fromLocalFile(*file), id, version);
      });
      return;
    }
    // With neither source, the callback runs before the loader returns, so callers must have their
    // state ready before they call it.
    done(QImage());
  };
}

ProjectItemThumbnailTask::ProjectItemThumbnailTask(ProjectThumbnailLoader loader, QObject* parent)
    : QObject(parent), m_loader(std::move(loader)) {}

// May be called on every refresh of the item: an unchanged identity starts no new load. When the
// same project gets a new identity, the old picture stays until the new one arrives.
void ProjectItemThumbnailTask::update(const ProjectStub& project) {
  assertMainThread();
  // An item handed to another project starts without a picture rather than showing the previous one's.
  if (project.libraryID != m_libraryID) {
    m_libraryID = project.libraryID;
    if (!m_image.isNull()) {
      m_image = QImage();
      Q_EMIT imageChanged();
    }
  }
  const QString identity = project.thumbnailIdentity();
  if (identity == m_identity) return;
  m_identity = identity;
  // Identity and generation are set before the loader runs, since it may answer at once. If load 1
  // is pending when a new identity makes the generation 2, its answer still carries 1 and is
  // dropped.
  const quint64 generation = ++m_generation;
  if (!m_loader) return;
  QPointer<ProjectItemThumbnailTask> self(this);
  m_loader(project, [self, generation](QImage image) {
    // A load that a newer identity superseded, or whose item went away, changes nothing.
    if (!self || generation != self->m_generation) return;
    // A null image is taken over as well, so a failed load clears the earlier picture and is
    // announced like any other.
    self->m_image = std::move(image);
    Q_EMIT self->imageChanged();
  });
}

// The load itself is not stopped; the raised generation makes its answer stale. Clearing the
// identity lets a later update with the same non-empty identity load again, and the current
// picture stays.
void ProjectItemThumbnailTask::cancel() {
  ++m_generation;
  m_identity.clear();
}

}  // namespace vorn
