#pragma once

#include <QCursor>
#include <QEvent>
#include <QObject>
#include <QPointF>
#include <QRectF>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QColor;
class QPainter;
class QVariantAnimation;
class QWidget;

// The conventions every control of the library follows, and the small helpers that carry them out.
//
// - A control is a QWidget built from an options struct that holds its fields in the documented order; callers fill
//   every field. Caller-owned values that the control edits arrive as a Binding<T>; settings arrive as plain
//   values (setOptions() replaces them); reactions leave through callbacks. The control keeps only transient state
//   (hover, press, drag, draft).
// - refresh() re-reads a control's bindings; an outside change of a bound value clears the control's draft unless a
//   drag is running (DraftValue).
// - Values handed down a widget tree (the value-editing callbacks, later the popup portal and the interaction
//   coordinator) are ViewEnvironment entries: typed keys looked up through the parent widgets, the nearest wins.
// - Enabled is QWidget::isEnabled(). Hover comes from enter and leave events and counts only while the control is
//   enabled. Pressed is drawn by scaling and fading the face in the painter (values per control).
// - State changes animate with an ease-out QVariantAnimation whose length is effectsScaledDuration(k) (k = 0.15 s
//   unless a control says otherwise), read when the change starts.
// - Discrete changes (snaps, resets) call HapticFeedback::perform(); there is no haptic engine, so it does nothing
//   unless a performer is installed.
// - A control that changes the pointer holds a ControlCursor, which pushes at most one override cursor and pops
//   exactly what it pushed.
// - Buttons take no keyboard focus (Qt::NoFocus).
// - Shadows are painted by SoftShadow from a cached blurred mask, never by a QGraphicsEffect (an effect renders the
//   whole widget off screen on every paint and is not drawn by QWidget::render into the gallery).
// - Accessibility: identifier = objectName; label = accessibleName; hint = accessibleDescription; value, selected
//   state and actions through the Q_PROPERTYs read by FoundationAccessibility.h.
namespace vorn::VornFoundation {

// A caller-owned value the control reads and writes. A binding without a setter ignores writes.
template <typename T>
class Binding {
 public:
  Binding() = default;
  Binding(std::function<T()> get, std::function<void(const T&)> set) : m_get(std::move(get)), m_set(std::move(set)) {}

  // A binding to a value that never changes (writes are dropped).
  static Binding constant(T value) {
    return Binding([value] { return value; }, {});
  }
  // A binding to a value the binding owns itself; copies share it (handy for previews and tests).
  static Binding stored(T initial) {
    auto value = std::make_shared<T>(std::move(initial));
    return Binding([value] { return *value; }, [value](const T& next) { *value = next; });
  }

  bool isValid() const { return static_cast<bool>(m_get); }
  T get() const { return m_get ? m_get() : T{}; }
  void set(const T& value) const {
    if (m_set) m_set(value);
  }

 private:
  std::function<T()> m_get;
  std::function<void(const T&)> m_set;
};

// Writes `value`, clamped into [minimum, maximum], into a numeric binding when it differs from the bound value by
// more than 0.000001. Returns whether it wrote.
bool writeNumeric(const Binding<double>& binding, double value, double minimum, double maximum);

// The draft of a continuous edit: the control shows the draft while there is one, else the bound value.
template <typename T>
class DraftValue {
 public:
  explicit DraftValue(Binding<T> binding = {}) : m_binding(std::move(binding)), m_lastSeen(m_binding.get()) {}

  void setBinding(Binding<T> binding) {
    m_binding = std::move(binding);
    m_lastSeen = m_binding.get();
    m_draft.reset();
  }
  const Binding<T>& binding() const { return m_binding; }

  T shown() const { return m_draft ? *m_draft : m_binding.get(); }
  const std::optional<T>& draft() const { return m_draft; }
  void setDraft(T value) { m_draft = std::move(value); }
  void clearDraft() { m_draft.reset(); }

  bool isDragging() const { return m_dragging; }
  void beginDrag() { m_dragging = true; }
  void endDrag() { m_dragging = false; }

  // Re-reads the binding. A bound value changed from outside since the last read clears the draft, unless a drag
  // is running (the drag's own writes must not throw away what the pointer is doing). Returns whether it changed.
  bool refresh() {
    const T current = m_binding.get();
    const bool changed = !(current == m_lastSeen);
    m_lastSeen = current;
    if (changed && !m_dragging) m_draft.reset();
    return changed;
  }

  // Writes through the binding and remembers the write as seen, so refresh() does not take it for an outside
  // change.
  void commit(const T& value) {
    m_binding.set(value);
    m_lastSeen = m_binding.get();
  }

 private:
  Binding<T> m_binding;
  std::optional<T> m_draft;
  T m_lastSeen{};
  bool m_dragging = false;
};

// A typed key of the view environment. Keys are compared by address: declare each once, as an inline variable.
template <typename T>
struct EnvironmentKey {
  const char* name;
  T defaultValue{};
};

// Values handed down a widget tree. set() stores a value on a widget; value() finds it on the widget or its nearest
// ancestor that has one, else the key's default. A set() notifies the widgets below, which re-read.
class ViewEnvironment {
 public:
  template <typename T>
  static void set(QWidget* widget, const EnvironmentKey<T>& key, T value) {
    setAny(widget, &key, std::any(std::move(value)));
  }
  template <typename T>
  static void remove(QWidget* widget, const EnvironmentKey<T>& key) {
    removeAny(widget, &key);
  }
  template <typename T>
  static T value(const QWidget* widget, const EnvironmentKey<T>& key) {
    const std::any* found = findAny(widget, &key);
    return found ? std::any_cast<T>(*found) : key.defaultValue;
  }

  // Sent to every widget below one whose environment changed.
  static QEvent::Type changeEventType();

 private:
  static void setAny(QWidget* widget, const void* key, std::any value);
  static void removeAny(QWidget* widget, const void* key);
  static const std::any* findAny(const QWidget* widget, const void* key);
};

// Watches an owner widget for the events after which its environment may differ: a new parent, an environment
// change above it, being shown.
class EnvironmentWatch : public QObject {
 public:
  explicit EnvironmentWatch(QWidget* owner);

 protected:
  virtual void reread() = 0;
  QWidget* owner() const { return m_owner; }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* m_owner;
};

// One environment entry as a control sees it: read when made and re-read on ParentChange, on an environment
// change above the owner and on Show; `onChange` runs after a re-read that found a new value (when T has ==) or
// after every re-read.
template <typename T>
class EnvironmentValue final : public EnvironmentWatch {
 public:
  EnvironmentValue(QWidget* owner, const EnvironmentKey<T>& key, std::function<void()> onChange = {})
      : EnvironmentWatch(owner),
        m_key(key),
        m_value(ViewEnvironment::value(owner, key)),
        m_onChange(std::move(onChange)) {}

  const T& get() const { return m_value; }

 protected:
  void reread() override {
    m_value = ViewEnvironment::value(owner(), m_key);
    if (m_onChange) m_onChange();
  }

 private:
  const EnvironmentKey<T>& m_key;
  T m_value;
  std::function<void()> m_onChange;
};

namespace Environment {
// Set by an enclosing editor: called when the user starts changing a value with the pointer, before the control's
// own editing callback, and when that edit ends.
inline const EnvironmentKey<std::function<void()>> valueEditingBegan{"valueEditingBegan", {}};
inline const EnvironmentKey<std::function<void()>> valueEditingEnded{"valueEditingEnded", {}};
}  // namespace Environment

// Base lengths of state animations, in seconds.
inline constexpr double kStateAnimationSeconds = 0.15;
inline constexpr double kSlideAnimationSeconds = 0.22;

// The effects intensity the views play their motion at: the hardware's (1, 0.7 or 0.35 when strained, 0 when
// critical), or 0 when the user asked for less motion (reducesMotion), so that every motion timed by it is at once.
double effectsIntensity(double hardwareIntensity);
// Length of a state animation of base length `k` at effects intensity `intensity`: the larger of k × intensity and
// 0.05 s, or 0.0001 s (practically instant) when the intensity is 0.001 or less or less motion is asked for.
double effectsScaledDuration(double k, double intensity);
// The same at the shared hardware profile's current effects intensity (1, 0.7 or 0.35 when strained, 0 when
// critical). Read it when an animation starts, not once per control.
double effectsScaledDuration(double k = kStateAnimationSeconds);
// effectsScaledDuration(k) in whole milliseconds; 0 means "jump to the end", as it is when the user asked for less
// motion (reducesMotion).
int effectsScaledMilliseconds(double k = kStateAnimationSeconds);

// A QVariantAnimation with the library's ease-out curve, owned by `parent`.
QVariantAnimation* makeEaseOutAnimation(QObject* parent);

// The hook for haptic confirmation of discrete changes. No haptic engine exists on this platform, so perform()
// does nothing until a performer is installed (tests install one to see the calls).
class HapticFeedback {
 public:
  enum class Pattern { generic, alignment, levelChange };
  using Performer = std::function<void(Pattern)>;

  static void perform(Pattern pattern);
  // Installs `performer` and returns the one it replaces.
  static Performer replacePerformer(Performer performer);
};

// The override cursor of one control. It pushes at most one cursor (a second push changes it in place) and pops
// only what it pushed, so a control's pushes and pops stay balanced whatever order enter, leave, disable and hide
// come in; the destructor pops what is left.
class ControlCursor {
 public:
  ControlCursor() = default;
  ~ControlCursor();
  ControlCursor(const ControlCursor&) = delete;
  ControlCursor& operator=(const ControlCursor&) = delete;

  void push(const QCursor& cursor);
  void pop();
  bool isPushed() const { return m_pushed; }

 private:
  bool m_pushed = false;
};

// A soft drop shadow under a rounded rectangle, drawn from a blurred mask that is cached by size, corner, blur and
// device pixel ratio and tinted at paint time. `radius` is the blur radius in logical pixels; `offset` moves the
// shadow (y grows downwards). A clear colour draws nothing.
class SoftShadow {
 public:
  static void paint(QPainter& painter, const QRectF& shape, qreal cornerRadius, const QColor& color, qreal radius,
                    const QPointF& offset);
};

}  // namespace vorn::VornFoundation
