#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QSize>
#include <QString>

namespace vorn {

// A plain button of the property views: one symbol centred in a fixed frame that takes clicks over its whole
// rectangle, with no face of its own (the re-roll, minus, plus and remove buttons). No keyboard focus.
class PropertySymbolButton : public QAbstractButton {
  Q_OBJECT

 public:
  PropertySymbolButton(QString systemImage, double symbolSize, QColor color, QSize frame, QWidget* parent = nullptr);

  const QString& systemImage() const { return m_systemImage; }
  const QColor& color() const { return m_color; }
  void setColor(const QColor& color);

  QSize sizeHint() const override { return m_frame; }
  QSize minimumSizeHint() const override { return m_frame; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_systemImage;
  double m_symbolSize;
  QColor m_color;
  QSize m_frame;
};

}  // namespace vorn
