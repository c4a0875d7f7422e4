#pragma once

#include <QPointer>
#include <QWidget>

class QShortcut;

namespace vorn {

class AppState;

namespace VornFoundation {
class ActionButton;
}

// "Back to project" in the top leading corner of a sign-in screen reached out of an open project, with Escape as
// its key: the person is never left on the sign-in screen with only the File menu as a way out. It lays itself
// over its parent (the sign-in screen) and shows only while the application state has a project to go back to.
class SignInReturnControl : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMargin = 16;

  SignInReturnControl(AppState* appState, QWidget* screen);

  VornFoundation::ActionButton* button() const { return m_button; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void place();

  QPointer<AppState> m_appState;
  QWidget* m_screen;
  VornFoundation::ActionButton* m_button;
  QShortcut* m_escape;
};

}  // namespace vorn
