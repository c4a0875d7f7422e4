#pragma once

#include <QAbstractButton>
#include <QString>

namespace vorn {

// The face of the floating preview's small icon buttons (the pane's size toggle and close button and
// the full-screen transport row): one symbol in the glyph colour centred in a 34 × 34 square that
// takes clicks everywhere, without focus.
class FloatingPreviewIconButton : public QAbstractButton {
  Q_OBJECT

 public:
  FloatingPreviewIconButton(QString symbol, double iconSize, QWidget* parent = nullptr);

  const QString& symbol() const { return m_symbol; }
  void setSymbol(const QString& symbol);

  QSize sizeHint() const override { return {34, 34}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_symbol;
  double m_iconSize;
};

}  // namespace vorn
