#pragma once

#include <QString>
#include <QWidget>

namespace vorn {

// The small views the inspector's sections are built from, shared with the generation groups and the project
// settings page.

// A section heading: the design system's section header with the title.
class PropSectionHeader : public QWidget {
  Q_OBJECT

 public:
  explicit PropSectionHeader(const QString& title, QWidget* parent = nullptr);
  const QString& title() const { return m_title; }

 private:
  QString m_title;
};

// The hairline between property rows: half a point of the hairline colour at 0.35, inset 8 on both sides.
class PropDivider : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kThickness = 0.5;
  static constexpr double kOpacity = 0.35;
  static constexpr int kInset = 8;

  explicit PropDivider(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {2 * kInset, 1}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A field or group caption: the text as given, 11 pt regular, in the secondary text colour.
class PropFieldLabel : public QWidget {
  Q_OBJECT

 public:
  explicit PropFieldLabel(const QString& text, QWidget* parent = nullptr);
  const QString& text() const { return m_text; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_text;
};

}  // namespace vorn
