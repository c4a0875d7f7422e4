// The application's editor window as it opens a project: the real toolbar, canvas area, assembly workspace and
// their panes over a three-track project, in the canvas section (with a picture card drawn from its file) and in the
// editor section.
#include "DesignGallery.h"

#include "app/AppNotificationCenter.h"
#include "app/AppNotificationHost.h"
#include "app/Application.h"
#include "app/ApplicationEditorFactories.h"
#include "app/EditorLeaveReasons.h"
#include "app/MainWindow.h"
#include "canvas/board/CanvasBoard.h"
#include "canvas/renderer/CanvasCARendererHost.h"
#include "design/foundation/DarkLook.h"
#include "design/overlay/PopupPicker.h"
#include "design/overlay/PopupPortal.h"
#include "design/overlay/PopupPortalContainer.h"
#include "editor/CanvasState.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "editor/view/EditorView.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "editor/workspace/EditorViewerSurface.h"
#include "storage/SaveScheduler.h"
#include "support/TestUuid.h"
#include "timeline/PreviewQualityPicker.h"
#include "timeline/monitor/PlayerController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariantAnimation>

#include <memory>

namespace vorn::DesignGallery {
namespace {

QUuid applicationEditorGalleryID(int n) { return test::uuid(n, {.fourth = 0x8740}); }

Clip applicationEditorGalleryClip(int id, double start, double duration, CardKind kind, const QString& name) {
  Clip clip;
  clip.id = applicationEditorGalleryID(id);
  clip.assetID = applicationEditorGalleryID(id + 100);
  clip.startTime = start;
  clip.duration = duration;
  clip.sourceDuration = duration;
  clip.mediaKind = kind;
  clip.name = name;
  return clip;
}

Timeline applicationEditorGalleryTimeline() {
  Track video;
  video.id = applicationEditorGalleryID(1);
  video.name = QStringLiteral("VIDEO 1");
  video.clips = {applicationEditorGalleryClip(11, 0, 6, CardKind::video, QStringLiteral("Harbour")),
                 applicationEditorGalleryClip(12, 6, 9, CardKind::video, QStringLiteral("Lighthouse"))};
  Track audio;
  audio.id = applicationEditorGalleryID(2);
  audio.name = QStringLiteral("AUDIO 1");
  audio.type = Track::TrackType::audio;
  audio.clips = {applicationEditorGalleryClip(13, 0, 15, CardKind::music, QStringLiteral("Score"))};
  Track text;
  text.id = applicationEditorGalleryID(3);
  text.name = QStringLiteral("TEXT 1");
  text.type = Track::TrackType::text;
  text.clips = {applicationEditorGalleryClip(14, 1, 4, CardKind::text, QStringLiteral("Title"))};
  Timeline timeline;
  timeline.tracks = {video, audio, text};
  return timeline;
}

QList<CanvasCard> applicationEditorGalleryCards() {
  CanvasCard note;
  note.id = applicationEditorGalleryID(21);
  note.kind = CardKind::text;
  note.label = QStringLiteral("Opening titles");
  note.worldPosition = {360, 180};
  note.worldSize = {320, 200};
  CanvasCard sticky = note;
  sticky.id = applicationEditorGalleryID(22);
  sticky.kind = CardKind::stickyNote;
  sticky.label = QStringLiteral("Shot list");
  sticky.worldPosition = {760, 220};
  sticky.worldSize = {220, 220};
  CanvasCard picture = note;
  picture.id = applicationEditorGalleryID(23);
  picture.kind = CardKind::image;
  picture.assetID = applicationEditorGalleryID(123);
  picture.label = QStringLiteral("Harbour at dusk");
  picture.worldPosition = {560, 560};
  picture.worldSize = {320, 200};
  return {note, sticky, picture};
}

// The picture card's asset: a dusk sky over dark water, written into `folder`.
Asset applicationEditorGalleryPicture(const QString& folder) {
  QImage image(640, 400, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 0, 280);
  sky.setColorAt(0, QColor(0xf4, 0xa2, 0x61));
  sky.setColorAt(1, QColor(0x6d, 0x59, 0x7a));
  painter.fillRect(QRect(0, 0, 640, 280), sky);
  painter.fillRect(QRect(0, 280, 640, 120), QColor(0x1d, 0x2b, 0x3a));
  painter.end();
  Asset asset;
  asset.id = applicationEditorGalleryID(123);
  asset.type = Asset::AssetType::image;
  asset.name = QStringLiteral("Harbour at dusk");
  const QString path = folder + QStringLiteral("/harbour-at-dusk.png");
  image.save(path);
  asset.url = QUrl::fromLocalFile(path);
  asset.width = image.width();
  asset.height = image.height();
  return asset;
}

QWidget* buildApplicationEditor(const QString& name, EditorSection section) {
  static QTemporaryDir settingsDir;
  EditorViewServices services;
  services.defaults =
      std::make_shared<QSettings>(settingsDir.filePath(QStringLiteral("app-editor.ini")), QSettings::IniFormat);
  // Stills show the end of every fade.
  services.effectsIntensity = [] { return 0.0; };
  services.scheduler = std::make_shared<QtSaveScheduler>();
  services.makeEditorState = [](const ProjectStub& stub, const EditorWorkspaceSectionStore& sections) {
    EditorState::Environment environment = EditorState::Environment::standard();
    auto player = std::make_shared<PlayerController>();
    environment.player = player;
    auto state = std::make_unique<EditorState>(stub, sections, std::move(environment));
    attachEditorViewObjects(*state, player, nullptr);
    state->timelineState().replaceTimeline(applicationEditorGalleryTimeline());
    state->appendAsset(applicationEditorGalleryPicture(settingsDir.path()));
    state->canvasState().setCards(applicationEditorGalleryCards());
    return state;
  };
  ProjectStub project;
  project.id = applicationEditorGalleryID(99);
  project.name = QStringLiteral("Harbour Film");
  auto* view = new EditorView(project, EditorEntryTransition::none(), false, std::move(services),
                              makeApplicationEditorFactories(nullptr));
  view->setObjectName(name);
  // The application runs with the dark look; its plain Qt widgets (scroll areas, pickers) take this palette.
  view->setPalette(VornFoundation::darkPalette());
  view->setMinimumSize(1440, 900);
  view->resize(1440, 900);
  view->ensureEditorState();
  view->selectSection(section);
  return view;
}

// Shown off screen, as in a window, so that the workspace sizes its timeline and the canvas area its rail for the
// window's height; rows and panes that fade in are shown at the end of their fade.
void settleApplicationEditor(QWidget* view) {
  view->setAttribute(Qt::WA_DontShowOnScreen);
  view->show();
  QCoreApplication::sendPostedEvents();
  auto* area = view->findChild<EditorCanvasArea*>();
  if (area) area->refresh();
  QCoreApplication::sendPostedEvents();
  // The picture card's raster is drawn off the main thread once its file is read; wait a bounded time for it.
  if (area && area->isVisible() && area->board()) {
    CardSnapshotCache& snapshots = area->board()->rendererHost()->coordinator().snapshotCache();
    const auto drawn = [&] {
      for (const CanvasCardFidelity fidelity :
           {CanvasCardFidelity::standard, CanvasCardFidelity::high, CanvasCardFidelity::full}) {
        const CardSnapshotCache::Entry* entry =
            snapshots.entry({applicationEditorGalleryID(23), fidelity, CardSnapshotMediaQuality::standard});
        if (entry && entry->media) return true;
      }
      return false;
    };
    QElapsedTimer waited;
    waited.start();
    while (!drawn() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
  }
  // The program monitor's first picture is built off the main thread too, whichever section shows: wait a bounded
  // time for it, so that the still does not depend on how long the card's raster took.
  for (EditorViewerSurface* monitor : view->findChildren<EditorViewerSurface*>()) {
    if (!monitor->isVisible()) continue;
    QElapsedTimer waited;
    waited.start();
    while (monitor->contentName() == QStringLiteral("building") && waited.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QCoreApplication::processEvents();
  }
  for (QVariantAnimation* fade : view->findChildren<QVariantAnimation*>()) {
    if (fade->state() == QAbstractAnimation::Running) fade->setCurrentTime(fade->totalDuration());
  }
}

// Another computer holds the project: the banner over the editor.
void settleReadOnlyApplicationEditor(QWidget* view) {
  if (auto* editor = qobject_cast<EditorView*>(view)) {
    editor->state()->setEditingMode(EditorState::EditingMode::readOnlyHeldBy(QStringLiteral("Studio")));
  }
  settleApplicationEditor(view);
}

// Take Back Editing pressed while the cloud cannot be reached: still read-only, and the toast says why.
void settleReadOnlyApplicationEditorOffline(QWidget* view) {
  if (auto* editor = qobject_cast<EditorView*>(view)) {
    editor->state()->showTransientMessage(EditorCloudLink::takeBackUnavailableText(),
                                          EditorState::TransientMessage::Kind::warning,
                                          EditorCloudLink::kTakeBackUnavailableToastTime);
  }
  settleReadOnlyApplicationEditor(view);
}

// The editor in the main window after "Don’t Close" on a sign-out whose save had failed: its toast says why the save
// failed, and the window's notice that the project stays open stands above it, both to be read.
QWidget* buildApplicationWindowWithNotices() {
  auto* center = new AppNotificationCenter;
  auto* window = new MainWindow(center);
  center->setParent(window);
  window->setObjectName(QStringLiteral("app-window-editor"));
  window->notificationHost()->setEffectsIntensityProvider([] { return 0.0; });
  window->setRootView(buildApplicationEditor(QStringLiteral("app-editor-canvas"), EditorSection::canvas));
  window->resize(1440, 900);
  return window;
}

void settleApplicationWindowWithNotices(QWidget* widget) {
  auto* window = static_cast<MainWindow*>(widget);
  if (auto* editor = window->findChild<EditorView*>()) {
    editor->state()->showTransientMessage(QStringLiteral("Couldn't save project to disk \u2014 the disk is full."),
                                          EditorState::TransientMessage::Kind::error, EditorState::kUntilDismissed);
  }
  if (auto* center = window->findChild<AppNotificationCenter*>())
    center->post(Application::keptProjectNotice(editorleave::signOut().setAside));
  settleApplicationEditor(window);
}

// The editor inside a popup portal, as the window's root view holds it, so that its pickers can open.
QWidget* buildApplicationEditorInPortal(const QString& name, EditorSection section) {
  QWidget* view = buildApplicationEditor(name, section);
  auto* container = new VornFoundation::PopupPortalContainer(new VornFoundation::PopupPortal, view);
  container->setObjectName(name);
  container->setMinimumSize(1440, 900);
  container->resize(1440, 900);
  return container;
}

// The preview quality picker's list, open under its trigger on the timeline's bar.
void settleApplicationEditorWithQualityList(QWidget* container) {
  settleApplicationEditor(container);
  if (auto* quality = container->findChild<PreviewQualityPicker*>()) quality->picker()->setPresented(true);
  QCoreApplication::sendPostedEvents();
  settleApplicationEditor(container);
}

void addApplicationEditor(QList<Entry>& entries) {
  const QString control = QStringLiteral("ApplicationEditor");
  entries.append({control, QStringLiteral("canvas-section"),
                  [] { return buildApplicationEditor(QStringLiteral("app-editor-canvas"), EditorSection::canvas); },
                  &settleApplicationEditor});
  entries.append({control, QStringLiteral("editor-section"),
                  [] { return buildApplicationEditor(QStringLiteral("app-editor-editor"), EditorSection::editor); },
                  &settleApplicationEditor});
  entries.append({control, QStringLiteral("editor-section-read-only"),
                  [] { return buildApplicationEditor(QStringLiteral("app-editor-editor"), EditorSection::editor); },
                  &settleReadOnlyApplicationEditor});
  entries.append({control, QStringLiteral("editor-section-read-only-take-back-offline"),
                  [] { return buildApplicationEditor(QStringLiteral("app-editor-editor"), EditorSection::editor); },
                  &settleReadOnlyApplicationEditorOffline});
  entries.append({control, QStringLiteral("notices-above-toast"), &buildApplicationWindowWithNotices,
                  &settleApplicationWindowWithNotices});
  entries.append(
      {control, QStringLiteral("editor-section-preview-quality-list"),
       [] { return buildApplicationEditorInPortal(QStringLiteral("app-editor-editor"), EditorSection::editor); },
       &settleApplicationEditorWithQualityList});
}

const bool editorRegistered = addApplicationSection(QStringLiteral("92-app-editor"), &addApplicationEditor);

}  // namespace
}  // namespace vorn::DesignGallery
