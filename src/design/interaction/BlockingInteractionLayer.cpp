#include "design/interaction/BlockingInteractionLayer.h"

#include "design/foundation/PresenceTransition.h"
#include "design/interaction/EventShield.h"
#include "design/interaction/FocusScope.h"
#include "design/interaction/InteractionSurface.h"
#include "platform/MainThread.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <utility>

namespace vorn::VornFoundation {

namespace {

// Paints the layer's backdrop; presses go through it to the shield beneath.
class BlockingLayerBackdrop final : public QWidget {
 public:
  BlockingLayerBackdrop(std::function<void(QPainter&, const QRectF&)> paint, QWidget* parent)
      : QWidget(parent), m_paint(std::move(paint)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!m_paint) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_paint(painter, QRectF(rect()));
  }

 private:
  std::function<void(QPainter&, const QRectF&)> m_paint;
};

}  // namespace

BlockingInteractionLayer::BlockingInteractionLayer(BlockingInteractionLayerOptions options, QWidget* surface,
                                                   QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_interactionID(QUuid::createUuid()), m_surface(surface) {
  assertMainThread();
  m_shield = new EventShield(
      {m_interactionID, m_options.level, m_options.swallowsScroll, {}, m_options.onBackdropClick}, this);
  m_backdrop = new BlockingLayerBackdrop(m_options.backdrop, this);
  m_surface->setParent(this);
  InteractionSurface::attach(m_surface, m_interactionID, m_options.level);
  m_surface->installEventFilter(this);
  if (parent) parent->installEventFilter(this);
  fillParent();
  placeChildren();
}

BlockingInteractionLayer::~BlockingInteractionLayer() { returnFocus(); }

void BlockingInteractionLayer::setDefaultButton(QAbstractButton* button) { m_defaultButton = button; }

QAbstractButton* BlockingInteractionLayer::defaultButton() const {
  if (m_defaultButton) return m_defaultButton;
  const QList<QAbstractButton*> buttons = m_surface->findChildren<QAbstractButton*>();
  for (QAbstractButton* button : buttons) {
    if (button->property(kDefaultButtonProperty).toBool()) return button;
  }
  // A question offers one strong answer; with two or more filled, none is the default. A form is no question: its
  // fields take Return for themselves, or leave it to the button the form names.
  if (!m_options.filledButtonIsDefault || !holdsOnlyButtons()) return nullptr;
  QAbstractButton* filled = nullptr;
  for (QAbstractButton* button : buttons) {
    if (!button->property(kFilledButtonProperty).toBool() || !button->isVisibleTo(m_surface)) continue;
    if (filled) return nullptr;
    filled = button;
  }
  return filled;
}

bool BlockingInteractionLayer::holdsKeyboard() const { return m_options.level >= InteractionLevel::modal; }

QWidget* BlockingInteractionLayer::windowFocus() const {
  // The window's own focus widget: a dialog window of its own (a file dialog) may have the keyboard now, and the
  // window gets it back there.
  QWidget* focus = QApplication::focusWidget();
  return focus && focus->window() == window() ? focus : window()->focusWidget();
}

bool BlockingInteractionLayer::holdsWindowFocus(const QWidget* scope) const {
  const QWidget* focus = windowFocus();
  return focus && (focus == scope || scope->isAncestorOf(focus));
}

void BlockingInteractionLayer::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window coming back shows its layers again; only a layer that opens takes the focus.
  if (event->spontaneous() || !holdsKeyboard() || holdsWindowFocus(m_surface)) return;
  QWidget* before = windowFocus();
  if (!takeFocus()) return;
  m_focusBefore = before;
  // Opened from a control of another layer (the export screen, which the export's progress card replaces): should
  // that layer go first, the focus goes back where it would have given it.
  m_focusFallbacks.clear();
  for (QWidget* up = before ? before->parentWidget() : nullptr; up; up = up->parentWidget()) {
    if (auto* layer = dynamic_cast<BlockingInteractionLayer*>(up); layer && layer != this) {
      m_focusFallbacks << layer->m_focusBefore;
      m_focusFallbacks << layer->m_focusFallbacks;
      break;
    }
  }
}

void BlockingInteractionLayer::hideEvent(QHideEvent* event) {
  // Before the focus would move on by itself to whatever follows the layer in the window; a window that only
  // goes out of sight keeps it where it is.
  if (!event->spontaneous()) returnFocus();
  QWidget::hideEvent(event);
}

bool BlockingInteractionLayer::holdsOnlyButtons() const {
  const QList<QWidget*> stops = FocusScope::tabStops(m_surface);
  return std::all_of(stops.begin(), stops.end(),
                     [](QWidget* stop) { return qobject_cast<QAbstractButton*>(stop) != nullptr; });
}

bool BlockingInteractionLayer::takeFocus() {
  // A question opens on its default answer: every stop a button, Return at once presses what the dialog offers as
  // its answer, not the first button in the row. A surface with a field to fill opens on its first stop.
  QAbstractButton* answer = defaultButton();
  if (answer && holdsOnlyButtons() && FocusScope::tabStops(m_surface).contains(answer)) {
    answer->setFocus(Qt::OtherFocusReason);
    return true;
  }
  return FocusScope::focusFirst(m_surface, Qt::OtherFocusReason);
}

void BlockingInteractionLayer::returnFocus() {
  QList<QPointer<QWidget>> candidates{std::exchange(m_focusBefore, nullptr)};
  candidates << std::exchange(m_focusFallbacks, {});
  if (!holdsKeyboard() || !holdsWindowFocus(this)) return;
  // Out of the layer at once, rather than on to whatever follows it in the window; back where it was once the
  // events that take the layer away are done. The layer may be going with a whole panel, the widget it would give
  // the focus back to among it: a widget gone by then is given nothing, and the next candidate is tried.
  if (QWidget* focus = windowFocus()) focus->clearFocus();
  candidates.removeIf([](const QPointer<QWidget>& candidate) { return !candidate; });
  if (candidates.isEmpty()) return;
  QWidget* own = window();
  QMetaObject::invokeMethod(
      own,
      [candidates, window = QPointer<QWidget>(own)] {
        if (!window || window->focusWidget()) return;
        for (const QPointer<QWidget>& candidate : candidates) {
          if (candidate && candidate->isVisible() && candidate->isEnabled()) {
            candidate->setFocus(Qt::OtherFocusReason);
            return;
          }
        }
      },
      Qt::QueuedConnection);
}

void BlockingInteractionLayer::keyPressEvent(QKeyEvent* event) {
  const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  QAbstractButton* button = holdsKeyboard() && isReturn ? defaultButton() : nullptr;
  if (button && !(event->modifiers() & ~Qt::KeypadModifier) && button->isVisible() && button->isEnabled()) {
    if (!event->isAutoRepeat()) button->click();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool BlockingInteractionLayer::focusNextPrevChild(bool next) {
  if (holdsKeyboard() && isVisible() && FocusScope::moveFocus(m_surface, next)) return true;
  return QWidget::focusNextPrevChild(next);
}

bool BlockingInteractionLayer::event(QEvent* event) {
  if (event->type() == presenceLeavingEventType()) {
    // Still drawn on its way out, but no longer in the way.
    stopBlocking();
    returnFocus();
  }
  if (event->type() == QEvent::ParentChange && parentWidget()) {
    parentWidget()->installEventFilter(this);
    fillParent();
  }
  return QWidget::event(event);
}

bool BlockingInteractionLayer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) fillParent();
  if (watched == m_surface && event->type() == QEvent::LayoutRequest) placeChildren();
  return false;
}

void BlockingInteractionLayer::stopBlocking() {
  // Its shield opens over the whole layer (a hidden shield would keep its registration) and cancels nothing.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  EventShieldOptions passThrough = m_shield->options();
  passThrough.swallowsScroll = false;
  passThrough.excludedHitRects = {QRectF(rect())};
  passThrough.onPrimaryClick = {};
  m_shield->setOptions(std::move(passThrough));
}

void BlockingInteractionLayer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeChildren();
}

void BlockingInteractionLayer::fillParent() {
  if (QWidget* parent = parentWidget()) setGeometry(parent->rect());
}

void BlockingInteractionLayer::placeChildren() {
  m_shield->setGeometry(rect());
  m_backdrop->setGeometry(rect());
  const QSize wanted = m_surface->sizeHint().isValid() ? m_surface->sizeHint() : m_surface->size();
  const QSize size(std::min(wanted.width(), width()), std::min(wanted.height(), height()));
  m_surface->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

}  // namespace vorn::VornFoundation
