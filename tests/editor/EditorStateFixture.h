#pragma once

#include "editor/EditorState.h"
#include "storage/ProjectDocumentIO.h"
#include "support/FakePlayer.h"
#include "support/FakePreviewFrameService.h"
#include "support/LogCapture.h"
#include "support/ManualScheduler.h"
#include "support/TempDir.h"
#include "support/TestUuid.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace vorn::test {

using namespace std::chrono_literals;

// An editor over a real bundle in a temporary folder, with a manual scheduler, a settable wall clock
// and fake player and frame service.
class EditorStateFixture : public ::testing::Test {
 protected:
  static constexpr int kCardID = 10;
  static constexpr int kClipID = 20;
  static constexpr int kTrackID = 30;
  static constexpr int kAssetID = 40;

  // Work a test held back still ends, as the thread pool's would, once the editor and whatever the test built over
  // it are gone: a held job keeps what it refers to (an autosaver's last write holds the autosaver) alive.
  ~EditorStateFixture() override {
    editor.reset();
    scheduler->holdBackground = false;
    scheduler->runBackground();
  }

  void SetUp() override {
    settings = std::make_shared<QSettings>(dir.path(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    bundlePath = dir.path(QStringLiteral("Sample.vorn"));
    mediaPath = dir.write(QStringLiteral("media/clip.mov"), "movie");
  }

  // One video track with one clip at 0-4 s, one card, one asset whose media is `mediaPath`.
  Project sampleProject() const {
    Project project;
    project.id = uuid(1);
    project.revisionID = uuid(2);
    project.name = QStringLiteral("Sample");
    project.shortID = QStringLiteral("S-0001");
    project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
    project.modifiedAt = QDateTime(QDate(2025, 3, 2), QTime(11, 0), Qt::UTC);
    Asset asset;
    asset.id = uuid(kAssetID);
    asset.type = Asset::AssetType::video;
    asset.name = QStringLiteral("clip");
    asset.url = QUrl::fromLocalFile(mediaPath);
    asset.createdAt = project.createdAt;
    project.assets.append(asset);
    CanvasCard card;
    card.id = uuid(kCardID);
    card.assetID = asset.id;
    card.kind = CardKind::video;
    card.label = QStringLiteral("Card");
    card.worldPosition = {0, 0};
    card.worldSize = {400, 300};
    project.canvas.cards.append(card);
    project.canvas.savedViewport = SavedViewport{10, 20, 1};
    Track track;
    track.id = uuid(kTrackID);
    track.name = QStringLiteral("VIDEO 1");
    Clip clip;
    clip.id = uuid(kClipID);
    clip.assetID = asset.id;
    clip.startTime = 0;
    clip.duration = 4;
    clip.sourceDuration = 4;
    clip.name = QStringLiteral("Clip");
    track.clips.append(clip);
    project.timeline.tracks.append(track);
    return project;
  }

  void writeBundle(const Project& project) { ProjectDocumentIO::writeNewBundle(project, bundlePath); }

  ProjectStub stubFor(const Project& project, bool withBundle = true) const {
    ProjectStub stub;
    stub.id = project.id;
    stub.name = project.name;
    stub.shortID = project.shortID;
    if (withBundle) stub.url = QUrl::fromLocalFile(bundlePath);
    return stub;
  }

  EditorState::Environment environment() {
    EditorState::Environment env;
    env.scheduler = scheduler;
    env.wallClock = [this] { return clockSeconds; };
    env.player = player;
    env.previewFrameService = frames;
    env.eventSink = [this](const QString& name, const QVariantMap& attributes) { events.insert(name, attributes); };
    return env;
  }

  EditorState& makeEditor(const ProjectStub& stub) {
    editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{settings}, environment());
    return *editor;
  }

  // Creates the editor over the bundle and runs its first load to the end.
  EditorState& openEditor(const Project& project) {
    makeEditor(stubFor(project));
    editor->startInitialLoad();
    scheduler->advance(400ms);
    return *editor;
  }

  // Every file of the bundle with its bytes.
  QMap<QString, QByteArray> bundleBytes() const {
    QMap<QString, QByteArray> files;
    QDirIterator it(bundlePath, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile file(path);
      if (file.open(QIODevice::ReadOnly)) files.insert(path, file.readAll());
    }
    return files;
  }

  Project savedProject() const { return ProjectDocumentIO::readProject(bundlePath); }

  TempDir dir;
  std::shared_ptr<QSettings> settings;
  QString bundlePath;
  QString mediaPath;
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  std::shared_ptr<FakePlayer> player = std::make_shared<FakePlayer>();
  std::shared_ptr<FakePreviewFrameService> frames = std::make_shared<FakePreviewFrameService>();
  double clockSeconds = 1000.0;
  QMap<QString, QVariantMap> events;
  std::unique_ptr<EditorState> editor;
};

}  // namespace vorn::test
