/*
 * Turns Markdown source into per-position attribute sets and puts them on a text document. `style`
 * lays a base set over the whole text, then adds heading, structural, list and emphasis sets in
 * that order, so a later layer wins wherever it names an attribute. `apply` reads the result block
 * by block: character formats go straight into the block layouts, while paragraph formats that
 * differ are collected and merged in one edit block. It ends by marking the restyled span dirty,
 * which makes the document lay it out again.
 */
#include "design/markdown/MarkdownTextStyler.h"

#include "modifiers/text/TextFontCatalog.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vorn::VornFoundation {

namespace {

// Replaces the colour's alpha rather than scaling it: a half-transparent colour given 0.42 ends at
// 0.42, not 0.21.
QColor styledAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

// Points added to the configured size: with a font size of 13, levels 1 to 3 give 24, 20 and 17,
// and other levels stay at 13.
int headingSizeStep(int level) {
  switch (level) {
    case 1:
      return 11;
    case 2:
      return 7;
    case 3:
      return 4;
    default:
      return 0;
  }
}

QFont::Weight headingFontWeight(int level) {
  switch (level) {
    case 1:
    case 2:
      return QFont::DemiBold;
    case 3:
      return QFont::Medium;
    default:
      return QFont::Normal;
  }
}

// Builds the attributes of every position: sets are stored once in a table, and adding one set over positions that
// share a set reuses the merged result.
class MarkdownStyleTable {
 public:
  // Set 0 is the base, and every position starts with it.
  MarkdownStyleTable(int length, const MarkdownAttributes& base) : m_setAt(static_cast<size_t>(length), 0) {
    m_sets.push_back(base);
  }

  // Appends without looking for an equal set, so callers keep the index and reuse it. The append
  // may move the table's storage, which ends the life of references obtained from `at`.
  int intern(MarkdownAttributes set) {
    m_sets.push_back(std::move(set));
    return static_cast<int>(m_sets.size()) - 1;
  }

  // Layers `set` over the range, clamped to the text, so a range that is empty or wholly outside
  // changes nothing. Attributes that `set` leaves empty keep what earlier calls put there.
  void add(MarkdownRange range, int set) {
    const int begin = std::max(range.location, 0);
    const int end = std::min(range.end(), static_cast<int>(m_setAt.size()));
    for (int position = begin; position < end; ++position) {
      int& current = m_setAt[static_cast<size_t>(position)];
      current = merged(current, set);
    }
  }

  const MarkdownAttributes& at(int position) const {
    return m_sets[static_cast<size_t>(m_setAt[static_cast<size_t>(position)])];
  }
  int setIndexAt(int position) const { return m_setAt[static_cast<size_t>(position)]; }
  int length() const { return static_cast<int>(m_setAt.size()); }

  // Moves the storage out, so this must be the last call on the table.
  MarkdownStyledText take() { return MarkdownStyledText(std::move(m_sets), std::move(m_setAt)); }

 private:
  // Returns the index of `current` overlaid with `set`. The key packs the ordered pair, `current`
  // in the upper 32 bits and `set` in the lower, because overlaying 5 on 2 can differ from
  // overlaying 2 on 5. A heading line of 40 characters that all share one set is therefore merged
  // once and looked up 39 times.
  int merged(int current, int set) {
    const quint64 key = (static_cast<quint64>(current) << 32) | static_cast<quint32>(set);
    const auto found = m_merged.find(key);
    if (found != m_merged.end()) return found->second;
    // Works on a copy, since interning the result may reallocate the vector it came from.
    MarkdownAttributes result = m_sets[static_cast<size_t>(current)];
    result.add(m_sets[static_cast<size_t>(set)]);
    const int index = intern(std::move(result));
    m_merged.emplace(key, index);
    return index;
  }

  std::vector<MarkdownAttributes> m_sets;
  // Values are indices into `m_sets`. Merging grows only `m_sets`, so the reference `add` holds
  // into this vector stays valid.
  std::vector<int> m_setAt;
  std::unordered_map<quint64, int> m_merged;
};

// Drops vertical flags and falls back to left when no horizontal flag remains: right with top
// gives right, and vertical centre alone gives left.
Qt::Alignment paragraphHorizontalAlignment(Qt::Alignment alignment) {
  const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
  return horizontal ? horizontal : Qt::AlignLeft;
}

// The block format properties the styler owns; everything else of a block's format is left as it is.
QTextBlockFormat markdownBlockFormat(const MarkdownParagraphStyle& paragraph, std::optional<double> fixedLineHeight) {
  QTextBlockFormat format;
  format.setAlignment(paragraphHorizontalAlignment(paragraph.alignment));
  format.setTopMargin(paragraph.spacingBefore);
  format.setBottomMargin(paragraph.spacingAfter);
  format.setLeftMargin(paragraph.headIndent);
  // Cancels the left margin for the first line only. With a head indent of 14.3, the first line
  // starts at 0 and wrapped lines at 14.3.
  format.setTextIndent(-paragraph.headIndent);
  if (fixedLineHeight) {
    format.setLineHeight(*fixedLineHeight, QTextBlockFormat::FixedHeight);
  } else {
    format.setLineHeight(paragraph.lineSpacing, QTextBlockFormat::LineDistanceHeight);
  }
  return format;
}

// Compares just the properties that `markdownBlockFormat` sets. Comparing whole formats would
// report a difference for unrelated properties and cause an edit on each restyle.
bool markdownBlockFormatMatches(const QTextBlockFormat& current, const QTextBlockFormat& wanted) {
  return current.alignment() == wanted.alignment() && current.topMargin() == wanted.topMargin() &&
         current.bottomMargin() == wanted.bottomMargin() && current.leftMargin() == wanted.leftMargin() &&
         current.textIndent() == wanted.textIndent() && current.lineHeight() == wanted.lineHeight() &&
         current.lineHeightType() == wanted.lineHeightType();
}

}  // namespace

void MarkdownAttributes::add(const MarkdownAttributes& other) {
  if (other.font) font = other.font;
  if (other.color) color = other.color;
  if (other.kern) kern = other.kern;
  // A paragraph style is replaced whole, not field by field, so a set that names one must fill in
  // all the values it wants.
  if (other.paragraph) paragraph = other.paragraph;
}

QTextCharFormat MarkdownAttributes::charFormat() const {
  QTextCharFormat format;
  if (font) {
    QFont shown = *font;
    // Kerning is carried by the font, so a set with kerning but no font produces no letter spacing
    // here.
    if (kern) shown.setLetterSpacing(QFont::AbsoluteSpacing, *kern);
    // Copies all the font's properties, including ones still at their defaults, so the format
    // doesn't depend on which were set explicitly.
    format.setFont(shown, QTextCharFormat::FontPropertiesAll);
  }
  if (color) format.setForeground(*color);
  return format;
}

QFont MarkdownTextStyler::font(const MarkdownTextFontFamily& family, double pointSize, QFont::Weight weight,
                               bool italic) {
  using Design = TextFontCatalog::Design;
  auto systemFont = [&](Design design, QFont::Weight fontWeight) {
    return TextFontCatalog::font(TextFontCatalog::Face::system(design), pointSize, fontWeight, italic);
  };
  switch (family.kind) {
    case MarkdownTextFontFamily::Kind::system:
      return systemFont(Design::standard, weight);
    case MarkdownTextFontFamily::Kind::monospaced:
      return systemFont(Design::monospaced, weight);
    case MarkdownTextFontFamily::Kind::serif:
      return systemFont(Design::serif, weight);
    case MarkdownTextFontFamily::Kind::rounded:
      return systemFont(Design::rounded, weight);
    case MarkdownTextFontFamily::Kind::custom:
      break;
  }
  QString name = family.name;
  if (!QFontDatabase::hasFamily(name)) {
    // A face name such as "Caveat-Regular" names its family before the style suffix.
    const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
    // A `dash` of -1 (none) or 0 (leading) leaves no family name to try. The last dash is used, so
    // "My-Font-Bold" is looked up as "My-Font".
    if (dash <= 0 || !QFontDatabase::hasFamily(name.left(dash))) return systemFont(Design::standard, weight);
  }
  // The requested weight is deliberately not passed on; bold emphasis still sets its own weight on
  // the returned font in `style`.
  return TextFontCatalog::font(TextFontCatalog::Face::named(family.name), pointSize, QFont::Normal, italic);
}

// Must name a paragraph style, because `apply` dereferences it as the fallback for sets without
// one.
MarkdownAttributes MarkdownTextStyler::baseAttributes(const MarkdownTextEditorConfiguration& configuration) {
  const MarkdownTextEditorConfiguration& c = configuration;
  return {font(c.fontFamily, c.fontSize, c.isBold ? QFont::Bold : QFont::Normal, c.isItalic), c.foregroundColor,
          std::nullopt, MarkdownParagraphStyle{c.lineSpacing, c.paragraphSpacing, 0, 0, c.alignment}};
}

MarkdownAttributes MarkdownTextStyler::headingAttributes(int level,
                                                         const MarkdownTextEditorConfiguration& configuration) {
  const MarkdownTextEditorConfiguration& c = configuration;
  // The configured bold overrides the per-level weight. With a heading spacing of 10, the
  // paragraph gets 10 before and 3 after; line spacing is tightened by 2 but stops at 0, so 1
  // becomes 0.
  return {font(c.fontFamily, c.fontSize + headingSizeStep(level), c.isBold ? QFont::Bold : headingFontWeight(level),
               c.isItalic),
          c.foregroundColor, std::nullopt,
          MarkdownParagraphStyle{std::max(c.lineSpacing - 2, 0.0), std::max(c.headingParagraphSpacing * 0.3, 0.0),
                                 c.headingParagraphSpacing, 0, c.alignment}};
}

// Names only a colour, so a marker keeps the font beneath it and a heading's marker stays as large
// as the heading.
MarkdownAttributes MarkdownTextStyler::shownMarkerAttributes(const MarkdownTextEditorConfiguration& configuration) {
  return {std::nullopt, styledAlpha(configuration.foregroundColor, kMarkerAlpha), std::nullopt, std::nullopt};
}

// The characters stay in the text, so positions don't shift; a tiny font, slightly negative
// spacing and near-zero alpha collapse them. Naming no paragraph style keeps the line's own
// spacing.
MarkdownAttributes MarkdownTextStyler::hiddenMarkerAttributes(const MarkdownTextEditorConfiguration& configuration) {
  return {font(configuration.fontFamily, kHiddenMarkerPointSize, QFont::Normal, false),
          styledAlpha(configuration.foregroundColor, kHiddenMarkerAlpha), -0.1, std::nullopt};
}

MarkdownAttributes MarkdownTextStyler::thematicBreakAttributes(const MarkdownTextEditorConfiguration& configuration) {
  const MarkdownTextEditorConfiguration& c = configuration;
  return {font(c.fontFamily, c.fontSize * 0.85, QFont::Normal, false),
          styledAlpha(c.foregroundColor, kThematicBreakAlpha), 6.0,
          MarkdownParagraphStyle{0, c.paragraphSpacing, c.paragraphSpacing, 0, Qt::AlignHCenter}};
}

// The size is held to at least 1 point: 13 gives 4.16, while 3 would give 0.96 and becomes 1. For
// a block without text, `apply` derives the line height from the font of the set at its start.
MarkdownAttributes MarkdownTextStyler::blankLineAttributes(const MarkdownTextEditorConfiguration& configuration) {
  const MarkdownTextEditorConfiguration& c = configuration;
  return {font(c.fontFamily, std::max(c.fontSize * 0.32, 1.0), QFont::Normal, false), std::nullopt, std::nullopt,
          MarkdownParagraphStyle{0, 0, 0, 0, c.alignment}};
}

// Changes only the paragraph, leaving the font and colour beneath. At a font size of 13 wrapped
// lines are indented by 14.3, and a paragraph spacing of 10 shrinks to 4.
MarkdownAttributes MarkdownTextStyler::listParagraphAttributes(const MarkdownTextEditorConfiguration& configuration) {
  const MarkdownTextEditorConfiguration& c = configuration;
  return {std::nullopt, std::nullopt, std::nullopt,
          MarkdownParagraphStyle{c.lineSpacing, c.paragraphSpacing * 0.4, 0, c.fontSize * 1.1, c.alignment}};
}

MarkdownStyledText MarkdownTextStyler::style(const QString& text,
                                             const MarkdownTextEditorConfiguration& configuration) {
  if (text.isEmpty()) return {};
  const MarkdownTextEditorConfiguration& c = configuration;
  MarkdownStyleTable table(static_cast<int>(text.size()), baseAttributes(c));
  const int marker = table.intern(c.showsSyntaxMarkers ? shownMarkerAttributes(c) : hiddenMarkerAttributes(c));

  // Interned on first use, one slot per level. The index is `level - 1`, so runs must have levels
  // 1 to 3.
  int headingSets[3] = {-1, -1, -1};
  for (const MarkdownHeadingRun& run : MarkdownSourceScanner::headingRuns(text)) {
    int& set = headingSets[run.level - 1];
    if (set < 0) set = table.intern(headingAttributes(run.level, c));
    table.add(run.lineRange, set);
    // Added after the line, since the heading set also names a colour and font and would otherwise
    // cover the marker's look.
    table.add(run.markerRange, marker);
  }

  const int rule = table.intern(thematicBreakAttributes(c));
  const int blank = table.intern(blankLineAttributes(c));
  for (const MarkdownStructuralLineRun& run : MarkdownSourceScanner::structuralLineRuns(text)) {
    table.add(run.lineRange, run.kind == MarkdownStructuralLineRun::Kind::thematicBreak ? rule : blank);
  }

  const int listParagraph = table.intern(listParagraphAttributes(c));
  // Uses the dimmed look even when syntax markers are hidden, so list bullets stay readable.
  const int bullet = table.intern(shownMarkerAttributes(c));
  for (const MarkdownListItemRun& run : MarkdownSourceScanner::listItemRuns(text)) {
    table.add(run.lineRange, listParagraph);
    table.add(run.markerRange, bullet);
  }

  // Emphasis takes the font already in place at its start (so it keeps a heading's size) and adds the trait.
  std::unordered_map<quint64, int> emphasisSets;
  for (const MarkdownEmphasisRun& run : MarkdownSourceScanner::emphasisRuns(text)) {
    const bool bold = run.kind == MarkdownEmphasisRun::Kind::bold;
    // Read without clamping, unlike `add`, so the content must start inside the text. An italic
    // run starting where bold was already applied picks up the bold font and becomes both.
    const int under = table.setIndexAt(run.contentRange.location);
    // The lowest bit tells bold from italic: set 3 gives key 7 for bold and 6 for italic. Runs
    // over the same set share one converted font.
    const quint64 key = (static_cast<quint64>(under) << 1) | (bold ? 1u : 0u);
    auto found = emphasisSets.find(key);
    if (found == emphasisSets.end()) {
      const std::optional<QFont>& current = table.at(run.contentRange.location).font;
      // Copies the font before `intern` below, which may invalidate `current`.
      QFont converted =
          current ? *current : font(c.fontFamily, c.fontSize, c.isBold ? QFont::Bold : QFont::Normal, c.isItalic);
      if (bold) {
        converted.setWeight(QFont::Bold);
      } else {
        converted.setItalic(true);
      }
      found = emphasisSets.emplace(key, table.intern({converted, std::nullopt, std::nullopt, std::nullopt})).first;
    }
    table.add(run.contentRange, found->second);
    table.add(run.openingMarkerRange, marker);
    table.add(run.closingMarkerRange, marker);
  }
  return table.take();
}

void MarkdownTextStyler::apply(QTextDocument* document, const QString& text,
                               const MarkdownTextEditorConfiguration& configuration) {
  if (!document || text.isEmpty()) return;
  const MarkdownStyledText styled = style(text, configuration);
  const MarkdownAttributes base = baseAttributes(configuration);
  const int length = styled.size();

  // Character looks live in the block layouts, like a syntax highlighter's, so they never reach the undo stack.
  std::unordered_map<int, QTextCharFormat> charFormats;
  // Builds each set's format once per call. References into the map survive later insertions.
  auto charFormatOf = [&](int index) -> const QTextCharFormat& {
    auto found = charFormats.find(index);
    if (found == charFormats.end()) found = charFormats.emplace(index, styled.set(index).charFormat()).first;
    return found->second;
  };

  struct BlockChange {
    int position;
    QTextBlockFormat format;
  };
  std::vector<BlockChange> blockChanges;
  // The span of blocks with new character looks. One span, not one per block: the document lays out again from
  // each change to the end of the text, so separate notices would lay the tail out once per notice.
  int dirtyFrom = -1;
  int dirtyTo = -1;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    const int start = block.position();
    // A block's length counts its separator, which gets no format: a block at 10 with length 6
    // covers positions 10 to 14. The second bound keeps lookups inside the styled text.
    const int end = std::min(start + block.length() - 1, length);
    QList<QTextLayout::FormatRange> ranges;
    for (int position = start; position < end;) {
      const int index = styled.setIndexAt(position);
      int next = position + 1;
      while (next < end && styled.setIndexAt(next) == index) ++next;
      // Layout ranges count from the block's start, so position 12 in a block at 10 becomes 2.
      ranges.append({position - start, next - position, charFormatOf(index)});
      position = next;
    }
    // Blocks whose looks stay as they were (most of them, after a keystroke) keep their layout.
    QTextLayout* layout = block.layout();
    if (layout && layout->formats() != ranges) {
      layout->setFormats(ranges);
      // Blocks are visited in ascending order, so the first change fixes the start and the latest
      // one the end.
      if (dirtyFrom < 0) dirtyFrom = start;
      dirtyTo = start + block.length();
    }

    // A paragraph takes the look of its first character; an empty one that of its terminator, and its height from
    // that character's font, since it has no text to lay out.
    const MarkdownAttributes& first = start < length ? styled.at(start) : base;
    std::optional<double> fixedHeight;
    if (block.length() <= 1 && first.font) fixedHeight = QFontMetricsF(*first.font).height();
    const QTextBlockFormat wanted = markdownBlockFormat(first.paragraph.value_or(*base.paragraph), fixedHeight);
    if (!markdownBlockFormatMatches(block.blockFormat(), wanted)) blockChanges.push_back({start, wanted});
  }

  if (!blockChanges.empty()) {
    QTextCursor cursor(document);
    const bool joinsAnEdit = document->availableUndoSteps() > 0;
    const bool undoWasEnabled = document->isUndoRedoEnabled();
    // Joining makes one undo take back both the edit and the paragraph look it caused.
    if (joinsAnEdit) {
      cursor.joinPreviousEditBlock();
    } else {
      document->setUndoRedoEnabled(false);
      cursor.beginEditBlock();
    }
    for (const BlockChange& change : blockChanges) {
      // The positions collected earlier still hold, because changing block formats neither inserts
      // nor removes characters.
      cursor.setPosition(change.position);
      // Merging keeps block properties that the styler doesn't set; replacing the format would
      // drop them.
      cursor.mergeBlockFormat(change.format);
    }
    cursor.endEditBlock();
    // Recording comes back on only after the edit block has closed, so these changes leave no undo
    // step.
    if (!joinsAnEdit) document->setUndoRedoEnabled(undoWasEnabled);
  }
  // Setting formats on a layout doesn't notify the document, so without this the new looks
  // wouldn't be laid out. A span from 10 to 25 is reported as 15 characters from 10.
  if (dirtyFrom >= 0) document->markContentsDirty(dirtyFrom, dirtyTo - dirtyFrom);
}

}  // namespace vorn::VornFoundation
