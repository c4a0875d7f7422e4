#pragma once

#include "platform/image/PictureDecodeCache.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QSocketNotifier;
class QThreadPool;

namespace vorn {

// The media files whose pictures the views keep (a canvas card's face, a timeline lane's filmstrip, the program
// monitor, the inspector's preview, a Library tile), followed on disk, so that every view shows a file as it is now
// and lets go of what it held of it before: a program saving into the file, another file renamed over it, a touch.
// A cache that keeps a picture of a file says so (watch), with the state of the file its read began from; the file's
// folder is watched through inotify, and once its events have been quiet for a moment (a save writes in many steps)
// the file is looked at off the main thread. A new state is counted (changesOf), so that a cache that keys what it
// holds by the count never hands out a picture of an earlier state, whichever of it and its views hears first; the
// shared decodes let go of the file's earlier states; then the caches hear (whenChanged, in the order they asked) and
// the views after them (fileChanged), which ask for the picture again. The same state of the file decodes once for
// every view that asks, through the shared decodes. A view that shows a file holds it (show) for as long as it shows
// it; past kMostFiles files, those no view shows are let go of, the one asked for longest ago first, each said in the
// log. A folder that inotify cannot take (the system's max_user_watches reached) is said in the log and its files
// are looked at every kPollPeriod instead, until a watch of it is taken. The process's one is a keep of the process;
// any thread, the hearing on the main thread.
class MediaFileWatch final : public QObject {
  Q_OBJECT

 public:
  using FileState = PictureDecodeCache::FileState;
  // Calls `fire` on the main thread `delay` from now: the quiet before a look.
  using Timer = std::function<void(std::chrono::milliseconds delay, std::function<void()> fire)>;
  using Heard = std::function<void(const QString& path, const std::optional<FileState>& now)>;
  // inotify_add_watch's call: a descriptor, or -1 with errno set.
  using AddWatch = std::function<int(int inotify, const QByteArray& folder, std::uint32_t events)>;

  struct Options {
    // Qt's timers when none.
    Timer timer;
    // Where the folders are watched and the files looked at; the quick jobs when none.
    QThreadPool* pool = nullptr;
    int mostFiles = 0;
    // inotify's own when none.
    AddWatch addWatch;
  };

  // How long a file's folder stays quiet before the file is looked at, and how often a file that keeps changing is
  // looked at all the same: a change is told within a second of its end or its start.
  static constexpr std::chrono::milliseconds kQuietPeriod{200};
  static constexpr int kLongestQuiets = 4;
  static constexpr int kMostFiles = 4096;
  // How often the files of a folder inotify could not take are looked at.
  static constexpr std::chrono::milliseconds kPollPeriod{500};

  static MediaFileWatch& shared();

  MediaFileWatch();
  explicit MediaFileWatch(Options options);
  ~MediaFileWatch() override;

  // The local file a view shows for `url`; empty for anything else.
  static QString pathOf(const QUrl& url) { return url.isLocalFile() ? url.toLocalFile() : QString(); }

  // Follows the file at `path` from now on. `read` is the state the file was in as a picture of it was read: a file
  // no longer in it is a change, so that one made before the watch began is heard too. Answers the count (changesOf)
  // under which a cache keeps that picture, 0 for a path that is not followed (not an absolute one); none, to keep
  // nothing, where `read` is not the state the watch found last (a change heard since the read began, or one it
  // looks for now).
  std::optional<std::uint64_t> watch(const QString& path, const std::optional<FileState>& read = std::nullopt);
  // Follows the file at `path` for as long as the returned handle lives, whatever the bound: a view holds it while it
  // shows the file. Null for a path that is not followed. The handle may go on any thread.
  [[nodiscard]] std::shared_ptr<void> show(const QString& path);
  // The count of the state the file at `path` is in, as the watch found it last: another one with every change, and
  // never one a path had before (never 0) for as long as the process runs; 0 for a file not followed.
  std::uint64_t changesOf(const QString& path) const;
  // `heard` is called with every changed file, before fileChanged, for as long as the returned handle lives (the
  // handle may go on any thread; `heard` holds what it touches weakly).
  [[nodiscard]] std::shared_ptr<void> whenChanged(Heard heard);

  // Lets go of every file followed and every look under way.
  void forgetAll();
  int followedCount() const;
  // Files heard changing in their folders that wait for the quiet to end.
  int waitingCount() const;
  // Whether a look at files is queued or under way.
  bool isLooking() const;
  // How many times the folders' events have named a followed file.
  int heardCount() const;
  // Whether changes on disk are heard (inotify was given to the process).
  bool hearsChanges() const;
  // Folders whose files are looked at every kPollPeriod, inotify having refused to watch them.
  int polledCount() const;

 Q_SIGNALS:
  // The file at `path` is in another state than the one last found (written, touched, renamed over, removed, back).
  void fileChanged(const QString& path);

 private:
  struct File {
    // The state last found, or the one a cache read before the watch looked; `known` once either is.
    std::optional<FileState> state;
    bool known = false;
    std::uint64_t changes = 0;
    // The views that show it (show), which keep it past the bound.
    int shown = 0;
    std::list<QString>::iterator use;
  };
  struct Folder {
    int descriptor = -1;
    // inotify refused its watch: its files are polled.
    bool refused = false;
    QSet<QString> files;
  };
  struct Listener;
  struct Found {
    QString path;
    std::optional<FileState> state;
  };

  static QString folderOf(const QString& path);
  // Taken by value: the path may be the one held in the list of uses, which this erases.
  void forgetLocked(QString path);
  // With the lock held: lets go of the files past the bound that no view shows, longest unasked first.
  void boundLocked();
  void unshow(const QString& path, std::uint64_t generation);
  void armPoll();
  void polled(std::uint64_t generation);
  // With the lock held: the file waits for a look; `soon` looks at once, without the quiet.
  void awaitLookLocked(const QString& path, bool soon);
  void startLookLocked();
  void look();
  void heardFolders();
  void quietEnded(std::uint64_t generation);
  void tell(std::uint64_t generation, const std::vector<Found>& changed);
  void makeNotifier();

  Options m_options;
  mutable std::mutex m_mutex;
  std::condition_variable m_lookEnded;
  int m_inotify = -1;
  QSocketNotifier* m_notifier = nullptr;
  QHash<QString, File> m_files;
  // Longest unasked first.
  std::list<QString> m_uses;
  QHash<QString, Folder> m_folders;
  QHash<int, QString> m_folderOfDescriptor;
  // Files to look at once the folders are quiet, and at the next look whatever comes.
  QSet<QString> m_quietWaiting;
  QSet<QString> m_lookWaiting;
  bool m_lookQueued = false;
  bool m_quietArmed = false;
  bool m_pollArmed = false;
  int m_eventsWhileQuiet = 0;
  int m_quiets = 0;
  int m_heard = 0;
  std::uint64_t m_generation = 0;
  // The last count given out.
  std::uint64_t m_changeClock = 0;
  bool m_gone = false;
  std::vector<std::weak_ptr<Listener>> m_listeners;
};

}  // namespace vorn
