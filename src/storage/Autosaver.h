#pragma once

#include "model/Project.h"
#include "storage/SaveScheduler.h"

#include <QFuture>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace vorn {

// Saves an open project automatically: every change restarts a quiet window of 1.5 s, after which the
// latest project is written off the main thread under the bundle lock; `flush` writes at once (explicit
// save, closing). Editing that never pauses for the quiet window is still saved once its oldest unsaved
// change is kMaxUnsavedAge old, so a crash during continuous editing loses at most that much. One
// autosaver per open project, owned by its editor, used on the main thread only.
//
// Saves of one autosaver never overlap: a save asked for while an earlier write is still running waits
// for it and then writes, instead of failing on its own process's bundle lock. The autosaver counts the
// project as having unsaved changes from the change until a write of that change (or a later one)
// succeeds, so a failed save is never mistaken for a saved project.
class Autosaver {
 public:
  static constexpr std::chrono::milliseconds kQuietWindow{1500};
  // Long enough that ten changes a second apart still give a single save after the last of them.
  static constexpr std::chrono::milliseconds kMaxUnsavedAge{12000};
  static constexpr int kLockAttempts = 6;
  static constexpr std::chrono::milliseconds kLockRetryPause{50};

  // One save, independent of what is saved: the write runs in the background with the lock held.
  struct SaveRequest {
    QUuid projectID;
    QString bundlePath;
    std::function<void()> write;
  };

  struct SaveFailure {
    QString description;
    std::exception_ptr error;
    // Where the failed write went.
    QString bundlePath = {};
  };
  using FailureHandler = std::function<void(const SaveFailure&)>;
  // Observability events: the name and its attributes.
  using EventSink = std::function<void(const QString& name, const QVariantMap& attributes)>;

  explicit Autosaver(std::shared_ptr<SaveScheduler> scheduler = std::make_shared<QtSaveScheduler>());
  ~Autosaver();
  Autosaver(const Autosaver&) = delete;
  Autosaver& operator=(const Autosaver&) = delete;

  // Writes `project` to its bundle after the quiet window, unless another change comes first. The
  // project is taken by value now (a cheap implicitly shared copy); encoding and writing happen off the
  // main thread.
  void schedule(const Project& project, const QString& bundlePath);
  // Writes `project` at once, dropping a pending debounced save. The future finishes after the write
  // and after a failure has been reported; at once, with nothing written, when this autosaver's last
  // write already put this very project in that bundle and nothing has changed since.
  QFuture<void> flush(const Project& project, const QString& bundlePath);
  // The bundle holds `project` as it was just read from it, unrepaired: a flush of an equal project
  // writes nothing, as after a write of it. Ignored while a save waits or runs. In the next turn, unless a
  // save comes first, the text a save of it writes is made in the background and kept (nothing is written),
  // so that the first save after opening, of a change made even in the open's own turn, writes again only
  // what that change touched.
  void noteHeld(const Project& project, const QString& bundlePath);

  // The same for any document: the project overloads build their request with these.
  void schedule(SaveRequest request);
  // Writes at once, dropping a pending debounced save. The future finishes after the write and after a
  // failure has been reported.
  QFuture<void> flush(SaveRequest request);

  void setOnFailure(FailureHandler handler);
  // Told on the main thread when a write begins with none under way (true) and when the last of them has answered,
  // with no other waiting (false): the owner holds back meanwhile the background work a save need not share the
  // machine with.
  void setOnWritingChanged(std::function<void(bool writing)> handler);
  // Whether a write refuses a bundle folder that is not there (the open project's, which the file manager may have
  // moved or deleted) instead of making it anew: the write then fails with FileError and ENOENT.
  void setRefusesMissingBundle(bool refuses);
  void setEventSink(EventSink sink);

  // True from a schedule or flush until a write of that change, or of a later one, has succeeded.
  bool hasUnsavedChanges() const;
  // True while a write runs or waits for the one running.
  bool isWriting() const;

 private:
  struct Engine;
  std::shared_ptr<Engine> m_engine;
};

}  // namespace vorn
