/*
 * Turns a card's resolved text style and a render scale into the fonts, colours and lengths its
 * Markdown is drawn with. Sizes are multiplied by the scale once, in make, so styleSheet only
 * formats finished numbers and must not scale them again. The style sheet carries the strong, code
 * and quote-inset rules as text, while TextCardStaticContent reads the headings and the quote bar
 * straight from the fields.
 */
#include "canvas/text/TextCardMarkdownTheme.h"

#include "modifiers/text/TextFontCatalog.h"

namespace vorn {

namespace {

QColor textPrimary() { return QColor::fromRgbF(0.929f, 0.910f, 0.878f); }
QColor textSecondary() { return QColor::fromRgbF(0.725f, 0.694f, 0.655f); }
QColor textTertiary() { return QColor::fromRgbF(0.510f, 0.478f, 0.447f); }

// QString::number ignores the user's locale and 'f' rules out exponents, so the style sheet gets a
// plain dotted number: 20 becomes 20.000.
QString cssNumber(double value) { return QString::number(value, 'f', 3); }

QString cssColor(const QColor& color) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alpha());
}

}  // namespace

TextCardMarkdownTheme TextCardMarkdownTheme::make(const TextStyleModifier::ResolvedStyle& style, double scale) {
  TextCardMarkdownTheme theme;
  const TextFontCatalog::Face face = TextFontCatalog::face(style.fontName);
  const double f = style.fontSize;
  theme.bodyFont = TextFontCatalog::font(face, scale * f, style.isBold ? QFont::Bold : QFont::Normal, style.isItalic);
  theme.bodyColor =
      style.color ? QColor::fromRgbF(static_cast<float>(style.color->red), static_cast<float>(style.color->green),
                                     static_cast<float>(style.color->blue), static_cast<float>(style.color->alpha))
                  : textPrimary();
  // A bold card takes its headings up to bold as well, or they would look lighter than the body
  // around them.
  const QFont::Weight headingWeight = style.isBold ? QFont::Bold : QFont::DemiBold;
  // The steps are added before scaling, so they keep their proportion at every zoom: a 12-point
  // body at scale 2 is 24 points, with headings of 34, 30 and 26. A colour set on the card reaches
  // the body alone; headings keep the fixed palette.
  theme.headings = {
      Heading{scale * (f + 5), headingWeight, textPrimary(), 2 * scale},
      Heading{scale * (f + 3), headingWeight, textPrimary(), 1 * scale},
      Heading{scale * (f + 1), style.isBold ? QFont::Bold : QFont::Medium, textSecondary(), 0},
  };
  theme.strongWeight = QFont::DemiBold;
  // A named face has no monospaced variant of its own; the system's monospaced design stands in.
  theme.codeFamily = TextFontCatalog::font(TextFontCatalog::Face::system(TextFontCatalog::Design::monospaced),
                                           scale * 10, QFont::Normal)
                         .family();
  theme.codePointSize = scale * 10;
  theme.codeColor = textSecondary();
  theme.quoteInset = 6 * scale;
  theme.quoteBarWidth = 2 * scale;
  theme.quoteBarColor = textTertiary();
  theme.quoteBarColor.setAlphaF(0.4f);
  return theme;
}

// The first arg call fills %1; the second fills %2 to %7 in one pass, so a percent sign in a
// family name is not taken for a placeholder. Code inside pre matches both code rules, and the
// more specific one gives it back the body's size and colour.
QString TextCardMarkdownTheme::styleSheet() const {
  // Code blocks keep the body look; only inline code is small and muted.
  return QStringLiteral(
             "strong, b { font-weight: %1; }\n"
             "code { font-family: '%2'; font-size: %3pt; color: %4; }\n"
             "pre code { font-family: '%2'; font-size: %5pt; color: %6; }\n"
             "blockquote { margin-left: %7px; margin-right: 0px; }\n")
      .arg(static_cast<int>(strongWeight))
      .arg(codeFamily, cssNumber(codePointSize), cssColor(codeColor), cssNumber(bodyFont.pointSizeF()),
           cssColor(bodyColor), cssNumber(quoteInset));
}

}  // namespace vorn
