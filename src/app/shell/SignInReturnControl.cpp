/*
 * Puts a button and an Escape shortcut on a screen widget, both ending in the same call on the
 * application state. Route changes run refresh(), which switches the two together. Resizing or
 * showing the screen runs place(), which keeps the button in its corner above its siblings.
 */
#include "app/shell/SignInReturnControl.h"

#include "app/AppState.h"
#include "design/controls/ActionButton.h"

#include <QEvent>
#include <QShortcut>

namespace vorn {

SignInReturnControl::SignInReturnControl(AppState* appState, QWidget* screen)
    : QObject(screen), m_appState(appState), m_screen(screen) {
  // Both handlers capture a guarded pointer, so a press after the state is destroyed does nothing.
  QPointer<AppState> state(appState);
  VornFoundation::ActionButtonOptions options;
  options.title = QStringLiteral("Back to project");
  options.role = VornFoundation::ActionButtonRole::secondary;
  options.systemImage = QStringLiteral("chevron.left");
  options.size = VornFoundation::ActionButtonSize::compact;
  options.accessibilityIdentifier = QStringLiteral("auth-back-to-project-button");
  options.action = [state] {
    if (state) state->returnFromSignIn();
  };
  m_button = new VornFoundation::ActionButton(options, screen);
  m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), screen);
  // The key works only while keyboard focus is on the screen or inside it.
  m_escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(m_escape, &QShortcut::activated, this, [state] {
    if (state) state->returnFromSignIn();
  });
  screen->installEventFilter(this);
  if (appState) {
    connect(appState, &AppState::routeChanged, this, &SignInReturnControl::refresh);
    connect(appState, &AppState::previousRouteChanged, this, &SignInReturnControl::refresh);
  }
  // The signals report later changes only, so the starting state is read here.
  refresh();
}

bool SignInReturnControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_screen && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) place();
  // The event passes on, so the screen still handles its own resize.
  return QObject::eventFilter(watched, event);
}

void SignInReturnControl::refresh() {
  const bool returns = m_appState && m_appState->signInReturnRoute().has_value();
  m_button->setVisible(returns);
  // Escape stays with the screen's own steps when there is nothing to go back to.
  m_escape->setEnabled(returns);
  if (returns) place();
}

void SignInReturnControl::place() {
  m_button->adjustSize();
  m_button->move(kMargin, kMargin);
  m_button->raise();
}

}  // namespace vorn
