/*
 * Holds the library's items and favourites in memory and keeps them in step with a stored
 * snapshot. The first whenLoaded() call reads that snapshot, makes missing video posters and then
 * runs the calls that queued up meanwhile. A change alters the lists at once and asks for a save;
 * saves run one at a time, and requests arriving during one share the next. m_stored is the file's
 * last known state, the base from which differences are merged in both directions. File work runs
 * away from the main thread on copied values, and its callbacks check a QPointer before touching
 * the service. Video files are also watched, so that their posters are made again when they
 * change.
 */
#include "library/service/LibraryService.h"

#include "library/service/LibraryPreviewers.h"
#include "library/service/LibraryServiceSupport.h"
#include "media/MediaImporter.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/MediaFileWatch.h"
#include "platform/ProcessKeeps.h"
#include "storage/StorageError.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <utility>

namespace vorn {

using library_detail::errorText;
using library_detail::failPromise;
using library_detail::fulfilPromise;
using library_detail::offMainThread;
using library_detail::saveOffMainThread;
using library_detail::startedPromise;

namespace {

// No URL, a URL that is not a local file and a link whose target is gone all count as missing.
bool fileExistsAt(const std::optional<QUrl>& url) {
  return url && url->isLocalFile() && QFileInfo::exists(url->toLocalFile());
}

// Removes the file when it is there; throws when it is there and stays.
void removeFileIfPresent(const QUrl& url) {
  const QString path = url.toLocalFile();
  const QFileInfo info(path);
  // exists() follows symbolic links and is false for a dangling one, so the link itself is asked
  // about too; otherwise it would be left behind.
  if (!info.exists() && !info.isSymLink()) return;
  QFile file(path);
  if (!file.remove()) {
    throw FileError(FileError::kFileWriteUnknown,
                    QStringLiteral("Could not remove %1: %2").arg(path, file.errorString()));
  }
}

void reportPersistenceFailure(const LibraryServiceEnvironment& environment, const QString& operation,
                              const std::exception_ptr& error) {
  // The reporter is optional: calling an empty std::function would throw.
  if (!environment.reportFailure) return;
  environment.reportFailure(observability::LibraryPersistenceFailed{operation, std::nullopt, std::nullopt}, error);
}

}  // namespace

const QString& libraryDragSuggestedNameFormat() {
  static const QString format = QStringLiteral("application/x-vorn-suggested-name");
  return format;
}

// The answer holds for the moment of the call only; the file can vanish before it is opened, so
// callers still handle a failed open.
std::optional<QUrl> existingFileURL(const LibraryItem& item) {
  return fileExistsAt(item.url) ? item.url : std::nullopt;
}

std::optional<QUrl> existingThumbnailURL(const LibraryItem& item) {
  return fileExistsAt(item.thumbnailURL) ? item.thumbnailURL : std::nullopt;
}

// The service runs the load, update and thumbnail functions away from the main thread, so whatever
// is put in their place must not touch the service's members.
LibraryServiceEnvironment LibraryServiceEnvironment::live() {
  LibraryServiceEnvironment environment;
  // This one scheduler serves the service's background work and the timers of both previewers.
  environment.scheduler = std::make_shared<QtSaveScheduler>();
  environment.loadSnapshot = [] { return LibrarySnapshot::load(); };
  environment.updateSnapshot = [](const std::function<void(LibrarySnapshot&)>& change) {
    return LibrarySnapshot::update(change);
  };
  environment.writeVideoThumbnail = [](const QString& video, const QString& target, int maxDimension) {
    MediaImporter::writePosterFrameNow(video, target, maxDimension);
  };
  environment.reportFailure = [](const VornObservabilityEvent& event, const std::exception_ptr& error) {
    VornObservability::capture(event, error);
  };
  environment.players = LibraryPreviewPlayers::ffmpeg();
  return environment;
}

// ---- Errors

LibraryService::GeneratedContentSaveError::GeneratedContentSaveError(Kind kind)
    : m_kind(kind), m_what(errorDescription().toUtf8()) {}

// The constructor calls this while it fills m_what, so it may read m_kind alone, and m_kind must
// be declared before m_what.
QString LibraryService::GeneratedContentSaveError::errorDescription() const {
  switch (m_kind) {
    case Kind::unsupportedCard:
      return QStringLiteral("This card cannot be saved to the Library.");
    case Kind::generationIncomplete:
      return QStringLiteral("Wait for generation to finish before saving to the Library.");
    case Kind::failedGeneration:
      return QStringLiteral("Failed generations cannot be saved to the Library.");
    case Kind::missingGeneratedText:
      return QStringLiteral("This generated text card is empty.");
    case Kind::missingMediaAsset:
      return QStringLiteral("This generated card is missing its media asset.");
    case Kind::missingSourceFile:
      return QStringLiteral("The generated media file could not be found.");
  }
  // Reached only by a value outside the enum. Leaving out a default case lets the compiler warn
  // when a new kind has no text.
  return {};
}

// ---- Life

LibraryService& LibraryService::shared() {
  assertMainThread();
  // A pointer rather than a static object, so that the registered function can delete the service
  // and a later call can build another. References taken before that are then no longer valid and
  // should not be kept.
  static LibraryService* service = nullptr;
  // Forgotten, the service goes with the items it loaded; the next use loads the Library anew.
  static const processkeeps::Registration forgettable([] {
    delete service;
    service = nullptr;
  });
  if (!service) service = new LibraryService(LibraryServiceEnvironment::live());
  return *service;
}

LibraryService::LibraryService(LibraryServiceEnvironment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)) {
  m_previewer = std::make_unique<LibraryAudioPreviewer>(m_environment.scheduler, m_environment.players.makeAudio);
  m_videoPreviewer = std::make_unique<LibraryVideoPreviewer>(m_environment.scheduler, m_environment.players.makeVideo);
  // At most one library preview plays: each previewer stops the other before it starts.
  m_previewer->setStopsBeforePlaying([video = m_videoPreviewer.get()] { video->stop(); });
  // The raw pointers hold because this service owns both previewers and their destructors do not
  // use the callback. stop() never calls it either, so the two cannot call each other in a loop.
  m_videoPreviewer->setStopsBeforePlaying([audio = m_previewer.get()] { audio->stop(); });
  // The followed files are worked out from this signal, so code that edits m_items directly has to
  // emit it as well.
  connect(this, &LibraryService::itemsChanged, this, &LibraryService::followMovies);
  connect(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged, this, &LibraryService::movieChanged);
}

// Defined where both previewer types are complete, which unique_ptr needs in order to delete them.
LibraryService::~LibraryService() = default;

// Counts what a reader sees as characters, not UTF-16 units. An e with a combining accent followed
// by an a has size 3, but its boundaries lie at 2 and 3, so the count is 2; empty text gives 0.
qint64 LibraryService::characterCount(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qint64 count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

void LibraryService::setItems(QList<LibraryItem> items) {
  // An equal list sends no signal, which also spares the work of followMovies().
  if (items == m_items) return;
  m_items = std::move(items);
  Q_EMIT itemsChanged();
}

void LibraryService::setFavoriteIDs(QSet<QUuid> ids) {
  if (ids == m_favoriteIDs) return;
  m_favoriteIDs = std::move(ids);
  Q_EMIT favoriteIDsChanged();
}

LibrarySnapshot LibraryService::currentSnapshot() const {
  LibrarySnapshot snapshot;
  snapshot.schemaVersion = kSchemaVersion;
  snapshot.items = m_items;
  // A QSet has no fixed order, so the order of this list carries no meaning.
  snapshot.favoriteIDs = QList<QUuid>(m_favoriteIDs.begin(), m_favoriteIDs.end());
  return snapshot;
}

// ---- Loading

QFuture<void> LibraryService::ensureLoaded() {
  // The future finishes after a failed load too, since finishLoad() runs in both cases; it tells
  // that loading is over, not that it succeeded.
  auto promise = startedPromise<void>();
  whenLoaded([promise] { promise->finish(); });
  return promise->future();
}

void LibraryService::whenLoaded(std::function<void()> next) {
  assertMainThread();
  // Once loaded, next runs inside this call, before it returns; until then it is queued. Callers
  // must cope with both.
  if (m_isLoaded) {
    next();
    return;
  }
  // Queued before load() starts, so that finishLoad() finds the first caller as well.
  m_loadWaiters.push_back(std::move(next));
  if (m_isLoading) return;
  m_isLoading = true;
  load();
}

void LibraryService::load() {
  QPointer<LibraryService> self(this);
  offMainThread<LibrarySnapshot>(
      *m_environment.scheduler, m_environment.loadSnapshot,
      [self](std::optional<LibrarySnapshot> snapshot, std::exception_ptr error) {
        if (!self) return;
        if (error) {
          logNonFatal(logLibrary(), QStringLiteral("Could not load library manifest"), errorText(error));
          reportPersistenceFailure(self->m_environment, QStringLiteral("load_manifest"), error);
          // Loading still completes, with empty lists, so that waiting calls are not stuck. The
          // flag makes the next write set the unread file aside before it stores anything.
          self->m_storedFileUnread = true;
          self->setItems({});
          self->setFavoriteIDs({});
          self->finishLoad();
          return;
        }
        // Copied before the moves below empty the snapshot; later writes compare against this
        // state.
        self->m_stored = *snapshot;
        self->setItems(std::move(snapshot->items));
        self->setFavoriteIDs(QSet<QUuid>(snapshot->favoriteIDs.begin(), snapshot->favoriteIDs.end()));
        QList<QUuid> ids;
        ids.reserve(self->m_items.size());
        for (const LibraryItem& item : std::as_const(self->m_items)) ids.append(item.id);
        // finishLoad() is called at the end of this chain, so the queued calls wait for the poster
        // repair as well.
        self->repairThumbnail(std::move(ids), false);
      });
}

void LibraryService::finishLoad() {
  // Set before the waiters run, so a waiter that calls whenLoaded() is served at once instead of
  // joining a queue nobody empties.
  m_isLoaded = true;
  m_isLoading = false;
  Q_EMIT isLoadedChanged();
  std::vector<std::function<void()>> waiters = std::move(m_loadWaiters);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly.
  m_loadWaiters.clear();
  for (const std::function<void()>& waiter : waiters) waiter();
}

// Gives every video whose thumbnail file is gone, and whose media file is there, a new poster frame,
// one at a time. Items are found by id after each wait, so a list that changed meanwhile never lends
// one item's thumbnail to another.
void LibraryService::repairThumbnail(QList<QUuid> pending, bool changed) {
  const auto find = [this](const QUuid& id) {
    return std::find_if(m_items.begin(), m_items.end(), [&id](const LibraryItem& item) { return item.id == id; });
  };
  // The loop passes over items that need nothing, starts work for the first that does and returns;
  // the callback calls this method again with the rest. With a, b and c pending and only b lacking
  // a poster, a is skipped, b is made with c still pending, then c is skipped and one save
  // follows.
  while (!pending.isEmpty()) {
    const QUuid id = pending.takeFirst();
    const auto it = find(id);
    if (it == m_items.end() || it->kind != LibraryItem::Kind::video || fileExistsAt(it->thumbnailURL) ||
        !fileExistsAt(it->url)) {
      continue;
    }
    // Paths are copied out here because the worker must not read m_items.
    const QString video = it->url->toLocalFile();
    const QString target = LibrarySnapshot::thumbnailURL(id, QStringLiteral("jpg"));
    QPointer<LibraryService> self(this);
    offMainThread(
        *m_environment.scheduler,
        [write = m_environment.writeVideoThumbnail, video, target] { write(video, target, kThumbnailMaxDimension); },
        [self, id, target, pending = std::move(pending), changed](std::exception_ptr error) mutable {
          if (!self) return;
          // One failed poster is only logged; the chain goes on with the next video.
          if (error) {
            logNonFatal(logLibrary(), QStringLiteral("Could not create library video thumbnail"), errorText(error));
          } else {
            const auto found = std::find_if(self->m_items.begin(), self->m_items.end(),
                                            [&id](const LibraryItem& item) { return item.id == id; });
            if (found != self->m_items.end()) {
              found->thumbnailURL = QUrl::fromLocalFile(target);
              changed = true;
              // The item was changed in place, past setItems(), so the signal is sent by hand.
              Q_EMIT self->itemsChanged();
            }
          }
          self->repairThumbnail(std::move(pending), changed);
        });
    return;
  }
  // Nothing new was made, so there is nothing to write and loading ends here.
  if (!changed) {
    finishLoad();
    return;
  }
  QPointer<LibraryService> self(this);
  saveNow([self](std::exception_ptr error) {
    if (!self) return;
    // A failed write takes the new thumbnails back with it; their items still lack one, so the next launch makes
    // them again.
    if (error) {
      logNonFatal(logLibrary(), QStringLiteral("Could not save backfilled library video thumbnails"), errorText(error));
    }
    // Called whether or not the save worked, or the queued calls would never run.
    self->finishLoad();
  });
}

// ---- Posters that follow their movies

void LibraryService::followMovies() {
  // A new table is built while the old one still holds its entries, so a file that stays in the
  // list is never released in between. When a, b becomes b, c, the hold on b is carried over, c
  // gets a new one and a's goes when the old table is replaced.
  QHash<QString, std::shared_ptr<void>> followed;
  for (const LibraryItem& item : std::as_const(m_items)) {
    if (item.kind != LibraryItem::Kind::video || !item.url) continue;
    const QString path = MediaFileWatch::pathOf(*item.url);
    // Items that share one file share one hold.
    if (path.isEmpty() || followed.contains(path)) continue;
    std::shared_ptr<void> held = m_followedMovies.value(path);
    followed.insert(path, held ? std::move(held) : MediaFileWatch::shared().show(path));
  }
  m_followedMovies = std::move(followed);
}

void LibraryService::movieChanged(const QString& path) {
  // The watch is shared, so it also tells of files that are not movies of this library.
  if (!m_followedMovies.contains(path)) return;
  for (const LibraryItem& item : std::as_const(m_items)) {
    if (item.kind != LibraryItem::Kind::video || !item.url || MediaFileWatch::pathOf(*item.url) != path) continue;
    // Without a local poster file there is nothing to renew.
    if (!item.thumbnailURL || !item.thumbnailURL->isLocalFile()) continue;
    // An id in m_posterRemakes means that its poster is being made, and the value tells whether
    // the movie changed again meanwhile. Three changes during one remake set the same flag, so a
    // single further remake follows.
    if (const auto running = m_posterRemakes.find(item.id); running != m_posterRemakes.end()) {
      *running = true;
      continue;
    }
    m_posterRemakes.insert(item.id, false);
    remakePoster(item.id);
  }
}

// The poster is written beside its file and renamed over it, so that a view never reads half of it; the views show
// the earlier one until the watch tells them the file changed.
void LibraryService::remakePoster(const QUuid& id) {
  // Looked up again on each round, because the item may have been deleted since; its entry then
  // goes too, or a later change would only set a flag nobody reads.
  const auto item = std::find_if(m_items.cbegin(), m_items.cend(), [&id](const LibraryItem& one) { return one.id == id; });
  if (item == m_items.cend() || !item->url || !item->thumbnailURL) {
    m_posterRemakes.remove(id);
    return;
  }
  const QString video = item->url->toLocalFile();
  const QString target = item->thumbnailURL->toLocalFile();
  QPointer<LibraryService> self(this);
  offMainThread(
      *m_environment.scheduler,
      [write = m_environment.writeVideoThumbnail, video, target] {
        // A movie gone keeps its poster: its views show it missing.
        if (processkeeps::workIsEnding() || !QFileInfo::exists(video)) return;
        write(video, target, kThumbnailMaxDimension);
        // Told to the watch at once rather than when the poster's folder is heard.
        MediaFileWatch::shared().watch(target, MediaFileWatch::FileState::at(target));
      },
      [self, id](std::exception_ptr error) {
        if (!self) return;
        if (error) {
          logNonFatal(logLibrary(), QStringLiteral("Could not make the library video's poster again"),
                      errorText(error));
        }
        // Read after a failure as well as a success: a movie still being written may fail once and
        // work on the round its next change asked for.
        const auto again = self->m_posterRemakes.find(id);
        if (again == self->m_posterRemakes.end()) return;
        if (!*again) {
          self->m_posterRemakes.erase(again);
          return;
        }
        *again = false;
        // The flag was lowered first, so a change arriving during this round asks for yet another.
        self->remakePoster(id);
      });
}

// ---- Saving

void LibraryService::write(LibrarySnapshot snapshot, std::function<void(std::exception_ptr)> done) {
  // Read here on the main thread, as the worker must not look at the service's members.
  const bool setAsideFirst = m_storedFileUnread;
  QPointer<LibraryService> self(this);
  // Shared by both closures: the worker fills it and the callback reads it afterwards.
  auto written = std::make_shared<LibrarySnapshot>();
  saveOffMainThread(
      *m_environment.scheduler,
      [update = m_environment.updateSnapshot, before = m_stored, snapshot, setAsideFirst, written] {
        if (setAsideFirst) LibrarySnapshot::setAsideStoredFile();
        *written = update([&](LibrarySnapshot& stored) { LibrarySnapshot::applyChange(before, snapshot, stored); });
      },
      [self, setAsideFirst, snapshot, written, done = std::move(done)](std::exception_ptr error) {
        if (self && !error) {
          // Lowered only after a successful write; a failed one leaves the next to set the file
          // aside.
          if (setAsideFirst) self->m_storedFileUnread = false;
          self->adoptStored(*written, snapshot);
        } else if (self) {
          self->takeBackUnwritten(snapshot);
        }
        // Called last, so that the caller finds the lists already settled, and called even when
        // the service is gone.
        done(error);
      });
}

void LibraryService::takeBackUnwritten(const LibrarySnapshot& wrote) {
  // Undoing what the failed write held on the list as it is now gives the file's last state back in its own order,
  // with only the changes made since that write began on top: those go into the next write, and nothing answered as
  // failed is kept to be written later (a retry would store it twice).
  LibrarySnapshot now = currentSnapshot();
  // For example, the file holds a, the failed write held a and b, and c was added meanwhile: b is
  // taken out and a and c remain.
  LibrarySnapshot::applyChange(wrote, m_stored, now);
  setItems(std::move(now.items));
  setFavoriteIDs(QSet<QUuid>(now.favoriteIDs.begin(), now.favoriteIDs.end()));
}

// Takes the file's state as the new base and puts back what changed here during the write. If a
// and b were written while c was added, the list stays a, b, c and the next write compares against
// a, b.
void LibraryService::adoptStored(const LibrarySnapshot& written, const LibrarySnapshot& wrote) {
  m_stored = written;
  LibrarySnapshot now = written;
  LibrarySnapshot::applyChange(wrote, currentSnapshot(), now);
  setItems(std::move(now.items));
  setFavoriteIDs(QSet<QUuid>(now.favoriteIDs.begin(), now.favoriteIDs.end()));
}

// done is called once, with the result of the write that carried the change. A caller alters the
// lists first and then calls this.
void LibraryService::saveNow(std::function<void(std::exception_ptr)> done) {
  assertMainThread();
  m_writeWaiters.push_back(std::move(done));
  // One write at a time: each is made from what the one before it stored, so that a later state never lands under
  // an earlier one.
  if (!m_writing) writeWaiting();
}

void LibraryService::writeWaiting() {
  m_writing = true;
  QPointer<LibraryService> self(this);
  // The state is taken now, not when each save was asked for. If B and C ask while A is being
  // written, one write after A carries both, and both get its result.
  write(currentSnapshot(), [self, waiters = std::exchange(m_writeWaiters, {})](std::exception_ptr error) {
    if (self) {
      self->m_writing = false;
      // The changes made while this one was written go now, before its callers hear of it.
      if (!self->m_writeWaiters.empty()) self->writeWaiting();
    }
    // The waiters belong to this closure, so they are answered even if the service was deleted
    // during the write.
    for (const std::function<void(std::exception_ptr)>& waiter : waiters) waiter(error);
  });
}

// Adds a log entry and a failure report to saveNow(), then hands the error on; saveNow() itself
// stays silent about failures.
void LibraryService::saveChange(std::function<void(std::exception_ptr)> done) {
  QPointer<LibraryService> self(this);
  saveNow([self, done = std::move(done)](std::exception_ptr error) {
    if (error && self) {
      logNonFatal(logLibrary(), QStringLiteral("Could not save library manifest"), errorText(error));
      reportPersistenceFailure(self->m_environment, QStringLiteral("save_manifest"), error);
    }
    done(error);
  });
}

// The callback form as a future, which carries the error when the write fails.
QFuture<void> LibraryService::saveNow() {
  auto promise = startedPromise<void>();
  saveNow([promise](std::exception_ptr error) {
    if (error) return failPromise(promise, error);
    promise->finish();
  });
  return promise->future();
}

// ---- Changes

QFuture<void> LibraryService::toggleFavorite(const LibraryItem& item) {
  auto promise = startedPromise<void>();
  QPointer<LibraryService> self(this);
  whenLoaded([self, id = item.id, promise] {
    // With the service gone the future is finished anyway, so that nobody waits on it forever.
    if (!self) return promise->finish();
    QSet<QUuid> ids = self->m_favoriteIDs;
    // remove() tells whether the id was there, which makes this a switch. Two presses queued
    // before loading run in turn and cancel out.
    if (!ids.remove(id)) ids.insert(id);
    self->setFavoriteIDs(std::move(ids));
    self->saveChange([promise](std::exception_ptr error) {
      if (error) return failPromise(promise, error);
      promise->finish();
    });
  });
  return promise->future();
}

QFuture<LibraryItem> LibraryService::addTextSnippet(const QString& name, const QString& body) {
  auto promise = startedPromise<LibraryItem>();
  QPointer<LibraryService> self(this);
  whenLoaded([self, name, body, promise] {
    LibraryItem item;
    item.id = QUuid::createUuid();
    item.kind = LibraryItem::Kind::text;
    item.name = name;
    item.textBody = body;
    item.textLength = characterCount(body);
    item.addedAt = QDateTime::currentDateTimeUtc();
    item.origin = LibraryItem::Origin::userImport;
    if (!self) return fulfilPromise(promise, item);
    // Appended in place, so the signal setItems() would send is sent here.
    self->m_items.append(item);
    Q_EMIT self->itemsChanged();
    self->saveChange([promise, item](std::exception_ptr error) {
      // By now the failed write has taken the item back out of the list.
      if (error) return failPromise(promise, error);
      fulfilPromise(promise, item);
    });
  });
  return promise->future();
}

void LibraryService::removeFiles(QList<QUrl> files, bool logMediaFailure, std::function<void()> done) {
  if (files.isEmpty()) {
    // With no files, done runs inside this call.
    done();
    return;
  }
  QPointer<LibraryService> self(this);
  // Carries the first file's error out of the worker, which catches everything itself; the
  // callback's own error argument is therefore ignored.
  auto failure = std::make_shared<std::exception_ptr>();
  offMainThread(
      *m_environment.scheduler,
      [files, failure] {
        // Only the first file's failure is told; the others are removed on a best-effort basis.
        for (qsizetype i = 0; i < files.size(); ++i) {
          // Caught file by file, so one that cannot be removed does not keep the rest.
          try {
            removeFileIfPresent(files[i]);
          } catch (...) {
            if (i == 0) *failure = std::current_exception();
          }
        }
      },
      [logMediaFailure, failure, done = std::move(done)](std::exception_ptr) {
        if (*failure && logMediaFailure) {
          logNonFatal(logLibrary(), QStringLiteral("Could not delete library media file"), errorText(*failure));
        }
        // Called whatever happened to the files: a leftover file does not turn the caller's change
        // into a failure.
        done();
      });
}

QFuture<void> LibraryService::deleteItem(const LibraryItem& item) {
  auto promise = startedPromise<void>();
  QPointer<LibraryService> self(this);
  whenLoaded([self, item, promise] {
    if (!self) return promise->finish();
    // Presets are not deleted here, and the refusal finishes the future normally rather than with
    // an error.
    if (item.origin == LibraryItem::Origin::vornPreset) {
      qCDebug(logLibrary).noquote()
          << QStringLiteral("Refused to delete Vorn preset library item %1").arg(uuidText(item.id));
      return promise->finish();
    }
    QList<LibraryItem> items = self->m_items;
    // An id that is not in the list leaves it equal, so setItems() sends no signal.
    items.removeIf([&item](const LibraryItem& other) { return other.id == item.id; });
    self->setItems(std::move(items));
    QSet<QUuid> favorites = self->m_favoriteIDs;
    favorites.remove(item.id);
    self->setFavoriteIDs(std::move(favorites));
    // The media file first, so its failure is the one logged; a thumbnail that stays is ignored.
    QList<QUrl> files;
    if (item.url) files.append(*item.url);
    // Without a media file the thumbnail would come first in the list; this keeps its failure out
    // of the log.
    const bool hasMedia = item.url.has_value();
    if (item.thumbnailURL) files.append(*item.thumbnailURL);
    // The item leaves library.json first: a process that ends between the two leaves a file of no item, never an
    // item without its file. A file whose item is still stored (the write failed) stays with it.
    self->saveChange([self, files, hasMedia, promise](std::exception_ptr error) {
      // The future fails only when the write did, and the files are then left alone.
      if (error || !self) return error ? failPromise(promise, error) : promise->finish();
      self->removeFiles(files, hasMedia, [promise] { promise->finish(); });
    });
  });
  return promise->future();
}

QFuture<void> LibraryService::installPresetItems(const QList<LibraryItem>& newItems, const QSet<QUuid>& replacing) {
  auto promise = startedPromise<void>();
  QPointer<LibraryService> self(this);
  whenLoaded([self, newItems, replacing, promise] {
    if (!self) return promise->finish();
    QSet<QUuid> newIDs;
    for (const LibraryItem& item : newItems) newIDs.insert(item.id);
    QList<QUuid> staleIDs;
    QList<QUrl> staleFiles;
    for (const QUuid& id : replacing) {
      // An id that comes back among the new items is replaced, not stale. Replacing p1 and p2 with
      // p2 and p3 drops p1 with its favourite mark and files, while p2 gets its new content and
      // stays a favourite.
      if (newIDs.contains(id)) continue;
      const auto stale = std::find_if(self->m_items.cbegin(), self->m_items.cend(),
                                      [&id](const LibraryItem& item) { return item.id == id; });
      if (stale == self->m_items.cend()) continue;
      staleIDs.append(id);
      // The URLs are collected now, because the item is out of the list by the time its files are
      // removed.
      if (stale->url) staleFiles.append(*stale->url);
      if (stale->thumbnailURL) staleFiles.append(*stale->thumbnailURL);
    }
    QList<LibraryItem> items = self->m_items;
    QSet<QUuid> favorites = self->m_favoriteIDs;
    for (const QUuid& id : staleIDs) favorites.remove(id);
    // Old copies of the new ids go as well, so installing the same presets again does not list
    // them twice.
    items.removeIf([&](const LibraryItem& item) { return staleIDs.contains(item.id) || newIDs.contains(item.id); });
    items.append(newItems);
    self->setItems(std::move(items));
    self->setFavoriteIDs(std::move(favorites));
    // The stale presets' files go once library.json no longer lists them, as a deletion's do: a failed write gives
    // the old presets back, and they keep their files.
    self->saveNow([self, staleFiles, promise](std::exception_ptr error) {
      if (error || !self) return error ? failPromise(promise, error) : promise->finish();
      QList<QUrl> unlisted = staleFiles;
      // Asked after the write, against the list as it is then: a new preset may use the same file
      // as the one it replaced, and that file must stay.
      unlisted.removeIf([&self](const QUrl& file) { return self->refersToFile(file); });
      self->removeFiles(unlisted, false, [promise] { promise->finish(); });
    });
  });
  return promise->future();
}

// Looks at media and thumbnail URLs alike; an item without a URL matches no file.
bool LibraryService::refersToFile(const QUrl& file) const {
  return std::any_of(m_items.cbegin(), m_items.cend(),
                     [&file](const LibraryItem& item) { return item.url == file || item.thumbnailURL == file; });
}

}  // namespace vorn
