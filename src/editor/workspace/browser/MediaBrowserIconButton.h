#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace vorn {

// The media browser's small plain glyph buttons (rename, locate, add to canvas): a symbol centred in a square
// whose whole rectangle takes clicks, no bezel. Never takes keyboard focus, like the design system's buttons.
class MediaBrowserIconButton : public QAbstractButton {
  Q_OBJECT

 public:
  MediaBrowserIconButton(QString symbol, double side, double glyphSize, QColor color, QWidget* parent = nullptr);

  const QString& symbol() const { return m_symbol; }
  // The glyph's opacity; at 0 the button draws nothing but keeps its room.
  double glyphOpacity() const { return m_opacity; }
  void setGlyphOpacity(double opacity);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_symbol;
  double m_side;
  double m_glyphSize;
  QColor m_color;
  double m_opacity = 1.0;
};

}  // namespace vorn
