#include "design/foundation/KeyboardFocus.h"

#include "design/foundation/PresenceTransition.h"
#include "design/tokens/Palette.h"
#include "platform/MainThread.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QPainter>

#include <algorithm>

namespace vorn::VornFoundation {
namespace {

constexpr double kRingWidth = 1.5;
constexpr double kDefaultRingRadius = 6.0;

QRectF ringRectOf(QWidget* control) {
  QRectF rect(control->rect());
  if (control->metaObject()->indexOfMethod("focusRingRect()") >= 0) {
    QMetaObject::invokeMethod(control, "focusRingRect", Qt::DirectConnection, Q_RETURN_ARG(QRectF, rect));
  }
  return rect;
}

double ringRadiusOf(const QWidget* control, const QRectF& rect) {
  const QVariant radius = control->property(kFocusRingRadiusProperty);
  if (radius.isValid()) return radius.toDouble();
  return std::min(kDefaultRingRadius, std::min(rect.width(), rect.height()) / 2);
}

// How far the ring lies outside the control's face, and the room its widget keeps around the control for it.
constexpr double kRingOutset = 2.5;
constexpr int kRingMargin = 3;

// The ring around a control: a focus frame (which accessibility leaves out of its parent's children) laid over the
// control and a little around it, in the control's parent, passing the pointer through. It draws around what the
// control asks for, a little outside it (so that it shows on a face of the accent colour too), and never past its
// parent's edges (a list row's ring stays in the list).
class SharedFocusRing final : public QFocusFrame {
 public:
  SharedFocusRing(QWidget* control, QWidget* parent) : QFocusFrame(parent), m_control(control) {
    setObjectName(QStringLiteral("vorn-keyboard-focus-ring"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
  }
  QWidget* control() const { return m_control; }
  void place() {
    if (!m_control) return;
    setGeometry(m_control->geometry().adjusted(-kRingMargin, -kRingMargin, kRingMargin, kRingMargin));
    raise();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!m_control || !parentWidget()) return;
    const QRectF face = ringRectOf(m_control);
    QRectF ring =
        face.translated(kRingMargin, kRingMargin).adjusted(-kRingOutset, -kRingOutset, kRingOutset, kRingOutset);
    ring = ring.intersected(QRectF(QPointF(-x(), -y()), QSizeF(parentWidget()->size())));
    QPainter painter(this);
    paintFocusRing(painter, ring, ringRadiusOf(m_control, face) + kRingOutset);
  }

 private:
  QPointer<QWidget> m_control;
};

bool isTextInput(const QWidget* widget) {
  return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
         qobject_cast<const QAbstractScrollArea*>(widget);
}

}  // namespace

void paintFocusRing(QPainter& painter, const QRectF& rect, double radius) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Palette::withOpacity(Palette::accent(), 0.8), kRingWidth));
  const double inset = kRingWidth / 2;
  const QRectF ring = rect.adjusted(inset, inset, -inset, -inset);
  const double r = std::max(0.0, std::min(radius, std::min(ring.width(), ring.height()) / 2));
  painter.drawRoundedRect(ring, r, r);
  painter.restore();
}

bool isButtonPressKey(const QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  if (key->modifiers() & ~Qt::KeypadModifier) return false;
  return key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

namespace {

// The application's one indicator, while it lives.
QPointer<KeyboardFocusIndicator>& currentIndicator() {
  static QPointer<KeyboardFocusIndicator> current;
  return current;
}

}  // namespace

KeyboardFocusIndicator::KeyboardFocusIndicator(QObject* parent) : QObject(parent) {
  assertMainThread();
  QCoreApplication::instance()->installEventFilter(this);
  currentIndicator() = this;
}

bool KeyboardFocusIndicator::lastInputWasKey() {
  const KeyboardFocusIndicator* indicator = currentIndicator().data();
  return indicator && indicator->m_lastInputWasKey;
}

KeyboardFocusIndicator::~KeyboardFocusIndicator() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  hideRing();
}

QWidget* KeyboardFocusIndicator::ringedControl() const { return m_ring ? m_control.data() : nullptr; }

QWidget* KeyboardFocusIndicator::ring() const { return m_control ? m_ring.data() : nullptr; }

bool KeyboardFocusIndicator::wearsSharedRing(const QWidget* widget) {
  if (!widget || widget->isWindow() || isTextInput(widget)) return false;
  if (widget->property(kDrawsOwnFocusRingProperty).toBool()) return false;
  return qobject_cast<const QAbstractButton*>(widget) || widget->property(kFocusRingRadiusProperty).isValid();
}

bool KeyboardFocusIndicator::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      m_lastInputWasKey = true;
      auto* button = qobject_cast<QAbstractButton*>(watched);
      const auto* key = static_cast<QKeyEvent*>(event);
      // Space is the button's own key; Return and Enter press it here, once per press.
      if (button && button->hasFocus() && button->isEnabled() && isButtonPressKey(event) &&
          key->key() != Qt::Key_Space) {
        if (!key->isAutoRepeat()) button->click();
        return true;
      }
      break;
    }
    case QEvent::ShortcutOverride: {
      auto* button = qobject_cast<QAbstractButton*>(watched);
      if (button && button->hasFocus() && button->isEnabled() && isButtonPressKey(event)) {
        event->accept();
        return true;
      }
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      m_lastInputWasKey = false;
      break;
    case QEvent::FocusIn:
      if (watched->isWidgetType()) {
        focusEntered(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
      }
      break;
    case QEvent::FocusOut:
      if (watched == m_control) hideRing();
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ParentChange:
      if (watched == m_control) placeRing();
      break;
    case QEvent::Hide:
      if (watched == m_control) hideRing();
      break;
    default:
      break;
  }
  return false;
}

void KeyboardFocusIndicator::focusEntered(QWidget* widget, Qt::FocusReason reason) {
  bool fromKeyboard = false;
  switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
      fromKeyboard = true;
      break;
    case Qt::MouseFocusReason:
      fromKeyboard = false;
      break;
    default:
      // Focus the application moved itself (a sheet opening on its first field, a window coming back): shown when
      // a key was the last input, as for a sheet a key opened.
      fromKeyboard = m_lastInputWasKey;
      break;
  }
  if (fromKeyboard && wearsSharedRing(widget)) {
    showRingOn(widget);
  } else {
    hideRing();
  }
}

void KeyboardFocusIndicator::showRingOn(QWidget* control) {
  if (!control || !control->parentWidget()) return;
  hideRing();
  m_ring = new SharedFocusRing(control, control->parentWidget());
  m_control = control;
  placeRing();
  m_ring->show();
}

// The ring goes with the focus: no widget of ours stays behind. Deleted once the event that took the focus is
// done with its widgets (hiding a panel goes through its children while the ring is one of them), drawn at nothing
// until then rather than hidden, which would tell a screen reader of a ring that is gone when it asks.
void KeyboardFocusIndicator::hideRing() {
  if (QWidget* ring = m_ring.data()) letGo(ring);
  m_ring = nullptr;
  m_control = nullptr;
}

void KeyboardFocusIndicator::placeRing() {
  if (!m_ring || !m_control) return;
  if (m_ring->parentWidget() != m_control->parentWidget()) {
    // The control moved to another parent: the ring follows it there.
    QWidget* control = m_control;
    showRingOn(control);
    return;
  }
  static_cast<SharedFocusRing*>(m_ring.data())->place();
}

}  // namespace vorn::VornFoundation
