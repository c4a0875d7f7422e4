#include "editor/EditorState.h"

#include "cloud/CloudProjectsService.h"
#include "cloud/SchedulerAwait.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorPlayback.h"
#include "platform/FreedMemory.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/UserFacingMessage.h"
#include "storage/BundleFiles.h"
#include "storage/BundleLock.h"
#include "storage/ProjectDocumentIO.h"

#include <QFileInfo>
#include <QRectF>

#include <algorithm>
#include <exception>
#include <memory>

namespace vorn {

namespace {

// After the hydration cooldown, when a project's first pictures are made and memory is at rest again.
constexpr std::chrono::milliseconds kLoadSettledAfterHydration{8000};

QString describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

EditorState::BundleContents resolved(const ProjectDocumentIO::MigrationSnapshot& snapshot, const QString& bundlePath) {
  // The projects library made the locations of the document it opened live already.
  Project project = snapshot.liveProject ? *snapshot.liveProject
                                         : ProjectDocumentIO::resolvingAssetURLs(snapshot.project, bundlePath);
  EditorState::BundleContents contents{std::move(project), snapshot.cloudLinkage, snapshot.repairs};
  contents.assetsFolderBlocked = BundleFiles::assetsFolderIsBlocked(bundlePath);
  return contents;
}

// Freeing what a large project's open read (its text and the project as decoded) takes a good part of a frame: the
// load does not wait for it, and it is left for the hand-back of freed memory once the project has settled.
void freeAside(std::optional<ProjectDocumentIO::ReadDocument>& opened) {
  constexpr qsizetype kFreedAsideFrom = 4 * 1024 * 1024;
  if (opened && opened->bytes.size() >= kFreedAsideFrom) {
    keepUntilReleased(std::make_shared<ProjectDocumentIO::ReadDocument>(std::move(*opened)));
    opened.reset();
    return;
  }
  opened.reset();
}

}  // namespace

// A background read of a bundle, carried back to the main thread: begun by the load, or while the editor waits
// before its first load, which then takes it.
struct EditorState::BundleRead {
  QString bundlePath;
  std::optional<BundleContents> contents;
  std::exception_ptr error;
  // Set on the main thread once the read has come back; `then` runs then, once.
  bool done = false;
  std::function<void(BundleRead&)> then;
};

EditorState::BundleContents EditorState::readProjectBundle(const QString& bundlePath,
                                                           const ProjectDocumentIO::ReadDocument* opened,
                                                           const std::optional<std::optional<QString>>& opener) {
  ProjectDocumentIO::ReadDocument firstRead;
  const ProjectDocumentIO::MigrationSnapshot first =
      ProjectDocumentIO::readMigrationSnapshot(bundlePath, opened, &firstRead);
  if (!first.needsPathMigration && !first.needsBaseRevisionRepair) {
    BundleContents contents = resolved(first, bundlePath);
    contents.heldAsRead = !first.needsListingRepair && first.repairs.isEmpty();
    return contents;
  }
  // Another account's bundle, or one whose owner is not known yet: migrated in memory, never on its disk.
  if (opener && first.cloudLinkage && !first.cloudLinkage->isOwnedBy(*opener)) return resolved(first, bundlePath);
  std::unique_ptr<BundleLock> lock;
  try {
    lock = BundleLock::acquire(bundlePath, BundleLock::MissingFolder::refuse);
  } catch (...) {
    // Another writer has the bundle: open it as read and leave the rewrite to a later opening.
    return resolved(first, bundlePath);
  }
  ProjectDocumentIO::MigrationSnapshot second;
  try {
    // The same bytes are not decoded twice.
    second = ProjectDocumentIO::readMigrationSnapshot(bundlePath, &firstRead);
  } catch (...) {
    lock->release();
    throw;
  }
  if (second.needsPathMigration || second.needsBaseRevisionRepair) {
    try {
      ProjectDocumentIO::write(second.project, bundlePath);
    } catch (...) {
      // The migrated project is used in memory and reaches the bundle with the next save.
    }
  }
  lock->release();
  return resolved(second, bundlePath);
}

std::optional<EditorState::BundleContents> EditorState::reloadBundle(const QString& bundlePath) {
  try {
    return readProjectBundle(bundlePath);
  } catch (...) {
    return std::nullopt;
  }
}

bool EditorState::loadIsCurrent(std::uint64_t loadID) const {
  return loadID == m_loadID && !m_isClosed && m_isLoadingProject;
}

void EditorState::startInitialLoad() {
  assertMainThread();
  if (m_isClosed || !m_isLoadingProject || !m_projectPath) return;
  if (m_initialLoadDelay.isPending()) return;
  startWait(&EditorState::m_initialLoadDelay, kInitialLoadDelay, [](EditorState& editor) {
    if (editor.m_isClosed || !editor.m_isLoadingProject) return;
    editor.loadProject(*editor.m_projectPath);
  });
  lookAtOpening(*m_projectPath);
  readAhead(*m_projectPath);
}

void EditorState::lookAtOpening(const QString& bundlePath) {
  if (!m_env.openingTimeline) return;
  QPointer<EditorState> self(this);
  m_env.openingTimeline(bundlePath, [self](std::optional<OpeningTimeline> opening) {
    if (!self || !opening || self->m_isClosed || !self->m_isLoadingProject || self->m_hasWholeOpeningTimeline) {
      return;
    }
    self->openingTimelineDidArrive(*opening);
  });
}

void EditorState::openingTimelineDidArrive(const OpeningTimeline& opening) {
  // A bundle whose cloud copy the load may pull in its place shows nothing of what was read before the load has
  // opened it; any other opens what the open read, and its picture shows at once, in the section the load chooses
  // (which the load then remembers).
  const bool held = opening.cloudLinked && m_cloudLink->pullsOnOpen();
  if (!held && opening.holdsClips && m_shouldResolveWorkspaceSectionAfterLoad &&
      m_activeSection != EditorSection::editor) {
    const EditorSection old = m_activeSection;
    m_activeSection = EditorSection::editor;
    m_sectionChosenByLoad = true;
    Q_EMIT activeSectionChanged();
    m_sectionChosenByLoad = false;
    cancelChromaKeyEyedropper();
    m_playback->soloProgramClip(std::nullopt);
    m_playback->soloProgramMedia(std::nullopt);
    setFullscreenPreviewCardID(std::nullopt);
    m_sectionChosenByOpening = old != m_activeSection;
  }
  if (!held && opening.holdsClips) m_openingPictureAhead = true;
  m_playback->showOpeningLook(opening.timeline, opening.assets, opening.seconds, held);
}

void EditorState::readAhead(const QString& bundlePath) {
  // The wait before the first load leaves the main thread to the editor's entrance; the bundle is read meanwhile,
  // once any read that opens it has ended, and the player starts on the picture at the playhead. The load then
  // finds both under way.
  QPointer<EditorState> self(this);
  const std::uint64_t loadID = m_loadID;
  const auto start = [self, bundlePath, loadID] {
    if (!self || self->m_isClosed || !self->m_isLoadingProject || self->m_loadID != loadID || self->m_readAhead) {
      return;
    }
    std::shared_ptr<BundleRead> read = self->startBundleRead(bundlePath);
    self->m_readAhead = read;
    read->then = [self](BundleRead& done) {
      if (self && self->m_readAhead.get() == &done) self->readAheadDidFinish(done);
    };
  };
  if (m_env.afterOpening) {
    m_env.afterOpening(bundlePath, start);
  } else {
    start();
  }
}

void EditorState::readAheadDidFinish(const BundleRead& read) {
  if (m_isClosed || !m_isLoadingProject || !read.contents) return;
  m_hasWholeOpeningTimeline = true;
  // The files as the loaded project's assets will name them.
  QHash<QUuid, std::optional<QUrl>> assetURLs;
  assetURLs.reserve(read.contents->project.assets.size());
  for (const Asset& asset : read.contents->project.assets) assetURLs.insert(asset.id, asset.url);
  m_playback->prepareOpening(read.contents->project.timeline, std::move(assetURLs));
}

std::shared_ptr<EditorState::BundleRead> EditorState::startBundleRead(const QString& bundlePath) {
  auto read = std::make_shared<BundleRead>();
  read->bundlePath = bundlePath;
  auto opened = std::make_shared<std::optional<ProjectDocumentIO::ReadDocument>>(
      m_env.openedDocument ? m_env.openedDocument(bundlePath) : std::nullopt);
  const std::optional<QString> opener = m_cloudLink->currentAccountID();
  m_env.scheduler->runInBackground(
      [read, bundlePath, opened, opener] {
        try {
          read->contents = readProjectBundle(bundlePath, *opened ? &**opened : nullptr, opener);
          freeAside(*opened);
        } catch (...) {
          read->error = std::current_exception();
        }
      },
      [read] {
        read->done = true;
        if (std::function<void(BundleRead&)> then = std::exchange(read->then, {})) then(*read);
      });
  return read;
}

void EditorState::retryProjectLoad() {
  assertMainThread();
  if (m_isClosed || !m_projectLoadErrorMessage || m_isLoadingProject || !m_projectPath) return;
  setProjectLoadErrorMessage(std::nullopt);
  setIsLoadingProject(true);
  setIsCanvasHydrating(true);
  setProjectLoadPhase(ProjectLoadPhase::preparing);
  loadProject(*m_projectPath);
}

void EditorState::loadProject(const QString& bundlePath) {
  const std::uint64_t loadID = ++m_loadID;
  setProjectLoadPhase(ProjectLoadPhase::readingFile);
  if (!m_env.afterOpening) {
    readBundle(loadID, bundlePath);
    return;
  }
  // The bundle may still be being read to open it: that read is waited for rather than made again beside it.
  QPointer<EditorState> self(this);
  m_env.afterOpening(bundlePath, [self, loadID, bundlePath] {
    if (self && self->loadIsCurrent(loadID)) self->readBundle(loadID, bundlePath);
  });
}

void EditorState::readBundle(std::uint64_t loadID, const QString& bundlePath) {
  // The read begun while the editor waited, when it read this bundle; else one of its own.
  std::shared_ptr<BundleRead> read = std::exchange(m_readAhead, nullptr);
  if (!read || read->bundlePath != bundlePath) read = startBundleRead(bundlePath);
  QPointer<EditorState> self(this);
  auto finished = [self, loadID, bundlePath](BundleRead& result) {
    if (!self || loadID != self->m_loadID || self->m_isClosed) return;
    if (result.error) {
      self->handleProjectLoadFailure(describe(result.error), bundlePath);
      return;
    }
    if (!self->loadIsCurrent(loadID) || !result.contents) return;
    self->continueLoadAfterRead(loadID, bundlePath, std::move(*result.contents));
  };
  if (read->done) {
    finished(*read);
  } else {
    read->then = std::move(finished);
  }
}

void EditorState::continueLoadAfterRead(std::uint64_t loadID, const QString& bundlePath, BundleContents contents) {
  m_cloudLink->setBundleLinkage(contents.cloudLinkage);
  if (const std::optional<QString> account = m_cloudLink->currentAccountID();
      contents.cloudLinkage && account && contents.cloudLinkage->belongsToAnotherAccount(*account)) {
    // Another account's cloud project: it opens as it is, and its link stays on disk as it was. Nothing of it is
    // pulled, pushed, leased or detached under this account, whose cloud does not hold it; and it opens read-only,
    // since what this account saved into the bundle would go up as the owner's own at the owner's next open.
    qCInfo(logSync).noquote() << QStringLiteral(
                                     "The bundle %1 is linked to another account's cloud project; it opens "
                                     "unlinked and read-only for this account")
                                     .arg(QFileInfo(bundlePath).fileName());
    contents.cloudLinkage.reset();
    const QString name = contents.project.name;
    setEditingMode(EditingMode::readOnlyForAnotherAccount());
    waitForCanvasGesturesThenApply(loadID, std::move(contents));
    showTransientMessage(EditorCloudLink::anotherAccountsProjectText(name), TransientMessage::Kind::warning,
                         kUntilDismissed);
    return;
  }
  if (!contents.cloudLinkage || !m_cloudLink->pullsOnOpen()) {
    waitForCanvasGesturesThenApply(loadID, std::move(contents));
    return;
  }
  continueLoadAfterPull(loadID, bundlePath, std::move(contents));
}

QCoro::Task<void> EditorState::continueLoadAfterPull(std::uint64_t loadID, QString bundlePath,
                                                     BundleContents contents) {
  QPointer<EditorState> self(this);
  const CloudLinkage linkage = *contents.cloudLinkage;
  QCoro::Task<ProjectPuller::Outcome> pulling =
      m_cloudLink->pullOnOpen(bundlePath, linkage, contents.project.modifiedAt);
  const ProjectPuller::Outcome outcome = co_await pulling;
  if (!self || !self->loadIsCurrent(loadID)) co_return;
  const std::optional<QString> account = m_cloudLink->currentAccountID();
  const bool answeredAsOwn = outcome.kind == ProjectPuller::Outcome::Kind::pulled ||
                             outcome.kind == ProjectPuller::Outcome::Kind::upToDate ||
                             outcome.kind == ProjectPuller::Outcome::Kind::diverged ||
                             outcome.kind == ProjectPuller::Outcome::Kind::noCloudCopy;
  if (answeredAsOwn && account && !linkage.accountID) {
    // The cloud answered for the project as this account's own: a link written before links named their account
    // names it from now on.
    const QUuid projectID = linkage.projectID;
    QCoro::Task<bool> recording = inBackgroundResult<bool>(m_env.scheduler, [bundlePath, projectID, account] {
      try {
        return CloudProjectsService::recordCloudLinkageAccount(bundlePath, projectID, *account);
      } catch (...) {
        return false;
      }
    });
    const bool recorded = co_await recording;
    if (!self || !self->loadIsCurrent(loadID)) co_return;
    if (recorded && contents.cloudLinkage) {
      contents.cloudLinkage = contents.cloudLinkage->ownedBy(account);
      self->m_cloudLink->setBundleLinkage(contents.cloudLinkage);
    }
  }
  bool unknownToThisAccount = outcome.kind == ProjectPuller::Outcome::Kind::tombstoned && account && !linkage.accountID;
  bool refusedToThisAccount = outcome.kind == ProjectPuller::Outcome::Kind::refused && !linkage.accountID;
  bool deletedByThisAccount = false;
  if (unknownToThisAccount || refusedToThisAccount) {
    // A link that names no account may be another account's project, which this account's cloud does not know
    // either, or refuses it; or this account's own, deleted from the cloud on another computer before this
    // computer's list unlinked it. The account's list tells the two apart: it names the account's own projects, and
    // those deleted with a tombstone. It is read again before the project opens.
    if (CloudProjectsService* list = self->m_cloudLink->cloudProjects()) {
      QCoro::Task<bool> listing = list->refresh();
      co_await listing;
      if (!self || !self->loadIsCurrent(loadID)) co_return;
      if (CloudProjectsService* listed = self->m_cloudLink->cloudProjects()) {
        deletedByThisAccount = unknownToThisAccount && listed->listsAsDeleted(linkage.projectID);
        // Refused, and yet the account's own: it opens linked, as its own project the cloud refuses for now.
        if (refusedToThisAccount && listed->listsAsLive(linkage.projectID)) refusedToThisAccount = false;
      }
    }
    if (deletedByThisAccount) unknownToThisAccount = false;
  }
  if (unknownToThisAccount || refusedToThisAccount) {
    // Neither the cloud nor the account's list holds the project for this account: it is not unlinked on that answer
    // alone, and whose it is is not known. It opens as it is without the cloud, and read-only, as another account's
    // project does: no lease, push or waiting change is made under this account's session, and nothing it did would
    // go up as the owner's at the owner's next open.
    qCInfo(logSync).noquote() << QStringLiteral(
                                     "The cloud project of %1 is %2 this account; the bundle keeps its "
                                     "link and opens read-only")
                                     .arg(QFileInfo(bundlePath).fileName(), unknownToThisAccount
                                                                                ? QStringLiteral("unknown to")
                                                                                : QStringLiteral("refused to"));
    const QString name = contents.project.name;
    contents.cloudLinkage.reset();
    self->setEditingMode(EditingMode::readOnlyForUnknownOwner());
    self->waitForCanvasGesturesThenApply(loadID, std::move(contents));
    self->showTransientMessage(unknownToThisAccount ? EditorCloudLink::notThisAccountsProjectText(name)
                                                    : EditorCloudLink::refusedProjectText(name),
                               TransientMessage::Kind::warning, kUntilDismissed);
    co_return;
  }
  if (outcome.kind == ProjectPuller::Outcome::Kind::unavailable && account && !linkage.accountID) {
    // No answer from the cloud (offline, or not in time) for a link that names no account: whose the project is is
    // what the account's last list says. Its own opens as before. One that list does not hold, or any while no list
    // of the account's has come, is not changed on a guess: it opens without the cloud and read-only, as another
    // account's project does, since what this account saved into it would go up as the owner's at her next open.
    CloudProjectsService* list = self->m_cloudLink->cloudProjects();
    const std::optional<QSet<QUuid>> listed = list ? list->listedProjectIDs() : std::nullopt;
    if (!listed || !listed->contains(linkage.projectID)) {
      qCInfo(logSync).noquote() << QStringLiteral(
                                       "The cloud did not answer for %1, which the account's cloud list %2; the "
                                       "bundle keeps its link and opens read-only")
                                       .arg(QFileInfo(bundlePath).fileName(),
                                            listed ? QStringLiteral("does not hold")
                                                   : QStringLiteral("has not listed yet"));
      const QString name = contents.project.name;
      contents.cloudLinkage.reset();
      self->setEditingMode(listed ? EditingMode::readOnlyForUnknownOwner()
                                  : EditingMode::readOnlyUntilTheCloudAnswers());
      self->waitForCanvasGesturesThenApply(loadID, std::move(contents));
      self->showTransientMessage(
          listed ? EditorCloudLink::notThisAccountsProjectText(name) : EditorCloudLink::unansweredProjectText(name),
          TransientMessage::Kind::warning, kUntilDismissed);
      co_return;
    }
  }
  switch (outcome.kind) {
    case ProjectPuller::Outcome::Kind::pulled: {
      QCoro::Task<std::optional<BundleContents>> rereading = inBackgroundResult<std::optional<BundleContents>>(
          m_env.scheduler, [bundlePath] { return reloadBundle(bundlePath); });
      const std::optional<BundleContents> reread = co_await rereading;
      if (!self || !self->loadIsCurrent(loadID)) co_return;
      // A failed re-read opens what the first read found.
      self->waitForCanvasGesturesThenApply(loadID, reread ? *reread : contents);
      co_return;
    }
    case ProjectPuller::Outcome::Kind::tombstoned: {
      // The cloud copy is gone (the account's list says so of a link that names no account): the project opens
      // local, with no engine, lease or event stream, and says it was removed from the cloud.
      contents.project.baseRevisionID.reset();
      contents.cloudLinkage.reset();
      QCoro::Task<void> detaching = self->m_cloudLink->detachFromDeletedCloudProject();
      co_await detaching;
      if (self && self->loadIsCurrent(loadID)) self->waitForCanvasGesturesThenApply(loadID, contents);
      co_return;
    }
    case ProjectPuller::Outcome::Kind::diverged:
    case ProjectPuller::Outcome::Kind::upToDate:
    case ProjectPuller::Outcome::Kind::noCloudCopy:
    case ProjectPuller::Outcome::Kind::unavailable:
    // This account's own project, which the cloud refuses for now: it opens linked, and the engine says so when its
    // pushes are refused too.
    case ProjectPuller::Outcome::Kind::refused:
      self->waitForCanvasGesturesThenApply(loadID, contents);
      co_return;
  }
}

void EditorState::waitForCanvasGesturesThenApply(std::uint64_t loadID, BundleContents contents) {
  if (!loadIsCurrent(loadID)) return;
  // A project whose picture showed ahead of its load is a large one, whose apply is long: a small one is applied at
  // once, its project on screen while the entrance still moves.
  if (!m_entranceAtRest && m_openingPictureAhead && m_env.afterEntrance) {
    // Waited for once: a later load (a retry) finds the entrance over.
    QPointer<EditorState> self(this);
    auto held = std::make_shared<BundleContents>(std::move(contents));
    m_env.afterEntrance([self, loadID, held] {
      if (!self) return;
      self->m_entranceAtRest = true;
      self->waitForCanvasGesturesThenApply(loadID, std::move(*held));
    });
    return;
  }
  if (!m_awaitedOpeningLook) {
    // Applying holds the main thread for a good part of a second on a busy machine: the opening's picture, nearly
    // drawn, would reach the screen only after it. The load waits for that picture, and for the frame that shows
    // it, but not beyond a bound.
    m_awaitedOpeningLook = true;
    auto held = std::make_shared<std::optional<BundleContents>>(std::move(contents));
    const auto resume = [held, loadID](EditorState& editor) {
      if (std::optional<BundleContents> taken = std::exchange(*held, std::nullopt)) {
        editor.waitForCanvasGesturesThenApply(loadID, std::move(*taken));
      }
    };
    QPointer<EditorState> self(this);
    if (m_playback->afterOpeningLook([self, resume] {
          if (self) self->later(kWiringDelay, resume);
        })) {
      later(kOpeningLookWaitLimit, resume);
      return;
    }
    contents = std::move(**held);
  }
  if (m_canvasState->isPanning() || m_canvasState->isZooming()) {
    later(kCanvasGesturePoll, [loadID, contents = std::move(contents)](EditorState& editor) mutable {
      editor.waitForCanvasGesturesThenApply(loadID, std::move(contents));
    });
    return;
  }
  applyLoadedProject(loadID, contents);
}

void EditorState::applyLoadedProject(std::uint64_t loadID, const BundleContents& contents) {
  const Project& project = contents.project;
  setProjectLoadPhase(ProjectLoadPhase::restoringState);
  setSuppressHistoryRecord(true);
  setProjectLoadErrorMessage(std::nullopt);
  setFullProject(project);
  m_hasWholeOpeningTimeline = true;
  m_sectionChosenByOpening = false;
  holdBundleFolder();
  m_historyStore->documentOpened(project.id);
  // Closing a project that was only looked at then need not encode and write it all again.
  if (contents.heldAsRead && m_projectPath) m_autosaver->noteHeld(project, *m_projectPath);
  QSet<QUuid> ids;
  for (const Asset& asset : project.assets) ids.insert(asset.id);
  if (m_assetIDsAtLoad != ids) {
    m_assetIDsAtLoad = ids;
    Q_EMIT assetIDsAtLoadChanged();
  }
  m_timelineState->replaceTimeline(project.timeline);
  // The composition the rebuild after the wiring asks for is built meanwhile.
  m_playback->prepareRebuild();
  resolveWorkspaceSectionAfterLoad(project);
  m_canvasState->setCards(project.canvas.cards);
  m_canvasState->setStrokes(project.canvas.strokes);
  m_canvasState->setActiveStrokeID(std::nullopt);
  m_canvasState->replacePlanningLayer(project.canvas.regionBoards, project.canvas.planningArrows);
  m_viewportFitPendingFrom.reset();
  if (project.canvas.savedViewport) {
    const SavedViewport& viewport = *project.canvas.savedViewport;
    m_canvasState->setViewport(QPointF(viewport.offsetX, viewport.offsetY),
                               std::clamp(viewport.zoom, kMinimumZoom, kMaximumZoom));
  } else {
    fitViewportToContent();
  }
  setProjectLoadPhase(ProjectLoadPhase::finalizing);
  setIsLoadingProject(false);
  if (!contents.repairs.isEmpty()) {
    showTransientMessage(
        QStringLiteral("This project needed repairs to open. ") + contents.repairs.join(QLatin1Char(' ')),
        TransientMessage::Kind::warning, kLoadRepairToastTime);
  }
  if (contents.assetsFolderBlocked && m_projectPath) {
    showTransientMessage(assetsFolderBlockedMessage(QFileInfo(*m_projectPath).fileName()),
                         TransientMessage::Kind::warning, kUntilDismissed);
  }
  startWait(&EditorState::m_canvasHydrationCooldown, kHydrationCooldown, [](EditorState& editor) {
    if (editor.m_isClosed) return;
    editor.setIsCanvasHydrating(false);
    // Reading, decoding and laying out a large project frees far more than it keeps; once it has settled,
    // what the reading threads freed goes back to the system, and again once the cards' first pictures and
    // the playback graph it started are made.
    releaseFreedMemoryAside();
    editor.later(kLoadSettledAfterHydration, [](EditorState& settled) {
      if (!settled.m_isClosed) releaseFreedMemoryAside();
    });
  });

  // The picture at the playhead is asked for now, before the views take in the opened project in later turns: the
  // frame server draws it while they do.
  if (m_playbackLoopPending) runPlaybackLoopPass();
  m_playback->beginAskedLivePreviewFrame();

  const std::optional<CloudLinkage> linkage = contents.cloudLinkage;
  later(kWiringDelay, [loadID, linkage](EditorState& editor) {
    if (editor.m_isClosed || loadID != editor.m_loadID) return;
    if (linkage) editor.m_cloudLink->linkCloud(*linkage);
    editor.m_playback->rebuildPlayback();
    editor.armSaveLoop();
    editor.startFollowUpTasks(true);
    editor.prepareHistory();
    // What the read left (its text and parse tree) goes back now, beside the history's preparation and the saver's
    // text of the document, rather than at the end of the hydration cooldown: a first edit soon after the open
    // otherwise paid for freeing it in its own moments.
    editor.releaseFreedMemoryNow();
    // Until this runs, what applying changed is neither recorded nor saved.
    editor.later(std::chrono::milliseconds(0), [](EditorState& e) { e.setSuppressHistoryRecord(false); });
  });
}

void EditorState::handleProjectLoadFailure(const QString& description, const QString& bundlePath) {
  const QFileInfo bundle(bundlePath);
  logNonFatal(logPersistence(), QStringLiteral("Project load failed for ") + bundle.fileName(), description);
  reportEvent(QStringLiteral("project_open_failed"),
              {{QStringLiteral("project_id"), m_fullProject.id.toString(QUuid::WithoutBraces).toUpper()},
               {QStringLiteral("file_extension"), bundle.suffix()}});
  setSuppressHistoryRecord(false);
  // Nothing of the bundle stays on screen: its opening's picture goes, and the section it chose with it.
  m_playback->dropOpeningLook();
  if (std::exchange(m_sectionChosenByOpening, false) && m_activeSection == EditorSection::editor &&
      m_shouldResolveWorkspaceSectionAfterLoad) {
    m_activeSection = EditorSection::canvas;
    m_sectionChosenByLoad = true;
    Q_EMIT activeSectionChanged();
    m_sectionChosenByLoad = false;
  }
  setIsLoadingProject(false);
  setIsCanvasHydrating(false);
  cancelWait(m_canvasHydrationCooldown);
  // The reader's own words say what is wrong with the bundle, as the same bundle opened from the command line says;
  // only a description that says nothing to a person gives way to the general sentence.
  setProjectLoadErrorMessage(sanitizedMessage(description, ErrorMessageContext::projectLoad));
}

void EditorState::fitViewportToContent() {
  QRectF bounds;
  for (const CanvasCard& card : m_canvasState->cards()) {
    bounds |= QRectF(card.worldPosition.x - card.worldSize.width / 2, card.worldPosition.y - card.worldSize.height / 2,
                     card.worldSize.width, card.worldSize.height);
  }
  for (const CanvasRegionBoard& board : m_canvasState->regionBoards()) {
    bounds |=
        QRectF(board.worldOrigin.x, board.worldOrigin.y, board.worldSize.width, board.worldSize.height).normalized();
  }
  for (const CanvasPlanningArrow& arrow : m_canvasState->planningArrows()) {
    bounds |= QRectF(QPointF(arrow.start.x, arrow.start.y), QPointF(arrow.end.x, arrow.end.y))
                  .normalized()
                  .adjusted(-12, -12, 12, 12);
  }
  if (bounds.isNull() || bounds.isEmpty()) return;
  const QSizeF screen = m_canvasState->canvasScreenSize();
  const double availableWidth = screen.width() - 192;
  const double availableHeight = screen.height() - 192;
  // A canvas not laid out yet (no size, or the size a widget has before its layout) is framed once it is.
  if (availableWidth <= 0 || availableHeight <= 0) {
    m_viewportFitPendingFrom = std::pair(m_canvasState->viewportOffset(), m_canvasState->viewportZoom());
    return;
  }
  const double zoom = std::clamp(std::min(availableHeight / bounds.height(), availableWidth / bounds.width()),
                                 kMinimumZoom, kMaximumZoom);
  const QPointF offset(screen.width() * 0.5 - bounds.center().x() * zoom,
                       screen.height() * 0.5 - bounds.center().y() * zoom);
  m_canvasState->setViewport(offset, zoom);
}

}  // namespace vorn
