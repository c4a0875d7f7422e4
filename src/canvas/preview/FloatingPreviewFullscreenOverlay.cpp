/*
 * Shows a card or the timeline full screen above its parent widget: a backdrop, a centred rounded
 * frame and a close button. A new presentation rebuilds the frame's contents from scratch, while
 * later signals from the card session or the timeline player go through a lighter pass that picks
 * a face and replaces the media widgets when the face or player changed. The media surface paints
 * stills, placeholders and the sound header itself by reading the overlay's state, so that state
 * is updated before a repaint is requested. Sizes flow inwards through the event filter, from
 * parent to overlay, then stage to frame, then media area to its children. Card playback starts at
 * the first show, not at construction.
 */
#include "canvas/preview/FloatingPreviewFullscreenOverlay.h"

#include "canvas/preview/CardPlayerView.h"
#include "canvas/preview/FloatingPreviewCardSession.h"
#include "canvas/preview/FloatingPreviewFullscreenControls.h"
#include "canvas/preview/FloatingPreviewFullscreenWaveform.h"
#include "canvas/preview/FloatingPreviewGeometry.h"
#include "canvas/preview/FloatingPreviewStyle.h"
#include "design/foundation/VornIcon.h"
#include "design/interaction/BlockingInteractionLayer.h"
#include "design/interaction/EventShield.h"
#include "design/keyboard/Hotkey.h"
#include "design/shared/CrossfadeImage.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/WaveformCache.h"
#include "platform/MainThread.h"
#include "timeline/monitor/PlayerController.h"
#include "timeline/monitor/PreviewPlayerLayer.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vorn {

using VornFoundation::BlockingInteractionLayer;
using VornFoundation::BlockingInteractionLayerOptions;
using VornFoundation::CrossfadeImage;

namespace {

// Applied once round the preview's shape and a second time inside it for stills and card players,
// which therefore sit 40 in from the surface at the nearest edges.
constexpr double kMediaPadding = 20;

// The surface the blocking layer centres: as large as the window allows, never below the minimum.
class FullscreenStage : public QWidget {
 public:
  using QWidget::QWidget;
  // Follows the parent's current size, so the hint changes with the window; 1440 by 900 stands in
  // while the stage has no parent.
  QSize sizeHint() const override {
    const QSizeF space = parentWidget() ? QSizeF(parentWidget()->size()) : QSizeF(1440, 900);
    return fullscreenPreviewSize(space).toSize();
  }
};

// The framed preview: black with rounded corners and a hairline, reporting the pointer over it.
class FullscreenFrame : public QWidget {
 public:
  // The hover callback must not be empty, because the enter and leave handlers call it unchecked.
  // Moving onto a child of the frame sends no leave event, so the seek bar and transport row count
  // as hovered.
  FullscreenFrame(QWidget* parent, std::function<void(bool)> onHover) : QWidget(parent), m_onHover(std::move(onHover)) {
    setObjectName(QStringLiteral("floatingPreview.fullscreenFrame"));
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void enterEvent(QEnterEvent*) override { m_onHover(true); }
  void leaveEvent(QEvent*) override { m_onHover(false); }
  void resizeEvent(QResizeEvent*) override {
    // The mask clips the children too. Painting rounded corners here would not be enough, since
    // the media area fills its own square rectangle on top. The radius matches the stroke's 12.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::black);
  }

 private:
  std::function<void(bool)> m_onHover;
};

// The hairline round the framed preview, above its children and taking no clicks.
class FullscreenFrameStroke : public QWidget {
 public:
  explicit FullscreenFrameStroke(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.42), 0.75));
    // The inset is half the 0.75 pen width, which keeps the whole line inside the widget instead
    // of cutting off its outer half.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375), 12, 12);
  }
};

// The media area: black, with what the face paints itself (placeholders, the still, the sound card's
// header); players and the waveform are its children.
class FullscreenMediaSurface : public QWidget {
 public:
  // The overlay is borrowed, not owned, and is read at paint time, so it has to outlive this
  // widget.
  FullscreenMediaSurface(FloatingPreviewFullscreenOverlay* overlay, QWidget* parent)
      : QWidget(parent), m_overlay(overlay) {
    setObjectName(QStringLiteral("floatingPreview.fullscreen.media"));
  }

  // Written by rebuildMedia(); empty unless the image face has a picture to show.
  std::optional<QImage> still;

  // The rectangle of the preview's shape inside the padded area.
  QRectF content() const {
    // Only the ratio matters to the fit, so 1000 is an arbitrary height. On a 1000 by 600 surface
    // the padded area is 960 by 560, and a ratio of 1.6 gives 896 by 560.
    const QRectF padded = QRectF(rect()).adjusted(kMediaPadding, kMediaPadding, -kMediaPadding, -kMediaPadding);
    const double ratio = m_overlay->aspectRatio();
    return VornFoundation::contentModeRect(QSizeF(ratio * 1000, 1000), padded, VornFoundation::ImageContentMode::Fit);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::black);
    const QRectF area = content();
    using Face = FloatingPreviewFullscreenOverlay::Face;
    // An image face without a still skips this block and reaches the placeholder code at the end.
    if (m_overlay->face() == Face::image && still) {
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      const QRectF inner = area.adjusted(kMediaPadding, kMediaPadding, -kMediaPadding, -kMediaPadding);
      painter.drawImage(VornFoundation::contentModeRect(still->size(), inner, VornFoundation::ImageContentMode::Fit),
                        *still);
      return;
    }
    if (m_overlay->face() == Face::audio) {
      // The audio face is chosen only for a presentation that has a card, which is what makes this
      // dereference valid.
      const CanvasCard& card = *m_overlay->presentation().card;
      const QColor accent = Palette::withOpacity(floatingPreviewKindAccent(card.kind), 0.62);
      const QFont font = VornTypography::system16.font();
      const QFontMetricsF metrics(font);
      const double headerHeight = audioHeaderHeight();
      const double top = audioHeaderTop(area);
      // The label takes its natural width up to a cap: an area 600 wide leaves 512, and longer
      // text is elided. Measuring the label first lets the icon, the gap of 12 and the text be
      // centred as one row.
      const double labelWidth = std::min(metrics.horizontalAdvance(card.label), area.width() - 48 - 40);
      const double rowWidth = VornIcon::boxSize(22).width() + 12 + labelWidth;
      const double left = area.center().x() - rowWidth / 2;
      VornIcon(floatingPreviewKindSymbol(card.kind), 22, accent)
          .paint(painter, {left + VornIcon::boxSize(22).width() / 2, top + headerHeight / 2});
      painter.setFont(font);
      painter.setPen(Palette::textQuaternary());
      painter.drawText(QRectF(left + VornIcon::boxSize(22).width() + 12, top, labelWidth, headerHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(card.label, Qt::ElideRight, labelWidth));
      return;
    }
    // An empty symbol means child widgets supply the picture and black is enough. The film symbol
    // stands for a timeline player that is absent or not ready, hence the text for it alone.
    const QString symbol = m_overlay->placeholderSymbol();
    if (!symbol.isEmpty()) {
      paintFloatingPreviewPlaceholder(
          painter, area.center(), symbol, 34,
          symbol == QStringLiteral("film") ? QObject::tr("Building preview...") : QString());
    }
  }

 public:
  // Capped at 180 and never negative: a content height of 300 gives 180, 200 gives 120, and 60
  // gives 0.
  double waveformHeight() const { return std::min(180.0, std::max(0.0, content().height() - 80)); }
  QRectF waveformRect() const {
    const QRectF area = content();
    const double top = audioHeaderTop(area) + audioHeaderHeight() + 20;
    const double width = std::min(900.0, std::max(0.0, area.width() - 48));
    return {area.center().x() - width / 2, top, width, waveformHeight()};
  }

 private:
  // The audio face's symbol-and-label row and the waveform below it are centred together, so the painted
  // row and the waveform child read their places from one layout.
  static double audioHeaderHeight() {
    return std::max(VornIcon::boxSize(22).height(), QFontMetricsF(VornTypography::system16.font()).height());
  }
  double audioHeaderTop(const QRectF& area) const {
    // With a content height of 400, a header of 24 and a waveform of 180, the block is 224 high
    // and starts 88 below the area's top. The waveform then runs from 132 to 312, leaving 88 below
    // it as well.
    return area.center().y() - (audioHeaderHeight() + 20 + waveformHeight()) / 2;
  }

  FloatingPreviewFullscreenOverlay* m_overlay;
};

}  // namespace

FloatingPreviewFullscreenOverlay::FloatingPreviewFullscreenOverlay(FloatingPreviewFullscreenPresentation presentation,
                                                                   FloatingPreviewCardSession* session,
                                                                   std::function<void()> onClose, QWidget* parent,
                                                                   WaveformCache* waveformCache)
    : QWidget(parent),
      m_presentation(std::move(presentation)),
      m_session(session),
      m_onClose(std::move(onClose)),
      m_waveformCache(waveformCache) {
  assertMainThread();
  setObjectName(QStringLiteral("floatingPreview.fullscreenOverlay"));
  setAccessibleName(tr("Fullscreen preview"));
  if (parent) {
    // The overlay is not in a layout, so it watches the parent and copies its size on every
    // resize.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
  m_surface = new FullscreenStage;
  BlockingInteractionLayerOptions options;
  options.level = VornFoundation::InteractionLevel::fullscreen;
  options.swallowsScroll = true;
  options.onBackdropClick = [this] { dismiss(); };
  options.backdrop = [](QPainter& painter, const QRectF& area) {
    painter.fillRect(area, Palette::withOpacity(Palette::backgroundDeep(), 0.85));
  };
  m_layer = new BlockingInteractionLayer(options, m_surface, this);
  m_layer->shield()->setObjectName(QStringLiteral("floatingPreview.fullscreenShield"));
  m_layer->shield()->setAccessibleName(tr("Fullscreen preview shield"));

  VornFoundation::HotkeyOptions escape;
  escape.key = VornFoundation::Keys::escape;
  escape.priority = 100;
  escape.bypassTypingContext = true;
  escape.label = tr("Close fullscreen preview");
  escape.context = tr("Preview");
  escape.action = [this] { dismiss(); };
  VornFoundation::Hotkey::attach(this, escape);

  m_framed = new FullscreenFrame(m_surface, [this](bool hovered) { setHovered(hovered); });
  // A child of the stage rather than of the frame, so rebuild() can clear the frame without
  // destroying the button.
  m_close = new FloatingPreviewFullscreenCloseButton(m_surface);
  connect(m_close, &QAbstractButton::clicked, this, &FloatingPreviewFullscreenOverlay::dismiss);
  // Installed once the frame and the close button exist, because a stage resize leads to
  // placeStage(), which uses both.
  m_surface->installEventFilter(this);
  rebuild();
  raise();
}

FloatingPreviewFullscreenOverlay::~FloatingPreviewFullscreenOverlay() = default;

// The widgets are rebuilt for every new presentation, but playback restarts only when the card's
// id, kind or URL changed. Before the first show nothing is started here; showEvent() does that
// with the latest presentation.
void FloatingPreviewFullscreenOverlay::setPresentation(FloatingPreviewFullscreenPresentation presentation) {
  assertMainThread();
  m_presentation = std::move(presentation);
  rebuild();
  if (m_appeared && sessionKey() != m_sessionKey) runSessionTask();
}

// Worked out on each call rather than stored, so a card image that arrives later in the session
// changes the shape at the next layout or paint.
double FloatingPreviewFullscreenOverlay::aspectRatio() const {
  std::optional<QSize> still;
  if (m_session && m_session->cardImageSource()) still = m_session->cardImageSource()->size();
  return floatingPreviewAspectRatio(m_presentation.card, m_presentation.projectResolution, still);
}

QSizeF FloatingPreviewFullscreenOverlay::previewSize() const { return fullscreenPreviewSize(QSizeF(size())); }

QString FloatingPreviewFullscreenOverlay::placeholderSymbol() const {
  switch (m_face) {
    case Face::timeline:
      return m_presentation.playerController && m_presentation.playerController->isReady() ? QString()
                                                                                           : QStringLiteral("film");
    case Face::image:
      return m_session && m_session->cardImageSource() ? QString() : QStringLiteral("photo");
    case Face::placeholder:
      return QStringLiteral("play.fill");
    case Face::audio:
    case Face::player:
      return {};
  }
  return {};
}

void FloatingPreviewFullscreenOverlay::dismiss() {
  assertMainThread();
  // The backdrop, Escape and the close button all end here. The flag is set before the callback
  // runs, so a repeated or nested call cannot close twice. Only a card's session is paused; the
  // timeline's player is left as it is.
  if (m_isDismissing) return;
  m_isDismissing = true;
  if (m_presentation.card && m_session) m_session->pause();
  if (m_onClose) m_onClose();
}

void FloatingPreviewFullscreenOverlay::setHovered(bool hovered) {
  m_isHovered = hovered;
  // Image cards have no seek bar. The stored flag lets rebuild() give a new bar the current hover
  // state.
  if (m_seekBar) m_seekBar->setHovered(hovered);
}

FloatingPreviewFullscreenOverlay::SessionKey FloatingPreviewFullscreenOverlay::sessionKey() const {
  if (!m_presentation.card) return {std::nullopt, std::nullopt, m_presentation.cardURL};
  return {m_presentation.card->id, m_presentation.card->kind, m_presentation.cardURL};
}

void FloatingPreviewFullscreenOverlay::runSessionTask() {
  // Recorded before the early return so that a timeline presentation counts as a change too. Going
  // from a card to the timeline and back to the same card therefore plays it again.
  m_sessionKey = sessionKey();
  if (!m_presentation.card || !m_session) return;
  m_session->configure(m_presentation.card, m_presentation.cardURL);
  m_session->play(m_presentation.card);
  m_session->loadCardImage(m_presentation.card, m_presentation.cardURL);
}

void FloatingPreviewFullscreenOverlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget can receive several show events; hiding and showing the overlay again must not
  // restart playback.
  if (m_appeared) return;
  m_appeared = true;
  runSessionTask();
}

void FloatingPreviewFullscreenOverlay::rebuild() {
  delete m_media;
  delete m_seekBar;
  delete m_controls;
  // Cleared because an image card creates neither of them, and setHovered() tests the seek bar
  // pointer before using it.
  m_seekBar = nullptr;
  m_controls = nullptr;
  for (QObject* child : m_framed->children()) {
    if (auto* widget = qobject_cast<QWidget*>(child)) delete widget;
  }
  // A widget keeps its existing layout and refuses a second one, so the old one must go before the
  // new column is created.
  delete m_framed->layout();
  auto* column = new QVBoxLayout(m_framed);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_media = new FullscreenMediaSurface(this, m_framed);
  m_media->installEventFilter(this);
  // The stretch gives the media area all the height that the seek bar and transport row leave
  // over.
  column->addWidget(m_media, 1);
  const bool imageCard = m_presentation.card && m_presentation.card->kind == CardKind::image;
  if (!imageCard) {
    FloatingPreviewFullscreenTarget target{m_presentation.card, m_session, m_presentation.timelineState,
                                           m_presentation.playerController};
    m_seekBar = new FloatingPreviewFullscreenSeekBar(target, m_framed);
    m_seekBar->setHovered(m_isHovered);
    m_controls = new FloatingPreviewFullscreenTransportControls(target, m_framed);
    column->addWidget(m_seekBar);
    column->addWidget(m_controls);
  }
  (new FullscreenFrameStroke(m_framed))->setObjectName(QStringLiteral("floatingPreview.fullscreenStroke"));
  m_shownPlayer = nullptr;
  // The value -1 means nothing has been built yet. Without it, rebuildMedia() could find the same
  // face and player as before, take its shortcut and leave the new surface without children.
  m_shownImage = -1;
  if (m_session) {
    // This method runs again for every presentation while the session stays the same. Without the
    // disconnect, connections would pile up and one change would trigger several passes.
    disconnect(m_session, &FloatingPreviewCardSession::changed, this, nullptr);
    connect(m_session, &FloatingPreviewCardSession::changed, this, &FloatingPreviewFullscreenOverlay::rebuildMedia);
  }
  if (m_presentation.playerController) {
    // The unique connection prevents duplicates when the same player comes back; Qt can detect
    // them only because the slot is a member function and not a lambda.
    connect(m_presentation.playerController, &PlayerController::isReadyChanged, this,
            &FloatingPreviewFullscreenOverlay::rebuildMedia, Qt::UniqueConnection);
  }
  m_face = Face::timeline;
  m_shownReady = false;
  rebuildMedia();
  placeStage();
}

void FloatingPreviewFullscreenOverlay::placeStage() {
  // The layer keeps its surface inside the window; below the minimum size the framed preview is larger
  // and overflows it evenly on both sides.
  const QSize framed = fullscreenPreviewSize(QSizeF(m_layer->size())).toSize();
  // The offset turns negative when the frame is the larger one: a frame 960 wide on a stage of 800
  // starts at -80 and sticks out 80 on both sides.
  m_framed->setGeometry(
      QRect(QPoint((m_surface->width() - framed.width()) / 2, (m_surface->height() - framed.height()) / 2), framed));
  // The stroke is not in the column layout, so it is sized by hand and raised above the media and
  // controls.
  for (QObject* child : m_framed->children()) {
    if (auto* stroke = qobject_cast<QWidget*>(child);
        stroke && stroke->objectName() == QStringLiteral("floatingPreview.fullscreenStroke")) {
      stroke->setGeometry(m_framed->rect());
      stroke->raise();
    }
  }
  // QRect::right() is one less than the true edge, hence the 1. For a frame at x 100 and 1000
  // wide, a button 34 wide lands at 1052, which is 14 from the edge at 1100.
  m_close->move(m_framed->geometry().right() + 1 - 14 - m_close->width(), m_framed->y() + 14);
  m_close->raise();
}

// Runs for session changes and player readiness as well as from rebuild(). It settles the face
// first, then either refreshes in place or replaces the media children, so a frequent signal does
// not recreate the player views.
void FloatingPreviewFullscreenOverlay::rebuildMedia() {
  Face face = Face::timeline;
  PlayerController* cardPlayer = m_session ? m_session->player() : nullptr;
  if (m_presentation.card) {
    const CardKind kind = m_presentation.card->kind;
    if (kind == CardKind::image) {
      face = Face::image;
    } else if (!cardPlayer) {
      face = Face::placeholder;
    } else if (kind == CardKind::audio || kind == CardKind::music) {
      face = Face::audio;
    } else {
      face = Face::player;
    }
  }
  auto* media = static_cast<FullscreenMediaSurface*>(m_media);
  std::optional<QImage> still;
  if (face == Face::image && m_session && m_session->cardImageSource()) {
    still = m_session->displayedImage(*m_session->cardImageSource(), m_presentation.card);
  }
  media->still = still;
  const bool ready = m_presentation.playerController && m_presentation.playerController->isReady();
  // The cache key tells one image's contents from another's without comparing pixels; 0 stands for
  // no still and stays distinct from the -1 marker.
  const qint64 stillKey = still ? still->cacheKey() : 0;
  const bool same = face == m_face && cardPlayer == m_shownPlayer && ready == m_shownReady && m_shownImage != -1;
  m_face = face;
  m_shownPlayer = cardPlayer;
  m_shownReady = ready;
  if (same) {
    // A different still needs only a repaint, because the surface draws it itself and the image
    // face has no child widgets.
    if (stillKey != m_shownImage) media->update();
    m_shownImage = stillKey;
    if (auto* gap = media->findChild<QWidget*>(QStringLiteral("floatingPreview.fullscreen.gap"))) {
      gap->setVisible(m_presentation.isInGap);
    }
    return;
  }
  m_shownImage = stillKey;
  // findChildren() returns its own list, so deleting while looping is fine. Limiting it to direct
  // children matters, since deeper ones die with their parents.
  for (QWidget* child : media->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
  switch (face) {
    case Face::timeline: {
      // Creation order is stacking order here: the player lowest, the black gap cover over it, and
      // the live preview frame on top.
      if (ready) new PreviewPlayerLayer(m_presentation.playerController, media);
      auto* black = new QWidget(media);
      black->setObjectName(QStringLiteral("floatingPreview.fullscreen.gap"));
      // A plain QWidget child does not fill its background by default; this makes it paint the
      // black window colour set below.
      black->setAutoFillBackground(true);
      QPalette palette = black->palette();
      palette.setColor(QPalette::Window, Qt::black);
      black->setPalette(palette);
      if (m_presentation.livePreviewFrame) {
        auto* frame = new CrossfadeImage(
            {VornFoundation::ImageContentMode::Fit, 0.18, CrossfadeImage::Delivery::Continuous}, media);
        frame->setImage(*m_presentation.livePreviewFrame);
      }
      break;
    }
    case Face::image:
    case Face::placeholder:
      break;
    case Face::audio: {
      new FloatingPreviewFullscreenWaveform(m_presentation.cardURL,
                                            floatingPreviewKindAccent(m_presentation.card->kind), m_session,
                                            m_waveformCache, media);
      auto* hidden = new CardPlayerView(cardPlayer, media);
      // The fixed size also sets the maximum width to 0, which the loop below and placeMedia() use
      // as the mark of a view to be neither shown nor placed.
      hidden->setFixedSize(0, 0);
      break;
    }
    case Face::player:
      new CardPlayerView(cardPlayer, media);
      break;
  }
  // Placed before being shown, so children first appear in their final position. The explicit show
  // is needed because a child added to an already visible parent stays hidden.
  placeMedia();
  for (QWidget* child : media->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    const bool hidden =
        child->maximumWidth() == 0 ||
        (child->objectName() == QStringLiteral("floatingPreview.fullscreen.gap") && !m_presentation.isInGap);
    child->setVisible(!hidden);
  }
  media->update();
}

void FloatingPreviewFullscreenOverlay::placeMedia() {
  auto* media = static_cast<FullscreenMediaSurface*>(m_media);
  const QRectF content = media->content();
  for (QWidget* child : media->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (child->maximumWidth() == 0) continue;
    if (qobject_cast<FloatingPreviewFullscreenWaveform*>(child)) {
      child->setGeometry(media->waveformRect().toRect());
    } else if (qobject_cast<CardPlayerView*>(child)) {
      // The second inset matches the one used for painted stills. The timeline's layers take the
      // whole content rectangle instead.
      child->setGeometry(content.adjusted(kMediaPadding, kMediaPadding, -kMediaPadding, -kMediaPadding).toRect());
    } else {
      child->setGeometry(content.toRect());
    }
  }
}

// Only reacts to resizes and swallows nothing, as the base filter returns false. Media children
// are in no layout, so the surface's own resize has to place them again.
bool FloatingPreviewFullscreenOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == parentWidget()) {
      setGeometry(parentWidget()->rect());
    } else if (watched == m_surface) {
      placeStage();
    }
  }
  if (event->type() == QEvent::Resize && watched == m_media) placeMedia();
  return QWidget::eventFilter(watched, event);
}

}  // namespace vorn
