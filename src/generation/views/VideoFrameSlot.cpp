/*
 * Shows an optional video frame as a captioned square that can be filled or cleared. set() stores
 * the card's ID and starts loading its picture; the loader's signals and hover changes then lead
 * to refreshFace, which works out the whole look from the ID, the picture and the hover state. The
 * shell draws the tile around the content and holds the hover state, while the slot watches the
 * shell's events to handle clicks. Selecting and removing just call the owner's callbacks, and the
 * slot changes when the owner calls set() again.
 */
#include "generation/views/VideoFrameSlot.h"

#include "design/SymbolImage.h"
#include "design/controls/ActivityRing.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/PresenceTransition.h"
#include "design/tokens/Palette.h"
#include "generation/views/GenerationPanelLook.h"
#include "generation/views/GenerationReferenceThumbnails.h"
#include "generation/views/GenerationViewEnvironment.h"
#include "platform/MainThread.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

using VornTypography::TextStyle;
using VornTypography::Weight;

constexpr VornTypography::Role kSlotLabel = GenerationPanelLook::systemRole(9, Weight::medium, TextStyle::caption2);
constexpr VornTypography::Role kSlotSymbol = GenerationPanelLook::systemRole(14, Weight::medium, TextStyle::subheadline);
constexpr VornTypography::Role kSlotOptional = GenerationPanelLook::systemRole(8, Weight::medium, TextStyle::caption2);
constexpr double kSlotRadius = 8;

QColor tileFill() { return Palette::background(); }
QColor lavender() { return Palette::tintPurple(); }
QColor backdrop() { return Palette::backgroundDeep(); }

// Shared by the shell's fill, border and clip and by the dimming layer, so their corners have the
// same radius.
QPainterPath slotShape(const QRectF& bounds) {
  QPainterPath path;
  path.addRoundedRect(bounds, kSlotRadius, kSlotRadius);
  return path;
}

// The slot's picture face: the picture cropped to fill, the symbol with "optional" when empty, the symbol alone when
// a chosen frame gave no picture. The spinner of a loading frame is a child of its own.
class FrameFace : public QWidget {
 public:
  // Mouse events pass through to the widgets below and travel up to the shell, where the slot's
  // event filter sees them.
  explicit FrameFace(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  void set(VideoFrameSlot::Face face, const QString& icon, const std::optional<QImage>& image) {
    // Compares the images' cache keys instead of their pixels: equal keys mean the same image
    // data. The presence test comes first, so m_image is dereferenced only when both sides hold an
    // image.
    const bool samePicture = image.has_value() == m_image.has_value() && (!image || image->cacheKey() == m_image->cacheKey());
    if (face == m_face && icon == m_icon && samePicture) return;
    m_face = face;
    m_icon = icon;
    m_image = image;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    if (m_face == VideoFrameSlot::Face::picture && m_image) return drawGenerationCardPicture(painter, bounds, *m_image);
    // Left blank for the spinner, which lies above this widget.
    if (m_face == VideoFrameSlot::Face::loading) return;
    const double symbol = kSlotSymbol.size;
    if (m_face == VideoFrameSlot::Face::unavailable) {
      SymbolImage::draw(painter, m_icon,
                        QRectF(bounds.center() - QPointF(symbol / 2, symbol / 2), QSizeF(symbol, symbol)),
                        GenerationPanelLook::mutedText());
      return;
    }
    const QFont optional = kSlotOptional.font();
    const double textHeight = QFontMetricsF(optional).height();
    // Centres symbol, gap and word as one block. With a word 10 high, the block is 14 + 4 + 10 =
    // 28 and starts 14 above the centre.
    const double top = bounds.center().y() - (symbol + 4 + textHeight) / 2;
    SymbolImage::draw(painter, m_icon, QRectF(bounds.center().x() - symbol / 2, top, symbol, symbol),
                      GenerationPanelLook::mutedText());
    painter.setFont(optional);
    painter.setPen(GenerationPanelLook::faintText());
    painter.drawText(QRectF(0, top + symbol + 4, bounds.width(), textHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("optional"));
  }

 private:
  VideoFrameSlot::Face m_face = VideoFrameSlot::Face::empty;
  QString m_icon;
  std::optional<QImage> m_image;
};

// Over a hovered, filled tile: the dimming, under the remove button.
class RemoveLayer : public QWidget {
 public:
  explicit RemoveLayer(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The button is a child of this layer, so it is painted over the dimming rather than under it.
    painter.fillPath(slotShape(QRectF(rect())), Palette::withOpacity(backdrop(), 0.62));
  }
};

// "xmark.circle.fill" in 28 points, the whole square taking clicks.
class FrameRemoveButton : public QAbstractButton {
 public:
  // The button handles left clicks itself, so they do not go on to the shell's event filter.
  explicit FrameRemoveButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(28, 28);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Remove video frame"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 16 point symbol with 6 on either side fills out the 28 point square.
    SymbolImage::draw(painter, QStringLiteral("xmark.circle.fill"), QRectF(6, 6, 16, 16),
                      GenerationPanelLook::primaryText());
  }
};

}  // namespace

// ---- Shell ----------------------------------------------------------------------------------------------------------

VideoFrameSlotShell::VideoFrameSlotShell(QWidget* parent) : QWidget(parent) {
  setFixedSize(kSide, kSide);
  setAttribute(Qt::WA_Hover);
}

// refreshFace calls this on every pass, so the signal is limited to real changes.
void VideoFrameSlotShell::setAccessibilityValue(const QString& value) {
  if (value == m_accessibilityValue) return;
  m_accessibilityValue = value;
  Q_EMIT accessibilityChanged();
}

// Reparenting hands ownership of the content to the shell. The shell has a fixed size and may get
// no further resize, so the layout is run by hand; resizeEvent does not read its event, which is
// why null will do.
void VideoFrameSlotShell::setContent(QWidget* content) {
  m_content = content;
  if (content) content->setParent(this);
  resizeEvent(nullptr);
}

void VideoFrameSlotShell::setFilled(bool filled) {
  if (filled == m_filled) return;
  // Must come before the member changes, while the tile still has the old look to ease from. The
  // early return above keeps repeated refreshes from starting the fade again.
  easeLook();
  m_filled = filled;
  update();
}

void VideoFrameSlotShell::setHovered(bool hovered) {
  if (hovered == m_hovered) return;
  // Before the change, for the same reason as in setFilled.
  easeLook();
  m_hovered = hovered;
  update();
}

void VideoFrameSlotShell::easeLook() {
  // The tile's fill, border and bar ease from the look they had to the new one.
  VornFoundation::crossFade(this, VornFoundation::PresenceTransition::fade(),
                            VornFoundation::presenceMilliseconds(VornFoundation::kStateAnimationSeconds));
}

void VideoFrameSlotShell::resizeEvent(QResizeEvent*) {
  if (!m_content) return;
  // Splits the difference between the two sides evenly: a shell 4 points larger than its content
  // leaves 2 on each edge.
  const int inset = (width() - kContentSide) / 2;
  m_content->setGeometry(inset, inset, kContentSide, kContentSide);
}

void VideoFrameSlotShell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(rect());
  const QPainterPath shape = slotShape(bounds);
  painter.fillPath(shape, Palette::withOpacity(tileFill(), m_filled ? 0.92 : 0.64));
  QColor border;
  double line = 1;
  // A filled tile answers the pointer with a stronger colour alone; an empty one also thickens its
  // line from 0.5 to 1.
  if (m_filled) {
    border = Palette::withOpacity(lavender(), m_hovered ? 0.65 : 0.42);
  } else {
    border = Palette::withOpacity(GenerationPanelLook::hairline(), m_hovered ? 0.44 : 0.24);
    line = m_hovered ? 1 : 0.5;
  }
  painter.setPen(QPen(border, line));
  painter.setBrush(Qt::NoBrush);
  // The path moves in by half the line's width, 0.5 or 0.25, so that the stroke is not cut off at
  // the widget's edge.
  painter.drawPath(slotShape(bounds.adjusted(line / 2, line / 2, -line / 2, -line / 2)));
  // The bottom bar follows the rounded shape.
  painter.setClipPath(shape);
  const QColor bar = m_filled ? lavender() : GenerationPanelLook::violet();
  painter.fillRect(QRectF(0, bounds.height() - 2, bounds.width(), 2), Palette::withOpacity(bar, m_hovered ? 0.24 : 0.1));
}

// ---- Slot -----------------------------------------------------------------------------------------------------------

VideoFrameSlot::VideoFrameSlot(QString label, QString icon, std::function<void()> onSelect,
                               std::function<void()> onRemove, GenerationAssetResolver resolve, QWidget* parent)
    : QWidget(parent),
      m_label(std::move(label)),
      m_icon(std::move(icon)),
      m_onSelect(std::move(onSelect)),
      m_onRemove(std::move(onRemove)),
      m_resolve(std::move(resolve)) {
  // Widgets may be used from the main thread only. The steps below depend on their order:
  // refreshFace at the end reads the shell, the face, the spinner, the remove layer and the
  // picture loader, so they must exist by then.
  assertMainThread();
  VornFoundation::installAccessibilityFactory();
  const QString slug = VornFoundation::accessibilitySlug(m_label);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  QLabel* caption = GenerationPanelLook::makeLabel(m_label, kSlotLabel, GenerationPanelLook::mutedText(), this);
  // The shell's accessible name already contains the label, and a screen reader would otherwise
  // meet it twice.
  VornFoundation::setAccessibilityHidden(caption, true);
  column->addWidget(caption);
  m_shell = new VideoFrameSlotShell(this);
  VornFoundation::setAccessibility(m_shell, QStringLiteral("generation-video-frame-") + slug,
                                   m_label + QStringLiteral(" video frame"));
  m_shell->setCursor(Qt::PointingHandCursor);
  // Hover and clicks on the shell are handled in this class's eventFilter.
  m_shell->installEventFilter(this);
  column->addWidget(m_shell);

  // Has no parent until setContent gives it one below. Its children stack in the order they are
  // made: picture face, spinner, then the remove layer on top.
  auto* content = new QWidget;
  m_face = new FrameFace(content);
  m_spinner = new VornFoundation::Surface::ActivityRing(VornFoundation::Surface::ActivityRingOptions{.value = 0, .indeterminate = true}, content);
  m_spinner->setObjectName(QStringLiteral("generation-video-frame-progress"));
  m_removeLayer = new RemoveLayer(content);
  // As a child of the layer, the button appears, scales and fades together with the dimming.
  m_remove = new FrameRemoveButton(m_removeLayer);
  m_remove->setObjectName(QStringLiteral("generation-video-frame-remove-") + slug);
  // The frame is not cleared here; the tile stays filled until the owner calls set() without a
  // card.
  connect(m_remove, &QAbstractButton::clicked, this, [this] {
    if (m_onRemove) m_onRemove();
  });
  const int side = VideoFrameSlotShell::kContentSide;
  // The content has no layout and a fixed side, so its children are placed once and need no later
  // update.
  m_face->setGeometry(0, 0, side, side);
  const QSize ring = m_spinner->sizeHint();
  m_spinner->setGeometry((side - ring.width()) / 2, (side - ring.height()) / 2, ring.width(), ring.height());
  m_removeLayer->setGeometry(0, 0, side, side);
  m_remove->move((side - m_remove->width()) / 2, (side - m_remove->height()) / 2);
  m_shell->setContent(content);

  m_picture = new ReferenceThumbnailSlot(this);
  connect(m_picture, &ReferenceThumbnailSlot::imageChanged, this, &VideoFrameSlot::refreshFace);
  connect(m_picture, &ReferenceThumbnailSlot::loadingChanged, this, &VideoFrameSlot::refreshFace);
  refreshFace();
}

// The ID is kept even when no card in the list matches it. The slot then still counts as filled,
// can be removed, and does not show the empty face.
void VideoFrameSlot::set(const std::optional<QUuid>& cardID, const QList<CanvasCard>& cards) {
  assertMainThread();
  m_cardID = cardID;
  const CanvasCard* card = nullptr;
  if (cardID) {
    // The pointer refers into the caller's list and is used only during this call.
    const auto found = std::find_if(cards.begin(), cards.end(), [&](const CanvasCard& c) { return c.id == *cardID; });
    if (found != cards.end()) card = &*found;
  }
  // Keyed by the asset: another card with the same asset keeps the picture.
  loadGenerationCardPicture(*m_picture, m_loadedAsset, card, m_resolve,
                            int(std::ceil(VideoFrameSlotShell::kContentSide * devicePixelRatioF())),
                            VornFoundation::ViewEnvironment::value(this, GenerationViewEnvironment::imageThumbnails));
  // Called directly because the ID can change without the loader having anything to signal.
  refreshFace();
}

// The ID is tested first, so a picture still held by the loader does not show in an empty slot.
// The picture comes before the loading state, so one that is already there is not replaced by the
// spinner.
VideoFrameSlot::Face VideoFrameSlot::face() const {
  if (!m_cardID) return Face::empty;
  if (m_picture->image()) return Face::picture;
  // A load that ended without a picture is shown as such, not as work that never finishes.
  return m_picture->isLoading() ? Face::loading : Face::unavailable;
}

bool VideoFrameSlot::isHovered() const { return m_shell->isHovered(); }

// The state lives in the shell, which redraws its own border and bar; the refresh is needed for
// the remove layer.
void VideoFrameSlot::setHovered(bool hovered) {
  m_shell->setHovered(hovered);
  refreshFace();
}

QString VideoFrameSlot::accessibilityValue() const {
  return m_cardID ? QStringLiteral("Attached") : QStringLiteral("Empty");
}

// Can be run as often as needed: the setters it calls on the face and shell ignore unchanged
// input. The cast holds because the constructor makes m_face a FrameFace.
void VideoFrameSlot::refreshFace() {
  const Face shown = face();
  static_cast<FrameFace*>(m_face)->set(shown, m_icon, m_picture->image());
  m_spinner->setVisible(shown == Face::loading);
  // The remove layer fades and grows from 80 % about its centre as the pointer comes, and back as it goes.
  VornFoundation::setPresent(m_removeLayer, m_cardID && m_shell->isHovered(),
                             VornFoundation::PresenceTransition::scaled(0.8, VornFoundation::PresenceAnchor::centre),
                             VornFoundation::presenceMilliseconds(VornFoundation::kStateAnimationSeconds));
  m_shell->setFilled(m_cardID.has_value());
  m_shell->setAccessibilityValue(accessibilityValue());
}

bool VideoFrameSlot::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_shell) {
    switch (event->type()) {
      // Qt sends no leave while the pointer is over a child, so reaching for the remove button
      // keeps the layer up. Both hover cases go on to the base class, and the shell still receives
      // the event.
      case QEvent::Enter:
        setHovered(true);
        break;
      case QEvent::Leave:
        setHovered(false);
        break;
      case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A filled frame is replaced by removing it first; a click on it starts nothing.
        if (mouse->button() == Qt::LeftButton && !m_cardID && m_shell->rect().contains(mouse->position().toPoint()) &&
            m_onSelect) {
          m_onSelect();
        }
        // Releases of other buttons, and those on a filled tile, end here as well.
        return true;
      }
      // Taking the press keeps it from travelling up to the slot's parents, which could otherwise
      // act on it.
      case QEvent::MouseButtonPress:
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vorn
