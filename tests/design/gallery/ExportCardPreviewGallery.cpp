#include "gallery/DesignGallery.h"

#include "canvas/preview/CardPlayerView.h"
#include "canvas/preview/FloatingPreviewCardSession.h"
#include "design/playback/SeekTransportBar.h"
#include "export/options/ExportOptionsScreen.h"
#include "export/options/FloatingPreviewExportSource.h"
#include "mediasupport/TestClip.h"
#include "modifiers/clip/OpacityModifier.h"
#include "platform/WorkPools.h"
#include "timeline/monitor/PlayerController.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <memory>

namespace vorn::DesignGallery {
namespace {

QTemporaryDir& mediaFolder() {
  static QTemporaryDir folder;
  return folder;
}

// A harbour at dusk, as a photo card would hold it.
QUrl galleryStill() {
  const QString path = mediaFolder().filePath(QStringLiteral("harbour.png"));
  QImage still(480, 320, QImage::Format_ARGB32);
  QPainter painter(&still);
  QLinearGradient sky(0, 0, 0, 320);
  sky.setColorAt(0, QColor(52, 84, 132));
  sky.setColorAt(1, QColor(220, 150, 100));
  painter.fillRect(still.rect(), sky);
  painter.fillRect(QRect(0, 220, 480, 100), QColor(36, 40, 48));
  painter.end();
  still.save(path);
  return QUrl::fromLocalFile(path);
}

QUrl galleryClip() {
  const QString path = mediaFolder().filePath(QStringLiteral("interview.mov"));
  test::TestClipRecipe clip;
  clip.size = QSize(320, 180);
  clip.texture = true;
  test::writeTestClip(path, clip);
  return QUrl::fromLocalFile(path);
}

CanvasCard previewCard(CardKind kind, const QString& label, QList<Modifier> modifiers = {}) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = kind;
  card.label = label;
  card.modifiers = std::move(modifiers);
  return card;
}

Modifier dimmed() {
  Modifier base;
  base.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-000000000074"));
  base.kindID = QStringLiteral("video.opacity");
  return OpacityModifier::settingOpacity(base, 0.55);
}

// Each screen keeps a card session of its own, loading the card's real media when it appears.
std::function<QWidget*()> screenFor(CanvasCard card, std::function<QUrl()> media, ExportOutputType type) {
  return [=]() -> QWidget* {
    auto owner = std::make_shared<ExportCardPreviewOwner>();
    ExportOptionsScreenInputs inputs;
    inputs.projectResolution = ProjectResolution{1920, 1080};
    inputs.duration = 2;
    inputs.scope = ExportScope::canvasCard(card.id);
    inputs.scopeDisplayName = card.label;
    inputs.previewCard = card;
    inputs.previewCardURL = media();
    inputs.cardPreviewSession = owner->source();
    ExportOptions options(ProjectResolution{1920, 1080}, ExportRange{});
    options.outputType = type;
    options.projectFrameRate = 24;
    auto* view = new ExportOptionsScreen(inputs, options);
    // The session goes after the screen that points to it.
    QObject::connect(view, &QObject::destroyed, [owner]() mutable { owner.reset(); });
    view->resize(1440, 900);
    return view;
  };
}

// Runs the session's loads and filtering (a bounded number of rounds) until `ready`.
void settle(const std::function<bool()>& ready) {
  for (int round = 0; round < 20 && !ready(); ++round) {
    vorn::workpools::waitForDone();
    QCoreApplication::processEvents();
  }
}

// Lays the screen out at a laptop window's size and lets it appear, which loads the card's media;
// a playable card then shows its first picture, as after a user dropped the playhead at the start.
void appearAndLoad(QWidget* view) {
  const QSize size(1440, 900);
  QResizeEvent resized(size, view->size());
  view->resize(size);
  QCoreApplication::sendEvent(view, &resized);
  view->layout()->activate();
  QShowEvent shown;
  QCoreApplication::sendEvent(view, &shown);
  const auto bar = [view] {
    return view->findChild<VornFoundation::Playback::SeekTransportBar*>(
        QStringLiteral("editor.export.cardPreview.bar"));
  };
  int rounds = 0;
  // Enough rounds for a still to be decoded and then filtered.
  settle([&] { return ++rounds > 6 || (bar() && bar()->options().duration > 0); });
  if (!bar()) return;
  auto* pictures = view->findChild<CardPlayerView*>();
  if (!pictures || !pictures->player()) return;
  // The player's decoder runs on a thread of its own; its picture arrives as a signal.
  QEventLoop arrival;
  QObject::connect(pictures->player(), &PlayerController::frameReady, &arrival, &QEventLoop::quit);
  QTimer::singleShot(3000, &arrival, &QEventLoop::quit);
  bar()->options().onSeek(0);
  if (pictures->image().isNull()) arrival.exec();
}

void addExportCardPreview(QList<Entry>& list) {
  const QString control = QStringLiteral("ExportOptionsScreen");
  list.append({control, QStringLiteral("image-card-loaded-filtered"),
               screenFor(previewCard(CardKind::image, QStringLiteral("Harbour"), {dimmed()}), &galleryStill,
                         ExportOutputType::image),
               appearAndLoad});
  list.append(
      {control, QStringLiteral("video-card-loaded"),
       screenFor(previewCard(CardKind::video, QStringLiteral("Interview"), {}), &galleryClip, ExportOutputType::video),
       appearAndLoad});
}

const bool exportCardPreviewRegistered =
    DesignGallery::addSection(QStringLiteral("74-export-card-preview"), &addExportCardPreview);

}  // namespace
}  // namespace vorn::DesignGallery
