#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace vorn {

// The keyboard of a side panel that a command opens (File > Project Settings…): opened from the keyboard, the panel
// takes it once its page is on screen, and gives it back to where it was when the panel closes with the keyboard
// still in it. Opened with the pointer, it leaves the keyboard where it is (Space goes on playing). The editor view
// owns one per such panel and tells it when the panel is asked for and when it goes.
class PanelKeyboardHandOff final : public QObject {
 public:
  // `pageName`: the object name of the panel's page, which its factory builds later; `scopeOf`: the part of the
  // window the panel's controls lie in (its header and the page), found from the page.
  PanelKeyboardHandOff(QWidget* owner, QString pageName, std::function<QWidget*(QWidget* page)> scopeOf);
  ~PanelKeyboardHandOff() override;

  void opened();
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void take(QWidget* page);
  void stopWaiting();

  QWidget* m_owner;
  QString m_pageName;
  std::function<QWidget*(QWidget*)> m_scopeOf;
  QPointer<QWidget> m_before;
  QPointer<QWidget> m_scope;
  bool m_waiting = false;
};

}  // namespace vorn
