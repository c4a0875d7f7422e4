#pragma once

#include "cloud/ProjectCloudBadge.h"
#include "design/editor/ProjectCloudActions.h"
#include "design/editor/ProjectSyncBadge.h"
#include "storage/ProjectStub.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vorn {

class ImageThumbnailCache;

// What the project list hands each card and row: the project, its list state, where its cloud badge comes
// from and what its actions do. The item only reports gestures; the list acts on them.
struct ProjectItemInputs {
  ProjectStub project;
  bool isKeyboardFocused = false;
  bool isOpening = false;
  // Asked every time the item needs the badge; never cached.
  std::function<ProjectCloudBadge()> cloudBadgeSource;
  bool isServerHeldWithoutLink = false;
  // The project's link names another account than the one signed in.
  bool isAnotherAccounts = false;
  bool routesMoveToCloudToUpgrade = false;
  std::function<void()> onOpen;
  std::function<void()> onEdit;
  std::function<void()> onReveal;
  std::function<void()> onDelete;
  std::function<void()> onMoveToCloud;
  std::function<void()> onDeleteFromCloud;
  std::function<void()> onDownload;
  std::function<void()> onCancelDownload;

  ProjectCloudBadge badge() const { return cloudBadgeSource ? cloudBadgeSource() : ProjectCloudBadge{}; }
};

// The words and values the card and the row share.
namespace ProjectItemPresentation {

inline constexpr int kThumbnailMaxPixels = 768;

// The id as automation sees it: upper-case hexadecimal groups joined by hyphens.
QString idText(const QUuid& id);
// Progress × 100 rounded half away from zero; a value that is not finite counts as 0, and the result stays
// within 0 to 100.
int percent(double progress);
// "1920 × 1080 · 16:9".
QString resolutionText(const ProjectResolution& resolution);

std::optional<QString> badgeAccessibilityText(const ProjectCloudBadge& badge);
// "open on <holder>" while another device holds the project's lease.
std::optional<QString> leaseAccessibilityText(const ProjectStub& project);
QString label(const ProjectItemInputs& item);
QString value(const ProjectItemInputs& item, const ProjectCloudBadge& badge);
QString hint(const ProjectItemInputs& item, const ProjectCloudBadge& badge);

VornFoundation::Editor::ProjectSyncBadge syncBadge(const ProjectCloudBadge& badge);
VornFoundation::Editor::ProjectTone tone(Project::ProjectTone tone);
// The cloud controls' context; `prefix` is "project-card-" or "project-row-".
VornFoundation::Editor::ProjectCardCloudContext cloudContext(const ProjectItemInputs& item,
                                                             const ProjectCloudBadge& badge, const QString& prefix);

// The names of the item's accessibility actions after the default one (open): its cloud actions, then
// Rename Project, Reveal in Finder and Delete Project when the project has a local copy (only Reveal in Finder for
// another account's project, which is its owner's to change).
QStringList actionNames(const ProjectItemInputs& item, const VornFoundation::Editor::ProjectCardCloudContext& cloud);
// Runs the named action; false when the item offers none by that name.
bool performAction(const ProjectItemInputs& item, const VornFoundation::Editor::ProjectCardCloudContext& cloud,
                   const QString& name);

// The row's status line: the prefix chosen by the badge followed by the resolution text, and its colour.
QString rowStatusText(const ProjectItemInputs& item, const ProjectCloudBadge& badge);
QColor rowStatusColor(const ProjectCloudBadge& badge);

// How long the row takes to show or leave its opening state at an effects intensity.
double openingAnimationSeconds(double effectsIntensity);

// The staggered fade-in of items when the list appears: the delay of the item at `index`, and its look at
// `visibility` 0 (hidden) to 1 (shown).
inline constexpr double kEntryDurationSeconds = 0.22;
double entryDelaySeconds(int index);
struct EntryLook {
  double opacity = 1;
  double scale = 1;
  double offsetY = 0;
};
EntryLook entryLook(double visibility);

}  // namespace ProjectItemPresentation

// Loads a project's cover: the local thumbnail file through the image thumbnail cache, else a cloud-only
// project's remote thumbnail through the remote thumbnail cache, at most 768 pixels on its longer side.
// Calls back once on the main thread; a null image when there is none.
using ProjectThumbnailLoader = std::function<void(const ProjectStub& project, std::function<void(QImage)> done)>;
// Decodes through `thumbnails`, the application's cache; the process's cache when none is given (views built
// without an owner).
ProjectThumbnailLoader projectThumbnailLoader(ImageThumbnailCache* thumbnails);
ProjectThumbnailLoader defaultProjectThumbnailLoader();

// The item's thumbnail task: loads again exactly when the project's thumbnail identity changes, and drops a
// result whose load was superseded (or whose item went away) before it finished.
class ProjectItemThumbnailTask : public QObject {
  Q_OBJECT

 public:
  explicit ProjectItemThumbnailTask(ProjectThumbnailLoader loader, QObject* parent = nullptr);

  // Starts a load when the identity differs from the running or last one.
  void update(const ProjectStub& project);
  // Drops the running load; the next update starts again.
  void cancel();
  const QImage& image() const { return m_image; }
  const QString& identity() const { return m_identity; }

 Q_SIGNALS:
  void imageChanged();

 private:
  ProjectThumbnailLoader m_loader;
  ProjectStub::LibraryID m_libraryID;
  QString m_identity;
  quint64 m_generation = 0;
  QImage m_image;
};

}  // namespace vorn
