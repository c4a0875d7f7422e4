#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace vorn::VornFoundation {
class Popup;
}

namespace vorn {

// The popover of the missing-media warning: what is offline and a "Locate..." button into the reconnect flow.
class MissingMediaHeaderWarningPopover : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 304;

  MissingMediaHeaderWarningPopover(int count, std::function<void()> onLocate, QWidget* parent = nullptr);

  void setCount(int count);

 private:
  QLabel* m_offline;
};

// The amber warning of the editor toolbar's edit group, shown while media files of the project are missing: a
// warning triangle, with a count badge from two files on, that opens and closes its popover. The popover closes
// when "Locate..." is chosen (before the locate flow starts) and when the count drops to 0.
class MissingMediaHeaderWarningButton : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)
  Q_PROPERTY(bool accessibilitySelected READ isPresented)

 public:
  static constexpr double kSize = 34;

  MissingMediaHeaderWarningButton(int count, std::function<void()> onLocate, QWidget* parent = nullptr);

  int count() const { return m_count; }
  // A count of 0 or less closes the popover.
  void setCount(int count);
  void setOnLocate(std::function<void()> onLocate) { m_onLocate = std::move(onLocate); }

  bool isPresented() const { return m_presented; }
  void setPresented(bool presented);
  // The popover's "Locate...": closes the popover, then hands over to the locate flow.
  void locate();

  bool isTriggerHovered() const { return m_hovered; }
  // The triangle's background: amber at 0.16 while open, else the surface at 0.72 while hovered, else clear.
  QColor iconBackground() const;
  QString accessibilityValue() const;

  // "3 missing media files": the help text and accessibility label.
  static QString missingFilesPhrase(int count);
  // The count below 100, else "99+".
  static QString badgeText(int count);
  // "3 files are offline".
  static QString offlineLine(int count);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void applyCount();

  int m_count;
  std::function<void()> m_onLocate;
  bool m_presented = false;
  bool m_hovered = false;
  VornFoundation::Popup* m_popup = nullptr;
  QPointer<MissingMediaHeaderWarningPopover> m_popover;  // while open
};

}  // namespace vorn
