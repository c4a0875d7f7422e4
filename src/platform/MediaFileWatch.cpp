/*
 * Follows media files on disk and tells listeners, on the main thread, when one's state has
 * changed. A path given to watch() or show() waits for look(), which runs on a pool thread, sets
 * the inotify watch of the folder and compares the file's state with the one kept. Folder events
 * only mark paths; these are looked at once a quiet period has ended, and what differs is posted
 * to tell(). Folders that inotify refuses are polled by timer instead. m_mutex guards the shared
 * maps and flags, and m_generation marks timers and looks begun before forgetAll() as outdated.
 */
#include "platform/MediaFileWatch.h"

#include "platform/Logging.h"
#include "platform/ProcessKeeps.h"
#include "platform/WorkPools.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vorn {

namespace {

// What changes a followed file in its folder: its bytes written, its times or links changed, another file moved or
// made in its place, the file removed; and the folder itself going.
constexpr std::uint32_t kFolderEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                                        IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Joins what folderOf() takes apart: "/" and "a.mov" give "/a.mov", not "//a.mov", which would
// miss the followed path.
QString inFolder(const QString& folder, const QString& name) {
  return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

}  // namespace

struct MediaFileWatch::Listener {
  Heard heard;
};

MediaFileWatch& MediaFileWatch::shared() {
  static MediaFileWatch* const instance = [] {
    // Made once for the process and never destroyed; it answers on the main thread whichever thread asks first.
    auto* watch = new MediaFileWatch;
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && watch->thread() != application->thread()) {
      watch->moveToThread(application->thread());
      QMetaObject::invokeMethod(watch, [watch] { watch->makeNotifier(); }, Qt::QueuedConnection);
    }
    return watch;
  }();
  static const processkeeps::Registration forgettable([] { instance->forgetAll(); });
  return *instance;
}

MediaFileWatch::MediaFileWatch() : MediaFileWatch(Options()) {}

// Fills in what the options leave out. Off the main thread no notifier is made here, since a
// QSocketNotifier belongs to the thread that serves it; shared() posts makeNotifier() for that
// case.
MediaFileWatch::MediaFileWatch(Options options) : m_options(std::move(options)) {
  if (!m_options.pool) m_options.pool = &workpools::quickJobs();
  if (m_options.mostFiles <= 0) m_options.mostFiles = kMostFiles;
  if (!m_options.addWatch) {
    m_options.addWatch = [](int inotify, const QByteArray& folder, std::uint32_t events) {
      return ::inotify_add_watch(inotify, folder.constData(), events);
    };
  }
  if (!m_options.timer) {
    m_options.timer = [this](std::chrono::milliseconds delay, std::function<void()> fire) {
      QTimer::singleShot(delay, this, std::move(fire));
    };
  }
  // Non-blocking, because heardFolders() reads until nothing is left and would otherwise hang its
  // thread on the last read.
  m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (m_inotify < 0) {
    logNonFatal(logMedia(), QStringLiteral("Media files changed on disk are not followed"),
                QString::fromLocal8Bit(std::strerror(errno)));
  }
  const QCoreApplication* application = QCoreApplication::instance();
  if (application && QThread::currentThread() == application->thread()) makeNotifier();
}

// Setting m_gone ends a running look() after its current round and keeps new ones from starting.
// The wait also covers a look still queued, so the pool must go on running its jobs until then.
// The notifier goes before the descriptor it listens to is closed.
MediaFileWatch::~MediaFileWatch() {
  {
    std::unique_lock lock(m_mutex);
    m_gone = true;
    m_lookEnded.wait(lock, [this] { return !m_lookQueued; });
  }
  delete m_notifier;
  m_notifier = nullptr;
  if (m_inotify >= 0) ::close(m_inotify);
}

void MediaFileWatch::makeNotifier() {
  if (m_inotify < 0 || m_notifier) return;
  m_notifier = new QSocketNotifier(m_inotify, QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &MediaFileWatch::heardFolders);
}

// "/media/a.mov" gives "/media"; "/a.mov" has its last slash at 0 and gives "/".
QString MediaFileWatch::folderOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash > 0 ? path.left(slash) : QStringLiteral("/");
}

// Returns the file's change number, or 0 for a path that is not absolute or once the watch is
// going away. When `read` differs from the known state it returns nothing and asks for a look, so
// the caller cannot take what it read as current. Without `read`, a new file stays unknown until
// its first look, which records the state without counting a change.
std::optional<std::uint64_t> MediaFileWatch::watch(const QString& path, const std::optional<FileState>& read) {
  if (!path.startsWith(QLatin1Char('/'))) return 0;
  std::lock_guard lock(m_mutex);
  if (m_gone) return 0;
  if (const auto found = m_files.find(path); found != m_files.end()) {
    m_uses.splice(m_uses.end(), m_uses, found->use);
    if (!read || (found->known && found->state == read)) return found->changes;
    if (!found->known) {
      found->state = read;
      found->known = true;
      return found->changes;
    }
    // Read from another state than the one found last: a change not heard yet, or one heard since the read began.
    awaitLookLocked(path, true);
    return std::nullopt;
  }
  m_uses.push_back(path);
  File file;
  file.state = read;
  file.known = read.has_value();
  // One clock serves every file and forgetAll() does not reset it, so a path followed anew does
  // not repeat an earlier number: followed at 1, forgotten, then followed again after another file
  // took 2, it gets 3.
  file.changes = ++m_changeClock;
  file.use = std::prev(m_uses.end());
  m_files.insert(path, file);
  m_folders[folderOf(path)].files.insert(path);
  boundLocked();
  // The first look sets the folder's watch, and finds whether the file is still as it was read.
  awaitLookLocked(path, true);
  return file.changes;
}

// Holds the path against boundLocked() until the returned handle goes. The file may be forgotten
// between watch() and the second lock; then there is nothing to hold and the result is null.
std::shared_ptr<void> MediaFileWatch::show(const QString& path) {
  if (!path.startsWith(QLatin1Char('/'))) return nullptr;
  watch(path);
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(m_mutex);
    const auto found = m_files.find(path);
    if (m_gone || found == m_files.end()) return nullptr;
    ++found->shown;
    generation = m_generation;
  }
  // The watch outlives every view of the process's one; a watch of a test's own outlives the views it gives to.
  struct Shown {
    MediaFileWatch* watch;
    QString path;
    std::uint64_t generation;
    ~Shown() { watch->unshow(path, generation); }
  };
  return std::make_shared<Shown>(this, path, generation);
}

void MediaFileWatch::unshow(const QString& path, std::uint64_t generation) {
  std::lock_guard lock(m_mutex);
  // Forgotten since (forgetAll): another view's hold of the path is not this one's.
  if (generation != m_generation) return;
  const auto found = m_files.find(path);
  if (found == m_files.end() || found->shown <= 0) return;
  if (--found->shown > 0) return;
  // Shown until now: asked for last.
  m_uses.splice(m_uses.end(), m_uses, found->use);
  boundLocked();
}

// Forgets the files asked for longest ago until the limit holds. With a limit of 2 and the order
// A, B, C where only A is shown, A moves behind, B is forgotten, and C, A remain. When every file
// is shown the loop ends after one pass with the limit exceeded.
void MediaFileWatch::boundLocked() {
  // The files shown are moved behind, so that each is passed once.
  qsizetype passed = 0;
  while (m_files.size() > m_options.mostFiles && passed < m_files.size()) {
    const QString path = m_uses.front();
    const auto found = m_files.constFind(path);
    if (found->shown > 0) {
      m_uses.splice(m_uses.end(), m_uses, found->use);
      ++passed;
      continue;
    }
    forgetLocked(path);
    logNonFatal(
        logMedia(), [&] { return QStringLiteral("A media file is no longer followed on disk: %1").arg(path); },
        QStringLiteral("more than %1 files are followed and no view shows it").arg(m_options.mostFiles));
  }
}

std::uint64_t MediaFileWatch::changesOf(const QString& path) const {
  std::lock_guard lock(m_mutex);
  const auto found = m_files.constFind(path);
  return found == m_files.constEnd() ? 0 : found->changes;
}

// The listener lives as long as the returned handle. Expired ones are swept out at the next
// registration, and tell() passes over them until then.
std::shared_ptr<void> MediaFileWatch::whenChanged(Heard heard) {
  auto listener = std::make_shared<Listener>(Listener{std::move(heard)});
  std::lock_guard lock(m_mutex);
  std::erase_if(m_listeners, [](const std::weak_ptr<Listener>& weak) { return weak.expired(); });
  m_listeners.push_back(listener);
  return listener;
}

// The path is taken by value because erasing the node of m_uses would end a reference into the
// list. The folder's inotify watch goes with its last file.
void MediaFileWatch::forgetLocked(QString path) {
  const auto found = m_files.find(path);
  if (found == m_files.end()) return;
  m_uses.erase(found->use);
  m_files.erase(found);
  m_quietWaiting.remove(path);
  m_lookWaiting.remove(path);
  const QString folderPath = folderOf(path);
  const auto folder = m_folders.find(folderPath);
  if (folder == m_folders.end()) return;
  folder->files.remove(path);
  if (!folder->files.isEmpty()) return;
  if (folder->descriptor >= 0) {
    ::inotify_rm_watch(m_inotify, folder->descriptor);
    m_folderOfDescriptor.remove(folder->descriptor);
  }
  m_folders.erase(folder);
}

// Leaves m_lookQueued alone: a look under way notices the new generation, drops its findings and
// clears the flag itself. Clearing the armed flags lets new timers be set at once, while the old
// ones are ignored by their generation.
void MediaFileWatch::forgetAll() {
  std::lock_guard lock(m_mutex);
  ++m_generation;
  for (const Folder& folder : std::as_const(m_folders)) {
    if (folder.descriptor >= 0) ::inotify_rm_watch(m_inotify, folder.descriptor);
  }
  m_folders.clear();
  m_folderOfDescriptor.clear();
  m_files.clear();
  m_uses.clear();
  m_quietWaiting.clear();
  m_lookWaiting.clear();
  m_quietArmed = false;
  m_pollArmed = false;
}

int MediaFileWatch::followedCount() const {
  std::lock_guard lock(m_mutex);
  return int(m_files.size());
}

int MediaFileWatch::waitingCount() const {
  std::lock_guard lock(m_mutex);
  return int(m_quietWaiting.size());
}

bool MediaFileWatch::isLooking() const {
  std::lock_guard lock(m_mutex);
  return m_lookQueued;
}

int MediaFileWatch::heardCount() const {
  std::lock_guard lock(m_mutex);
  return m_heard;
}

bool MediaFileWatch::hearsChanges() const { return m_inotify >= 0; }

int MediaFileWatch::polledCount() const {
  std::lock_guard lock(m_mutex);
  return int(std::count_if(m_folders.cbegin(), m_folders.cend(),
                           [](const Folder& folder) { return folder.refused && folder.descriptor < 0; }));
}

// Keeps one timer armed at a time. It is set after the lock is let go, because polled() takes the
// same lock when the timer fires.
void MediaFileWatch::armPoll() {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(m_mutex);
    if (m_pollArmed || m_gone) return;
    m_pollArmed = true;
    generation = m_generation;
  }
  m_options.timer(kPollPeriod, [this, generation] { polled(generation); });
}

void MediaFileWatch::polled(std::uint64_t generation) {
  std::lock_guard lock(m_mutex);
  if (generation != m_generation || !m_pollArmed) return;
  m_pollArmed = false;
  // The look asks inotify again for each of these folders, and arms the next poll while one is still refused.
  for (const Folder& folder : std::as_const(m_folders)) {
    if (!folder.refused || folder.descriptor >= 0) continue;
    for (const QString& path : folder.files) m_lookWaiting.insert(path);
  }
  startLookLocked();
}

void MediaFileWatch::awaitLookLocked(const QString& path, bool soon) {
  if (!soon) {
    m_quietWaiting.insert(path);
    return;
  }
  m_lookWaiting.insert(path);
  startLookLocked();
}

// Called with the lock held. A look already queued takes the new paths in its next round, so one
// job is enough.
void MediaFileWatch::startLookLocked() {
  if (m_lookQueued || m_gone) return;
  m_lookQueued = true;
  m_options.pool->start([this] { look(); });
}

void MediaFileWatch::look() {
  // One look runs at a time, until nothing waits for one.
  for (;;) {
    std::uint64_t generation = 0;
    QSet<QString> paths;
    QList<QString> unwatched;
    {
      std::lock_guard lock(m_mutex);
      // The flag is cleared under the same lock that finds nothing waiting: a path added before is
      // taken by this look, and one added after starts a new one.
      if (m_gone || m_lookWaiting.isEmpty() || processkeeps::workIsEnding()) {
        m_lookQueued = false;
        m_lookEnded.notify_all();
        return;
      }
      generation = m_generation;
      paths = std::exchange(m_lookWaiting, {});
      for (const QString& path : std::as_const(paths)) {
        const QString folder = folderOf(path);
        const auto found = m_folders.constFind(folder);
        if (m_inotify >= 0 && found != m_folders.constEnd() && found->descriptor < 0 && !unwatched.contains(folder)) {
          unwatched.append(folder);
        }
      }
    }
    // The folders first, so that a change made after the look below is heard. Both look at the disk, without the lock.
    struct Added {
      QString folder;
      int descriptor;
      int error;
    };
    std::vector<Added> added;
    for (const QString& folder : std::as_const(unwatched)) {
      const int descriptor = m_options.addWatch(m_inotify, QFile::encodeName(folder), kFolderEvents);
      added.push_back({folder, descriptor, descriptor < 0 ? errno : 0});
    }
    std::vector<Found> found;
    found.reserve(std::size_t(paths.size()));
    for (const QString& path : std::as_const(paths)) found.push_back(Found{path, FileState::at(path)});

    std::vector<Found> changed;
    // Folders inotify refused for the first time, and whether any stays refused.
    QStringList refused;
    bool polling = false;
    {
      std::lock_guard lock(m_mutex);
      const bool current = generation == m_generation && !m_gone;
      for (const auto& [folderPath, descriptor, error] : std::as_const(added)) {
        if (descriptor < 0) {
          const auto folder = m_folders.find(folderPath);
          if (!current || folder == m_folders.end()) continue;
          polling = true;
          if (!folder->refused) {
            folder->refused = true;
            refused.append(folderPath + QStringLiteral(" — ") +
                           (error == ENOSPC ? QStringLiteral("the system's inotify watches are used up "
                                                             "(fs.inotify.max_user_watches)")
                                            : QString::fromLocal8Bit(std::strerror(error))));
          }
          continue;
        }
        const auto folder = m_folders.find(folderPath);
        // A folder forgotten meanwhile is not watched; one watched already (another path of it) keeps its watch.
        if (!current || folder == m_folders.end()) {
          // inotify gives the same descriptor again for a folder it watches already, so one that
          // is in use for a followed folder must not be removed.
          if (!m_folderOfDescriptor.contains(descriptor)) ::inotify_rm_watch(m_inotify, descriptor);
          continue;
        }
        folder->descriptor = descriptor;
        folder->refused = false;
        m_folderOfDescriptor.insert(descriptor, folderPath);
      }
      // Goes round again instead of ending, since paths followed after forgetAll() may be waiting.
      if (!current) continue;
      for (const Found& now : found) {
        const auto file = m_files.find(now.path);
        if (file == m_files.end()) continue;
        // No state was given when this file was followed, so the first one found is the starting
        // point and not a change.
        if (!file->known) {
          file->state = now.state;
          file->known = true;
          continue;
        }
        if (file->state == now.state) continue;
        file->state = now.state;
        file->changes = ++m_changeClock;
        changed.push_back(now);
      }
    }
    if (!refused.isEmpty() || polling) {
      // Posted to the watch's own thread, where its timers belong. Only a folder's first refusal
      // is logged, while each round that meets a refusal asks for the next poll.
      QMetaObject::invokeMethod(
          this,
          [this, refused] {
            for (const QString& folder : refused) {
              logNonFatal(logMedia(),
                          QStringLiteral("A folder of media files is looked at every %1 ms instead of followed")
                              .arg(kPollPeriod.count()),
                          folder);
            }
            armPoll();
          },
          Qt::QueuedConnection);
    }
    if (changed.empty()) continue;
    // The shared decodes let go of the earlier states before anyone hears, so that none asks for them again.
    for (const Found& now : changed) PictureDecodeCache::shared().pathNames(now.path, now.state);
    QMetaObject::invokeMethod(
        this, [this, generation, changed] { tell(generation, changed); }, Qt::QueuedConnection);
  }
}

// The listeners are gathered under the lock but called without it, so a handler may call back into
// the watch. The strong pointers keep each one alive for this round, even if a handler lets go of
// its handle.
void MediaFileWatch::tell(std::uint64_t generation, const std::vector<Found>& changed) {
  std::vector<std::shared_ptr<Listener>> listeners;
  {
    std::lock_guard lock(m_mutex);
    if (generation != m_generation) return;
    for (const std::weak_ptr<Listener>& weak : m_listeners) {
      if (std::shared_ptr<Listener> listener = weak.lock()) listeners.push_back(std::move(listener));
    }
  }
  for (const Found& now : changed) {
    for (const std::shared_ptr<Listener>& listener : listeners) listener->heard(now.path, now.state);
    Q_EMIT fileChanged(now.path);
  }
}

// Drains the inotify descriptor and marks the followed paths, leaving the disk to look(). The
// first event arms the quiet timer and later ones only count, so that a file being written is not
// looked at for every write.
void MediaFileWatch::heardFolders() {
  bool heard = false;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(m_mutex);
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
      if (length <= 0) break;
      for (const char* at = buffer; at < buffer + length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        at += sizeof(inotify_event) + event->len;
        // An overflow event carries no folder's descriptor, so it is tested before the folder is
        // looked up.
        if (event->mask & IN_Q_OVERFLOW) {
          // Events were lost: every file is looked at.
          for (auto file = m_files.keyBegin(); file != m_files.keyEnd(); ++file) m_quietWaiting.insert(*file);
          heard = true;
          continue;
        }
        const auto named = m_folderOfDescriptor.constFind(event->wd);
        // Events can still arrive for a watch already removed, such as the IN_IGNORED that follows
        // inotify_rm_watch.
        if (named == m_folderOfDescriptor.constEnd()) continue;
        const QString folderPath = *named;
        if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
          // The folder itself went (or its watch): each of its files is looked at where it was, which watches the
          // folder anew when one is there again.
          const auto folder = m_folders.find(folderPath);
          // The watch stays with the moved folder and not with its path, so it is dropped before
          // the path is watched anew.
          if (event->mask & IN_MOVE_SELF) ::inotify_rm_watch(m_inotify, event->wd);
          m_folderOfDescriptor.remove(event->wd);
          if (folder == m_folders.end()) continue;
          folder->descriptor = -1;
          for (const QString& file : std::as_const(folder->files)) m_quietWaiting.insert(file);
          heard = true;
          continue;
        }
        if (event->len == 0) continue;
        const QString path = inFolder(folderPath, QFile::decodeName(event->name));
        if (!m_files.contains(path)) continue;
        m_quietWaiting.insert(path);
        ++m_heard;
        heard = true;
      }
    }
    if (!heard) return;
    if (m_quietArmed) {
      ++m_eventsWhileQuiet;
      return;
    }
    m_quietArmed = true;
    m_eventsWhileQuiet = 0;
    m_quiets = 1;
    generation = m_generation;
  }
  m_options.timer(kQuietPeriod, [this, generation] { quietEnded(generation); });
}

// Looks once a whole period has passed without events, or at the end of period number
// kLongestQuiets. With a bound of 3 and events in every period, m_quiets goes 1, 2, 3 and the look
// starts at the third end, so constant writing cannot put it off for ever.
void MediaFileWatch::quietEnded(std::uint64_t generation) {
  {
    std::lock_guard lock(m_mutex);
    if (generation != m_generation || !m_quietArmed) return;
    if (m_eventsWhileQuiet == 0 || m_quiets >= kLongestQuiets) {
      m_quietArmed = false;
      for (const QString& path : std::as_const(m_quietWaiting)) m_lookWaiting.insert(path);
      m_quietWaiting.clear();
      startLookLocked();
      return;
    }
    // Still being written: the look waits for the next quiet, up to its bound.
    ++m_quiets;
    m_eventsWhileQuiet = 0;
  }
  m_options.timer(kQuietPeriod, [this, generation] { quietEnded(generation); });
}

}  // namespace vorn
