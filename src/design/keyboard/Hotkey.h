#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/keyboard/HotkeyRegistry.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QWidget;

namespace vorn::VornFoundation {

namespace Environment {
// The registry shortcuts of a subtree go to; absent: HotkeyRegistry::shared().
inline const EnvironmentKey<QPointer<HotkeyRegistry>> hotkeyRegistry{"hotkeyRegistry", {}};
// Off switches the shortcuts of a subtree off without removing them.
inline const EnvironmentKey<bool> hotkeysEnabled{"hotkeysEnabled", true};
}  // namespace Environment

// The registry of a widget's environment.
HotkeyRegistry* hotkeyRegistryFor(const QWidget* widget);

// Fields of a declared shortcut, in order.
struct HotkeyOptions {
  KeyEquivalent key = 0;
  EventModifiers modifiers;
  std::int64_t priority = 0;
  bool bypassTypingContext = false;
  std::function<bool()> isActive;
  QString label;
  QString context;
  std::function<void()> action;
};

// A keyboard shortcut that lives with a widget: while the widget is shown, one handler for it sits in the registry
// of the widget's environment; when the widget is hidden or destroyed it is removed. The handler is a snapshot of
// the options taken when the widget is shown (each showing registers under a new id); only the environment's
// `hotkeysEnabled` reaches it later, switching it off and on in place. The editor and its panels declare their
// shortcuts this way.
class Hotkey final : public QObject {
 public:
  // The attachment lives as a child of `widget`.
  static Hotkey* attach(QWidget* widget, HotkeyOptions options);
  ~Hotkey() override;

  // The id of the registered handler while the widget is shown.
  const std::optional<QUuid>& handlerID() const { return m_handlerID; }
  // Takes effect at the next showing.
  void setOptions(HotkeyOptions options) { m_options = std::move(options); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Hotkey(QWidget* widget, HotkeyOptions options);
  void appear();
  void disappear();

  QWidget* m_widget;
  HotkeyOptions m_options;
  std::optional<QUuid> m_handlerID;
  QPointer<HotkeyRegistry> m_registry;  // where the handler went
  bool m_scopeActive = true;
};

}  // namespace vorn::VornFoundation
