#pragma once

#include "design/markdown/MarkdownSourceScanner.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextCharFormat>

#include <optional>
#include <vector>

class QTextDocument;

namespace vorn::VornFoundation {

// The family of every font the styler makes: a named font, or one of the system designs.
struct MarkdownTextFontFamily {
  enum class Kind { custom, system, monospaced, serif, rounded };
  Kind kind = Kind::system;
  QString name;  // the font's name, for `custom`

  static MarkdownTextFontFamily custom(QString fontName) { return {Kind::custom, std::move(fontName)}; }
  static MarkdownTextFontFamily system() { return {Kind::system, {}}; }
  static MarkdownTextFontFamily monospaced() { return {Kind::monospaced, {}}; }
  static MarkdownTextFontFamily serif() { return {Kind::serif, {}}; }
  static MarkdownTextFontFamily rounded() { return {Kind::rounded, {}}; }

  friend bool operator==(const MarkdownTextFontFamily&, const MarkdownTextFontFamily&) = default;
};

// How the live-styled Markdown editor draws its text. Every size derives from `fontSize`.
struct MarkdownTextEditorConfiguration {
  double fontSize = 13;
  QColor foregroundColor;  // markers and rules use it with a lowered alpha
  MarkdownTextFontFamily fontFamily;
  Qt::Alignment alignment = Qt::AlignLeft;  // of body, heading, list and blank-line paragraphs
  bool isBold = false;                      // body and headings
  bool isItalic = false;                    // body and headings
  double lineSpacing = 0;                   // between the lines of body and list paragraphs
  double paragraphSpacing = 0;              // after body paragraphs; basis of list and rule spacing
  double headingParagraphSpacing = 0;       // before headings; basis of the spacing after them
  bool showsSyntaxMarkers = true;           // true: markers dimmed; false: collapsed to almost nothing

  friend bool operator==(const MarkdownTextEditorConfiguration&, const MarkdownTextEditorConfiguration&) = default;
};

// Paragraph look of a line. The styler gives a fresh one to every set that names a paragraph style, so what a set
// does not name is the default below.
struct MarkdownParagraphStyle {
  double lineSpacing = 0;
  double spacingAfter = 0;
  double spacingBefore = 0;
  double headIndent = 0;  // of the wrapped lines; the first line starts at the margin
  Qt::Alignment alignment = Qt::AlignLeft;

  friend bool operator==(const MarkdownParagraphStyle&, const MarkdownParagraphStyle&) = default;
};

// One set of attributes; what it leaves empty, adding it leaves as it was.
struct MarkdownAttributes {
  std::optional<QFont> font;
  std::optional<QColor> color;
  std::optional<double> kern;
  std::optional<MarkdownParagraphStyle> paragraph;

  // Takes every attribute that `other` names.
  void add(const MarkdownAttributes& other);
  QTextCharFormat charFormat() const;

  friend bool operator==(const MarkdownAttributes&, const MarkdownAttributes&) = default;
};

// The attributes of every position of a styled text, kept as a small table of distinct sets.
class MarkdownStyledText {
 public:
  MarkdownStyledText() = default;
  MarkdownStyledText(std::vector<MarkdownAttributes> sets, std::vector<int> setAt)
      : m_sets(std::move(sets)), m_setAt(std::move(setAt)) {}

  int size() const { return static_cast<int>(m_setAt.size()); }
  bool isEmpty() const { return m_setAt.empty(); }
  const MarkdownAttributes& at(int position) const {
    return m_sets[static_cast<size_t>(m_setAt[static_cast<size_t>(position)])];
  }
  // Positions with the same set share an index, so runs are found by comparing indices.
  int setIndexAt(int position) const { return m_setAt[static_cast<size_t>(position)]; }
  const MarkdownAttributes& set(int index) const { return m_sets[static_cast<size_t>(index)]; }

 private:
  std::vector<MarkdownAttributes> m_sets;
  std::vector<int> m_setAt;
};

// Gives Markdown source a rendered look without changing a character: headings grow, list lines indent their
// wrapped lines, blank lines shrink, rules turn into a dim spaced centred line, and asterisk emphasis turns bold or
// italic. Markers are dimmed or collapsed as the configuration says; bullets are only ever dimmed. Every call
// styles the whole text from scratch from the scanner's runs; nothing is kept between calls.
class MarkdownTextStyler {
 public:
  static constexpr double kMarkerAlpha = 0.42;
  static constexpr double kHiddenMarkerAlpha = 0.001;
  static constexpr double kHiddenMarkerPointSize = 0.1;
  static constexpr double kThematicBreakAlpha = 0.28;

  // The attributes of every position of `text`.
  static MarkdownStyledText style(const QString& text, const MarkdownTextEditorConfiguration& configuration);
  // Restyles `document`, whose plain text is `text`, without adding a step to its undo stack of its own: character
  // looks go into the block layouts (outside the document's contents), and changed paragraph looks join the edit
  // that caused them (or, with nothing to undo yet, go in with the undo history off). An empty text is left alone.
  static void apply(QTextDocument* document, const QString& text, const MarkdownTextEditorConfiguration& configuration);

  static MarkdownAttributes baseAttributes(const MarkdownTextEditorConfiguration& configuration);
  static MarkdownAttributes headingAttributes(int level, const MarkdownTextEditorConfiguration& configuration);
  static MarkdownAttributes shownMarkerAttributes(const MarkdownTextEditorConfiguration& configuration);
  static MarkdownAttributes hiddenMarkerAttributes(const MarkdownTextEditorConfiguration& configuration);
  static MarkdownAttributes thematicBreakAttributes(const MarkdownTextEditorConfiguration& configuration);
  static MarkdownAttributes blankLineAttributes(const MarkdownTextEditorConfiguration& configuration);
  static MarkdownAttributes listParagraphAttributes(const MarkdownTextEditorConfiguration& configuration);

  // A font of the family; a named font that is not installed gives the system font of the size and weight, and a
  // named font keeps its own weight.
  static QFont font(const MarkdownTextFontFamily& family, double pointSize, QFont::Weight weight, bool italic);
};

}  // namespace vorn::VornFoundation
