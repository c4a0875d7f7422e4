#pragma once

#include "backend/views/AuthViewPieces.h"
#include "design/foundation/PresenceTransition.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace vorn {

class SignInHost;

// The screen of a person whose account waits for a place: the limited-availability message over the blurred
// landing artwork, and one action, signing in with a different account (which signs out). The root view shows a new
// one while the route is the waitlist; the screen fades itself in on appearing, its column growing from 97 %, over
// the entrance's length.
class WaitlistView : public QWidget {
  Q_OBJECT

 public:
  explicit WaitlistView(SignInHost* host, QWidget* parent = nullptr);

  // The entrance's ease-out length at effects intensity `intensity`.
  static double entranceSeconds(double intensity);

  bool appeared() const { return m_appeared; }
  QWidget* content() const { return m_column; }
  QAbstractButton* differentAccountButton() const { return m_button; }
  static constexpr double kEntranceScale = 0.97;

  // The running entrance, while it runs.
  QVariantAnimation* entranceAnimation() const { return m_entrance; }

  void useDifferentAccount();
  void animateIn();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  SignInHost* m_host;
  bool m_appeared = false;
  QWidget* m_column;
  QAbstractButton* m_button;
  static VornFoundation::PresenceTransition entranceTransition();

  QPointer<QVariantAnimation> m_entrance;
  AuthBackdrop m_backdrop;
};

}  // namespace vorn
