#pragma once

#include <QString>
#include <QWidget>

namespace vorn::VornFoundation::Surface {

// A small upper-case heading that groups the rows of a panel ("AUDIO" for the title "Audio"). Its identifier is
// "vorn-foundation-section-header-" + the slug of the title as given, and assistive technology reads it as a heading.
class SectionHeader : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue CONSTANT)

 public:
  explicit SectionHeader(const QString& title, QWidget* parent = nullptr);

  const QString& title() const { return m_title; }
  QString shownText() const { return m_title.toUpper(); }
  QString accessibilityValue() const { return {}; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_title;
};

}  // namespace vorn::VornFoundation::Surface
