/*
 * Keeps the project browser's list in step with the local bundles and the account's cloud rows,
 * and turns both into entries, order and badges. Listings run asynchronously through injected
 * actions. Each one takes a number when it starts, and its result replaces the stored projects
 * only while that number is still the newest. Completions wait in a shared list, so that a run cut
 * short by this state's end still answers its caller. Merging, filtering and badge choice compute
 * from their arguments and the stored state without changing it. Creating a project ends in a
 * fresh listing, while deleting one edits the stored list directly.
 */
#include "cloud/ProjectListState.h"

#include "platform/ByteCountText.h"
#include "platform/FutureHandOff.h"
#include "platform/MainThread.h"
#include "storage/ProjectsLibrary.h"
#include "storage/StorageError.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QFuture>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QTimeZone>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace vorn {

namespace {

// The project list's name order: digits by value, case ignored, in the user's locale. Main thread only.
QCollator& projectNameCollator() {
  // Built on first use and then shared by sortsBefore and filteredProjects, so both order names by
  // the same rules. A locale change later in the run does not reach it.
  static QCollator collator = [] {
    // The C locale collates by code point, with neither numbers nor case folding; English stands in for it.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator made(locale);
    // With numeric mode "Scene 2" comes before "Scene 10"; by plain characters the 1 would put
    // "Scene 10" first.
    made.setNumericMode(true);
    made.setCaseSensitivity(Qt::CaseInsensitive);
    return made;
  }();
  return collator;
}

// Rethrows the stored exception to find its type, so `error` must not be null. Callers read an
// empty text as success, which is why an exception of an unknown type still gets words of its own.
QString listErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const StorageError& storageError) {
    return storageError.description();
  } catch (const std::exception& other) {
    return QString::fromUtf8(other.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

// Runs `onDone` on the context's thread with the future's error text, empty on success.
template <typename T, typename OnDone>
void whenListFutureEnds(QFuture<T> future, QObject* context, OnDone onDone) {
  thenOnMainThread(future, context, [onDone = std::move(onDone)](QFuture<T> finished) mutable {
    try {
      if constexpr (std::is_void_v<T>) {
        // A void future has no result to fetch, but waitForFinished still rethrows an exception
        // stored in it, so a failure reaches the catch below just as it does from result().
        finished.waitForFinished();
        onDone(QString());
      } else {
        onDone(finished.result(), QString());
      }
    } catch (...) {
      if constexpr (std::is_void_v<T>) {
        onDone(listErrorText(std::current_exception()));
      } else {
        // A failed future has no value, so a default-constructed one takes its place and the
        // callback keeps one signature. T must therefore be default constructible, and the error
        // text is what tells the two outcomes apart.
        onDone(T(), listErrorText(std::current_exception()));
      }
    }
  });
}

// The date text of cloud-only entries. Like one date formatter made on first use, it keeps the locale and time
// zone of that moment, which also spares a time zone lookup per entry on every pass of the list.
QString cloudEntryDateText(const QDateTime& date) {
  static const QTimeZone zone = QTimeZone::systemTimeZone();
  static const QLocale locale;
  static const QString pattern = QStringLiteral("MMM dd");
  // The instant is moved to the local zone before formatting, so the day shown is the user's day.
  // In an English locale the fifth of March reads "MAR 05".
  return locale.toString(date.toTimeZone(zone), pattern).toUpper();
}

// The match is exact and case-sensitive: "oak" gives a tone, "Oak" or an unknown word gives
// nothing. cloudOnlyStub then falls back to its default tone.
std::optional<Project::ProjectTone> toneFromCloudText(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  static const std::pair<const char*, Project::ProjectTone> kTones[] = {
      {"vorn", Project::ProjectTone::vorn},   {"oak", Project::ProjectTone::oak},
      {"ember", Project::ProjectTone::ember}, {"smoke", Project::ProjectTone::smoke},
      {"grove", Project::ProjectTone::grove}, {"amber", Project::ProjectTone::amber}};
  for (const auto& [name, tone] : kTones) {
    if (*text == QLatin1String(name)) return tone;
  }
  return std::nullopt;
}

// Copies a cloud row into the form a stub carries. Resolution and tone arrive as text and stay
// empty when they cannot be read, so one odd value does not cost the whole row. `now` comes from
// the caller, which lets every row of one merge be judged against the same moment.
RemoteProjectSummary summaryOfCloudRow(const CloudProjectDTO& row, const QString& deviceID, const QDateTime& now) {
  RemoteProjectSummary summary;
  summary.projectID = row.id;
  summary.name = row.name;
  summary.bytesUsed = row.bytesUsed;
  summary.headRevisionID = row.headRevisionId;
  summary.updatedAt = row.updatedAt;
  summary.thumbnailURL = row.thumbnailUrl;
  summary.shortID = row.shortId;
  summary.resolution = ProjectListState::resolutionFromCloudText(row.resolution);
  summary.tone = toneFromCloudText(row.tone);
  // An expired lease, or one this device holds, is nothing the list has to show.
  if (row.leaseDeviceId && row.leaseExpiresAt && *row.leaseExpiresAt > now && *row.leaseDeviceId != deviceID) {
    summary.lease =
        ProjectLeaseHolder{*row.leaseDeviceId, row.leaseDeviceName.value_or(QString()), *row.leaseExpiresAt};
  }
  return summary;
}

// Calls a kept completion unless it has been called already.
void answerListingCaller(ProjectListState::Done& kept) {
  // The completion is taken out of `kept` before it runs. If it leads back here, for example by
  // destroying the state, the second call finds an empty function and does nothing. An empty
  // completion is skipped as well.
  if (ProjectListState::Done done = std::exchange(kept, {})) done();
}

}  // namespace

ProjectListState::Actions ProjectListState::libraryActions(ProjectsLibrary& library) {
  QPointer<ProjectsLibrary> guarded(&library);
  Actions actions;
  // There is nothing to seed here, so the completion runs at once, inside the call. start()
  // therefore gets through these steps without waiting.
  actions.seedSampleProjectIfNeeded = [](Done done) { done(); };
  actions.seedDemoProjectIfNeeded = actions.seedSampleProjectIfNeeded;
  actions.listProjects = [guarded](Listed listed) {
    // The actions can outlive the library. Once it has gone the listing is empty, and the
    // completion still runs, so a reload can finish and lower its pending count.
    if (!guarded) {
      listed({});
      return;
    }
    whenListFutureEnds(guarded->knownProjectLocations(), guarded.data(),
                       [listed](QList<ProjectStub> stubs, const QString&) { listed(std::move(stubs)); });
  };
  return actions;
}

ProjectListState::ProjectListState(Actions actions, ProjectsLibrary* library, QList<ProjectStub> initialProjects,
                                   QObject* parent)
    : QObject(parent), m_actions(std::move(actions)), m_library(library), m_projects(std::move(initialProjects)) {
  // A run that has not ended when this state goes answers then: its listing may never come back (its library went
  // too), and a caller waiting for it (a move to the cloud reading the list again) would wait for good.
  connect(this, &QObject::destroyed, [unanswered = m_unanswered] {
    // By the time QObject emits destroyed, this class's members no longer exist, so the lambda
    // holds its own share of the list and never touches `this`. The list is emptied before the
    // first completion runs, so nothing a completion does can disturb the loop.
    for (const std::shared_ptr<Done>& kept : std::exchange(*unanswered, {})) answerListingCaller(*kept);
  });
  // A link the cloud side changed in the library's listing (a project deleted elsewhere and unlinked here, a push
  // that linked one) shows at once, without a listing of its own.
  if (m_library) {
    connect(m_library, &ProjectsLibrary::cachedProjectStubsChanged, this, [this] {
      QHash<QUuid, const ProjectStub*> cachedByID;
      for (const ProjectStub& cached : m_library->cachedProjectStubs()) cachedByID.insert(cached.id, &cached);
      QList<ProjectStub> projects = m_projects;
      for (ProjectStub& stub : projects) {
        const ProjectStub* cached = cachedByID.value(stub.id);
        // Only the cloud link is taken over; name, dates and the rest wait for a real listing. Two
        // bundles can carry the same project id, so the libraryID must match too, or one copy's
        // link would appear on the other.
        if (cached && cached->libraryID == stub.libraryID) stub.cloudLinkage = cached->cloudLinkage;
      }
      // When no link differed, the edited copy equals the stored list and setProjects emits
      // nothing.
      setProjects(std::move(projects));
    });
  }
}

// The run and the list of unanswered completions share one object. Whichever comes first, the end
// of the run or the end of this state, empties it for both.
std::shared_ptr<ProjectListState::Done> ProjectListState::keepAnswer(Done done) {
  auto kept = std::make_shared<Done>(std::move(done));
  m_unanswered->push_back(kept);
  return kept;
}

void ProjectListState::answer(const std::shared_ptr<Done>& kept) {
  // The entry leaves the list before the completion runs, because that completion may destroy this
  // state. Nothing here touches a member after the call.
  std::erase(*m_unanswered, kept);
  answerListingCaller(*kept);
}

ProjectListState::~ProjectListState() = default;

// Takes a full replacement list, so callers edit a copy and hand it over. The new value is stored
// before the signal goes out, and a slot reading projects() sees it.
void ProjectListState::setProjects(QList<ProjectStub> projects) {
  if (projects == m_projects) return;
  m_projects = std::move(projects);
  Q_EMIT projectsChanged();
}

void ProjectListState::setLoading(bool loading) {
  if (loading == m_isLoading) return;
  m_isLoading = loading;
  Q_EMIT isLoadingChanged();
}

void ProjectListState::setSortOrder(SortOrder order) {
  if (order == m_sortOrder) return;
  m_sortOrder = order;
  Q_EMIT sortOrderChanged();
}

void ProjectListState::setViewMode(ViewMode mode) {
  if (mode == m_viewMode) return;
  m_viewMode = mode;
  Q_EMIT viewModeChanged();
}

void ProjectListState::setDownloadFailures(QHash<QUuid, ProjectDownloadFailure> failures) {
  if (failures == m_downloadFailures) return;
  m_downloadFailures = std::move(failures);
  Q_EMIT downloadFailuresChanged();
}

void ProjectListState::start(Done done) {
  assertMainThread();
  if (m_hasStarted) {
    if (done) done();
    return;
  }
  // Set before the first step, so a second start() during the run completes at once instead of
  // seeding again. That early completion does not mean the list is ready.
  m_hasStarted = true;
  QPointer<ProjectListState> self(this);
  // Each step's `self` may be gone: the state answered `done` as it went.
  const std::shared_ptr<Done> kept = keepAnswer(std::move(done));
  m_actions.seedSampleProjectIfNeeded([self, kept] {
    if (!self) return;
    // The reload keeps its own completion beside `kept`. If this state goes during it, both are
    // called: this lambda finds `self` gone and returns, and `kept` answers the caller.
    self->reload([self, kept] {
      if (!self) return;
      self->m_actions.seedDemoProjectIfNeeded([self, kept] {
        if (!self) return;
        // This last listing takes a number like a reload, which also outdates any listing still
        // under way. It does not count as pending, so it neither sets isLoading nor holds it up.
        const quint64 ticket = ++self->m_latestListing;
        self->m_actions.listProjects([self, kept, ticket](QList<ProjectStub> stubs) {
          if (!self) return;
          // A reload started meanwhile lists later than this one did; its result stands.
          if (ticket == self->m_latestListing) self->setProjects(std::move(stubs));
          self->answer(kept);
        });
      });
    });
  });
}

void ProjectListState::reload(Done done) {
  assertMainThread();
  // With two overlapping reloads, numbered 1 and 2, suppose the second returns first. Its result
  // is applied and the pending count drops to 1. When the first returns, 1 is no longer the newest
  // number, so its stubs are dropped, but the count reaches 0, loading ends and its caller is
  // answered.
  const quint64 ticket = ++m_latestListing;
  ++m_pendingListings;
  setLoading(true);
  QPointer<ProjectListState> self(this);
  const std::shared_ptr<Done> kept = keepAnswer(std::move(done));
  m_actions.listProjects([self, kept, ticket](QList<ProjectStub> stubs) {
    if (!self) return;
    if (ticket == self->m_latestListing) self->setProjects(std::move(stubs));
    // The count drops for outdated listings too, or isLoading would stay true. The projects are
    // set first and the caller is answered last, so the caller finds the list and the loading flag
    // already up to date.
    if (--self->m_pendingListings == 0) self->setLoading(false);
    self->answer(kept);
  });
}

std::optional<ProjectResolution> ProjectListState::resolutionFromCloudText(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  // Empty parts are kept so that malformed text fails: "1920x1080" gives two numbers, "1920x"
  // leaves an empty piece that does not parse, and "1920x1080x2" has three pieces.
  const QStringList pieces = text->split(QLatin1Char('x'), Qt::KeepEmptyParts);
  if (pieces.size() != 2) return std::nullopt;
  bool widthOK = false;
  bool heightOK = false;
  const qint64 width = pieces[0].toLongLong(&widthOK);
  const qint64 height = pieces[1].toLongLong(&heightOK);
  if (!widthOK || !heightOK || width <= 0 || height <= 0) return std::nullopt;
  return ProjectResolution{width, height};
}

// Builds an entry for a project that has no bundle here, so its libraryID is made without a
// location. The cloud row offers a single date, which serves as both creation and modification
// date, and these entries therefore sort by their last update in either date order.
ProjectStub ProjectListState::cloudOnlyStub(const RemoteProjectSummary& summary) {
  ProjectStub stub;
  stub.id = summary.projectID;
  stub.libraryID = ProjectStub::LibraryID::make(summary.projectID, std::nullopt);
  stub.name = summary.name;
  stub.shortID = summary.shortID.value_or(QString());
  stub.lastOpened = cloudEntryDateText(summary.updatedAt);
  stub.createdAt = summary.updatedAt;
  stub.modifiedAt = summary.updatedAt;
  stub.tone = summary.tone.value_or(Project::ProjectTone::vorn);
  // A missing or unreadable size falls back to 1920 by 1080, because the stub needs some
  // resolution. The summary stored in `remote` keeps the empty value.
  stub.resolution = summary.resolution.value_or(ProjectResolution{1920, 1080});
  stub.remote = summary;
  return stub;
}

QList<ProjectStub> ProjectListState::mergedProjects(const QList<ProjectStub>& local,
                                                    const QList<CloudProjectDTO>& remote, const QString& deviceID,
                                                    const QDateTime& now) {
  QHash<QUuid, RemoteProjectSummary> summaries;
  // The hash has no order of its own, so this list remembers the order in which the rows arrived.
  QList<QUuid> order;
  summaries.reserve(remote.size());
  for (const CloudProjectDTO& row : remote) {
    // Deleted rows are left out, and the first row wins when an id repeats, so `order` holds each
    // id once.
    if (row.deletedAt || summaries.contains(row.id)) continue;
    summaries.insert(row.id, summaryOfCloudRow(row, deviceID, now));
    order.append(row.id);
  }

  QList<ProjectStub> merged;
  merged.reserve(local.size() + order.size());
  QSet<QUuid> localIDs;
  localIDs.reserve(local.size());
  for (const ProjectStub& stub : local) {
    localIDs.insert(stub.id);
    ProjectStub entry = stub;
    if (!summaries.isEmpty()) {
      const auto found = summaries.constFind(stub.id);
      // A local entry takes its summary even when the cloud copy has no head revision yet; that
      // condition applies only to the cloud-only entries below.
      if (found != summaries.constEnd()) entry.remote = *found;
    }
    merged.append(std::move(entry));
  }
  for (const QUuid& id : order) {
    // A project with a local bundle is already in the list with its summary attached, and a second
    // entry would show it twice.
    if (localIDs.contains(id)) continue;
    const RemoteProjectSummary& summary = summaries[id];
    // A reserved cloud copy that never received an upload has nothing to download yet.
    if (!summary.headRevisionID) continue;
    merged.append(cloudOnlyStub(summary));
  }
  return merged;
}

// Strict order, false for equal entries. Both date orders put the newest first and fall back to
// the name when the dates are equal.
bool ProjectListState::sortsBefore(const ProjectStub& a, const ProjectStub& b) const {
  const auto byName = [&] { return projectNameCollator().compare(a.name, b.name) < 0; };
  switch (m_sortOrder) {
    case SortOrder::name:
      return byName();
    case SortOrder::recent:
      return a.modifiedAt == b.modifiedAt ? byName() : a.modifiedAt > b.modifiedAt;
    case SortOrder::created:
      return a.createdAt == b.createdAt ? byName() : a.createdAt > b.createdAt;
  }
  return false;
}

QList<ProjectStub> ProjectListState::filteredProjects(const QList<ProjectStub>& projects,
                                                      const QString& searchText) const {
  // A search of nothing but spaces trims to an empty text and keeps every project.
  const QString needle = searchText.trimmed();
  // One collation key per name instead of collating both names at every comparison, and indices instead of
  // stubs while sorting, so each kept stub is copied once; the order is that of sortsBefore.
  struct Keyed {
    qsizetype index;
    qint64 date;
    QCollatorSortKey key;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(projects.size());
  QCollator& collator = projectNameCollator();
  for (qsizetype i = 0; i < projects.size(); ++i) {
    const ProjectStub& stub = projects[i];
    if (!needle.isEmpty() && !stub.name.contains(needle, Qt::CaseInsensitive)) continue;
    // Dates compare as instants; as milliseconds they cost nothing per comparison.
    const QDateTime& date = m_sortOrder == SortOrder::created ? stub.createdAt : stub.modifiedAt;
    // In name order every date is 0, so the comparison below falls through to the name key. An
    // invalid date also counts as 0, the start of 1970, and sorts after any later date.
    keyed.push_back({i, m_sortOrder == SortOrder::name || !date.isValid() ? 0 : date.toMSecsSinceEpoch(),
                     collator.sortKey(stub.name)});
  }
  // Take b at 300, a at 100 and c at 300: the result is b, c, a, since the later date goes first
  // and the name settles the tie. Entries equal in both keep their incoming order, so in a merged
  // list the local one stays ahead.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.date != b.date) return a.date > b.date;
    return a.key.compare(b.key) < 0;
  });
  QList<ProjectStub> sorted;
  sorted.reserve(static_cast<qsizetype>(keyed.size()));
  for (const Keyed& entry : keyed) sorted.append(projects[entry.index]);
  return sorted;
}

// The first matching case wins, so the order of the checks is the priority. A running move hides
// an earlier push failure, and a push failure hides a running download. Storage and connection
// matter only for a linked project that none of the earlier cases claimed.
ProjectCloudBadge ProjectListState::cloudBadge(const ProjectStub& stub, const CloudBadgeInputs& cloud,
                                               bool isOffline) const {
  using Kind = ProjectCloudBadge::Kind;
  if (!cloud.moveProgress.isEmpty()) {
    const auto moving = cloud.moveProgress.constFind(stub.id);
    if (moving != cloud.moveProgress.constEnd()) return ProjectCloudBadge::of(Kind::syncing, *moving);
  }
  if (m_cloudPushFailureIDs.contains(stub.id)) return ProjectCloudBadge::of(Kind::failed);
  if (!cloud.downloadProgress.isEmpty()) {
    const auto downloading = cloud.downloadProgress.constFind(stub.id);
    if (downloading != cloud.downloadProgress.constEnd()) return ProjectCloudBadge::of(Kind::downloading, *downloading);
  }
  if (!stub.isDownloaded()) {
    // The remembered failure is checked before the plain cloud state; otherwise a failed download
    // would look like one never tried. Once a bundle is on disk, an old failure no longer shows.
    if (m_downloadFailures.contains(stub.id)) return ProjectCloudBadge::of(Kind::downloadFailed);
    if (stub.remote) return ProjectCloudBadge::of(Kind::notDownloaded);
  }
  if (!stub.cloudLinkage) return ProjectCloudBadge::of(Kind::local);
  if (!isOffline) {
    // Full means used up to the limit or beyond: with a limit of 100 bytes, 100 used is over quota
    // and 99 is synced. A limit below 1 counts as full whatever is used, and with no limit known
    // the project shows as synced.
    const bool full =
        cloud.storageLimitBytes && (*cloud.storageLimitBytes < 1 || *cloud.storageLimitBytes <= cloud.accountBytesUsed);
    return ProjectCloudBadge::of(full ? Kind::overQuota : Kind::synced);
  }
  // Offline, only the local record can tell. The project counts as synced when the last push
  // carried exactly the present modification date; any difference, or no push yet, shows it as
  // pending.
  const bool pushed =
      stub.cloudLinkage->lastPushedModifiedAt && *stub.cloudLinkage->lastPushedModifiedAt == stub.modifiedAt;
  return ProjectCloudBadge::of(pushed ? Kind::synced : Kind::offlinePending);
}

// The id stays in the set across listings until clearCloudPushFailure removes it, and cloudBadge
// shows the project as failed for that long unless a move is running.
void ProjectListState::recordCloudPushFailure(const QUuid& id) {
  m_cloudPushFailureIDs.insert(id);
  Q_EMIT cloudPushFailureIDsChanged();
}

void ProjectListState::clearCloudPushFailure(const QUuid& id) {
  m_cloudPushFailureIDs.remove(id);
  Q_EMIT cloudPushFailureIDsChanged();
}

void ProjectListState::recordDownloadFailure(const ProjectDownloadFailure& failure, const QUuid& id) {
  // Returning here leaves an earlier failure of the same project in place.
  if (failure.kind == ProjectDownloadFailure::Kind::cancelled) return;
  QHash<QUuid, ProjectDownloadFailure> failures = m_downloadFailures;
  // A newer failure replaces the project's previous one. If the two are equal, setDownloadFailures
  // sees no change and stays silent.
  failures.insert(id, failure);
  setDownloadFailures(std::move(failures));
}

void ProjectListState::clearDownloadFailure(const QUuid& id) {
  if (!m_downloadFailures.contains(id)) return;
  QHash<QUuid, ProjectDownloadFailure> failures = m_downloadFailures;
  failures.remove(id);
  setDownloadFailures(std::move(failures));
}

// Runs in steps: create the bundle, import the thumbnail if one was given, reload, then call
// `done`. Without a library `done` is called before this method returns.
void ProjectListState::createProject(const QString& name, Project::ProjectTone tone,
                                     const ProjectResolution& resolution, const std::optional<QString>& thumbnailSource,
                                     const QUrl& bundleURL,
                                     std::function<void(std::optional<ProjectStub>, QString error)> done) {
  assertMainThread();
  if (!m_library) {
    done(std::nullopt, QStringLiteral("No projects library"));
    return;
  }
  QPointer<ProjectListState> self(this);
  // The stub is built from the created project rather than looked up in the listing, so the caller
  // gets it even if the reload's result is outdated by a newer one or this state goes first.
  const auto finish = [self, tone, thumbnailSource, bundleURL, done](const Project& project) {
    ProjectStub stub;
    stub.id = project.id;
    stub.libraryID = ProjectStub::LibraryID::make(project.id, bundleURL);
    stub.name = project.name;
    stub.shortID = project.shortID;
    stub.lastOpened = projectListDateText(project.modifiedAt);
    stub.createdAt = project.createdAt;
    stub.modifiedAt = project.modifiedAt;
    stub.tone = tone;
    stub.resolution = project.resolution;
    stub.url = bundleURL;
    if (thumbnailSource) {
      QUrl thumbnail = bundleURL;
      // The thumbnail lies inside the bundle, so a bundle at /p/a gives /p/a/thumbnail.jpg.
      thumbnail.setPath(bundleURL.path() + QStringLiteral("/thumbnail.jpg"));
      stub.thumbnailURL = thumbnail;
    }
    if (!self) {
      done(stub, QString());
      return;
    }
    self->reload([stub, done] { done(stub, QString()); });
  };
  whenListFutureEnds(m_library->createProject(bundleURL, name, tone, resolution), this,
                     [self, thumbnailSource, bundleURL, done, finish](const Project& project, const QString& error) {
                       if (!error.isEmpty()) {
                         done(std::nullopt, error);
                         return;
                       }
                       if (!thumbnailSource || !self || !self->m_library) {
                         finish(project);
                         return;
                       }
                       whenListFutureEnds(
                           self->m_library->replaceThumbnail(bundleURL, *thumbnailSource), self.data(),
                           [self, project, done, finish](const QString& thumbnailError) {
                             if (!thumbnailError.isEmpty()) {
                               // The bundle exists by now: list it, or it lies on disk unseen.
                               if (!self) return done(std::nullopt, thumbnailError);
                               self->reload([done, thumbnailError] { done(std::nullopt, thumbnailError); });
                               return;
                             }
                             finish(project);
                           });
                     });
}

void ProjectListState::deleteProject(const QUrl& bundleURL, std::function<void(std::optional<QString> error)> done) {
  assertMainThread();
  if (!m_library) {
    done(QStringLiteral("No projects library"));
    return;
  }
  QPointer<ProjectListState> self(this);
  whenListFutureEnds(m_library->deleteProject(bundleURL), this, [self, bundleURL, done](const QString& error) {
    if (!error.isEmpty()) {
      done(error);
      return;
    }
    if (self) {
      QList<ProjectStub> kept = self->m_projects;
      // Matches by location, not by project id, so another bundle with the same id keeps its
      // entry.
      kept.removeIf([&bundleURL](const ProjectStub& stub) { return stub.url == bundleURL; });
      self->setProjects(std::move(kept));
    }
    done(std::nullopt);
  });
}

QString ProjectListState::noCloudStorageMessage(qint64 bytesInCloud) {
  // Zero and negative counts both read as nothing stored.
  if (bytesInCloud < 1) {
    return QStringLiteral("Nothing in the cloud yet. Move a project from its card menu to keep a copy on the server.");
  }
  return byteCountText(bytesInCloud) +
         QStringLiteral(" is still in the cloud, but your plan reports no cloud storage. ") +
         QStringLiteral(
             "Nothing was deleted — add storage to resume syncing, or make projects local to free the space.");
}

}  // namespace vorn
