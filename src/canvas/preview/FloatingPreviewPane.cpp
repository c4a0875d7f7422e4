/*
 * Lays out and paints the preview pane for one card or, without a card, the timeline. setOptions
 * takes new state and brings the size, header, transport bar, session and media area into line
 * with it. The session loads and filters images, and its change signal returns through
 * sessionChanged, which refreshes the media. Session work is driven only between a show and a hide
 * event, tracked by m_appeared. The helper widgets hold no state of their own and read the pane
 * each time they paint.
 */
#include "canvas/preview/FloatingPreviewPane.h"

#include "canvas/preview/CardPlayerView.h"
#include "canvas/preview/FloatingPreviewCardSession.h"
#include "canvas/preview/FloatingPreviewGeometry.h"
#include "canvas/preview/FloatingPreviewIconButton.h"
#include "canvas/preview/FloatingPreviewStyle.h"
#include "canvas/preview/FloatingPreviewTransportBar.h"
#include "design/foundation/PresenceTransition.h"
#include "design/foundation/VornIcon.h"
#include "design/shared/CrossfadeImage.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorPlayback.h"
#include "platform/MainThread.h"
#include "render/export/ModifierPreviewPipeline.h"
#include "timeline/monitor/PlayerController.h"
#include "timeline/monitor/PreviewPlayerLayer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

namespace vorn {

using VornFoundation::CrossfadeImage;

namespace {

// The pane's media area: its background and whatever the face paints itself (placeholders, the
// audio face's symbol and label); player views and images are its children.
class PaneMediaSurface : public QWidget {
 public:
  explicit PaneMediaSurface(FloatingPreviewPane* pane) : QWidget(pane), m_pane(pane) {
    setObjectName(QStringLiteral("floatingPreview.media"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Palette::backgroundDeep());
    const QPointF centre = QRectF(rect()).center();
    if (m_pane->face() == FloatingPreviewPane::Face::audio) {
      // rebuildMedia picks the audio face only when a card is set, so the card can be dereferenced
      // here. The face and the options have to change together for this to hold.
      const CanvasCard& card = *m_pane->options().card;
      const QColor accent = Palette::withOpacity(floatingPreviewKindAccent(card.kind), 0.6);
      const QFont font = VornTypography::technicalEmphasis.font();
      const QFontMetricsF metrics(font);
      const double symbolHeight = VornIcon::boxSize(36).height();
      // The symbol, a 12 point gap and the text line are centred as one block, so this is the top
      // of the block and not of the text.
      const double top = centre.y() - (symbolHeight + 12 + metrics.height()) / 2;
      VornIcon(floatingPreviewKindSymbol(card.kind), 36, accent).paint(painter, {centre.x(), top + symbolHeight / 2});
      painter.setFont(font);
      painter.setPen(Palette::textQuaternary());
      const QRectF line(8, top + symbolHeight + 12, width() - 16, metrics.height());
      painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop,
                       metrics.elidedText(card.label, Qt::ElideRight, line.width()));
      return;
    }
    // An empty symbol leaves only the background, over which the player or image child lies.
    const QString symbol = m_pane->placeholderSymbol();
    if (!symbol.isEmpty()) paintFloatingPreviewPlaceholder(painter, centre, symbol, 24, m_pane->placeholderText());
  }

 private:
  FloatingPreviewPane* m_pane;
};

// Paints the pane's header: the kind glyph and title; the two buttons are its children.
class PaneHeaderStrip : public QWidget {
 public:
  explicit PaneHeaderStrip(FloatingPreviewPane* pane) : QWidget(pane), m_pane(pane) {
    setObjectName(QStringLiteral("floatingPreview.header"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Palette::background());
    // The glyph is centred in a 12 point slot that starts 12 points from the left edge, which puts
    // its centre at x 18.
    VornIcon(m_pane->titleSymbol(), 10, m_pane->titleAccent()).paint(painter, {12 + 6, height() / 2.0});
    const QFont font = VornTypography::technicalEmphasis.font();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(Palette::textPrimary());
    // Title text starts at 32. In a 320 point header the line is 320 - 32 - 96 = 192 wide and ends
    // at 224, 8 points before the size toggle that placeChildren puts at 232. A change to the
    // button positions there has to be matched here.
    const double left = 12 + 12 + 8;
    // The two buttons and their spacing take the right end.
    const QRectF line(left, 0, std::max(0.0, width() - left - 12 - 34 - 8 - 34 - 8), height());
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(m_pane->titleText(), Qt::ElideRight, line.width()));
    painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), Palette::withOpacity(Palette::border(), 0.36));
  }

 private:
  FloatingPreviewPane* m_pane;
};

// The hairline round the pane, drawn above everything and taking no clicks.
class PaneFrameStroke : public QWidget {
 public:
  // The stroke widget covers the whole pane and is raised to the top, so without this attribute it
  // would take the clicks meant for the buttons and the transport bar.
  explicit PaneFrameStroke(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.34), 0.5));
    painter.setBrush(Qt::NoBrush);
    // The inset is half the pen width, so the 0.5 point line falls wholly inside the widget and
    // isn't cut at the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);
  }
};

}  // namespace

FloatingPreviewPane::FloatingPreviewPane(FloatingPreviewPaneOptions options, FloatingPreviewCardSession* session,
                                         QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_session(session) {
  setObjectName(QStringLiteral("floatingPreview.pane"));
  m_header = new PaneHeaderStrip(this);
  m_sizeToggle = new FloatingPreviewIconButton(QString(), 9, m_header);
  m_sizeToggle->setObjectName(QStringLiteral("floatingPreview.sizeToggle"));
  connect(m_sizeToggle, &QAbstractButton::clicked, this, [this] {
    // The callback is looked up at click time, so one replaced through setOptions takes effect
    // without a new connection.
    if (m_options.onToggleSize) m_options.onToggleSize();
  });
  m_closeButton = new FloatingPreviewIconButton(QStringLiteral("xmark"), 9, m_header);
  m_closeButton->setObjectName(QStringLiteral("floatingPreview.close"));
  m_closeButton->setToolTip(tr("Close preview"));
  m_closeButton->setAccessibleName(tr("Close preview"));
  connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
    if (m_options.onClose) m_options.onClose();
  });
  m_mediaArea = new PaneMediaSurface(this);
  m_frame = new PaneFrameStroke(this);
  connect(session, &FloatingPreviewCardSession::changed, this, &FloatingPreviewPane::sessionChanged);
  // Comes last because setOptions uses the header, buttons, media area and frame created above.
  setOptions(m_options);
}

FloatingPreviewPane::~FloatingPreviewPane() = default;

// Safe to call repeatedly with the same values: the session is asked for work only when a key or
// the modifiers differ, and the media children are rebuilt only when the face, card player or
// readiness changes.
void FloatingPreviewPane::setOptions(FloatingPreviewPaneOptions options) {
  assertMainThread();
  // Has to be read before the move below replaces the options, since the comparison further down
  // needs the previous modifiers.
  const QList<Modifier> oldModifiers = m_options.card ? m_options.card->modifiers : QList<Modifier>();
  m_options = std::move(options);
  // Drops the link to the previous player first, so its readiness no longer triggers rebuilds here
  // and repeated calls don't pile up connections.
  disconnect(m_readyConnection);
  if (m_options.playerController) {
    m_readyConnection =
        connect(m_options.playerController, &PlayerController::isReadyChanged, this, [this] { rebuildMedia(); });
  }
  setFixedWidth(static_cast<int>(std::lround(m_options.width)));
  if (m_options.height) {
    setFixedHeight(static_cast<int>(std::lround(*m_options.height)));
  } else {
    setFixedHeight(static_cast<int>(std::lround(naturalHeight())));
  }
  updateHeader();
  // Transport bar: every card but image cards.
  const bool wantsBar = m_options.card && m_options.card->kind != CardKind::image;
  // The bar is kept across calls and only given the new card and width. It is deleted when the
  // card goes away or becomes an image card.
  if (!wantsBar && m_transportBar) {
    delete m_transportBar;
    m_transportBar = nullptr;
  } else if (wantsBar && !m_transportBar && m_session) {
    m_transportBar =
        new FloatingPreviewTransportBar(*m_options.card, m_session, m_options.playerController, m_options.width, this);
    m_transportBar->show();
  } else if (m_transportBar) {
    m_transportBar->setCard(*m_options.card);
    m_transportBar->setPaneWidth(m_options.width);
  }
  // The natural height includes the bar, which may just have been added or removed, so the height
  // is worked out again. A height given by the options stands as it is.
  if (!m_options.height) setFixedHeight(static_cast<int>(std::lround(naturalHeight())));
  // Before the first show nothing is requested from the session; showEvent starts it with whatever
  // options are current by then.
  if (m_appeared) {
    driveSession();
    const QList<Modifier> newModifiers = m_options.card ? m_options.card->modifiers : QList<Modifier>();
    if (newModifiers != oldModifiers && m_session) m_session->applyCardModifiers(m_options.card);
  }
  rebuildMedia();
  // Needed even when the size stays the same, because a bar that appears or goes changes the room
  // left for the media without a resize event.
  placeChildren();
  update();
}

double FloatingPreviewPane::aspectRatio() const {
  return floatingPreviewAspectRatio(m_options.card, m_options.projectResolution);
}

double FloatingPreviewPane::naturalHeight() const {
  // The aspect ratio is width over height, so a 320 point pane at 16:9 has a media area 180 points
  // high.
  const double media = m_options.width / aspectRatio();
  return kHeaderHeight + media + (m_transportBar ? m_transportBar->sizeHint().height() : 0);
}

QSize FloatingPreviewPane::sizeHint() const {
  return {static_cast<int>(std::lround(m_options.width)),
          static_cast<int>(std::lround(m_options.height ? *m_options.height : naturalHeight()))};
}

QString FloatingPreviewPane::titleText() const { return m_options.card ? m_options.card->label : tr("Preview"); }

QString FloatingPreviewPane::titleSymbol() const {
  return m_options.card ? floatingPreviewKindSymbol(m_options.card->kind) : QStringLiteral("play.rectangle");
}

QColor FloatingPreviewPane::titleAccent() const {
  return m_options.card ? floatingPreviewKindAccent(m_options.card->kind) : Palette::tintBlue();
}

QString FloatingPreviewPane::placeholderSymbol() const {
  switch (m_face) {
    case Face::timeline:
      // The symbol stands in only until the player is ready; after that the timeline's player view
      // fills the area.
      return m_options.playerController && m_options.playerController->isReady() ? QString() : QStringLiteral("film");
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

QString FloatingPreviewPane::placeholderText() const {
  // Only the timeline's waiting state has a text. The check goes by symbol name, so a renamed
  // symbol in placeholderSymbol has to be renamed here too.
  return placeholderSymbol() == QStringLiteral("film") ? tr("Building preview...") : QString();
}

void FloatingPreviewPane::updateHeader() {
  const bool large = m_options.previewSize == EditorInterfaceFlags::CanvasPreviewSize::large;
  // The symbol and the tooltip name what a click will do, while the accessible description names
  // the present size.
  m_sizeToggle->setSymbol(large ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                : QStringLiteral("arrow.up.left.and.arrow.down.right"));
  const QString help = large ? tr("Make preview small") : tr("Make preview large");
  const QString shown = large ? tr("Large") : tr("Small");
  m_sizeToggle->setToolTip(help);
  // Told only when they change, which a layout pass at each step of a motion does not: a screen reader asks again
  // for what it is told changed.
  if (m_sizeToggle->accessibleName() != help) m_sizeToggle->setAccessibleName(help);
  if (m_sizeToggle->accessibleDescription() != shown) m_sizeToggle->setAccessibleDescription(shown);
  m_header->update();
}

// --- Driving the session ---

FloatingPreviewPane::ImageLoadKey FloatingPreviewPane::imageLoadKey() const {
  // Without a card the URL alone still tells one load from another.
  if (!m_options.card) return {std::nullopt, std::nullopt, m_options.cardURL};
  return {m_options.card->id, m_options.card->kind, m_options.cardURL};
}

FloatingPreviewPane::FilterRebuildKey FloatingPreviewPane::filterRebuildKey() const {
  FilterRebuildKey key;
  if (m_options.card) {
    key.cardID = m_options.card->id;
    // Only modifiers the preview can render enter the key, so editing another kind doesn't trigger
    // a filter rebuild.
    key.modifiers = ModifierPreviewPipeline::previewableModifiers(m_options.card->modifiers);
  }
  // The source image's cache key makes a newly loaded image count as a change even when the card
  // and its modifiers are the same.
  if (m_session && m_session->cardImageSource()) key.sourceIdentity = m_session->cardImageSource()->cacheKey();
  return key;
}

void FloatingPreviewPane::driveSession() {
  if (!m_session) return;
  const ImageLoadKey loadKey = imageLoadKey();
  // An empty stored key differs from every real one, so the first call after a show always
  // configures and loads.
  if (m_imageLoadKey != loadKey) {
    m_imageLoadKey = loadKey;
    m_session->configure(m_options.card, m_options.cardURL);
    m_session->loadCardImage(m_options.card, m_options.cardURL);
  }
  // Taken after the load calls above, because the key depends on the source image the session
  // holds at that moment.
  const FilterRebuildKey filterKey = filterRebuildKey();
  if (m_filterKey != filterKey) {
    m_filterKey = filterKey;
    m_session->rebuildFilteredImage(m_options.card);
  }
}

void FloatingPreviewPane::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A repeated show event without a hide in between does nothing, so work already under way isn't
  // started again.
  if (m_appeared || !m_session) return;
  m_appeared = true;
  m_session->configure(m_options.card, m_options.cardURL);
  driveSession();
}

void FloatingPreviewPane::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!m_appeared) return;
  // Leaving the screen cancels the pane's work; coming back starts it again.
  m_appeared = false;
  // With both keys cleared, the next show requests the image and its filtering again. If they were
  // kept, driveSession would take the cancelled work as done.
  m_imageLoadKey.reset();
  m_filterKey.reset();
  if (m_session) m_session->cancelImageWork();
}

void FloatingPreviewPane::sessionChanged() {
  if (m_appeared) {
    const FilterRebuildKey filterKey = filterRebuildKey();
    if (m_filterKey != filterKey) {
      // Stored before the rebuild is requested. Should the session signal a change from within
      // that call, the second pass finds equal keys and stops there.
      m_filterKey = filterKey;
      m_session->rebuildFilteredImage(m_options.card);
    }
  }
  rebuildMedia();
}

// --- Media ---

void FloatingPreviewPane::rebuildMedia() {
  // The face follows from the card alone: none means timeline, an image card means image, and
  // other kinds depend on whether the session has a player yet.
  Face face = Face::timeline;
  PlayerController* cardPlayer = m_session ? m_session->player() : nullptr;
  if (m_options.card) {
    const CardKind kind = m_options.card->kind;
    if (kind == CardKind::image) {
      face = Face::image;
    } else if (!cardPlayer) {
      // Covers sound cards as well as video, so an audio card shows the play symbol until its
      // player exists.
      face = Face::placeholder;
    } else if (kind == CardKind::audio || kind == CardKind::music) {
      face = Face::audio;
    } else {
      face = Face::player;
    }
  }
  const bool ready = m_options.playerController && m_options.playerController->isReady();
  std::optional<QImage> still;
  if (face == Face::image && m_session && m_session->cardImageSource()) {
    still = m_session->displayedImage(*m_session->cardImageSource(), m_options.card);
  }
  const qint64 stillKey = still ? still->cacheKey() : 0;
  // Decides between updating the present children and building new ones. Readiness is part of it
  // because the timeline's player view is created only for a ready player.
  const bool sameFace = face == m_face && m_shownPlayer == cardPlayer && m_shownReady == ready;
  m_face = face;
  m_shownPlayer = cardPlayer;
  m_shownReady = ready;

  auto* live = m_mediaArea->findChild<CrossfadeImage*>(QStringLiteral("floatingPreview.liveFrame"));
  auto* picture = m_mediaArea->findChild<CrossfadeImage*>(QStringLiteral("floatingPreview.image"));
  auto* gap = m_mediaArea->findChild<QWidget*>(QStringLiteral("floatingPreview.gap"));
  // Keeping the widgets here lets a running crossfade or player view carry on through frequent
  // layout passes.
  if (sameFace) {
    // Only the images can have changed.
    if (picture && still && stillKey != m_shownImage) picture->setImage(*still);
    m_shownImage = stillKey;
    if (face == Face::timeline) {
      if (gap) gap->setVisible(m_options.isInGap);
      if (live && m_options.livePreviewFrame) live->setImage(*m_options.livePreviewFrame);
      // The live still fades in and out with the editor's 0.18 s ease of it.
      if (live) {
        VornFoundation::setPresent(live, m_options.livePreviewFrame.has_value(),
                                   VornFoundation::PresenceTransition::fade(),
                                   VornFoundation::motionMilliseconds(EditorPlayback::kLivePreviewFrameFadeSeconds));
      }
    }
    m_mediaArea->update();
    return;
  }
  // Only direct children are listed, since deleting one also deletes its descendants and a
  // recursive list would then hold dangling pointers. The list is a separate copy, so deleting
  // while walking it is fine.
  for (QWidget* child : m_mediaArea->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
  m_shownImage = stillKey;
  switch (face) {
    case Face::timeline: {
      if (ready)
        (new PreviewPlayerLayer(m_options.playerController, m_mediaArea))
            ->setObjectName(QStringLiteral("floatingPreview.timelinePlayer"));
      // Creation order sets the stacking: the black gap cover lies over the player, and the live
      // frame made after it lies over both.
      auto* black = new QWidget(m_mediaArea);
      black->setObjectName(QStringLiteral("floatingPreview.gap"));
      black->setAutoFillBackground(true);
      QPalette palette = black->palette();
      palette.setColor(QPalette::Window, Qt::black);
      black->setPalette(palette);
      black->setVisible(m_options.isInGap);
      auto* frame = new CrossfadeImage(
          {VornFoundation::ImageContentMode::Fit, 0.18, CrossfadeImage::Delivery::Continuous}, m_mediaArea);
      frame->setObjectName(QStringLiteral("floatingPreview.liveFrame"));
      if (m_options.livePreviewFrame) frame->setImage(*m_options.livePreviewFrame);
      frame->setVisible(m_options.livePreviewFrame.has_value());
      break;
    }
    case Face::image:
      if (still) {
        auto* image = new CrossfadeImage(
            {VornFoundation::ImageContentMode::Fit, 0.18, CrossfadeImage::Delivery::Discrete}, m_mediaArea);
        image->setObjectName(QStringLiteral("floatingPreview.image"));
        image->setImage(*still);
      }
      break;
    case Face::placeholder:
      break;
    case Face::audio: {
      // Present for its sound, but it takes no room and shows nothing.
      auto* hidden = new CardPlayerView(cardPlayer, m_mediaArea);
      // A fixed size of 0 also sets the maximum width to 0, the mark by which the layout loops
      // here and in placeChildren leave this view alone.
      hidden->setFixedSize(0, 0);
      hidden->hide();
      break;
    }
    case Face::player:
      new CardPlayerView(cardPlayer, m_mediaArea);
      break;
  }
  for (QWidget* child : m_mediaArea->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (child->maximumWidth() == 0) continue;
    child->setGeometry(m_mediaArea->rect());
    // These two had their visibility set from the options above, and showing them here would
    // override it.
    if (child->objectName() != QStringLiteral("floatingPreview.gap") &&
        child->objectName() != QStringLiteral("floatingPreview.liveFrame")) {
      child->show();
    }
  }
  m_mediaArea->update();
}

void FloatingPreviewPane::placeChildren() {
  const int barHeight = m_transportBar ? m_transportBar->sizeHint().height() : 0;
  m_header->setGeometry(0, 0, width(), static_cast<int>(kHeaderHeight));
  // In a 320 point pane the close button sits at x 274 and the size toggle at 232, 8 points apart.
  m_closeButton->move(width() - 12 - 34, 1);
  m_sizeToggle->move(width() - 12 - 34 - 8 - 34, 1);
  const int mediaTop = static_cast<int>(kHeaderHeight);
  // In a pane too short for header and bar the media area shrinks to nothing instead of getting a
  // negative height.
  m_mediaArea->setGeometry(0, mediaTop, width(), std::max(0, height() - mediaTop - barHeight));
  for (QWidget* child : m_mediaArea->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (child->maximumWidth() != 0) child->setGeometry(m_mediaArea->rect());
  }
  if (m_transportBar) m_transportBar->setGeometry(0, height() - barHeight, width(), barHeight);
  m_frame->setGeometry(rect());
  // A transport bar created later would otherwise lie above the hairline, as new children are
  // stacked on top.
  m_frame->raise();
  // Children are clipped to the rounded corners too.
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 6, 6);
  // The mask works in whole pixels and depends on the size, so it has to be set again on each
  // resize.
  setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void FloatingPreviewPane::resizeEvent(QResizeEvent*) { placeChildren(); }

void FloatingPreviewPane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds = QRectF(rect());
  QPainterPath shape;
  shape.addRoundedRect(bounds, 6, 6);
  // Uses the same 6 point corners as the mask and the hairline; the three have to change together.
  painter.fillPath(shape, Palette::backgroundDeep());
}

}  // namespace vorn
