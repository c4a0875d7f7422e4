#pragma once

#include <QApplication>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>

namespace vorn::VornFoundation {

// The desktop as a person who turned its animations off leaves it to Qt: the application style gives widgets no
// animation. For its lifetime; the style the application had comes back afterwards.
class DesktopAnimationsOff {
 public:
  DesktopAnimationsOff() : m_previous(QApplication::style()->name()) {
    QApplication::setStyle(new Style(QStyleFactory::create(m_previous)));
  }
  ~DesktopAnimationsOff() { QApplication::setStyle(QStyleFactory::create(m_previous)); }
  DesktopAnimationsOff(const DesktopAnimationsOff&) = delete;
  DesktopAnimationsOff& operator=(const DesktopAnimationsOff&) = delete;

 private:
  class Style final : public QProxyStyle {
   public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
      if (hint == SH_Widget_Animate) return 0;
      if (hint == SH_Widget_Animation_Duration) return 0;
      return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
  };

  QString m_previous;
};

}  // namespace vorn::VornFoundation
