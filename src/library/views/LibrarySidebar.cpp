/*
 * Builds the scrolling column of section rows and keeps each row's count and selected state
 * current. A click writes the row's section through the selection binding and then runs refresh(),
 * which also ends the constructor and setLibrary(). There the selection is read back, each row's
 * section is matched against the whole item list, and the result goes to the row through
 * setState(). Rows paint what they were last given plus their own hover fade, so a selection
 * changed elsewhere shows only after another refresh().
 */
#include "library/views/LibrarySidebar.h"

#include "design/foundation/ControlConventions.h"
#include "design/foundation/EasedValue.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "library/views/LibraryScreenChrome.h"

#include <QEnterEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace vorn {

namespace {

using Weight = VornTypography::Weight;
using Style = VornTypography::TextStyle;

// "LIBRARY" above the user's sections, "VORN ASSETS" above the presets.
class LibrarySidebarHeading : public QWidget {
 public:
  LibrarySidebarHeading(const QString& title, QWidget* parent) : QWidget(parent), m_title(title.toUpper()) {
    QFont font = LibraryChrome::font(10, Weight::semibold, Style::caption2);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    setFont(font);
    // The extra 10 equals the 6 above and 4 below that paintEvent takes off, which leaves the text
    // exactly one line height.
    setFixedHeight(QFontMetrics(font).height() + 10);
    setAccessibleName(m_title);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(Palette::textTertiary());
    painter.drawText(rect().adjusted(10, 6, -10, -4), Qt::AlignLeft | Qt::AlignVCenter, m_title);
  }

 private:
  QString m_title;
};

class LibrarySidebarDivider : public QWidget {
 public:
  explicit LibrarySidebarDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(17); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The half-unit line starts 8 down in a height of 17, so the gaps above and below are nearly
    // equal.
    painter.fillRect(QRectF(0, 8, width(), 0.5), Palette::borderSoft());
  }
};

}  // namespace

LibrarySidebarRow::LibrarySidebarRow(LibrarySection section, QString symbol, QString title, QWidget* parent)
    : QAbstractButton(parent),
      m_section(section),
      m_symbol(std::move(symbol)),
      m_title(std::move(title)),
      m_hoverFill(new VornFoundation::EasedValue(this, 0.0)) {
  VornFoundation::installAccessibilityFactory();
  setFixedHeight(kHeight);
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  // The name carries the section's id, so the favorites row is
  // "library.sidebar.section.favorites"; changing id() renames the row too.
  setObjectName(QStringLiteral("library.sidebar.section.") + m_section.id());
  setAccessibleName(QStringLiteral("Library section: ") + m_title);
}

QString LibrarySidebarRow::accessibilityValue() const {
  return QStringLiteral("%1, %2 item%3")
      .arg(m_isSelected ? QStringLiteral("Selected") : QStringLiteral("Not selected"))
      .arg(m_count)
      .arg(m_count == 1 ? QString() : QStringLiteral("s"));
}

void LibrarySidebarRow::setState(int count, bool selected) {
  // refresh() calls this for each row, so unchanged rows leave here without a repaint.
  if (m_count == count && m_isSelected == selected) return;
  m_count = count;
  m_isSelected = selected;
  update();
}

void LibrarySidebarRow::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  m_isHovered = true;
  // The fade runs on a selected row as well, though paintEvent hides it there. A row that loses
  // its selection under the pointer therefore shows the hover fill at once.
  m_hoverFill->animateTo(1.0, VornFoundation::effectsScaledMilliseconds(0.12));
}

void LibrarySidebarRow::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  m_isHovered = false;
  m_hoverFill->animateTo(0.0, VornFoundation::effectsScaledMilliseconds(0.12));
}

void LibrarySidebarRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  // The selected fill alone marks the current section; hovering it adds nothing.
  if (m_isSelected) {
    LibraryChrome::roundedRect(painter, box, 6, Palette::tintBlue());
  } else if (m_hoverFill->number() > 0) {
    LibraryChrome::roundedRect(painter, box, 6, Palette::withOpacity(Palette::surfaceRaised(), m_hoverFill->number()));
  }
  const QColor titleColor = m_isSelected ? Palette::paper() : Palette::textSecondary();
  // The symbol is centred in a 16-wide column after the inset of 10, hence x = 18.
  VornIcon(m_symbol, 12, titleColor).paint(painter, QPointF(10 + 8, box.center().y()));
  // Right edge of the free space, moved left once the count is placed. In a row 200 wide with a
  // count 12 wide, the digits span 178 to 190 and the title must end at 170.
  double right = box.width() - 10;
  // An empty section shows no number, and its title gets that room.
  if (m_count >= 1) {
    painter.setFont(LibraryChrome::font(10, Weight::medium, Style::caption2));
    const QString digits = QString::number(m_count);
    const double countWidth = QFontMetricsF(painter.font()).horizontalAdvance(digits);
    painter.setPen(m_isSelected ? Palette::withOpacity(Palette::paper(), 0.8) : Palette::textTertiary());
    painter.drawText(QRectF(right - countWidth, 0, countWidth, box.height()), Qt::AlignRight | Qt::AlignVCenter,
                     digits);
    right -= countWidth + 8;
  }
  painter.setFont(LibraryChrome::font(12, m_isSelected ? Weight::semibold : Weight::regular, Style::callout));
  painter.setPen(titleColor);
  // Starts after inset, symbol column and gap, at 34. With the title ending at 170 it is 136 wide;
  // the lower bound of 0 keeps a very narrow row from giving a negative width.
  const QRectF titleArea(10 + 16 + 8, 0, std::max(0.0, right - (10 + 16 + 8)), box.height());
  painter.drawText(titleArea, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(painter.font()).elidedText(m_title, Qt::ElideRight, titleArea.width()));
}

LibrarySidebar::LibrarySidebar(Options options, QWidget* parent) : QScrollArea(parent), m_options(std::move(options)) {
  setObjectName(QStringLiteral("library.sidebar"));
  setAccessibleName(QStringLiteral("Library sections"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The column follows the viewport's width. With both scroll bars hidden, the wheel can still
  // scroll a column taller than the view.
  setWidgetResizable(true);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);

  auto* column = new QWidget;
  column->setAutoFillBackground(false);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 8, 0);
  layout->setSpacing(2);
  using Kind = LibraryItem::Kind;
  struct SidebarRowEntry {
    LibrarySection section;
    const char* symbol;
    const char* title;
  };
  const SidebarRowEntry own[] = {
      {LibrarySection::all(), "square.grid.2x2", "All"},
      {LibrarySection::favorites(), "heart", "Favorites"},
      {LibrarySection::ofKind(Kind::image), "photo", "Images"},
      {LibrarySection::ofKind(Kind::video), "film", "Video"},
      {LibrarySection::ofKind(Kind::audio), "waveform", "Audio"},
      {LibrarySection::ofKind(Kind::music), "music.note", "Music"},
      {LibrarySection::ofKind(Kind::text), "text.alignleft", "Text"},
  };
  const SidebarRowEntry presets[] = {
      {LibrarySection::preset(Kind::audio), "speaker.wave.2", "SFX & Voice"},
      {LibrarySection::preset(Kind::music), "music.quarternote.3", "Music"},
      {LibrarySection::preset(Kind::video), "film", "Video"},
  };
  // Generic because the two arrays differ in length and each is passed as its own array type. Rows
  // join m_rows in display order.
  auto addRows = [&](const auto& entries) {
    for (const SidebarRowEntry& entry : entries) {
      auto* row =
          new LibrarySidebarRow(entry.section, QString::fromLatin1(entry.symbol), QString::fromUtf8(entry.title), column);
      // The section is captured by value, since the entry arrays end with the constructor. The
      // binding is written before refresh(), which reads the selection back from it.
      connect(row, &QAbstractButton::clicked, this, [this, section = entry.section] {
        m_options.selection.set(section);
        refresh();
      });
      m_rows.append(row);
      layout->addWidget(row);
    }
  };
  layout->addWidget(new LibrarySidebarHeading(QStringLiteral("Library"), column));
  addRows(own);
  layout->addWidget(new LibrarySidebarDivider(column));
  layout->addWidget(new LibrarySidebarHeading(QStringLiteral("Vorn Assets"), column));
  addRows(presets);
  // Takes up spare height so that the rows stay together at the top.
  layout->addStretch(1);
  setWidget(column);
  // The scroll area fills the widget it takes; the screen's backdrop shows through instead.
  column->setAutoFillBackground(false);
  refresh();
}

// Items and favourites are replaced together before the one recount, so no count mixes a new list
// with old favourites.
void LibrarySidebar::setLibrary(QList<LibraryItem> items, QSet<QUuid> favoriteIDs) {
  m_options.items = std::move(items);
  m_options.favoriteIDs = std::move(favoriteIDs);
  refresh();
}

// Recounts from scratch, with one pass over the items for each row. An item may count in several
// rows: a favourite image of the user's own adds one to All, Favorites and Images, while a
// favourite audio preset adds one to Favorites and SFX & Voice.
void LibrarySidebar::refresh() {
  const LibrarySection selected = m_options.selection.get();
  for (LibrarySidebarRow* row : m_rows) {
    int count = 0;
    for (const LibraryItem& item : m_options.items) {
      if (row->section().matches(item, m_options.favoriteIDs)) ++count;
    }
    row->setState(count, row->section() == selected);
  }
}

// Returns null for a section that has no row, such as the image presets. The row stays owned by
// the sidebar's column.
LibrarySidebarRow* LibrarySidebar::rowFor(const LibrarySection& section) const {
  for (LibrarySidebarRow* row : m_rows) {
    if (row->section() == section) return row;
  }
  return nullptr;
}

}  // namespace vorn
