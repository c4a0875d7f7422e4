#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;
class QVariantAnimation;

namespace vorn::plans_look {

// The colours the plans dialog draws with.
QColor primaryText();
QColor secondaryText();
QColor successGreen();
QColor accent();
QColor hoverFill();
QColor tableSurface();
// The table outline, header hairline and row hairlines are this at 54 %, 44 % and 34 %.
QColor border();
QColor placeholderFill();
QColor raisedSurface();
QColor hairline();
QColor warningAmber();
QColor panelSurface();

QFont titleFont();
QFont sectionTitleFont();
QFont calloutTitleFont();
QFont bodyFont();
QFont emphasisFont();
QFont secondaryFont();
QFont captionFont();
QFont digitsFont();
QFont valueFont();

// A plain-text label in `font` and `color` that draws no background.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
// A header label: upper case with 0.6 points of letter spacing, in the secondary colour.
QLabel* headerLabel(const QString& text, QWidget* parent = nullptr);

// A symbol of the icon set drawn in one colour in a square of `size` points; hidden from accessibility.
class SymbolView : public QWidget {
  Q_OBJECT
 public:
  SymbolView(QString name, QColor color, double size, QWidget* parent = nullptr);
  QString symbolName() const { return m_name; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_name;
  QColor m_color;
};

// `content` in a cell of a fixed width, placed by `alignment`.
QWidget* fixedCell(QWidget* content, int width, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// A 0.5-point line along the bottom edge of `widget` in the border colour at `opacity`; call from its paint event.
void paintBottomHairline(QWidget* widget, double opacity);

// A table row whose hover fill eases in and out as the pointer enters and leaves; the row paints the fill from
// hoverAmount() (0 to 1).
class HoverRow : public QWidget {
  Q_OBJECT
 public:
  explicit HoverRow(QWidget* parent = nullptr);
  bool isHovering() const { return m_hovering; }

 protected:
  double hoverAmount() const { return m_hoverAmount; }
  // The fade's length in milliseconds, read when a fade starts.
  virtual int hoverFadeMilliseconds() const = 0;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setHovering(bool hovering);

  bool m_hovering = false;
  double m_hoverAmount = 0.0;
  QVariantAnimation* m_fade = nullptr;
};

// A widget that fills itself with a rounded placeholder block.
class PlaceholderBlock : public QWidget {
  Q_OBJECT
 public:
  explicit PlaceholderBlock(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vorn::plans_look
