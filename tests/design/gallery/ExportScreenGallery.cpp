/*
 * Adds a gallery section of export pictures, covering the options screen for the whole project and
 * for single cards, then the progress card in its various states. Each entry carries a control
 * name, a state name and a factory that builds a new widget on each call, and the options screen
 * entries also carry a function that sets the size. The factories capture their inputs by value,
 * but the fake player and card sessions go in as raw pointers, so those objects have to live as
 * long as the factories do. The fakes answer with constants, which keeps the pictures independent
 * of real playback.
 */
#include "gallery/DesignGallery.h"

#include "design/foundation/DarkLook.h"
#include "editor/EditorExport.h"
#include "editor/EditorPlayer.h"
#include "export/options/ExportOptionsScreen.h"
#include "export/options/ExportPreviewParts.h"
#include "export/progress/ExportProgressView.h"

#include <QCoreApplication>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QUuid>

namespace vorn::DesignGallery {
namespace {

// Shared starting point for the entries: 1920 × 1080, a default-constructed range and 24 frames
// per second, with only the output type varying. Callers get their own copy and may change it
// further before handing it to a factory.
ExportOptions screenOptions(ExportOutputType type) {
  ExportOptions options(ProjectResolution{1920, 1080}, ExportRange{});
  options.outputType = type;
  options.projectFrameRate = 24;
  return options;
}

// A QImage built from a size starts with uninitialised pixels, so the gradient has to cover the
// whole 640 × 360 area. The dark band is drawn afterwards over rows 250 to 359, since 250 + 110
// reaches exactly the bottom edge.
QImage sampleFrame() {
  QImage frame(640, 360, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&frame);
  QLinearGradient sky(0, 0, 0, 360);
  sky.setColorAt(0, QColor(58, 92, 140));
  sky.setColorAt(1, QColor(212, 140, 96));
  painter.fillRect(frame.rect(), sky);
  painter.fillRect(QRect(0, 250, 640, 110), QColor(40, 36, 34));
  return frame;
}

// A timeline player standing still at 12 s, ready to play.
class GalleryTimelinePlayer final : public EditorPlayer {
 public:
  void applyLiveTimeline(const Timeline&) override {}
  // Calls the callback before returning, so a caller that waits for the rebuild goes on at once.
  // The callback must not be empty, because calling an empty std::function throws.
  void rebuild(const Timeline&, AssetURLResolver, std::function<void()> done) override { done(); }
  // Reports that there is no live frame, again synchronously, instead of leaving the caller
  // waiting.
  void renderLiveFrame(const Timeline&, std::function<void(std::optional<QImage>)> done) override {
    done(std::nullopt);
  }
  void captureFrame(double, std::function<void(std::optional<QImage>)> done) override { done(std::nullopt); }
  QSet<QUuid> preparedTransitionIDs() const override { return {}; }
  bool isReady() const override { return true; }
  // The rate stays 1 and the time stays 12 whatever play, pause or seek are asked to do, so a
  // picture does not depend on when it is taken.
  float playbackRate() const override { return 1; }
  bool isSeekInFlight() const override { return false; }
  std::optional<double> pendingSeekTime() const override { return std::nullopt; }
  bool play(float) override { return true; }
  void pause() override {}
  double currentTime() const override { return 12; }
  void seek(double, PreviewSeekPrecision) override {}
  void tearDown() override {}
};

// The card picture a session's player would show.
class GalleryCardPicture final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // The frame is stretched to the widget's rectangle without keeping its proportions. It looks
  // undistorted only in a 16:9 widget, such as 320 × 180.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QImage frame = sampleFrame();
    painter.drawImage(QRectF(rect()), frame);
  }
};

// A card session holding a playing player or a decoded still.
class GalleryCardSession final : public ExportCardPreviewSource {
 public:
  // The player flag answers both hasPlayer and isPlaying, so a session with a player also counts
  // as playing. The still is independent of it, which allows a session with neither.
  GalleryCardSession(bool player, std::optional<QImage> still) : m_player(player), m_still(std::move(still)) {}
  bool hasPlayer() const override { return m_player; }
  // With a duration of 14, a position of 3.2 lies about 23 % of the way along, clear of both ends.
  double currentTime() const override { return 3.2; }
  double duration() const override { return 14; }
  bool isPlaying() const override { return m_player; }
  void seek(double) override {}
  void togglePlayback(const CanvasCard&) override {}
  void pause() override {}
  std::optional<QImage> displayImage(const CanvasCard&) const override { return m_still; }
  // Each call creates a new widget that belongs to the given parent; the session keeps no pointer
  // to it.
  QWidget* makePlayerView(QWidget* parent) override { return new GalleryCardPicture(parent); }

 private:
  bool m_player;
  std::optional<QImage> m_still;
};

// The id is fixed, so it is the same on each run, and cards made here share it. That works because
// each entry shows a single card.
CanvasCard galleryCard(CardKind kind, const QString& label) {
  CanvasCard card;
  card.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-000000000043"));
  card.kind = kind;
  card.label = label;
  return card;
}

// Starts from a copy of the project inputs, so resolution, duration and live frame carry over,
// then narrows the scope to the card. Scope and preview card take their id from the same object
// and cannot disagree. The session is stored as a plain pointer and must outlive the returned
// inputs and their copies.
ExportOptionsScreenInputs cardInputs(const ExportOptionsScreenInputs& project, const CanvasCard& card,
                                     ExportCardPreviewSource* session) {
  ExportOptionsScreenInputs inputs = project;
  inputs.scope = ExportScope::canvasCard(card.id);
  inputs.scopeDisplayName = card.label;
  inputs.previewCard = card;
  inputs.cardPreviewSession = session;
  return inputs;
}

// The lambda holds its own copies, so callers may reuse or change their inputs and options after
// this returns. Whoever calls the factory receives a view without a parent.
std::function<QWidget*()> screen(ExportOptionsScreenInputs inputs, ExportOptions options) {
  return [=]() -> QWidget* {
    auto* view = new ExportOptionsScreen(inputs, options);
    // Qt draws the scroll bars of the screen's columns; the application gives them its dark palette.
    view->setPalette(VornFoundation::darkPalette());
    view->resize(1440, 900);
    return view;
  };
}

// The screen at a given size, laid out as shown.
void atSize(QWidget* view, const QSize& size) {
  // The event is built before the resize because it needs the old size. Qt puts off the resize
  // event of a widget that is not visible, so it is sent by hand here, and activating the layout
  // then places the children without the view being shown. For a view still at 1440 × 900, the
  // small window gives an event from 1440 × 900 to 1216 × 720. The view must have a layout, as the
  // pointer is used unchecked.
  QResizeEvent resized(size, view->size());
  view->resize(size);
  QCoreApplication::sendEvent(view, &resized);
  view->layout()->activate();
}

// The screen at the size of a laptop window.
void atWindowSize(QWidget* view) { atSize(view, QSize(1440, 900)); }

// The screen as the export dialog shows it in a 1280 × 800 window.
void atSmallWindowSize(QWidget* view) { atSize(view, QSize(1216, 720)); }

// The view takes the size its own hint asks for, so these entries pass no sizing function.
std::function<QWidget*()> card(EditorExport::ExportState state, const QString& name) {
  return [=]() -> QWidget* {
    auto* view = new ExportProgressView(state);
    view->setObjectName(name);
    view->adjustSize();
    return view;
  };
}

void addExportScreen(QList<Entry>& list) {
  ExportOptionsScreenInputs project;
  project.projectResolution = ProjectResolution{1920, 1080};
  project.duration = 95;
  project.livePreviewFrame = sampleFrame();
  const QString control = QStringLiteral("ExportOptionsScreen");
  list.append({control, QStringLiteral("project-video"), screen(project, screenOptions(ExportOutputType::video)),
               atWindowSize});

  list.append({control, QStringLiteral("project-video-small-window"),
               screen(project, screenOptions(ExportOutputType::video)), atSmallWindowSize});

  // Only the sample rate is changed; the audio format stays what ExportOptions starts with, so a
  // change of that default can change what this entry shows.
  ExportOptions audio = screenOptions(ExportOutputType::audio);
  audio.audio.sampleRate = ExportAudioSampleRate::k96;
  list.append({control, QStringLiteral("project-audio-incompatible"), screen(project, audio), atWindowSize});
  list.append({control, QStringLiteral("project-image"), screen(project, screenOptions(ExportOutputType::image)),
               atWindowSize});

  // A music card is combined with options that ask for video, which is the conflict this entry is
  // there to picture. No preview session is set for it.
  ExportOptionsScreenInputs audioCard = project;
  CanvasCard music;
  music.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-000000000042"));
  music.kind = CardKind::music;
  music.label = QStringLiteral("Theme");
  audioCard.scope = ExportScope::canvasCard(music.id);
  audioCard.scopeDisplayName = QStringLiteral("Theme");
  audioCard.previewCard = music;
  list.append({control, QStringLiteral("music-card-locked"), screen(audioCard, screenOptions(ExportOutputType::video)),
               atWindowSize});

  // The players and sessions outlive every screen the gallery builds.
  static GalleryTimelinePlayer timelinePlayer;
  // The three sessions cover a player without a still, a still without a player, and neither.
  // Being static, they are built on the first call and keep their addresses for the captured
  // pointers.
  static GalleryCardSession playingCard(true, std::nullopt);
  static GalleryCardSession decodedStill(false, sampleFrame());
  static GalleryCardSession emptySession(false, std::nullopt);
  ExportOptionsScreenInputs playing = project;
  playing.playerController = &timelinePlayer;
  ExportOptions youtubeHdr = screenOptions(ExportOutputType::video);
  // The preset goes first and the colour space second, so that the HDR choice stands whatever the
  // preset sets.
  youtubeHdr.apply(ExportPreset::youtube, ProjectResolution{1920, 1080});
  youtubeHdr.colorSpace = ExportColorSpace::rec2020PQ;
  list.append({control, QStringLiteral("project-video-youtube-hdr-player"), screen(playing, youtubeHdr), atWindowSize});
  list.append({control, QStringLiteral("video-card-playing"),
               screen(cardInputs(project, galleryCard(CardKind::video, QStringLiteral("Interview A")), &playingCard),
                      screenOptions(ExportOutputType::video)),
               atWindowSize});
  list.append({control, QStringLiteral("image-card-still"),
               screen(cardInputs(project, galleryCard(CardKind::image, QStringLiteral("Poster")), &decodedStill),
                      screenOptions(ExportOutputType::image)),
               atWindowSize});
  list.append({control, QStringLiteral("text-card-source-settings"),
               screen(cardInputs(project, galleryCard(CardKind::text, QStringLiteral("Notes")), &emptySession),
                      screenOptions(ExportOutputType::video)),
               atWindowSize});

  using State = EditorExport::ExportState;
  const QString progress = QStringLiteral("ExportProgressView");
  const QString name = QStringLiteral("editor.export.progress.card");
  // Taken once, when the section is filled, and shared by the running exports below. A view built
  // later sees a start more than 75 seconds back.
  const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-75);
  list.append({progress,
               QStringLiteral("preparing-image"),
               card(State::preparing(screenOptions(ExportOutputType::image), started), name),
               {}});
  list.append({progress,
               QStringLiteral("exporting-video"),
               card(State::exporting(0.42, screenOptions(ExportOutputType::video), started), name),
               {}});
  ExportOptions surround = screenOptions(ExportOutputType::audio);
  surround.audio.channels = ExportAudioChannels::surround51;
  list.append({progress, QStringLiteral("exporting-audio"), card(State::exporting(0.01, surround, started), name), {}});
  // The path is only wrapped in a URL and no file has to exist. The adjacent literals join into
  // one long file name, which tests how the card copes with it.
  list.append(
      {progress,
       QStringLiteral("finished-long-name"),
       card(State::finished(QUrl::fromLocalFile(QStringLiteral("/tmp/A very long delivery name for the festival "
                                                               "screening copy, final version.mp4")),
                            screenOptions(ExportOutputType::video)),
            name),
       {}});
  // A failure may arrive without options, so the card has to draw itself with no output type to go
  // by.
  list.append(
      {progress,
       QStringLiteral("failed-without-options"),
       card(State::failed(QStringLiteral("The disk is full. Free some space and export again."), std::nullopt), name),
       {}});
}

// The constant exists for its initialiser, which registers the section during static
// initialisation. The object file must therefore be linked in directly, as a linker may drop it
// from a static library when nothing refers to it.
const bool exportScreenRegistered = DesignGallery::addSection(QStringLiteral("73-export-screen"), &addExportScreen);

}  // namespace
}  // namespace vorn::DesignGallery
