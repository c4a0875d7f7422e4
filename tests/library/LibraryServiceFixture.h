/*
 * Builds a LibraryService whose surroundings a test can steer and inspect. The temporary folder is
 * announced through an environment variable, so snapshot reads and writes go to real files there,
 * while the callbacks built by environment() count, record or fail on the way. Fake players report
 * into state objects that the fixture keeps by path. A test usually writes its starting file with
 * store(), calls loaded(), acts on the service and then compares stored(), written and reports.
 */
#pragma once

#include "library/service/LibraryPreviewers.h"
#include "library/service/LibraryService.h"
#include "media/MediaImporter.h"
#include "model/JsonCoding.h"
#include "storage/LibrarySnapshot.h"
#include "storage/StorageError.h"
#include "support/ManualScheduler.h"
#include "support/TempDir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <memory>

namespace vorn::test {

using namespace std::chrono_literals;

// Collects every log line while it lives.
class LibraryLogCapture {
 public:
  LibraryLogCapture() {
    // The lines belong to the class, so a new capture starts by emptying them; a second one made
    // while another lives would take its lines away.
    s_lines.clear();
    m_previous = qInstallMessageHandler(&LibraryLogCapture::handle);
  }
  ~LibraryLogCapture() { qInstallMessageHandler(m_previous); }
  // Matches the start of a line, so a text such as "Could not create library video thumbnail" also
  // counts lines that go on with a reason.
  int count(const QString& text) const {
    return static_cast<int>(
        std::count_if(s_lines.begin(), s_lines.end(), [&](const QString& line) { return line.startsWith(text); }));
  }
  const QStringList& lines() const { return s_lines; }

 private:
  static void handle(QtMsgType, const QMessageLogContext&, const QString& line) { s_lines.append(line); }
  // Static because qInstallMessageHandler takes a plain function pointer, which cannot carry an
  // object.
  static inline QStringList s_lines;
  QtMessageHandler m_previous = nullptr;
};

// What a fake audio player is told and answers; it outlives the player so tests can look afterwards.
struct FakeAudioState {
  bool prepared = false;
  bool played = false;
  bool stopped = false;
  // Set by the test alone: play() and stop() leave it as it is, so a player counts as playing
  // until a test clears this.
  bool playing = true;
  double duration = 10;
  double currentTime = 0;
};

class FakeAudioPlayback : public LibraryAudioPlayback {
 public:
  explicit FakeAudioPlayback(std::shared_ptr<FakeAudioState> state, bool playSucceeds)
      : m_state(std::move(state)), m_playSucceeds(playSucceeds) {}
  bool prepareToPlay() override { return m_state->prepared = true; }
  bool play() override {
    // Records the outcome rather than the call: a refused play leaves played false.
    m_state->played = m_playSucceeds;
    return m_playSucceeds;
  }
  void stop() override { m_state->stopped = true; }
  bool isPlaying() const override { return m_state->playing; }
  double duration() const override { return m_state->duration; }
  double currentTime() const override { return m_state->currentTime; }

 private:
  std::shared_ptr<FakeAudioState> m_state;
  bool m_playSucceeds;
};

struct FakeVideoState {
  bool played = false;
  bool paused = false;
  bool cleared = false;
  bool failed = false;
  double duration = 10;
  double currentTime = 0;
};

class FakeVideoPlayback : public LibraryVideoPlayback {
 public:
  explicit FakeVideoPlayback(std::shared_ptr<FakeVideoState> state) : m_state(std::move(state)) {}
  void play() override { m_state->played = true; }
  void pause() override { m_state->paused = true; }
  void clearItem() override { m_state->cleared = true; }
  // Follows from cleared, so an item is present from construction until clearItem().
  bool hasCurrentItem() const override { return !m_state->cleared; }
  double duration() const override { return m_state->duration; }
  double currentTime() const override { return m_state->currentTime; }
  bool hasFailed() const override { return m_state->failed; }
  QImage frame() const override { return {}; }
  // Stands for the video running out, which a fake without media has to be told; it changes
  // nothing in the state.
  void finish() { Q_EMIT reachedEnd(); }

 private:
  std::shared_ptr<FakeVideoState> m_state;
};

// A library service over a temporary library folder, with a manual scheduler, counted loads and
// writes that can be made to fail, recorded failure events and fake preview players.
class LibraryServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previousRoot = qgetenv("VORN_LIBRARY_ROOT_FOR_TESTS");
    qputenv("VORN_LIBRARY_ROOT_FOR_TESTS", dir.path().toLocal8Bit());
  }
  void TearDown() override {
    // The service goes first, so its destructor still runs while the variable names the temporary
    // folder.
    service.reset();
    qputenv("VORN_LIBRARY_ROOT_FOR_TESTS", m_previousRoot);
  }

  LibraryServiceEnvironment environment() {
    LibraryServiceEnvironment environment;
    environment.scheduler = scheduler;
    environment.loadSnapshot = [this] {
      // Counted before the failure, so a load that throws is in loads too.
      ++loads;
      if (failLoad) throw FileError(FileError::kFileReadUnknown, QStringLiteral("disk said no"));
      return LibrarySnapshot::load(QString());
    };
    environment.updateSnapshot = [this](const std::function<void(LibrarySnapshot&)>& change) {
      // As library.json's folder answers when it has no room left, while the media folders may still have some.
      if (failWrites) throw FileError(FileError::kFileWriteUnknown, QStringLiteral("disk full"), ENOSPC);
      LibrarySnapshot snapshot = LibrarySnapshot::update(QString(), change);
      // Reached once the update has returned, so written holds the successful writes in their
      // order and a failed one adds nothing.
      written.push_back(snapshot);
      return snapshot;
    };
    environment.writeVideoThumbnail = [this](const QString& video, const QString& target, int maxDimension) {
      // Noted before the poster frame is made, so an attempt that throws still shows here.
      thumbnailSizes.push_back(maxDimension);
      MediaImporter::writePosterFrameNow(video, target, maxDimension);
    };
    environment.reportFailure = [this](const VornObservabilityEvent& event, const std::exception_ptr& error) {
      reports.push_back(observabilityEventPayload(event, error));
    };
    environment.players.makeAudio = [this](const QString& path) -> std::unique_ptr<LibraryAudioPlayback> {
      // Thrown before a state is stored, so audioStates gets no entry for such a path.
      if (unplayable.contains(path)) throw std::runtime_error("not audio");
      auto state = std::make_shared<FakeAudioState>();
      // A second player for the same path replaces the entry; the earlier player keeps its own
      // state through its shared_ptr.
      audioStates[path] = state;
      return std::make_unique<FakeAudioPlayback>(state, !refusingPlay.contains(path));
    };
    environment.players.makeVideo = [this](const QString& path) -> std::unique_ptr<LibraryVideoPlayback> {
      auto state = std::make_shared<FakeVideoState>();
      videoStates[path] = state;
      return std::make_unique<FakeVideoPlayback>(state);
    };
    return environment;
  }

  LibraryService& make() {
    // A previous service is destroyed after its successor has been built, and both use the same
    // scheduler.
    service = std::make_unique<LibraryService>(environment());
    return *service;
  }
  // A service whose first load has finished.
  LibraryService& loaded() {
    make();
    QFuture<void> load = service->ensureLoaded();
    scheduler->settle();
    EXPECT_TRUE(load.isFinished());
    return *service;
  }

  QString root() const { return dir.path(QStringLiteral("Library")); }
  QString libraryFile() const { return dir.path(QStringLiteral("Library/library.json")); }
  // Writes library.json as the store would, before the service loads it.
  void store(const QList<LibraryItem>& items, const QList<QUuid>& favorites = {}, qint64 schemaVersion = 1) {
    LibrarySnapshot snapshot;
    snapshot.schemaVersion = schemaVersion;
    snapshot.items = items;
    snapshot.favoriteIDs = favorites;
    dir.write(QStringLiteral("Library/library.json"), encodeJsonText(snapshot, true));
  }
  // Reads the file afresh instead of asking the service, so a test can tell what reached the disk
  // from what is held in memory.
  LibrarySnapshot stored() const {
    QFile file(libraryFile());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return decodeJsonText<LibrarySnapshot>(file.readAll());
  }
  // A file inside the library folder, with some bytes in it.
  QUrl libraryFileAt(const QString& relative) const {
    return QUrl::fromLocalFile(dir.write(QStringLiteral("Library/") + relative, "bytes"));
  }
  QStringList mediaFiles() const {
    // Hidden files are asked for so that leftovers with dotted names show up in the list as well.
    return QDir(dir.path(QStringLiteral("Library/media"))).entryList(QDir::Files | QDir::Hidden);
  }
  QStringList thumbnailFiles() const {
    return QDir(dir.path(QStringLiteral("Library/thumbnails"))).entryList(QDir::Files | QDir::Hidden);
  }

  static LibraryItem item(const QString& name, LibraryItem::Kind kind = LibraryItem::Kind::image,
                          LibraryItem::Origin origin = LibraryItem::Origin::userImport) {
    LibraryItem made;
    // A fresh id per call makes two items of one name different, while the fixed time keeps
    // addedAt equal. No file or thumbnail is set; a test that needs one adds it.
    made.id = QUuid::createUuid();
    made.kind = kind;
    made.name = name;
    made.addedAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
    made.origin = origin;
    return made;
  }
  static QStringList names(const QList<LibraryItem>& items) {
    QStringList out;
    for (const LibraryItem& one : items) out.append(one.name);
    return out;
  }

  // Declared before the service and so destroyed after it.
  TempDir dir;
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  std::unique_ptr<LibraryService> service;
  int loads = 0;
  // Read when the callback runs, so a test can switch it between two calls.
  bool failLoad = false;
  bool failWrites = false;
  std::vector<LibrarySnapshot> written;
  std::vector<int> thumbnailSizes;
  std::vector<VornObservabilityEventPayload> reports;
  QSet<QString> unplayable;
  QSet<QString> refusingPlay;
  std::map<QString, std::shared_ptr<FakeAudioState>> audioStates;
  std::map<QString, std::shared_ptr<FakeVideoState>> videoStates;

 private:
  QByteArray m_previousRoot;
};

}  // namespace vorn::test
