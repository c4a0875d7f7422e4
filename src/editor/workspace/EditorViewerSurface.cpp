/*
 * Shows either the timeline's picture or one selected card inside a fitted rectangle, choosing
 * between child widgets and its own painting. New inputs, session changes, resizes and shows all
 * end in relayout(), which places the children, reports the geometry and asks for a repaint.
 * contentName() is the one decision both relayout() and paintEvent() read, so the widgets and the
 * painted placeholders agree. Card stills are loaded and filtered by the shared session, and
 * runTasks() starts that work only when its keys change and the surface is visible. Hiding forgets
 * the keys and withdraws the reported width, so showing starts afresh.
 */
#include "editor/workspace/EditorViewerSurface.h"

#include "canvas/preview/CardPlayerView.h"
#include "canvas/preview/FloatingPreviewCardSession.h"
#include "design/SymbolImage.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/PresenceTransition.h"
#include "design/shared/LivePreviewLayerView.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/EditorPlayback.h"
#include "timeline/monitor/PlayerController.h"
#include "timeline/monitor/PreviewPlayerLayer.h"
#include "timeline/monitor/ProgramMonitorGeometry.h"

#include <QPainter>
#include <QStringList>
#include <QWindow>

#include <utility>

namespace vorn {

namespace {

constexpr double kScreenShadowOpacity = 0.55;

QColor viewerBackdrop() { return Palette::surfaceHighlight(); }
QColor placeholderSymbolColor() { return Palette::textTertiary(); }
QColor placeholderTextColor() { return Palette::textQuaternary(); }

void paintPlaceholder(QPainter& painter, const QRectF& picture, const QString& symbol, const QColor& symbolColor,
                      double symbolSize, const QString& text, const QFont& textFont, double spacing) {
  // Symbol, gap and text are centred as one block. With a symbol of 30, a gap of 8 and text 12
  // high, the block is 50; around a centre at y = 200 it starts at 175 and the text at 213.
  // Without text the gap is dropped too, and the symbol alone is centred.
  const double textHeight = text.isEmpty() ? 0 : QFontMetricsF(textFont).height();
  const double total = symbolSize + (text.isEmpty() ? 0 : spacing + textHeight);
  const double top = picture.center().y() - total / 2;
  SymbolImage::draw(painter, symbol, QRectF(picture.center().x() - symbolSize / 2, top, symbolSize, symbolSize),
                    symbolColor);
  if (text.isEmpty()) return;
  painter.setFont(textFont);
  painter.setPen(placeholderTextColor());
  painter.drawText(QRectF(picture.left(), top + symbolSize + spacing, picture.width(), textHeight),
                   Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

// What the monitor shows where the timeline's pictures at the playhead are of files gone from disk, in the words
// render_frame and the export use, in place of a black screen.
class MissingMediaCover final : public QWidget {
 public:
  explicit MissingMediaCover(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("editor.workspaceViewer.missingMedia"));
    setAccessibleName(QStringLiteral("Missing media"));
    // Holds because paintEvent() fills the whole rectangle with black; a paint that left pixels
    // out would show stale content there.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::black);
    paintPlaceholder(painter, QRectF(rect()), QStringLiteral("exclamationmark.triangle"), Palette::warning(), 30,
                     QStringLiteral("Missing media"), VornTypography::technical.font(), 8);
  }
};

double projectRatio(const ProjectResolution& resolution) {
  // Cast before dividing: as integers, 1080 / 1920 would give 0.
  return static_cast<double>(resolution.width) / static_cast<double>(resolution.height);
}

// "1080 × 1920" gives 0.5625; any other form gives none.
std::optional<double> resolutionRatio(const QString& text) {
  // The separator is the multiplication sign with a space on both sides, so "1080x1920" stays in
  // one part and gives none.
  const QStringList sides = text.split(QStringLiteral(" \u00D7 "));
  if (sides.size() != 2) return std::nullopt;
  bool firstRead = false;
  bool secondRead = false;
  const double first = sides[0].trimmed().toDouble(&firstRead);
  const double second = sides[1].trimmed().toDouble(&secondRead);
  // Written as a negated comparison so that a second side that is not a number is refused along
  // with zero and negatives.
  if (!firstRead || !secondRead || !(second > 0)) return std::nullopt;
  return first / second;
}

}  // namespace

EditorViewerSurface::EditorViewerSurface(FloatingPreviewCardSession& cardSession,
                                         std::shared_ptr<VornFoundation::LivePreviewLayerHost> livePreviewHost,
                                         WidthReporter widthReporter, QWidget* parent)
    : QWidget(parent),
      m_session(cardSession),
      m_liveHost(std::move(livePreviewHost)),
      m_widthReporter(std::move(widthReporter)) {
  setObjectName(QStringLiteral("editor.workspaceViewer"));
  setAccessibleName(QStringLiteral("Program monitor"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_playerLayer = new PreviewPlayerLayer(nullptr, this);
  m_playerLayer->hide();
  m_gapCover = new QWidget(this);
  m_gapCover->setAutoFillBackground(true);
  QPalette black = m_gapCover->palette();
  black.setColor(QPalette::Window, Qt::black);
  m_gapCover->setPalette(black);
  m_gapCover->hide();
  m_missingCover = new MissingMediaCover(this);
  m_missingCover->hide();
  connect(&m_session, &FloatingPreviewCardSession::changed, this, &EditorViewerSurface::sessionDidChange);
}

EditorViewerSurface::~EditorViewerSurface() {
  // The surface's still work dies with it; the session itself is shared and stays.
  m_session.cancelImageWork();
  // Withdraws the width under this surface's ID, but only if one was ever reported, so a surface
  // that was never shown stays silent.
  if (m_widthReporter && m_widthReported) m_widthReporter(workspaceViewerSurfaceID(), std::nullopt);
}

double EditorViewerSurface::displayAspectRatio(ViewerSource source, const std::optional<CanvasCard>& card,
                                               const ProjectResolution& projectResolution) {
  // The timeline takes the project's shape even when a card is selected as well. For a card, sound
  // kinds get a fixed 16:9, and a resolution that is absent or cannot be read falls through to the
  // project's shape.
  if (source == ViewerSource::timeline || !card) return projectRatio(projectResolution);
  if (card->kind == CardKind::audio || card->kind == CardKind::music) return 16.0 / 9.0;
  if (card->metadata.resolution) {
    if (const std::optional<double> ratio = resolutionRatio(*card->metadata.resolution)) return *ratio;
  }
  return projectRatio(projectResolution);
}

double EditorViewerSurface::displayAspectRatio() const {
  return displayAspectRatio(m_inputs.source, m_inputs.card, m_inputs.projectResolution);
}

QRectF EditorViewerSurface::pictureRect() const {
  return programMonitorFittedRect(QSizeF(size()), displayAspectRatio());
}

void EditorViewerSurface::setInputs(Inputs inputs) {
  // Copied before the move below replaces the card; afterwards there would be nothing left to
  // compare the new modifiers with.
  const QList<Modifier> oldModifiers = m_inputs.card ? m_inputs.card->modifiers : QList<Modifier>();
  const bool hadInputs = m_hasInputs;
  m_inputs = std::move(inputs);
  m_hasInputs = true;
  runTasks();
  const QList<Modifier> newModifiers = m_inputs.card ? m_inputs.card->modifiers : QList<Modifier>();
  // Not on the first inputs: the load configures the session with the card's modifiers already.
  if (hadInputs && oldModifiers != newModifiers) m_session.applyCardModifiers(m_inputs.card);
  relayout();
}

void EditorViewerSurface::runTasks() {
  // The still work belongs to the shown surface: it starts when the surface is shown and stops when it goes away.
  if (!isVisible()) return;
  // Modifiers are left out of this key on purpose of cost: changing a card's filter reruns only
  // the filter step below, while a new card, kind or URL loads the image again.
  const LoadKey load{m_inputs.card ? std::optional(m_inputs.card->id) : std::nullopt,
                     m_inputs.card ? std::optional(m_inputs.card->kind) : std::nullopt, m_inputs.cardURL};
  if (m_loadKey != load) {
    // Stored before the session is called, because a change it signals comes back here through
    // sessionDidChange() and would otherwise load again.
    m_loadKey = load;
    // Loading again supersedes the previous card's decode: its result is dropped by the session.
    m_session.configure(m_inputs.card, m_inputs.cardURL);
    m_session.loadCardImage(m_inputs.card, m_inputs.cardURL);
  }
  // The source's generation is part of the key so that a finished decode triggers filtering by
  // itself. While no source is loaded it counts as 0; when one arrives, say as generation 1, the
  // key differs although card and modifiers are the same.
  const FilterKey filter{m_inputs.card ? std::optional(m_inputs.card->id) : std::nullopt,
                         m_session.cardImageSource() ? m_session.cardImageSourceGeneration() : 0,
                         m_inputs.card ? m_inputs.card->modifiers : QList<Modifier>()};
  if (m_filterKey != filter) {
    // Stored first: the session may report the result at once, which must not start it again.
    m_filterKey = filter;
    m_session.rebuildFilteredImage(m_inputs.card);
  }
}

void EditorViewerSurface::sessionDidChange() {
  if (!m_hasInputs) return;
  runTasks();
  relayout();
}

// The order of the tests matters: a gap wins over a ready player, and an image card is settled
// before the session's player is looked at. "photo" and "play" stand for a card whose image or
// player is not there yet.
QString EditorViewerSurface::contentName() const {
  if (m_inputs.source == ViewerSource::timeline) {
    if (m_inputs.isInGap) return QStringLiteral("gap");
    return m_inputs.playerController && m_inputs.playerController->isReady() ? QStringLiteral("player")
                                                                             : QStringLiteral("building");
  }
  if (!m_inputs.card) return QStringLiteral("empty");
  const CardKind kind = m_inputs.card->kind;
  if (kind == CardKind::image) return m_session.cardImageSource() ? QStringLiteral("image") : QStringLiteral("photo");
  if (m_session.player()) {
    if (kind == CardKind::audio) return QStringLiteral("audio");
    if (kind == CardKind::music) return QStringLiteral("music");
    return QStringLiteral("video");
  }
  return QStringLiteral("play");
}

void EditorViewerSurface::relayout() {
  // Rounded outwards to whole pixels so the child widgets cover the fractional picture: a span
  // from 10.4 to 109.6 becomes 10 to 110.
  const QRect picture = pictureRect().toAlignedRect();
  const QString content = contentName();
  const bool timeline = m_inputs.source == ViewerSource::timeline;

  // Before its first build is in, the player shows the picture it drew first, of the clips at the playhead.
  PlayerController* player = timeline ? m_inputs.playerController.data() : nullptr;
  // contentName() can still say "building" in the second case; the player layer is then shown over
  // the placeholder painted underneath.
  const bool showsPlayer =
      player && (player->isReady() || (!player->hasCompletedFirstBuild() && !player->currentFrame().isNull()));
  // Until the player is ready its picture may also go (an opening's picture of clips the load did not open).
  watchFirstPicture(player && !player->isReady() ? player : nullptr);
  const bool showsLive = timeline && m_inputs.livePreviewFrame.has_value();
  // The paused still lies over the player's picture: its seeks need not draw.
  m_playerLayer->setCovered(showsLive);
  m_playerLayer->setPlayer(showsPlayer ? m_inputs.playerController.data() : nullptr);
  m_playerLayer->setGeometry(picture);
  m_playerLayer->setVisible(showsPlayer);
  m_gapCover->setGeometry(picture);
  m_gapCover->setVisible(timeline && m_inputs.isInGap);
  m_gapCover->raise();
  m_missingCover->setGeometry(picture);
  // A gap is meant to be black, so it takes precedence over the missing-media notice.
  m_missingCover->setVisible(timeline && !m_inputs.isInGap && m_inputs.isOnMissingMedia);

  // The card's player view: filling the picture for a video, kept hidden at 0 × 0 beside an audio placeholder.
  PlayerController* cardPlayer =
      !timeline && m_inputs.card && m_inputs.card->kind != CardKind::image ? m_session.player() : nullptr;
  // A view belongs to the player it was made with, so a different player, or none, means deleting
  // it and making a new one rather than rebinding it.
  if (m_cardPlayerView && (!cardPlayer || m_cardPlayerView->player() != cardPlayer)) {
    delete m_cardPlayerView;
    m_cardPlayerView = nullptr;
  }
  if (cardPlayer && !m_cardPlayerView) m_cardPlayerView = new CardPlayerView(cardPlayer, this);
  if (m_cardPlayerView) {
    const bool video = content == QStringLiteral("video");
    m_cardPlayerView->setGeometry(video ? picture : QRect(picture.topLeft(), QSize(0, 0)));
    m_cardPlayerView->setVisible(video);
  }

  // The live still fades in over the picture and out again with the editor's 0.18 s ease of it.
  const int fade = VornFoundation::motionMilliseconds(EditorPlayback::kLivePreviewFrameFadeSeconds);
  if (showsLive) {
    if (!m_liveView) {
      m_liveView = new VornFoundation::LivePreviewLayerView(*m_inputs.livePreviewFrame, m_liveHost, this);
      m_liveView->hide();
    } else {
      m_liveView->refresh(*m_inputs.livePreviewFrame);
    }
    m_liveView->setGeometry(picture);
    m_liveView->raise();
    VornFoundation::setPresent(m_liveView, true, VornFoundation::PresenceTransition::fade(), fade);
  } else if (m_liveView) {
    // It fades out over whatever the picture shows now.
    QWidget* leaving = std::exchange(m_liveView, nullptr);
    leaving->raise();
    VornFoundation::dismissPresence(leaving, VornFoundation::PresenceTransition::fade(), fade);
  }
  // Over the live still too: what the compositor draws of a file gone is black.
  m_missingCover->raise();
  reportGeometry();
  update();
}

void EditorViewerSurface::watchFirstPicture(PlayerController* player) {
  // relayout() calls this each time it runs; without this test the connection would be torn down
  // and remade at every pass. Once the player is ready the caller passes null, which ends the
  // watching.
  if (player == m_watchedPlayer) return;
  disconnect(m_firstPictureConnection);
  m_watchedPlayer = player;
  if (!player) return;
  m_firstPictureConnection = connect(player, &PlayerController::frameReady, this, [this] { relayout(); });
}

void EditorViewerSurface::reportGeometry() {
  // Nothing is reported before the surface has been laid out and shown.
  const std::optional<QRectF> rect =
      isVisible() && width() > 0 && height() > 0 ? std::optional(pictureRect()) : std::nullopt;
  if (rect != m_reportedRect) {
    // Updated before the signal, so a slot that leads back here finds the rectangle already
    // reported and does not cause a second emission.
    m_reportedRect = rect;
    Q_EMIT fittedRectChanged(rect);
  }
  if (!isVisible()) return;
  const double scale =
      window() && window()->windowHandle() ? window()->windowHandle()->devicePixelRatio() : devicePixelRatioF();
  const std::optional<double> reported = previewSurfaceReportedWidth(QSizeF(size()), displayAspectRatio(),
                                                                     m_inputs.source == ViewerSource::timeline, scale);
  // The flag lets the first report through even when it is "no width", which equals the member's
  // initial state and would otherwise look unchanged.
  if (reported != m_reportedWidth || !m_widthReported) {
    m_reportedWidth = reported;
    m_widthReported = true;
    if (m_widthReporter) m_widthReporter(workspaceViewerSurfaceID(), reported);
  }
}

void EditorViewerSurface::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void EditorViewerSurface::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Inputs set while the surface was hidden were stored but started no work, so it is started
  // here.
  if (m_hasInputs) runTasks();
  relayout();
}

void EditorViewerSurface::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Shown again, the surface configures and loads afresh: the shared session may have served another view since.
  m_loadKey.reset();
  m_filterKey.reset();
  m_session.cancelImageWork();
  if (m_widthReported && m_reportedWidth) {
    // Only the width is cleared and the flag stays set. On the next show a real width differs from
    // the empty one and is therefore reported again.
    m_reportedWidth.reset();
    if (m_widthReporter) m_widthReporter(workspaceViewerSurfaceID(), std::nullopt);
  }
}

void EditorViewerSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.fillRect(rect(), viewerBackdrop());
  const QRectF picture = pictureRect();
  if (picture.isEmpty()) return;
  VornFoundation::SoftShadow::paint(painter, picture, 1, Palette::withOpacity(Qt::black, kScreenShadowOpacity), 22,
                                    QPointF(0, 14));
  // The black base is all that is painted for "gap", "player" and "video", which have no branch
  // below because child widgets show them.
  painter.fillRect(picture, Qt::black);

  const QString content = contentName();
  const QFont caption = VornTypography::technical.font();
  if (content == QStringLiteral("building")) {
    paintPlaceholder(painter, picture, QStringLiteral("film"), placeholderSymbolColor(), 30, tr("Building preview…"),
                     caption, 8);
  } else if (content == QStringLiteral("empty")) {
    paintPlaceholder(painter, picture, QStringLiteral("square.dashed"), placeholderSymbolColor(), 30,
                     tr("Select media on the canvas"), caption, 12);
  } else if (content == QStringLiteral("image")) {
    // contentName() answers "image" only while the session has a source, so the optional
    // dereferenced here holds a value.
    const QImage shown = m_session.displayedImage(*m_session.cardImageSource(), m_inputs.card);
    if (!shown.isNull()) {
      // Fits the whole image without cropping: 4000 × 3000 in a 1600 × 900 picture becomes 1200 ×
      // 900, leaving 200 of black on the left and right.
      QSizeF fitted = QSizeF(shown.size()).scaled(picture.size(), Qt::KeepAspectRatio);
      const QRectF target(picture.center().x() - fitted.width() / 2, picture.center().y() - fitted.height() / 2,
                          fitted.width(), fitted.height());
      painter.save();
      painter.setClipRect(picture);
      painter.drawImage(target, shown);
      painter.restore();
    }
  } else if (content == QStringLiteral("photo") || content == QStringLiteral("play")) {
    paintPlaceholder(painter, picture,
                     content == QStringLiteral("photo") ? QStringLiteral("photo") : QStringLiteral("play.fill"),
                     placeholderSymbolColor(), 30, QString(), caption, 0);
  } else if (content == QStringLiteral("audio") || content == QStringLiteral("music")) {
    const bool music = content == QStringLiteral("music");
    const QColor tint = Palette::withOpacity(music ? Palette::cardKindMusic() : Palette::cardKindAudio(), 0.62);
    paintPlaceholder(painter, picture, music ? QStringLiteral("music.note") : QStringLiteral("waveform"), tint, 52,
                     m_inputs.card ? m_inputs.card->label : QString(), VornTypography::system16.font(), 16);
  }
  // The screen's edge, over the picture.
  painter.setPen(QPen(Palette::withOpacity(Palette::textPrimary(), 0.1), 1));
  painter.setBrush(Qt::NoBrush);
  // A pen of width 1 is centred on its path, so the inset of 0.5 keeps the whole stroke inside the
  // picture.
  painter.drawRect(picture.adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace vorn
