#include "editor/view/canvas/MovablePreviewPane.h"

#include "canvas/preview/FloatingPreviewPane.h"
#include "design/SymbolImage.h"
#include "design/foundation/ControlConventions.h"
#include "editor/CanvasState.h"
#include "editor/EditorInterfaceFlags.h"
#include "platform/MainThread.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>

#include <cmath>
#include <utility>

namespace vorn {

namespace {

// An invisible grip over the pane: the move strip along its top or the resize handle on its bottom-leading
// corner. It turns a press-drag-release into translations in global coordinates, from 1 point of travel on.
class PreviewPaneGrip final : public QWidget {
 public:
  PreviewPaneGrip(std::function<void(const QSizeF&)> onChange, std::function<void(const QSizeF&)> onEnd,
                  QWidget* parent)
      : QWidget(parent), m_onChange(std::move(onChange)), m_onEnd(std::move(onEnd)) {
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    m_start = event->globalPosition();
    m_isDragging = false;
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!m_start) return;
    const QPointF delta = event->globalPosition() - *m_start;
    if (!m_isDragging && std::hypot(delta.x(), delta.y()) < 1) return;
    m_isDragging = true;
    m_onChange({delta.x(), delta.y()});
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!m_start) return;
    const QPointF delta = event->globalPosition() - *m_start;
    m_start.reset();
    if (!std::exchange(m_isDragging, false)) return;
    m_onEnd({delta.x(), delta.y()});
  }

 private:
  std::function<void(const QSizeF&)> m_onChange;
  std::function<void(const QSizeF&)> m_onEnd;
  std::optional<QPointF> m_start;
  bool m_isDragging = false;
};

// The resize handle's cursor: the diagonal arrows symbol in white over a soft dark shadow, 25 × 25 with its hot
// spot at the lower-left arrow's tip. Made once and shared; the system's left-right resize cursor stands in
// when the symbol is missing.
const QCursor& previewResizeCursor() {
  static const QCursor cursor = [] {
    const QString symbol = QStringLiteral("arrow.up.left.and.arrow.down.right");
    if (!SymbolImage::exists(symbol)) return QCursor(Qt::SizeHorCursor);
    constexpr qreal kScale = 2;
    QPixmap image(QSize(25, 25) * kScale);
    image.setDevicePixelRatio(kScale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF glyph(4, 4, 17, 17);
    SymbolImage::draw(painter, symbol, glyph.translated(0, 1), QColor(0, 0, 0, 153));
    SymbolImage::draw(painter, symbol, glyph, Qt::white);
    painter.end();
    return QCursor(image, 5, 19);
  }();
  return cursor;
}

std::optional<QUuid> previewCardIdentity(const std::optional<CanvasCard>& card) {
  return card ? std::optional<QUuid>(card->id) : std::nullopt;
}

}  // namespace

MovablePreviewPane::MovablePreviewPane(MovablePreviewPaneOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  setObjectName(QStringLiteral("editor.canvas.previewPane"));
  setAttribute(Qt::WA_NoSystemBackground);
  rebuildInner();
  m_moveStrip =
      new PreviewPaneGrip([this](const QSizeF& t) { moveBy(t); }, [this](const QSizeF& t) { endMove(t); }, this);
  m_moveStrip->setObjectName(QStringLiteral("editor.canvas.previewPane.moveStrip"));
  m_resizeHandle =
      new PreviewPaneGrip([this](const QSizeF& t) { resizeBy(t); }, [this](const QSizeF&) { endResize(); }, this);
  m_resizeHandle->setObjectName(QStringLiteral("editor.canvas.previewPane.resize"));
  m_resizeHandle->setAccessibleName(tr("Resize preview"));
  m_resizeHandle->setCursor(previewResizeCursor());
  m_glide = new VornFoundation::EasedValue(this, QPointF());
  m_glide->setOnStep([this] { layoutPane(); });
  m_size = new VornFoundation::EasedValue(this, QSizeF());
  m_size->setOnStep([this] { layoutPane(); });
  applyPreviewSize(m_options.previewSize);
  layoutPane();
}

namespace {
// The pane's motions last the slide length at the shared effects intensity.
int previewPaneMilliseconds() { return VornFoundation::presenceMilliseconds(VornFoundation::kSlideAnimationSeconds); }
}  // namespace

VornFoundation::PresenceTransition MovablePreviewPane::presenceTransition() const {
  // Out past the host's trailing edge, where it comes from and goes to.
  return VornFoundation::PresenceTransition::fromTrailing(std::max(0.0, width() - paneRect().left()));
}

// The pane's content carries the step, not the host: a widget with a mask is drawn through an effect from its mask's
// corner, so the host keeps its mask (widened along the way) and the content inside moves and fades.
void MovablePreviewPane::appear(int milliseconds) {
  m_isTravelling = true;
  show();
  layoutPane();
  QPointer<MovablePreviewPane> self(this);
  VornFoundation::playPresence(m_inner, true, presenceTransition(), milliseconds, [self] {
    if (!self) return;
    self->m_isTravelling = false;
    self->layoutPane();
  });
}

void MovablePreviewPane::leave(int milliseconds) {
  m_isLeaving = true;
  m_isTravelling = true;
  publishRemoval();
  // Out of the way at once: clicks pass to the canvas below, the keys leave it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  m_inner->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) focus->clearFocus();
  layoutPane();
  QPointer<MovablePreviewPane> self(this);
  VornFoundation::playPresence(m_inner, false, presenceTransition(), milliseconds, [self] {
    if (self) VornFoundation::letGo(self);
  });
}

std::optional<QSizeF> MovablePreviewPane::easedSize() const {
  if (!m_size->isAnimating()) return std::nullopt;
  return m_size->value().toSizeF();
}

MovablePreviewPane::~MovablePreviewPane() { publishRemoval(); }

MovablePreviewPaneGeometry MovablePreviewPane::geometryRules() const {
  MovablePreviewPaneGeometry rules;
  rules.host = QSizeF(size());
  rules.trailingInset = m_options.trailingInset;
  rules.bottomInset = m_options.bottomInset;
  rules.paneWidth = m_paneWidth;
  rules.measuredHeight = m_paneSize.height();
  return rules;
}

QRectF MovablePreviewPane::paneRect() const {
  auto rules = geometryRules();
  const std::optional<QSizeF> eased = easedSize();
  if (eased) {
    rules.paneWidth = eased->width();
    rules.measuredHeight = eased->height();
  }
  const QPointF glide = m_glide->value().toPointF();
  return rules.paneRect(rules.clampedPosition(m_position + m_dragDelta)).translated(glide);
}

void MovablePreviewPane::setOptions(MovablePreviewPaneOptions options) {
  assertMainThread();
  const bool cardChanged = previewCardIdentity(options.card) != previewCardIdentity(m_options.card);
  const bool insetsChanged =
      options.trailingInset != m_options.trailingInset || options.bottomInset != m_options.bottomInset;
  const bool sizeChanged = options.previewSize != m_options.previewSize;
  if (options.canvasState != m_options.canvasState && m_options.canvasState && m_isPublished) {
    m_options.canvasState->floatingPreviewFrameInCanvas = QRectF();
  }
  const QRectF before = paneRect();
  m_options = std::move(options);
  if (cardChanged) {
    // A new card gets a fresh inner pane; the old one may be inside one of its own handlers, so it goes from
    // the event loop.
    VornFoundation::letGo(std::exchange(m_inner, nullptr));
    rebuildInner();
    m_moveStrip->raise();
    m_resizeHandle->raise();
  }
  if (sizeChanged) {
    applyPreviewSize(m_options.previewSize);
  } else if (insetsChanged) {
    respondToHostChange();
    // A side panel opening or closing moves the pane: it glides there from where it was drawn.
    m_glide->jumpTo(QPointF());
    const QRectF after = paneRect();
    if (!m_isTravelling) {
      m_glide->jumpTo(before.topLeft() - after.topLeft());
      m_glide->animateTo(QPointF(), previewPaneMilliseconds());
    }
  }
  layoutPane();
}

void MovablePreviewPane::rebuildInner() {
  FloatingPreviewPaneOptions inner;
  m_inner = new FloatingPreviewPane(inner, m_options.cardSession, this);
  m_inner->setObjectName(QStringLiteral("editor.canvas.previewPane.content"));
  m_inner->lower();
}

void MovablePreviewPane::applyPreviewSize(EditorInterfaceFlags::CanvasPreviewSize size) {
  if (size == EditorInterfaceFlags::CanvasPreviewSize::large) {
    const auto preset = geometryRules().largePreset(
        MovablePreviewPaneGeometry::contentAspectRatio(m_options.card, m_options.projectResolution),
        MovablePreviewPaneGeometry::chromeHeight(m_options.card));
    m_paneWidth = preset.width;
    m_paneHeight = preset.height;
  } else {
    m_paneWidth = MovablePreviewPaneGeometry::kSmallWidth;
    m_paneHeight.reset();
  }
  m_position = geometryRules().clampedPosition({0, 0});
}

void MovablePreviewPane::refitSize() {
  const auto rules = geometryRules();
  if (!m_paneHeight) {
    m_paneWidth =
        rules.clampedFreeSize(m_paneWidth, rules.paneHeight(), MovablePreviewPaneGeometry::kLargeMinimumHeight).width;
    return;
  }
  const auto fitted = rules.fittedSize(
      m_paneWidth, MovablePreviewPaneGeometry::contentAspectRatio(m_options.card, m_options.projectResolution),
      MovablePreviewPaneGeometry::chromeHeight(m_options.card), MovablePreviewPaneGeometry::kLargeMinimumHeight);
  m_paneWidth = fitted.width;
  m_paneHeight = fitted.height;
}

void MovablePreviewPane::respondToHostChange() {
  if (m_options.previewSize == EditorInterfaceFlags::CanvasPreviewSize::large) {
    applyPreviewSize(EditorInterfaceFlags::CanvasPreviewSize::large);
  } else {
    refitSize();
  }
  m_position = geometryRules().clampedPosition(m_position);
}

void MovablePreviewPane::togglePreviewSize() {
  assertMainThread();
  const auto next = m_options.previewSize == EditorInterfaceFlags::CanvasPreviewSize::large
                        ? EditorInterfaceFlags::CanvasPreviewSize::small
                        : EditorInterfaceFlags::CanvasPreviewSize::large;
  // The pane takes the preset itself first; the owner's echo of it then changes nothing. It eases from the size it
  // was drawn at to the preset's.
  const QSizeF from = paneRect().size();
  m_options.previewSize = next;
  applyPreviewSize(next);
  m_size->jumpTo(QSizeF());
  layoutPane();
  const QSizeF to = paneRect().size();
  m_size->jumpTo(from);
  m_size->animateTo(to, previewPaneMilliseconds());
  layoutPane();
  if (m_options.onPreviewSizeChange) m_options.onPreviewSizeChange(next);
}

void MovablePreviewPane::moveBy(const QSizeF& translation) {
  m_dragDelta = translation;
  layoutPane();
}

void MovablePreviewPane::endMove(const QSizeF& translation) {
  m_position = geometryRules().clampedPosition(m_position + translation);
  m_dragDelta = QSizeF(0, 0);
  layoutPane();
}

QSizeF MovablePreviewPane::currentPaneSize() const {
  if (m_frameInEditor.width() > 0 && m_frameInEditor.height() > 0) return m_frameInEditor.size();
  return {m_paneSize.width() > 0 ? m_paneSize.width() : m_paneWidth,
          m_paneSize.height() > 0 ? m_paneSize.height() : MovablePreviewPaneGeometry::kUnmeasuredHeight};
}

void MovablePreviewPane::resizeBy(const QSizeF& translation) {
  if (!m_resizeSession) {
    m_resizeSession = MovablePreviewPaneGeometry::beginResize(
        currentPaneSize(), m_paneHeight.has_value(),
        MovablePreviewPaneGeometry::contentAspectRatio(m_options.card, m_options.projectResolution),
        MovablePreviewPaneGeometry::chromeHeight(m_options.card));
  }
  const auto size = geometryRules().resized(*m_resizeSession, translation);
  m_paneWidth = size.width;
  m_paneHeight = size.height;
  layoutPane();
}

void MovablePreviewPane::endResize() { m_resizeSession.reset(); }

void MovablePreviewPane::layoutPane() {
  if (!m_inner) return;
  FloatingPreviewPaneOptions inner;
  inner.card = m_options.card;
  inner.cardURL = m_options.cardURL;
  inner.playerController = m_options.playerController;
  inner.livePreviewFrame = m_options.livePreviewFrame;
  inner.projectResolution = m_options.projectResolution;
  inner.isInGap = m_options.isInGap;
  const std::optional<QSizeF> eased = easedSize();
  inner.width = eased ? eased->width() : m_paneWidth;
  inner.height = eased ? std::optional<double>(eased->height()) : m_paneHeight;
  inner.previewSize = m_options.previewSize;
  inner.onToggleSize = [this]() { togglePreviewSize(); };
  inner.onClose = [this]() {
    if (m_options.onClose) m_options.onClose();
  };
  m_inner->setOptions(std::move(inner));
  if (!eased) m_paneSize = QSizeF(m_inner->sizeHint());

  const QRectF pane = paneRect();
  const QRect paneBox = pane.toAlignedRect();
  m_inner->setGeometry(paneBox);
  m_moveStrip->setGeometry(
      QRectF(pane.left(), pane.top(), std::max(pane.width() - kMoveStripTrailingGap, 0.0), kMoveStripHeight)
          .toAlignedRect());
  m_resizeHandle->setGeometry(
      QRectF(pane.left(), pane.bottom() - kResizeHandleSide, kResizeHandleSide, kResizeHandleSide).toAlignedRect());
  // The empty rest of the host takes no pointer input: it belongs to the canvas below. Coming and going, the pane
  // is drawn along its way to the trailing edge, which the mask must not cut off.
  setMask(m_isTravelling
              ? QRegion(QRect(paneBox.left(), paneBox.top(), std::max(0, width() - paneBox.left()), paneBox.height()))
              : QRegion(paneBox));
  publishFrames();
}

void MovablePreviewPane::publishFrames() {
  if (!isVisible() || m_isLeaving) return;
  const QRectF pane = paneRect();
  if (m_options.canvasState && (!m_isPublished || pane != m_publishedRect)) {
    m_options.canvasState->floatingPreviewFrameInCanvas = pane;
  }
  m_isPublished = true;
  m_publishedRect = pane;
  // The measured frame stays at the anchor: the offset moves the drawing, not the layout.
  const auto rules = geometryRules();
  const QRectF anchored = rules.paneRect({0, 0});
  QWidget* space = m_options.overlaySpace ? m_options.overlaySpace.data() : window();
  const QRectF inSpace = anchored.translated(mapTo(space, QPointF(0, 0)));
  if (inSpace == m_frameInEditor) return;
  m_frameInEditor = inSpace;
  if (m_options.onFrameChange) m_options.onFrameChange(m_frameInEditor);
}

void MovablePreviewPane::publishRemoval() {
  if (!m_isPublished) return;
  m_isPublished = false;
  if (m_options.canvasState) m_options.canvasState->floatingPreviewFrameInCanvas = QRectF();
  if (m_options.onFrameChange) m_options.onFrameChange(QRectF());
}

void MovablePreviewPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  respondToHostChange();
  layoutPane();
}

void MovablePreviewPane::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_hasAppliedInitialPosition) {
    m_position = geometryRules().clampedPosition({0, 0});
    m_hasAppliedInitialPosition = true;
  }
  m_frameInEditor = QRectF();
  layoutPane();
}

void MovablePreviewPane::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  publishRemoval();
}

}  // namespace vorn
