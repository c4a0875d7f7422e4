#include "storage/Autosaver.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "storage/BundleFiles.h"
#include "storage/BundleLock.h"
#include "storage/DocumentTextMemo.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/StorageError.h"

#include <QFile>
#include <QFileInfo>
#include <QPromise>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace vorn {

namespace {

const QString kDebouncedLabel = QStringLiteral("Autosave");
const QString kFlushLabel = QStringLiteral("Flush save");

QString describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const StorageError& e) {
    return e.description();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

}  // namespace

// Lives as long as a write refers to it, so releasing the editor does not drop a save that is already
// writing or waiting for one.
namespace {

// The document a save replaces, held open across its replacement. Renaming over the last name of a large file frees
// its blocks inside the rename, which takes a good part of a synced write of it again; held open, the file's blocks
// are freed only when the hold is let go of, after the save has answered, off the main thread.
class ReplacedDocument {
 public:
  ReplacedDocument() = default;
  explicit ReplacedDocument(const QString& path)
      : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)) {}
  ReplacedDocument(ReplacedDocument&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  ReplacedDocument& operator=(ReplacedDocument&& other) noexcept {
    std::swap(m_fd, other.m_fd);
    return *this;
  }
  ~ReplacedDocument() {
    if (m_fd >= 0) ::close(m_fd);
  }
  // Whether freeing it may take long enough to be worth doing after the save answers: a document of megabytes.
  bool isLarge() const {
    constexpr off_t kLarge = 4 * 1024 * 1024;
    struct stat status {};
    return m_fd >= 0 && ::fstat(m_fd, &status) == 0 && status.st_size >= kLarge;
  }

 private:
  int m_fd = -1;
};

// The project the last successful project write put in its bundle. Set on the writing thread.
struct WrittenProject {
  std::mutex mutex;
  std::optional<Project> project;
  QString bundlePath;
  // The text of the clips last written, for the next save to write again only what changed.
  const std::shared_ptr<DocumentTextMemo> textMemo = ProjectDocumentIO::makeDocumentTextMemo();
  // What the last write replaced, until the save has answered (taken on the main thread, let go of off it).
  std::optional<ReplacedDocument> replaced;
};

}  // namespace

struct Autosaver::Engine : std::enable_shared_from_this<Autosaver::Engine> {
  struct PendingSave {
    SaveRequest request;
    QString label;
    std::uint64_t change = 0;
    std::vector<std::shared_ptr<QPromise<void>>> waiters;
  };

  std::shared_ptr<SaveScheduler> scheduler;
  FailureHandler onFailure;
  EventSink eventSink;
  std::function<void(bool)> onWritingChanged;
  // Read on the writing thread; set before any save.
  std::atomic<bool> refusesMissingBundle = false;
  std::optional<std::uint64_t> timer;
  // Runs from the first change not yet handed to a write; ends with the next save that takes it.
  std::optional<std::uint64_t> deadline;
  // The next turn after a project was opened; then the text memo is filled.
  std::optional<std::uint64_t> fillTimer;
  std::optional<PendingSave> debounced;
  bool writing = false;
  // What onWritingChanged was last told: a save queued behind the one that ended keeps it writing.
  bool toldWriting = false;
  std::optional<PendingSave> queued;
  std::uint64_t latestChange = 0;
  std::uint64_t savedChange = 0;

  std::shared_ptr<WrittenProject> written = std::make_shared<WrittenProject>();

  // Whether the bundle already holds exactly this project, with no write waiting or under way.
  bool holds(const Project& project, const QString& bundlePath) {
    if (writing || queued || debounced || savedChange < latestChange) return false;
    std::lock_guard lock(written->mutex);
    return written->project && written->bundlePath == bundlePath && *written->project == project;
  }

  void schedule(SaveRequest request) {
    // The opened project's text is still made: the save this change asks for comes a quiet window later and takes
    // from it every run the change left alone, instead of encoding the whole document while the person waits.
    cancelTimer();
    debounced = PendingSave{std::move(request), kDebouncedLabel, ++latestChange, {}};
    auto self = shared_from_this();
    timer = scheduler->startTimer(kQuietWindow, [self]() {
      self->timer.reset();
      self->saveDebounced();
    });
    if (!deadline) {
      deadline = scheduler->startTimer(kMaxUnsavedAge, [self]() {
        self->deadline.reset();
        self->saveDebounced();
      });
    }
  }

  void saveDebounced() {
    cancelTimers();
    if (!debounced) return;
    PendingSave save = std::move(*debounced);
    debounced.reset();
    performSave(std::move(save));
  }

  QFuture<void> flush(SaveRequest request) {
    cancelTimers();
    debounced.reset();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    performSave(PendingSave{std::move(request), kFlushLabel, ++latestChange, {promise}});
    return future;
  }

  void cancelTimer() {
    if (!timer) return;
    scheduler->cancelTimer(*timer);
    timer.reset();
  }

  // In the next turn, unless a save comes first (a save fills the memo itself), whether or not a change came
  // meanwhile: the save of a change waits out its quiet window, and then takes the runs the change did not touch.
  // Not after a quiet spell: a first change soon after the open would find the memo empty and its save would write
  // the whole document anew in the change's own moments.
  void fillTextMemoLater(const Project& project, const QString& bundlePath) {
    cancelFill();
    auto self = shared_from_this();
    fillTimer = scheduler->startTimer(std::chrono::milliseconds(0), [self, project, bundlePath]() {
      self->fillTimer.reset();
      if (self->writing || self->queued) return;
      self->scheduler->runSaveInBackground(
          [memo = self->written->textMemo, project, bundlePath]() {
            ProjectDocumentIO::fillDocumentTextMemo(project, bundlePath, *memo);
          },
          []() {});
    });
  }

  void cancelFill() {
    if (!fillTimer) return;
    scheduler->cancelTimer(*fillTimer);
    fillTimer.reset();
  }

  void cancelTimers() {
    cancelTimer();
    cancelFill();
    if (!deadline) return;
    scheduler->cancelTimer(*deadline);
    deadline.reset();
  }

  void performSave(PendingSave save) {
    if (writing) {
      // The newer project supersedes a save still waiting; whoever waited for that one now waits for this.
      if (queued) {
        for (auto& waiter : queued->waiters) save.waiters.push_back(std::move(waiter));
      }
      queued = std::move(save);
      return;
    }
    writing = true;
    if (!toldWriting) {
      toldWriting = true;
      if (onWritingChanged) onWritingChanged(true);
    }
    auto self = shared_from_this();
    auto outcome = std::make_shared<std::exception_ptr>();
    auto shared = std::make_shared<PendingSave>(std::move(save));
    scheduler->runSaveInBackground([self, shared, outcome]() { *outcome = self->writeWithLock(shared->request); },
                                   [self, shared, outcome]() { self->finishSave(*shared, *outcome); });
  }

  std::exception_ptr writeWithLock(const SaveRequest& request) {
    std::unique_ptr<BundleLock> lock;
    for (int attempt = 1; !lock; ++attempt) {
      try {
        lock = BundleLock::acquire(request.bundlePath, refusesMissingBundle ? BundleLock::MissingFolder::refuse
                                                                            : BundleLock::MissingFolder::create);
      } catch (...) {
        if (attempt >= kLockAttempts) return std::current_exception();
        scheduler->pause(kLockRetryPause);
      }
    }
    std::exception_ptr failure;
    try {
      request.write();
    } catch (...) {
      failure = std::current_exception();
    }
    lock->release();
    return failure;
  }

  void finishSave(const PendingSave& save, const std::exception_ptr& failure) {
    writing = false;
    if (!failure) {
      savedChange = std::max(savedChange, save.change);
    } else {
      report(save, failure);
    }
    for (const auto& waiter : save.waiters) waiter->finish();
    releaseReplacedDocument();
    if (queued) {
      PendingSave next = std::move(*queued);
      queued.reset();
      performSave(std::move(next));
      return;
    }
    toldWriting = false;
    if (onWritingChanged) onWritingChanged(false);
  }

  // The document the save replaced goes once the save has answered: its blocks are freed on a background thread.
  void releaseReplacedDocument() {
    std::optional<ReplacedDocument> replaced;
    {
      std::lock_guard lock(written->mutex);
      replaced = std::exchange(written->replaced, std::nullopt);
    }
    if (!replaced) return;
    auto held = std::make_shared<ReplacedDocument>(std::move(*replaced));
    scheduler->runInBackground([held]() mutable { held.reset(); }, []() {});
  }

  void report(const PendingSave& save, const std::exception_ptr& failure) {
    const QString description = describe(failure);
    const QString fileName = QFileInfo(QDir::cleanPath(save.request.bundlePath)).fileName();
    logNonFatal(logPersistence(), save.label + QStringLiteral(" failed for ") + fileName, description);
    if (eventSink) {
      QVariantMap attributes;
      attributes.insert(QStringLiteral("project_id"), save.request.projectID.toString(QUuid::WithoutBraces).toUpper());
      attributes.insert(QStringLiteral("save_kind"), save.label);
      if (!fileName.isEmpty()) attributes.insert(QStringLiteral("file_name"), fileName);
      eventSink(QStringLiteral("project_autosave_failed"), attributes);
    }
    if (onFailure) onFailure(SaveFailure{description, failure, save.request.bundlePath});
  }
};

Autosaver::Autosaver(std::shared_ptr<SaveScheduler> scheduler) : m_engine(std::make_shared<Engine>()) {
  m_engine->scheduler = std::move(scheduler);
}

Autosaver::~Autosaver() {
  // A change still waiting out its quiet window is written now, since nothing can supersede it any more. Its
  // timers go with it: each holds the engine, which holds the scheduler that holds the timers, so one left
  // behind keeps all of them alive until a clock that may never tick again (a closing event loop). The owner goes
  // with this autosaver, so a failure of what is still written is logged and reported as an event only.
  m_engine->onFailure = nullptr;
  m_engine->onWritingChanged = nullptr;
  m_engine->saveDebounced();
}

namespace {

Autosaver::SaveRequest projectSaveRequest(const Project& project, const QString& bundlePath,
                                          std::shared_ptr<WrittenProject> written) {
  return {project.id, bundlePath, [project, bundlePath, written = std::move(written)]() {
            {
              // A write that fails part way leaves the bundle unknown.
              std::lock_guard lock(written->mutex);
              written->project.reset();
            }
            // Held across the write (as are its blocks), and let go of once the save has answered.
            ReplacedDocument replaced(BundleFiles::filePath(bundlePath, BundleFiles::kProjectFileName));
            // A small one goes here, before the save answers, on this thread.
            const auto keep = [&] {
              if (!replaced.isLarge()) return;
              std::lock_guard lock(written->mutex);
              written->replaced = std::move(replaced);
            };
            try {
              ProjectDocumentIO::write(project, bundlePath, *written->textMemo);
            } catch (...) {
              keep();
              throw;
            }
            keep();
            std::lock_guard lock(written->mutex);
            written->project = project;
            written->bundlePath = bundlePath;
          }};
}

}  // namespace

void Autosaver::schedule(const Project& project, const QString& bundlePath) {
  schedule(projectSaveRequest(project, bundlePath, m_engine->written));
}

QFuture<void> Autosaver::flush(const Project& project, const QString& bundlePath) {
  assertMainThread();
  // Closing a large project that is already saved need not encode and write it all again.
  if (m_engine->holds(project, bundlePath)) return QtFuture::makeReadyFuture();
  return flush(projectSaveRequest(project, bundlePath, m_engine->written));
}

void Autosaver::noteHeld(const Project& project, const QString& bundlePath) {
  assertMainThread();
  Engine& engine = *m_engine;
  if (engine.writing || engine.queued || engine.debounced || engine.savedChange < engine.latestChange) return;
  {
    std::lock_guard lock(engine.written->mutex);
    engine.written->project = project;
    engine.written->bundlePath = bundlePath;
  }
  engine.fillTextMemoLater(project, bundlePath);
}

void Autosaver::schedule(SaveRequest request) {
  assertMainThread();
  m_engine->schedule(std::move(request));
}

QFuture<void> Autosaver::flush(SaveRequest request) {
  assertMainThread();
  return m_engine->flush(std::move(request));
}

void Autosaver::setOnFailure(FailureHandler handler) {
  assertMainThread();
  m_engine->onFailure = std::move(handler);
}

void Autosaver::setOnWritingChanged(std::function<void(bool writing)> handler) {
  assertMainThread();
  m_engine->onWritingChanged = std::move(handler);
}

bool Autosaver::isWriting() const { return m_engine->writing; }

void Autosaver::setRefusesMissingBundle(bool refuses) { m_engine->refusesMissingBundle = refuses; }

void Autosaver::setEventSink(EventSink sink) {
  assertMainThread();
  m_engine->eventSink = std::move(sink);
}

bool Autosaver::hasUnsavedChanges() const { return m_engine->savedChange < m_engine->latestChange; }

}  // namespace vorn
