/*
 * Breaks text into a limited number of lines, marks a cut with an ellipsis and paints the result.
 * limitTextLines() does all the measuring; drawing, size hints and height-for-width go through it,
 * so the height a layout reserves matches the lines that are painted. The widget stores no lines:
 * it lays the text out again for each question, and its setters only tell Qt what has become
 * stale.
 */
#include "design/controls/LimitedText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn::VornFoundation {
namespace {

// Trailing blanks are dropped so that they neither shift centred or right-aligned lines nor leave
// a gap before an ellipsis.
QString withoutTrailingBreaks(QString line) {
  while (!line.isEmpty() && (line.back().isSpace() || line.back() == QChar::LineSeparator)) line.chop(1);
  return line;
}

// `line` shortened until it and an ellipsis fit into `width`.
QString withEllipsis(QString line, const QFontMetricsF& metrics, double width) {
  const QString ellipsis(QChar(0x2026));
  // The ellipsis is measured together with the line on each round. When not even the ellipsis
  // fits, the line ends up empty and the result is the ellipsis alone.
  while (!line.isEmpty() && metrics.horizontalAdvance(line + ellipsis) > width) {
    line.chop(1);
    // chop() removes one UTF-16 unit; a high surrogate left at the end has just lost its other
    // half and must go too.
    if (!line.isEmpty() && line.back().isHighSurrogate()) line.chop(1);
  }
  return withoutTrailingBreaks(line) + ellipsis;
}

}  // namespace

LimitedTextLines limitTextLines(const QString& text, const QFont& font, double width, int maxLines) {
  const QFontMetricsF metrics(font);
  LimitedTextLines result;
  result.lineHeight = metrics.lineSpacing();
  // lineHeight is already set here, so callers can still reserve one line's height for empty text.
  if (text.isEmpty() || maxLines <= 0) return result;
  // The text engine measures in 26.6 fixed point: a line without a width limit gets a large finite one.
  constexpr double kUnlimitedWidth = 1.0e6;
  // Infinity and not-a-number both mean no limit; a negative width becomes 0.
  const double lineWidth = std::isfinite(width) ? std::clamp(width, 0.0, kUnlimitedWidth) : kUnlimitedWidth;

  QString prepared = text;
  // QTextLayout breaks at a line separator but not at a newline. The swap is one character for
  // one, so positions in the text stay the same.
  prepared.replace(u'\n', QChar::LineSeparator);
  // Lays the text out at `at`; returns how much of it the kept lines hold.
  const auto layOut = [&](double at) {
    result.lines.clear();
    result.naturalWidth = 0;
    QTextLayout layout(prepared, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int consumed = 0;
    while (result.lines.size() < maxLines) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(at);
      result.naturalWidth = std::max(result.naturalWidth, line.naturalTextWidth());
      result.lines << withoutTrailingBreaks(prepared.mid(line.textStart(), line.textLength()));
      consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    return consumed;
  };
  // Line breaking also counts the last glyph's overhang, so a width equal to the text's natural width could still
  // break it: text whose unbroken lines fit keeps them.
  int consumed = layOut(kUnlimitedWidth);
  if (result.naturalWidth > lineWidth) consumed = layOut(lineWidth);
  // Left-over blanks do not count as a cut. With one line allowed, "a\nb" leaves "b" and shows
  // "a…", while "a\n\n" leaves only breaks and shows "a".
  result.truncated = consumed < prepared.size() && !prepared.mid(consumed).trimmed().isEmpty();
  if (result.truncated && !result.lines.isEmpty()) {
    result.lines.back() = withEllipsis(result.lines.back(), metrics, lineWidth);
  }
  return result;
}

void drawLimitedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                     int maxLines, Qt::Alignment horizontal) {
  const LimitedTextLines limited = limitTextLines(text, font, rect.width(), maxLines);
  const QFontMetricsF metrics(font);
  painter.save();
  painter.setFont(font);
  painter.setPen(color);
  double y = rect.top();
  for (const QString& line : limited.lines) {
    const double advance = metrics.horizontalAdvance(line);
    double x = rect.left();
    if (horizontal & Qt::AlignHCenter) x = rect.left() + (rect.width() - advance) / 2;
    if (horizontal & Qt::AlignRight) x = rect.right() - advance;
    // drawText() takes the baseline, so the ascent is added to the line's top.
    painter.drawText(QPointF(x, y + metrics.ascent()), line);
    y += limited.lineHeight;
  }
  painter.restore();
}

LimitedText::LimitedText(QString text, QFont font, QColor color, int maxLines, QWidget* parent)
    : QWidget(parent),
      m_text(std::move(text)),
      m_font(std::move(font)),
      m_color(std::move(color)),
      m_maxLines(maxLines) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Without this flag layouts would not ask heightForWidth().
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAttribute(Qt::WA_TranslucentBackground);
}

void LimitedText::setText(const QString& text) {
  if (text == m_text) return;
  m_text = text;
  updateGeometry();
  update();
}

void LimitedText::setColor(const QColor& color) {
  m_color = color;
  // A colour cannot change the size, so no updateGeometry() is needed here, unlike for text and
  // font.
  update();
}

void LimitedText::setTextFont(const QFont& font) {
  m_font = font;
  updateGeometry();
  update();
}

LimitedTextLines LimitedText::shownLines() const { return limitTextLines(m_text, m_font, width(), m_maxLines); }

QSize LimitedText::sizeHint() const {
  // Measured by the same layout that breaks the lines, so the natural width never breaks or cuts the text.
  const LimitedTextLines natural = limitTextLines(m_text, m_font, std::numeric_limits<double>::infinity(), m_maxLines);
  // Empty text still takes the height of one line. The width is rounded up, since rounding down
  // could force a break.
  const double lines = std::max<qsizetype>(1, natural.lines.size());
  return QSize(int(std::ceil(natural.naturalWidth)), int(std::ceil(lines * natural.lineHeight)));
}

QSize LimitedText::minimumSizeHint() const { return QSize(0, int(std::ceil(QFontMetricsF(m_font).lineSpacing()))); }

int LimitedText::heightForWidth(int width) const {
  const LimitedTextLines lines = limitTextLines(m_text, m_font, width, m_maxLines);
  return int(std::ceil(std::max<qsizetype>(1, lines.lines.size()) * lines.lineHeight));
}

void LimitedText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  drawLimitedText(painter, QRectF(rect()), m_text, m_font, m_color, m_maxLines, Qt::AlignLeft);
}

}  // namespace vorn::VornFoundation
