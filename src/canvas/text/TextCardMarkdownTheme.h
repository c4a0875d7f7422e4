#pragma once

#include "modifiers/text/TextStyleModifier.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <array>

namespace vorn {

// How a text card's Markdown looks at a render scale: body text in the card's text style, headings
// one to three grown from it, semibold strong text, small monospaced inline code and a barred block
// quote. Every length and font size carries the scale. TextCardStaticContent draws with it.
struct TextCardMarkdownTheme {
  struct Heading {
    double pointSize = 0;
    QFont::Weight weight = QFont::DemiBold;
    QColor color;
    double spaceBelow = 0;

    friend bool operator==(const Heading&, const Heading&) = default;
  };

  // Family, size, weight and slant of the body; every element starts from it.
  QFont bodyFont;
  QColor bodyColor;
  // Headings of levels 1, 2 and 3; deeper levels keep the document's own look.
  std::array<Heading, 3> headings;
  QFont::Weight strongWeight = QFont::DemiBold;
  QString codeFamily;
  double codePointSize = 10;
  QColor codeColor;
  double quoteInset = 6;
  double quoteBarWidth = 2;
  QColor quoteBarColor;

  static TextCardMarkdownTheme make(const TextStyleModifier::ResolvedStyle& style, double scale);

  // The rules the document's HTML reader takes from a style sheet: strong text, inline code and the
  // block-quote inset. Heading sizes are not among them (the reader sizes headings itself), so the
  // drawing applies `headings` to the laid-out document.
  QString styleSheet() const;

  friend bool operator==(const TextCardMarkdownTheme&, const TextCardMarkdownTheme&) = default;
};

}  // namespace vorn
