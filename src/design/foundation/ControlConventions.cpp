/*
 * Carries out the shared behaviour of the controls: clamped writes to bindings, values inherited
 * down the widget tree, animation lengths, haptic calls and the override cursor. Environment
 * values live in a child object of the widget they were set on; a lookup climbs the parents, and a
 * change is sent downwards as a synchronous event that makes each EnvironmentWatch read again.
 * Animation lengths shrink with the effects intensity and collapse when less motion is asked for.
 */
#include "design/foundation/ControlConventions.h"

#include "design/foundation/ReduceMotion.h"
#include "media/HardwareProfile.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vorn::VornFoundation {

bool writeNumeric(const Binding<double>& binding, double value, double minimum, double maximum) {
  // NaN would pass through the clamp and fail the comparison below, so it would be written to the
  // bound value.
  if (std::isnan(value)) return false;
  // std::clamp requires minimum <= maximum; callers must keep to that. Clamping comes before
  // comparing, so 1.5 in a range of 0 to 1 writes nothing when the bound value is already 1.
  const double clamped = std::clamp(value, minimum, maximum);
  if (std::abs(clamped - binding.get()) <= 0.000001) return false;
  binding.set(clamped);
  return true;
}

namespace {

// The entries a widget itself holds, kept in a child object so they die with it.
class EnvironmentEntries final : public QObject {
 public:
  explicit EnvironmentEntries(QWidget* owner) : QObject(owner) {
    setObjectName(QStringLiteral("vorn-view-environment"));
  }
  std::unordered_map<const void*, std::any> values;
};

EnvironmentEntries* environmentEntries(const QWidget* widget) {
  // A recursive search could return the entries of a descendant, and a lookup would then see
  // values set below the widget.
  return widget->findChild<EnvironmentEntries*>(QStringLiteral("vorn-view-environment"), Qt::FindDirectChildrenOnly);
}

void notifyEnvironmentChange(QWidget* widget) {
  // A view may rebuild its children when told, deleting widgets further down this list: skip those.
  QList<QPointer<QWidget>> below;
  for (QWidget* child : widget->findChildren<QWidget*>()) below.append(child);
  for (const QPointer<QWidget>& child : below) {
    if (!child) continue;
    QEvent event(ViewEnvironment::changeEventType());
    QCoreApplication::sendEvent(child, &event);
  }
}

}  // namespace

QEvent::Type ViewEnvironment::changeEventType() {
  // The static registers the type once, so senders and filters compare the same number.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void ViewEnvironment::setAny(QWidget* widget, const void* key, std::any value) {
  EnvironmentEntries* entries = environmentEntries(widget);
  if (!entries) entries = new EnvironmentEntries(widget);
  // Stored before any event goes out, because handlers run inside sendEvent() and look the value
  // up at once. Setting an equal value still notifies.
  entries->values[key] = std::move(value);
  QEvent event(changeEventType());
  QCoreApplication::sendEvent(widget, &event);
  notifyEnvironmentChange(widget);
}

void ViewEnvironment::removeAny(QWidget* widget, const void* key) {
  EnvironmentEntries* entries = environmentEntries(widget);
  // Removing a key this widget does not hold sends nothing, even if an ancestor holds it.
  if (!entries || entries->values.erase(key) == 0) return;
  QEvent event(changeEventType());
  QCoreApplication::sendEvent(widget, &event);
  notifyEnvironmentChange(widget);
}

const std::any* ViewEnvironment::findAny(const QWidget* widget, const void* key) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (const EnvironmentEntries* entries = environmentEntries(w)) {
      auto it = entries->values.find(key);
      // The pointer leads into the widget's own map and is good only until that entry is removed
      // or the widget dies; value() copies from it immediately.
      if (it != entries->values.end()) return &it->second;
    }
  }
  return nullptr;
}

EnvironmentWatch::EnvironmentWatch(QWidget* owner) : QObject(owner), m_owner(owner) { owner->installEventFilter(this); }

bool EnvironmentWatch::eventFilter(QObject* watched, QEvent* event) {
  // Moving an ancestor sends the owner no ParentChange, but setParent() hides the moved widget, so
  // the Show that follows brings the re-read.
  if (watched == m_owner && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show ||
                             event->type() == ViewEnvironment::changeEventType())) {
    reread();
  }
  return false;
}

double effectsIntensity(double hardwareIntensity) { return reducesMotion() ? 0.0 : hardwareIntensity; }

double effectsScaledDuration(double k, double intensity) {
  // Written as a negated "greater than" so that a NaN intensity also takes the instant path.
  if (!(effectsIntensity(intensity) > 0.001)) return 0.0001;
  // At intensity 0.35 a base of 0.15 s gives 0.0525 s, while a base of 0.1 s would give 0.035 s
  // and is raised to 0.05 s.
  return std::max(k * intensity, 0.05);
}

double effectsScaledDuration(double k) {
  return effectsScaledDuration(k, HardwareProfile::shared().effectsIntensity());
}

int effectsScaledMilliseconds(double k) {
  // The controls' state animations go at once, as every motion does, when the user asked for less motion.
  if (reducesMotion()) return 0;
  // The instant length of 0.0001 s rounds to 0 ms here, so zero intensity also means a jump; 0.15
  // s at intensity 0.7 gives 105 ms.
  return static_cast<int>(std::lround(effectsScaledDuration(k) * 1000.0));
}

QVariantAnimation* makeEaseOutAnimation(QObject* parent) {
  auto* animation = new QVariantAnimation(parent);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  return animation;
}

namespace {
HapticFeedback::Performer& hapticPerformer() {
  static HapticFeedback::Performer performer;
  return performer;
}
}  // namespace

void HapticFeedback::perform(Pattern pattern) {
  // Calling an empty std::function throws, hence the test.
  if (const Performer& performer = hapticPerformer()) performer(pattern);
}

HapticFeedback::Performer HapticFeedback::replacePerformer(Performer performer) {
  return std::exchange(hapticPerformer(), std::move(performer));
}

ControlCursor::~ControlCursor() { pop(); }

void ControlCursor::push(const QCursor& cursor) {
  if (m_pushed) {
    // Override cursors form an application-wide stack. Replacing the top entry instead of adding
    // one keeps a single pop() enough.
    QGuiApplication::changeOverrideCursor(cursor);
    return;
  }
  QGuiApplication::setOverrideCursor(cursor);
  m_pushed = true;
}

void ControlCursor::pop() {
  if (!m_pushed) return;
  QGuiApplication::restoreOverrideCursor();
  m_pushed = false;
}

}  // namespace vorn::VornFoundation
