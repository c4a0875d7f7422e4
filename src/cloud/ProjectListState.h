#pragma once

#include "backend/records/CloudProjectRecords.h"
#include "cloud/ProjectCloudBadge.h"
#include "cloud/ProjectDownloadFailure.h"
#include "model/Project.h"
#include "model/ProjectResolution.h"
#include "storage/ProjectStub.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorn {

class ProjectsLibrary;

// The model behind the project browser: the local bundles as last listed, how the browser sorts and shows
// them, and the cloud trouble it must remember between refreshes (failed moves and downloads). The browser
// merges the local stubs with the account's cloud rows, filters and sorts them on every pass; the merged
// list is never stored. Main thread only; every setter notifies only on a change.
class ProjectListState : public QObject {
  Q_OBJECT

 public:
  enum class SortOrder { recent, name, created };
  enum class ViewMode { grid, list };

  using Done = std::function<void()>;
  using Listed = std::function<void(QList<ProjectStub>)>;

  // The steps the browser's start sequence and every reload run; injected so another creator (or a test)
  // supplies its own. Each calls its completion once, on the main thread.
  struct Actions {
    std::function<void(Done)> seedSampleProjectIfNeeded;
    std::function<void(Done)> seedDemoProjectIfNeeded;
    std::function<void(Listed)> listProjects;
  };

  // The browser's own actions over a projects library: seeding only makes sure the library exists, and the
  // listing is the library's scan of its known locations.
  static Actions libraryActions(ProjectsLibrary& library);

  // `library` creates and deletes projects; `initialProjects` is usually its cached listing.
  ProjectListState(Actions actions, ProjectsLibrary* library, QList<ProjectStub> initialProjects = {},
                   QObject* parent = nullptr);
  ~ProjectListState() override;

  const QList<ProjectStub>& projects() const { return m_projects; }
  bool isLoading() const { return m_isLoading; }
  SortOrder sortOrder() const { return m_sortOrder; }
  void setSortOrder(SortOrder order);
  ViewMode viewMode() const { return m_viewMode; }
  void setViewMode(ViewMode mode);
  const QSet<QUuid>& cloudPushFailureIDs() const { return m_cloudPushFailureIDs; }
  const QHash<QUuid, ProjectDownloadFailure>& downloadFailures() const { return m_downloadFailures; }
  bool hasStarted() const { return m_hasStarted; }

  // Seeds, reloads, seeds the demo and lists once more; runs once per state, later calls only complete.
  void start(Done done = {});
  // Lists the local bundles. Overlapping reloads may finish in any order: only the most recently started
  // one's result is applied, and isLoading stays true until the last one has finished.
  // `done` (of either) is called once, when the run has ended or when this state goes before it does: a caller
  // waiting for the list is never left waiting.
  void reload(Done done = {});

  // The local entries (with their cloud summary attached) followed by the cloud-only entries, unsorted.
  // `now` decides which leases have expired.
  static QList<ProjectStub> mergedProjects(const QList<ProjectStub>& local, const QList<CloudProjectDTO>& remote,
                                           const QString& deviceID, const QDateTime& now);
  // "<width>x<height>" with both sides whole numbers above 0; nothing otherwise.
  static std::optional<ProjectResolution> resolutionFromCloudText(const std::optional<QString>& text);
  static ProjectStub cloudOnlyStub(const RemoteProjectSummary& summary);

  // Keeps the names containing the trimmed search text (case-insensitive, accents significant) and sorts
  // them stably by the current order.
  QList<ProjectStub> filteredProjects(const QList<ProjectStub>& projects, const QString& searchText) const;
  bool sortsBefore(const ProjectStub& a, const ProjectStub& b) const;

  ProjectCloudBadge cloudBadge(const ProjectStub& stub, const CloudBadgeInputs& cloud, bool isOffline) const;

  void recordCloudPushFailure(const QUuid& id);
  void clearCloudPushFailure(const QUuid& id);
  // A cancelled download is not a failure and is not recorded.
  void recordDownloadFailure(const ProjectDownloadFailure& failure, const QUuid& id);
  void clearDownloadFailure(const QUuid& id);

  // Creates the bundle, imports the thumbnail when one is given, reloads and hands back the new stub; on a
  // failure the error text and no stub (after a thumbnail failure the bundle stays on disk and is listed).
  void createProject(const QString& name, Project::ProjectTone tone, const ProjectResolution& resolution,
                     const std::optional<QString>& thumbnailSource, const QUrl& bundleURL,
                     std::function<void(std::optional<ProjectStub>, QString error)> done);
  // Moves the bundle to the Trash and drops its entries without a reload; on a failure the list is untouched.
  void deleteProject(const QUrl& bundleURL, std::function<void(std::optional<QString> error)> done);

  // The cloud storage strip's text when the plan includes no cloud storage.
  static QString noCloudStorageMessage(qint64 bytesInCloud);

 Q_SIGNALS:
  void projectsChanged();
  void isLoadingChanged();
  void sortOrderChanged();
  void viewModeChanged();
  void cloudPushFailureIDsChanged();
  void downloadFailuresChanged();

 private:
  void setProjects(QList<ProjectStub> projects);
  void setLoading(bool loading);
  void setDownloadFailures(QHash<QUuid, ProjectDownloadFailure> failures);
  // A caller's completion, kept until answer() calls it, or until this state has gone.
  std::shared_ptr<Done> keepAnswer(Done done);
  void answer(const std::shared_ptr<Done>& kept);

  Actions m_actions;
  ProjectsLibrary* m_library = nullptr;
  QList<ProjectStub> m_projects;
  bool m_isLoading = false;
  SortOrder m_sortOrder = SortOrder::recent;
  ViewMode m_viewMode = ViewMode::grid;
  QSet<QUuid> m_cloudPushFailureIDs;
  bool m_hasStarted = false;
  QHash<QUuid, ProjectDownloadFailure> m_downloadFailures;
  // Listings started and not yet finished, and the number of the newest one; a listing applies its result
  // only when no newer one was started after it.
  int m_pendingListings = 0;
  quint64 m_latestListing = 0;
  // The completions of the runs not yet ended. Shared with the answer this state gives them once it has gone, when
  // every pointer to it already reads as gone.
  std::shared_ptr<std::vector<std::shared_ptr<Done>>> m_unanswered =
      std::make_shared<std::vector<std::shared_ptr<Done>>>();
};

}  // namespace vorn
