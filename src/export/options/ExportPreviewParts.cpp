/*
 * Draws the preview of an export: a rounded panel holding a frame in the output's proportions,
 * filled by a card, the live timeline player or a gradient placeholder. The stage picks the
 * content in rebuild() and lays it out in place(), which also runs when the stage or the output
 * size changes. Card content is left to ExportCardPreview, which gets its player view or still
 * from the session source and otherwise paints a symbol or a label. Stage frame, card image and
 * timeline still share one fitting function, so they letterbox alike. Changes in the card session
 * or in the player's readiness are picked up when refresh() or setSource() is called.
 */
#include "export/options/ExportPreviewParts.h"

#include "canvas/cards/CardMediaPicture.h"
#include "canvas/cards/ImageCardMediaSurface.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/EditorPlayer.h"
#include "timeline/monitor/PlayerController.h"
#include "timeline/monitor/PreviewPlayerLayer.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

constexpr double kGridSpacing = 48;

QColor previewBackdrop() { return Palette::backgroundDeep(); }
QColor previewPanel() { return Palette::background(); }
QColor previewTertiary() { return Palette::textTertiary(); }
QColor previewHairline(double opacity) { return Palette::withOpacity(Palette::border(), opacity); }

constexpr VornTypography::Role kCardLabelRole{
    VornTypography::Family::technical,   10,    VornTypography::Weight::medium,
    VornTypography::TextStyle::caption2, false, true};

QString rangeLabel(ExportRangeKind range) {
  switch (range) {
    case ExportRangeKind::entireProject:
      return QStringLiteral("full timeline");
    case ExportRangeKind::currentSelection:
      return QStringLiteral("current selection");
    case ExportRangeKind::custom:
      return QStringLiteral("custom range");
  }
  // Reached only by a value outside the enumerators; the subtitle then ends after the comma.
  return {};
}

// The still of the timeline the dialog took, fitted over the live player until the player draws a
// picture of its own: a seek or playback from the screen's transport then shows through.
class PreviewLiveStill final : public QWidget {
 public:
  PreviewLiveStill(QImage image, PlayerController* player, QWidget* parent)
      : QWidget(parent), m_image(std::move(image)) {
    // The still lies on top of the player layer, so mouse events have to pass through it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("editor.export.preview.still"));
    // The first frame the player reports hides the still, and nothing here shows it again. With no
    // player the still simply stays. Using `this` as context ends the connection when the still is
    // destroyed.
    if (player) connect(player, &PlayerController::frameReady, this, [this] { hide(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (m_image.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(exportFittedFrame(size(), m_image.size()), m_image);
  }

 private:
  QImage m_image;
};

}  // namespace

QString exportPreviewSubtitle(ExportAspectRatio aspect, ExportRangeKind range) {
  return exportRawValue(aspect) + QStringLiteral(", ") + rangeLabel(range);
}

QRectF exportFittedFrame(const QSizeF& space, const QSizeF& pixels) {
  const bool usable = std::isfinite(space.width()) && std::isfinite(space.height()) && std::isfinite(pixels.width()) &&
                      std::isfinite(pixels.height()) && space.width() > 0 && space.height() > 0 && pixels.width() > 0 &&
                      pixels.height() > 0;
  // Zero, negative or non-finite sizes give an empty rectangle, which also keeps the divisions
  // below from meeting a zero. The stage tests for this empty result before drawing its frame.
  if (!usable) return {};
  const double scale = std::min(space.height() / pixels.height(), space.width() / pixels.width());
  const QSizeF fitted = pixels * scale;
  return {(space.width() - fitted.width()) / 2, (space.height() - fitted.height()) / 2, fitted.width(),
          fitted.height()};
}

// Positions start at 0 and include the extent itself when it is a multiple of the spacing: 100
// gives 0, 48 and 96, and 0 gives a single line at 0.
QList<double> exportGridLinePositions(double extent) {
  QList<double> positions;
  // An infinite extent would keep the loop below from ending.
  if (!std::isfinite(extent) || extent < 0) return positions;
  for (double at = 0; at <= extent; at += kGridSpacing) positions.append(at);
  return positions;
}

ExportGridBackdrop::ExportGridBackdrop(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Lines start at the area's own top left corner, not the widget's, so the stage can use this for a
// frame that sits anywhere inside it. No clipping happens here; a caller with rounded corners sets
// its own clip.
void ExportGridBackdrop::paintGrid(QPainter& painter, const QRectF& area, const QColor& color) {
  QPainterPath path;
  for (double x : exportGridLinePositions(area.width())) {
    path.moveTo(area.left() + x, area.top());
    path.lineTo(area.left() + x, area.bottom());
  }
  for (double y : exportGridLinePositions(area.height())) {
    path.moveTo(area.left(), area.top() + y);
    path.lineTo(area.right(), area.top() + y);
  }
  painter.strokePath(path, QPen(color, 0.5));
}

void ExportGridBackdrop::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintGrid(painter, rect(), previewTertiary());
}

ExportCardPreview::ExportCardPreview(CanvasCard card, ExportCardPreviewSource* source, QWidget* parent)
    : QWidget(parent), m_card(std::move(card)), m_source(source) {
  setObjectName(QStringLiteral("editor.export.preview.card"));
  refresh();
}

// Brings the player view and still in line with what the source offers now. It may be called
// repeatedly: an existing view is kept while the source has a player, and a view that could not be
// made is tried again on the next call.
void ExportCardPreview::refresh() {
  const CardKind kind = m_card.kind;
  const bool playable = kind == CardKind::video || kind == CardKind::audio || kind == CardKind::music;
  const bool hasPlayer = playable && m_source && m_source->hasPlayer();
  if (hasPlayer && !m_playerView) {
    m_playerView = m_source->makePlayerView(this);
    if (m_playerView) {
      // Audio plays through the view without showing a picture.
      m_playerView->setVisible(kind == CardKind::video);
      m_playerView->setGeometry(rect());
    }
  } else if (!hasPlayer && m_playerView) {
    // The pointer is cleared along with the view because placeholderSymbol() and resizeEvent()
    // test it; a video card then falls back to its play symbol.
    delete m_playerView;
    m_playerView = nullptr;
  }
  m_still = kind == CardKind::image && m_source ? m_source->displayImage(m_card) : std::nullopt;
  // A null image counts as no still, so painting takes the placeholder path instead of drawing
  // nothing.
  if (m_still && m_still->isNull()) m_still.reset();
  setAccessibleName(kind == CardKind::image && m_still ? m_card.label : QString());
  update();
}

// An empty result means no symbol is to be drawn, either because a player view or still fills the
// card or because audio and music cards paint their own icon and label.
QString ExportCardPreview::placeholderSymbol() const {
  switch (m_card.kind) {
    case CardKind::video:
      return m_playerView ? QString() : QStringLiteral("play.fill");
    case CardKind::image:
      return m_still ? QString() : QStringLiteral("photo");
    case CardKind::audio:
    case CardKind::music:
      return {};
    case CardKind::text:
    case CardKind::stickyNote:
      return QStringLiteral("doc.text");
  }
  return {};
}

void ExportCardPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_playerView) m_playerView->setGeometry(rect());
}

void ExportCardPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.fillRect(rect(), previewBackdrop());
  const QPointF centre = QRectF(rect()).center();
  if (m_card.kind == CardKind::audio || m_card.kind == CardKind::music) {
    const bool music = m_card.kind == CardKind::music;
    const QFont font = kCardLabelRole.font();
    const QFontMetricsF metrics(font);
    // Icon, gap and label are centred as one block. With a label 14 high in a widget 200 high, the
    // block is 60, its top is at 70, the icon's middle at 87 and the label starts at 116.
    const double block = 34 + 12 + metrics.height();
    const double top = centre.y() - block / 2;
    VornIcon(music ? QStringLiteral("music.note") : QStringLiteral("waveform"), 34,
             music ? Palette::cardKindMusic() : Palette::tintBlue())
        .paint(painter, QPointF(centre.x(), top + 17));
    painter.setFont(font);
    painter.setPen(Palette::textQuaternary());
    const QRectF labelRect(8, top + 34 + 12, width() - 16, metrics.height());
    painter.drawText(labelRect, Qt::AlignCenter, metrics.elidedText(m_card.label, Qt::ElideRight, labelRect.width()));
    return;
  }
  if (m_still) {
    // A cropped card is shown framed the way its still export writes it: the crop fills the output frame, which
    // this preview is.
    if (imageCropRotateModifier(m_card.modifiers)) {
      paintCardPicture(painter, QRectF(rect()), m_still, m_card.modifiers, QStringLiteral("photo"), 28,
                       previewTertiary(), true);
      return;
    }
    painter.drawImage(exportFittedFrame(size(), m_still->size()), *m_still);
    return;
  }
  const QString symbol = placeholderSymbol();
  if (!symbol.isEmpty()) VornIcon(symbol, 28, previewTertiary()).paint(painter, centre);
}

ExportPreviewStage::ExportPreviewStage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("editor.export.preview.stage"));
  setFixedHeight(kStageHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The holder lives as long as the stage and is the parent of whichever content is current, so
  // one geometry and one mask serve cards and player alike.
  m_holder = new QWidget(this);
  m_holder->setObjectName(QStringLiteral("editor.export.preview.frame"));
}

void ExportPreviewStage::setOutputPixelSize(const QSizeF& pixels) {
  if (pixels == m_pixels) return;
  m_pixels = pixels;
  place();
}

void ExportPreviewStage::setSource(const std::optional<CanvasCard>& card, ExportCardPreviewSource* cardSource,
                                   EditorPlayer* player, const QImage& liveFrame) {
  m_card = card;
  m_cardSource = cardSource;
  m_player = player;
  m_liveFrame = liveFrame;
  // Dropping the old card preview forces rebuild() to make a new one: when one card replaces
  // another the content kind stays the same, and the missing preview is what gets past its early
  // return.
  delete m_cardPreview;
  m_cardPreview = nullptr;
  rebuild();
}

// A card preview is updated in place, which keeps its player view. Otherwise the content is chosen
// again, so a player that has become ready replaces the placeholder.
void ExportPreviewStage::refresh() {
  if (m_cardPreview) {
    m_cardPreview->refresh();
    return;
  }
  rebuild();
}

// A card takes precedence over the timeline player, and a player that is not ready yet counts as
// none.
void ExportPreviewStage::rebuild() {
  Content next = Content::placeholder;
  if (m_card) {
    next = Content::card;
  } else if (m_player && m_player->isReady()) {
    next = Content::live;
  }
  // Unchanged content is left alone. For live content this also keeps a still that has already
  // hidden itself from coming back over the running picture.
  if (next == m_content && (next != Content::card || m_cardPreview)) return;
  m_content = next;
  delete m_cardPreview;
  m_cardPreview = nullptr;
  delete m_playerLayer;
  m_playerLayer = nullptr;
  if (next == Content::card) {
    m_cardPreview = new ExportCardPreview(*m_card, m_cardSource, m_holder);
    // Qt does not show a child added to an already visible parent by itself, hence the explicit
    // show here and for the player layer.
    m_cardPreview->show();
  } else if (next == Content::live) {
    m_playerLayer = new QWidget(m_holder);
    // The player layer and the still's hiding both need a PlayerController. For another kind of
    // player this is null, and only the still, if there is one, is shown.
    auto* controller = dynamic_cast<PlayerController*>(m_player);
    if (controller) {
      auto* layer = new PreviewPlayerLayer(controller, m_playerLayer);
      layer->setObjectName(QStringLiteral("editor.export.preview.player"));
    }
    // Created after the player layer so that it stacks above it; the parent widget owns both.
    if (!m_liveFrame.isNull()) new PreviewLiveStill(m_liveFrame, controller, m_playerLayer);
    m_playerLayer->show();
  }
  // The new widgets have no layout and get their size only here.
  place();
  update();
}

void ExportPreviewStage::place() {
  m_frame = exportFittedFrame(size(), m_pixels);
  // Rounds outwards to whole pixels: a frame from x 133.3 to 666.7 gives a holder from 133 to 667.
  // The painted frame keeps its fractional edges.
  m_holder->setGeometry(m_frame.toAlignedRect());
  const QRect inner(QPoint(0, 0), m_holder->size());
  QPainterPath clip;
  clip.addRoundedRect(QRectF(inner), 5, 5);
  // The stage's own painting cannot clip child widgets, so the rounded corners of the content come
  // from this mask.
  m_holder->setMask(QRegion(clip.toFillPolygon().toPolygon()));
  if (m_cardPreview) m_cardPreview->setGeometry(inner);
  if (m_playerLayer) {
    m_playerLayer->setGeometry(inner);
    // Sizes the player layer and the still together, as both are direct children and must cover
    // the same area.
    for (QWidget* child : m_playerLayer->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      child->setGeometry(inner);
    }
  }
  update();
}

void ExportPreviewStage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void ExportPreviewStage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath panel;
  panel.addRoundedRect(QRectF(rect()), 5, 5);
  painter.fillPath(panel, previewPanel());
  // Without a usable output size there is no frame, and only the panel is drawn.
  if (m_frame.isEmpty()) return;
  QPainterPath frame;
  frame.addRoundedRect(m_frame, 5, 5);
  if (m_content == Content::placeholder) {
    QLinearGradient gradient(m_frame.topLeft(), m_frame.bottomRight());
    gradient.setColorAt(0, Palette::surfaceHighlight());
    gradient.setColorAt(1, Palette::surface());
    painter.fillPath(frame, gradient);
    painter.save();
    // Keeps the grid lines, which run along the frame's straight edges, out of its rounded
    // corners; the restore lifts the clip before the outline is stroked.
    painter.setClipPath(frame);
    ExportGridBackdrop::paintGrid(painter, m_frame, Palette::withOpacity(previewTertiary(), 0.18));
    painter.restore();
  } else {
    painter.fillPath(frame, previewBackdrop());
  }
  painter.strokePath(frame, QPen(previewHairline(0.55), 0.5));
}

}  // namespace vorn
