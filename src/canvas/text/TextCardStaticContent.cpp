#include "canvas/text/TextCardStaticContent.h"

#include "canvas/text/TextCardMarkdownTheme.h"
#include "design/foundation/UnbrokenRunWrapping.h"
#include "platform/MainThread.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariant>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// 72 dots per inch: a font point is one pixel, so sizes in points are sizes in layout units.
constexpr int kOnePointPerPixelDotsPerMeter = 2835;

// A document that never reaches outside itself: Markdown images and links name no file to load.
class SelfContainedDocument : public QTextDocument {
 protected:
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

// CommonMark with the GitHub extensions. Raw HTML and unsafe link targets are left out (no
// CMARK_OPT_UNSAFE): a card's text is the user's prose, not markup for the renderer.
QString markdownToHTML(const QString& text) {
  cmark_gfm_core_extensions_ensure_registered();
  const int options = CMARK_OPT_DEFAULT;
  cmark_parser* parser = cmark_parser_new(options);
  for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser, extension);
    }
  }
  const QByteArray utf8 = text.toUtf8();
  cmark_parser_feed(parser, utf8.constData(), static_cast<size_t>(utf8.size()));
  cmark_node* document = cmark_parser_finish(parser);
  char* html = cmark_render_html(document, options, cmark_parser_get_syntax_extensions(parser));
  QString result = QString::fromUtf8(html);
  cmark_get_default_mem_allocator()->free(html);
  cmark_node_free(document);
  cmark_parser_free(parser);
  return result;
}

void alignEveryBlock(QTextDocument& document, Qt::Alignment alignment) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    QTextCursor cursor(block);
    QTextBlockFormat format;
    format.setAlignment(alignment);
    cursor.mergeBlockFormat(format);
  }
}

void applyHeadings(QTextDocument& document, const TextCardMarkdownTheme& theme) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const int level = block.blockFormat().headingLevel();
    if (level < 1 || level > static_cast<int>(theme.headings.size())) continue;
    const TextCardMarkdownTheme::Heading& heading = theme.headings[static_cast<size_t>(level - 1)];
    // Each run keeps its own inline formatting. The reader's size adjustment of headings would win
    // over any point size, so it goes.
    QList<std::pair<QTextCharFormat, std::pair<int, int>>> runs;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      QTextCharFormat characters = fragment.charFormat();
      characters.clearProperty(QTextFormat::FontSizeAdjustment);
      characters.setFontPointSize(heading.pointSize);
      characters.setFontWeight(heading.weight);
      characters.setForeground(heading.color);
      runs.append({characters, {fragment.position(), fragment.position() + fragment.length()}});
    }
    for (const auto& [characters, range] : runs) {
      QTextCursor cursor(&document);
      cursor.setPosition(range.first);
      cursor.setPosition(range.second, QTextCursor::KeepAnchor);
      cursor.setCharFormat(characters);
    }
    QTextCursor cursor(block);
    QTextBlockFormat spacing;
    spacing.setBottomMargin(heading.spaceBelow);
    cursor.mergeBlockFormat(spacing);
  }
}

// The layout indents quoted blocks but draws no bar; one bar per quote level, at its leading edge.
void drawQuoteBars(QPainter& painter, QTextDocument& document, const TextCardMarkdownTheme& theme) {
  if (!(theme.quoteInset > 0)) return;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QTextBlockFormat format = block.blockFormat();
    if (format.intProperty(QTextFormat::BlockQuoteLevel) <= 0) continue;
    const int levels = std::max(1, static_cast<int>(std::lround(format.leftMargin() / theme.quoteInset)));
    const QRectF rect = document.documentLayout()->blockBoundingRect(block);
    const double top = rect.top() - format.topMargin();
    const double height = rect.height() + format.topMargin() + format.bottomMargin();
    for (int level = 0; level < levels; ++level) {
      painter.fillRect(QRectF(rect.left() + level * theme.quoteInset, top, theme.quoteBarWidth, height),
                       theme.quoteBarColor);
    }
  }
}

double boxSide(double side) { return std::isfinite(side) ? std::max(side, 0.0) : 0.0; }

// Texts shorter than this are drawn whole: only a longer one is cut to what its box can show.
constexpr qsizetype kLongestTextDrawnWhole = 64 * 1024;

// The beginning of a long text that fills a box of this size and more: eight times the characters of the body font
// the box holds, and a few thousand over, ending at a line's end where one comes soon after. A card's face shows
// only its first lines; parsing and laying out the whole of a megabyte took most of a second at every change of
// the card's picture (a selection, a zoom), and what lies past the box changes none of what shows in it. Markdown
// that reaches back (a reference link defined after the cut) is the one thing the cut changes, on texts this long.
QStringView shownPart(const QString& text, QSizeF box, const QFont& body) {
  if (text.size() <= kLongestTextDrawnWhole) return text;
  const QFontMetricsF metrics(body);
  const double perLine = box.width() / std::max(metrics.averageCharWidth(), 1.0) + 1;
  const double lines = box.height() / std::max(metrics.height(), 1.0) + 1;
  const double wanted = 8 * perLine * lines + 4096;
  if (!(wanted < static_cast<double>(text.size()))) return text;
  const auto limit = static_cast<qsizetype>(wanted);
  qsizetype cut = text.indexOf(QLatin1Char('\n'), limit);
  if (cut < 0 || cut > 2 * limit) cut = limit;
  if (text.at(cut - 1).isHighSurrogate()) --cut;
  return QStringView(text).left(cut);
}

}  // namespace

QString TextCardStaticContent::placeholderText() {
  return QCoreApplication::translate("TextCardStaticContent", "Click to select — edit text in Inspector");
}

QImage TextCardStaticContent::render() const {
  assertMainThread();
  const TextCardMarkdownTheme theme = TextCardMarkdownTheme::make(textStyle, scale);
  SelfContainedDocument document;
  QImage measure(1, 1, QImage::Format_ARGB32_Premultiplied);
  measure.setDotsPerMeterX(kOnePointPerPixelDotsPerMeter);
  measure.setDotsPerMeterY(kOnePointPerPixelDotsPerMeter);
  document.documentLayout()->setPaintDevice(&measure);
  document.setDocumentMargin(0);

  const QString shown = pixelSize ? shownPart(text, *pixelSize, theme.bodyFont).toString() : text;
  // A card of one long run without a space (pasted, or written by an agent) is broken anywhere: looking for a word
  // boundary from every line made its layout quadratic in its length, a million characters held the window
  // for more than a minute.
  QTextOption wrapping = document.defaultTextOption();
  wrapping.setWrapMode(UnbrokenRunWrapping::wrapModeFor(shown));
  document.setDefaultTextOption(wrapping);

  QColor textColor = theme.bodyColor;
  if (text.isEmpty()) {
    document.setDefaultFont(textStyle.font(scale, QFont::Normal, 0));
    document.setPlainText(placeholderText());
    textColor = QColor::fromRgbF(0.510f, 0.478f, 0.447f);
  } else {
    document.setDefaultFont(theme.bodyFont);
    document.setDefaultStyleSheet(theme.styleSheet());
    document.setHtml(markdownToHTML(shown));
    applyHeadings(document, theme);
  }
  alignEveryBlock(document, textStyle.qtAlignment());

  QSizeF box;
  if (pixelSize) {
    box = QSizeF(boxSide(pixelSize->width()), boxSide(pixelSize->height()));
    document.setTextWidth(box.width());
  } else {
    document.setTextWidth(document.idealWidth());
    box = document.size();
  }
  if (box.width() <= 0 || box.height() <= 0) return {};
  const QSize pixels(std::max(1, static_cast<int>(std::lround(box.width()))),
                     std::max(1, static_cast<int>(std::lround(box.height()))));

  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.setDotsPerMeterX(kOnePointPerPixelDotsPerMeter);
  image.setDotsPerMeterY(kOnePointPerPixelDotsPerMeter);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  const QRectF clip(QPointF(0, 0), QSizeF(pixels));
  painter.setClipRect(clip);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette.setColor(QPalette::Text, textColor);
  context.clip = clip;
  document.documentLayout()->draw(&painter, context);
  if (!text.isEmpty()) drawQuoteBars(painter, document, theme);
  painter.end();
  return image;
}

}  // namespace vorn
