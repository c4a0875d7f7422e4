#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace vorn::VornFoundation {

// Text wrapped at word boundaries into at most `maxLines` lines; when text is left over, the last line ends in an
// ellipsis. Line breaks in the text are kept. The chip, the toast's message and the property row's one-line labels
// draw their text through it.
struct LimitedTextLines {
  QStringList lines;
  bool truncated = false;
  double lineHeight = 0.0;    // the font's line spacing
  double naturalWidth = 0.0;  // the widest line as laid out, before any ellipsis

  double height() const { return lines.size() * lineHeight; }
};

LimitedTextLines limitTextLines(const QString& text, const QFont& font, double width, int maxLines);

// Draws the lines of limitTextLines(text, font, rect.width(), maxLines) from the top of `rect`, each aligned by
// `horizontal` (Qt::AlignLeft, Qt::AlignHCenter or Qt::AlignRight), in `color`.
void drawLimitedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                     int maxLines, Qt::Alignment horizontal);

// A painted text of at most `maxLines` lines: its natural width is the text's widest line, it can be squeezed to
// nothing (the cut lines end in an ellipsis), and its height follows its width.
class LimitedText : public QWidget {
 public:
  LimitedText(QString text, QFont font, QColor color, int maxLines, QWidget* parent = nullptr);

  const QString& text() const { return m_text; }
  void setText(const QString& text);
  void setColor(const QColor& color);
  const QFont& textFont() const { return m_font; }
  void setTextFont(const QFont& font);
  int maxLines() const { return m_maxLines; }
  // The lines shown at the current width.
  LimitedTextLines shownLines() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_text;
  QFont m_font;
  QColor m_color;
  int m_maxLines;
};

}  // namespace vorn::VornFoundation
