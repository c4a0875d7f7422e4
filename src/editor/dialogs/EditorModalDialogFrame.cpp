#include "editor/dialogs/EditorModalDialogFrame.h"

#include "design/foundation/ControlConventions.h"
#include "design/interaction/BlockingInteractionLayer.h"
#include "design/interaction/EventShield.h"
#include "design/keyboard/Hotkey.h"
#include "design/overlay/EscapeKeyMonitor.h"
#include "design/tokens/Palette.h"
#include "platform/MainThread.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWheelEvent>

#include <algorithm>

namespace vorn {

namespace {

constexpr double kSurfaceCornerRadius = 12;

int clampedLength(int offered, int inset, int lower, int upper) {
  return std::min(std::max(offered - inset, lower), upper);
}

QPainterPath surfaceShape(const QRectF& rect) {
  QPainterPath path;
  path.addRoundedRect(rect, kSurfaceCornerRadius, kSurfaceCornerRadius);
  return path;
}

// The export surface's hairline, drawn over the options screen and taking no clicks.
class ModalSurfaceOutline final : public QWidget {
 public:
  explicit ModalSurfaceOutline(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Palette::withOpacity(Palette::border(), 0.55), 1);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Inside the edge: the line's centre half a point in.
    painter.drawPath(surfaceShape(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
  }
};

}  // namespace

EditorModalDialogStyle EditorModalDialogStyle::of(EditorModalDialogKind kind) {
  switch (kind) {
    case EditorModalDialogKind::credits:
      return {0.58,
              true,
              false,
              QStringLiteral("Close credits"),
              QStringLiteral("Credits"),
              QStringLiteral("editor.dialog.credits"),
              QStringLiteral("Credits dialog")};
    case EditorModalDialogKind::exportOptions:
      return {0.72,
              true,
              true,
              QStringLiteral("Close export"),
              QStringLiteral("Export"),
              QStringLiteral("editor.dialog.export"),
              QStringLiteral("Export dialog")};
    case EditorModalDialogKind::exportProgress:
      return {0.62,
              false,
              true,
              QStringLiteral("Dismiss export status"),
              QStringLiteral("Export"),
              QStringLiteral("editor.dialog.exportProgress"),
              QStringLiteral("Export progress dialog")};
  }
  return {};
}

std::optional<QSize> editorModalSurfaceSize(EditorModalDialogKind kind, const QSize& offered) {
  switch (kind) {
    case EditorModalDialogKind::credits:
      return QSize(clampedLength(offered.width(), 128, 720, 920), clampedLength(offered.height(), 128, 560, 720));
    case EditorModalDialogKind::exportOptions:
      return QSize(clampedLength(offered.width(), 64, 980, 1360), clampedLength(offered.height(), 64, 720, 820));
    case EditorModalDialogKind::exportProgress:
      return std::nullopt;
  }
  return std::nullopt;
}

// What the blocking layer centres: a stage as large as the layer that places the dialog's content itself, since
// the content may be larger than the window, and that masks itself to the content's rounded shape so presses
// beside it reach the backdrop. Presses and scrolls on the content that the content leaves end here.
class EditorModalDialogFrame::Stage final : public QWidget {
 public:
  Stage(EditorModalDialogKind kind, EditorModalDialogFrame* frame) : m_kind(kind), m_frame(frame) {}

  QSize sizeHint() const override { return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); }

  void setContent(QWidget* content) {
    m_content = content;
    content->setParent(this);
    content->installEventFilter(this);
    if (m_kind == EditorModalDialogKind::exportOptions) m_outline = new ModalSurfaceOutline(this);
    place();
    content->show();
    if (m_outline) {
      m_outline->show();
      m_outline->raise();
    }
  }

  QRect surfaceRect() const { return m_surfaceRect; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    place();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_content && event->type() == QEvent::LayoutRequest) place();
    return false;
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
  void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
  void wheelEvent(QWheelEvent* event) override { event->accept(); }

 private:
  void place() {
    if (!m_content) return;
    const QSize size = editorModalSurfaceSize(m_kind, this->size()).value_or(ownSize());
    const QRect surface(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    // A card's text changing (a progress line a tick) asks for layout without moving the surface; the mask and
    // the window-wide backdrop with its shadow stay as they are then.
    if (surface == m_surfaceRect && m_content->geometry() == surface) return;
    m_surfaceRect = surface;
    m_content->setGeometry(m_surfaceRect);
    if (m_outline) m_outline->setGeometry(m_surfaceRect);
    setMask(QRegion(surfaceShape(QRectF(m_surfaceRect)).toFillPolygon().toPolygon()));
    // The backdrop draws the surface's shadow.
    m_frame->update();
  }

  // The size a card that sizes itself asks for, within its own limits; a card with wrapping text takes the height
  // its width needs.
  QSize ownSize() const {
    const QSize hint = m_content->sizeHint().expandedTo(m_content->minimumSize()).boundedTo(m_content->maximumSize());
    const int width = std::max(hint.width(), 1);
    int height = hint.height();
    if (m_content->hasHeightForWidth()) height = m_content->heightForWidth(width);
    height = std::clamp(height, std::max(m_content->minimumHeight(), 1), m_content->maximumHeight());
    return QSize(width, height);
  }

  EditorModalDialogKind m_kind;
  EditorModalDialogFrame* m_frame;
  QWidget* m_content = nullptr;
  QWidget* m_outline = nullptr;
  QRect m_surfaceRect;
};

EditorModalDialogFrame::EditorModalDialogFrame(EditorModalDialogKind kind, std::function<void()> onEscape,
                                               std::function<void()> onBackdropClick, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_style(EditorModalDialogStyle::of(kind)), m_onEscape(std::move(onEscape)) {
  assertMainThread();
  setObjectName(m_style.accessibilityIdentifier);
  setAccessibleName(m_style.accessibilityLabel);
  if (parent) parent->installEventFilter(this);
  fillParent();

  m_stage = new Stage(kind, this);
  VornFoundation::BlockingInteractionLayerOptions options;
  options.level = VornFoundation::InteractionLevel::modal;
  options.swallowsScroll = true;
  if (m_style.closesOnBackdropClick) options.onBackdropClick = std::move(onBackdropClick);
  options.backdrop = [this](QPainter& painter, const QRectF& area) { paintBackdrop(painter, area); };
  m_layer = new VornFoundation::BlockingInteractionLayer(std::move(options), m_stage, this);
  m_layer->shield()->setObjectName(m_style.accessibilityIdentifier + QStringLiteral(".backdrop"));

  VornFoundation::HotkeyOptions escapeKey;
  escapeKey.key = VornFoundation::Keys::escape;
  escapeKey.priority = 100;
  escapeKey.bypassTypingContext = true;
  escapeKey.label = m_style.shortcutLabel;
  escapeKey.context = m_style.shortcutContext;
  escapeKey.action = [this] { escape(); };
  VornFoundation::Hotkey::attach(this, std::move(escapeKey));
  // The registry is only asked by the views that pass it their keys; a text field in the dialog keeps Escape
  // to itself, so the frame also takes the key before any widget of its window sees it.
  VornFoundation::EscapeKeyMonitor::attach(this, [this] { escape(); });
  raise();
}

EditorModalDialogFrame::~EditorModalDialogFrame() = default;

QRect EditorModalDialogFrame::surfaceGeometry() const {
  return QRect(m_stage->mapTo(this, m_stage->surfaceRect().topLeft()), m_stage->surfaceRect().size());
}

void EditorModalDialogFrame::setContent(QWidget* content) {
  m_content = content;
  m_stage->setContent(content);
}

void EditorModalDialogFrame::escape() {
  // Copied first: the action may close the dialog and delete this frame.
  const std::function<void()> action = m_onEscape;
  if (action) action();
}

QStringList EditorModalDialogFrame::accessibilityActionNames() const { return {QStringLiteral("Escape")}; }

void EditorModalDialogFrame::performAccessibilityAction(const QString& name) {
  if (name == QStringLiteral("Escape")) escape();
}

bool EditorModalDialogFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) fillParent();
  return QWidget::eventFilter(watched, event);
}

void EditorModalDialogFrame::fillParent() {
  if (QWidget* parent = parentWidget()) setGeometry(parent->rect());
}

void EditorModalDialogFrame::paintBackdrop(QPainter& painter, const QRectF& area) const {
  painter.fillRect(area, Palette::withOpacity(Palette::backgroundDeep(), m_style.backdropOpacity));
  if (m_style.hasShadow && m_content) {
    VornFoundation::SoftShadow::paint(painter, QRectF(surfaceGeometry()), kSurfaceCornerRadius,
                                      Palette::withOpacity(QColor(Qt::black), 0.42), 32, QPointF(0, 18));
  }
}

}  // namespace vorn
