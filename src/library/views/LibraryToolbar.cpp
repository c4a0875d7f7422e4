/*
 * Builds the Library's top bar and ties its search field, layout switch and Add menu to state
 * reached through bindings. User changes to the search or layout write the binding first, then go
 * through changed(), which redraws the controls in refresh() and afterwards notifies the owner.
 * The menu's open state is the toolbar's own and is shared with the popup: setAddMenuShown()
 * changes it from this side, the popup's binding from the other. Menu entries are built anew by
 * buildAddMenu() and run their callback through chooseEntry(), after the menu is told to close.
 */
#include "library/views/LibraryToolbar.h"

#include "design/controls/Badge.h"
#include "design/foundation/EasedValue.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/overlay/Popup.h"
#include "design/tokens/Palette.h"
#include "library/views/LibraryScreenChrome.h"
#include "library/views/LibraryViewParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace vorn {

namespace {

using Weight = VornTypography::Weight;
using Style = VornTypography::TextStyle;

QFont toolbarLabelFont() { return LibraryChrome::font(12, Weight::medium, Style::callout); }
QFont toolbarBodyFont() { return LibraryChrome::font(12, Weight::regular, Style::callout); }
// LibraryToolbarButton::paintEvent uses the small size beside a centred title, and the body size
// for symbol-only and leading-aligned buttons.
constexpr double kSmallSymbol = 11;
constexpr double kBodySymbol = 12;

// The search field's fill, outline and magnifying glass lie behind its line edit.
class LibrarySearchBox : public QWidget {
 public:
  explicit LibrarySearchBox(QWidget* parent) : QWidget(parent) {
    setFixedHeight(28);
    setMaximumWidth(320);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    LibraryChrome::roundedRect(painter, rect(), 6, Palette::surfaceRaised(), Palette::borderSoft());
    VornIcon(QStringLiteral("magnifyingglass"), kSmallSymbol, Palette::textTertiary())
        .paint(painter, QPointF(10 + 6, height() / 2.0));
  }
};

class LibraryAddMenu : public QWidget {
 public:
  explicit LibraryAddMenu(QWidget* parent = nullptr) : QWidget(parent) {
    setObjectName(QStringLiteral("library.toolbar.add.menu"));
    setAccessibleName(QStringLiteral("Library add menu"));
    setFixedWidth(200);
  }
};

class LibraryMenuDivider : public QWidget {
 public:
  explicit LibraryMenuDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The line fills the upper half of a widget one unit high.
    painter.fillRect(QRectF(0, 0, width(), 0.5), Palette::borderSoft());
  }
};

}  // namespace

// Both colours start transparent, and the first setLook() animates them from there.
LibraryToolbarButton::LibraryToolbarButton(QWidget* parent)
    : QAbstractButton(parent),
      m_fill(new VornFoundation::EasedValue(this, QColor(Qt::transparent))),
      m_content(new VornFoundation::EasedValue(this, QColor(Qt::transparent))) {
  VornFoundation::installAccessibilityFactory();
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
}

// Only fill and content colour ease to their new values; symbol, title, outline and measures
// switch at once. The font is reset on each call according to whether there is a title, so a
// caller that wants another font must set it afterwards. The size hint depends on the look and the
// font, hence updateGeometry().
void LibraryToolbarButton::setLook(Look look) {
  m_look = std::move(look);
  const int milliseconds = VornFoundation::effectsScaledMilliseconds(0.12);
  m_fill->animateTo(m_look.fill, milliseconds);
  m_content->animateTo(m_look.content, milliseconds);
  setFont(m_look.title.isEmpty() ? toolbarBodyFont() : toolbarLabelFont());
  updateGeometry();
  update();
}

void LibraryToolbarButton::setAccessibilityValue(QString value, bool selected) {
  m_value = std::move(value);
  m_selected = selected;
  update();
}

// Adds symbol, gap, title and padding on both sides, and rounds up so that a fractional width is
// not cut. A symbolFrame of 16, spacing 8, a title 70.2 wide and padding 10 give 114.2, so 115.
// The gap counts only when symbol and title are both present.
QSize LibraryToolbarButton::sizeHint() const {
  const double symbolWidth =
      m_look.symbol.isEmpty() ? 0
                              : (m_look.symbolFrame > 0 ? m_look.symbolFrame : VornIcon::boxSize(kSmallSymbol).width());
  const double titleWidth = m_look.title.isEmpty() ? 0 : QFontMetricsF(font()).horizontalAdvance(m_look.title);
  const double gap = symbolWidth > 0 && titleWidth > 0 ? m_look.spacing : 0;
  return QSize(int(std::ceil(symbolWidth + gap + titleWidth + 2 * m_look.padding)), 26);
}

void LibraryToolbarButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Painting reads the eased colours and not those in m_look, which already hold the end of the
  // fade.
  const QColor content = m_content->value().value<QColor>();
  LibraryChrome::roundedRect(painter, rect(), m_look.radius, m_fill->value().value<QColor>(), m_look.outline);
  const double symbolSize = m_look.title.isEmpty() || m_look.leadingAligned ? kBodySymbol : kSmallSymbol;
  const double symbolWidth =
      m_look.symbol.isEmpty() ? 0
                              : (m_look.symbolFrame > 0 ? m_look.symbolFrame : VornIcon::boxSize(symbolSize).width());
  const double titleWidth = m_look.title.isEmpty() ? 0 : QFontMetricsF(font()).horizontalAdvance(m_look.title);
  const double gap = symbolWidth > 0 && titleWidth > 0 ? m_look.spacing : 0;
  const double contentWidth = symbolWidth + gap + titleWidth;
  // Centred content splits the spare width: 60 of content in a button 100 wide starts at 20.
  // Leading-aligned content starts at the padding, whatever the width.
  double x = m_look.leadingAligned ? m_look.padding : (width() - contentWidth) / 2;
  const double middle = height() / 2.0;
  if (!m_look.symbol.isEmpty()) {
    // The symbol is centred within its frame, so menu titles start at the same x even when their
    // symbols differ in width.
    VornIcon(m_look.symbol, symbolSize, content).paint(painter, QPointF(x + symbolWidth / 2, middle));
    x += symbolWidth + gap;
  }
  if (!m_look.title.isEmpty()) {
    painter.setPen(content);
    // The extra unit of width gives the last letter room when the measured width is rounded.
    painter.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_look.title);
  }
}

// Takes a function and not a fixed text, so the value can follow the layout mode without being
// pushed in.
LibraryLayoutSwitch::LibraryLayoutSwitch(std::function<QString()> value, QWidget* parent)
    : QWidget(parent), m_value(std::move(value)) {
  VornFoundation::installAccessibilityFactory();
  setObjectName(QStringLiteral("library.toolbar.layout"));
  setAccessibleName(QStringLiteral("Library layout"));
}

void LibraryLayoutSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  LibraryChrome::roundedRect(painter, rect(), 7, Palette::surfaceRaised(), Palette::borderSoft());
}

LibraryToolbar::LibraryToolbar(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options)) {
  setObjectName(QStringLiteral("library.toolbar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);

  m_back = new LibraryToolbarButton(this);
  // The look is filled by position: symbol, title, content colour, fill, outline. Reordering the
  // fields of Look would change what these values mean.
  m_back->setLook({QStringLiteral("arrow.left"), QStringLiteral("Back"), Palette::textSecondary(),
                   Palette::surfaceRaised(), Palette::borderSoft()});
  m_back->setMinimumHeight(26);
  VornFoundation::setAccessibility(m_back, QStringLiteral("library.toolbar.back"), QStringLiteral("Back to projects"));
  connect(m_back, &QAbstractButton::clicked, this, [this] {
    if (m_options.onBack) m_options.onBack();
  });
  row->addWidget(m_back);

  auto* title = new QLabel(m_options.title, this);
  title->setObjectName(QStringLiteral("library.toolbar.title"));
  title->setFont(LibraryChrome::font(15, Weight::semibold, Style::headline));
  QPalette titleColours = title->palette();
  titleColours.setColor(QPalette::WindowText, Palette::textPrimary());
  title->setPalette(titleColours);
  row->addWidget(title);
  row->addWidget(new VornFoundation::Badge({QStringLiteral("Experimental"), VornFoundation::BadgeStyle::accent}, this));
  // This stretch and the search box, which also has a stretch factor of 1, compete for the spare
  // width; the box stays between 160 and 320.
  row->addStretch(1);

  auto* search = new LibrarySearchBox(this);
  search->setMinimumWidth(160);
  auto* searchRow = new QHBoxLayout(search);
  // The left margin of 28 is the inset of 10, the 12 kept for the magnifying glass and a gap of 6,
  // so typed text never runs over the painted symbol.
  searchRow->setContentsMargins(10 + 12 + 6, 0, 10, 0);
  searchRow->setSpacing(6);
  m_searchField = new QLineEdit(search);
  m_searchField->setFrame(false);
  m_searchField->setPlaceholderText(QStringLiteral("Search Library"));
  m_searchField->setFont(toolbarBodyFont());
  QPalette fieldColours = m_searchField->palette();
  fieldColours.setColor(QPalette::Base, Qt::transparent);
  fieldColours.setColor(QPalette::Text, Palette::textPrimary());
  fieldColours.setColor(QPalette::PlaceholderText, Palette::textTertiary());
  m_searchField->setPalette(fieldColours);
  VornFoundation::setAccessibility(m_searchField, QStringLiteral("library.toolbar.search"),
                                   QStringLiteral("Search Library"));
  // textEdited stays silent when refresh() calls setText(), so a text coming from the binding is
  // not written back or reported as a change.
  connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString& text) {
    m_options.search.set(text);
    changed();
  });
  searchRow->addWidget(m_searchField, 1);
  m_clear = new LibraryGlyphButton(QSize(16, 16), search);
  m_clear->setLook(
      {QStringLiteral("xmark.circle.fill"), kSmallSymbol, Palette::textTertiary(), Qt::transparent, Qt::transparent});
  m_clear->describe(QStringLiteral("library.toolbar.clearSearch"), QStringLiteral("Clear Library search"));
  // Only the binding is emptied here. refresh(), reached through changed(), then clears the field
  // and hides this button.
  connect(m_clear, &QAbstractButton::clicked, this, [this] {
    m_options.search.set(QString());
    changed();
  });
  searchRow->addWidget(m_clear);
  row->addWidget(search, 1);

  m_switch = new LibraryLayoutSwitch(
      [this] {
        return m_options.layoutMode.get() == LibraryLayoutMode::list ? QStringLiteral("List") : QStringLiteral("Grid");
      },
      this);
  auto* segments = new QHBoxLayout(m_switch);
  // With the margin of 2 all round, two segments of 30 by 22 make a switch 64 wide and 26 high.
  segments->setContentsMargins(2, 2, 2, 2);
  segments->setSpacing(0);
  // Creates a segment without a look; refresh() supplies it, because colours and selected state
  // depend on the current mode. The mode is captured by value for use after the constructor ends.
  auto makeSegment = [&](LibraryLayoutMode mode, const QString& symbol) {
    auto* segment = new LibraryToolbarButton(m_switch);
    segment->setFixedSize(30, 22);
    // The grid symbol names the grid segment; any other is the list's.
    const bool isGrid = symbol == QStringLiteral("square.grid.2x2");
    VornFoundation::setAccessibility(
        segment, isGrid ? QStringLiteral("library.toolbar.layout.grid") : QStringLiteral("library.toolbar.layout.list"),
        isGrid ? QStringLiteral("Grid view") : QStringLiteral("List view"));
    connect(segment, &QAbstractButton::clicked, this, [this, mode] {
      // There is no test for the mode already in use, so clicking the selected segment also writes
      // the binding and calls onChange.
      m_options.layoutMode.set(mode);
      changed();
    });
    segments->addWidget(segment);
    return segment;
  };
  m_grid = makeSegment(LibraryLayoutMode::grid, QStringLiteral("square.grid.2x2"));
  m_list = makeSegment(LibraryLayoutMode::list, QStringLiteral("list.bullet"));
  row->addWidget(m_switch);

  m_add = new LibraryToolbarButton(this);
  LibraryToolbarButton::Look addLook{QStringLiteral("plus"), QStringLiteral("Add"), Palette::paper(),
                                     Palette::tintBlue()};
  addLook.spacing = 4;
  m_add->setLook(addLook);
  m_add->setFixedHeight(28);
  VornFoundation::setAccessibility(m_add, QStringLiteral("library.toolbar.add"), QStringLiteral("Add to Library"));
  connect(m_add, &QAbstractButton::clicked, this, [this] { setAddMenuShown(!m_showAddMenu); });
  row->addWidget(m_add);

  VornFoundation::PopupOptions popup;
  // The popup reads and writes m_showAddMenu through this pair. The setter updates the button but
  // does not call m_popup->refresh(), since here the change comes from the popup itself.
  popup.isPresented = VornFoundation::Binding<bool>([this] { return m_showAddMenu; },
                                                    [this](const bool& shown) {
                                                      // The portal closed it: outside click, Escape, another popup.
                                                      if (m_showAddMenu == shown) return;
                                                      m_showAddMenu = shown;
                                                      refresh();
                                                    });
  popup.alignment = Qt::AlignRight | Qt::AlignTop;
  popup.popupOffset = QSizeF(0, 32);
  popup.keepsAnchorInteractive = false;
  popup.presentsOnAnchorHover = false;
  // The popup may ask for content through a guarded pointer: if the toolbar is already gone, it
  // gets an empty widget instead of a call on a destroyed object.
  popup.content = [self = QPointer<LibraryToolbar>(this)]() -> QWidget* {
    return self ? self->buildAddMenu() : new QWidget;
  };
  m_popup = VornFoundation::Popup::attach(m_add, std::move(popup));
  // Must come after all controls exist, since refresh() uses the search field, both segments, the
  // switch and the Add button without null checks.
  refresh();
}

LibraryToolbar::~LibraryToolbar() = default;

// The flag changes before m_popup->refresh(), so the popup reads the new state through its
// binding. The early return makes a repeated request harmless, such as closing a menu that is
// already closed. Needs m_popup, so it may run only after the constructor has attached it.
void LibraryToolbar::setAddMenuShown(bool shown) {
  if (m_showAddMenu == shown) return;
  m_showAddMenu = shown;
  refresh();
  m_popup->refresh();
}

// Brings the controls in line with the bindings and the menu flag without calling onChange. The
// owner can therefore call it after changing the search or layout itself.
void LibraryToolbar::refresh() {
  const QString search = m_options.search.get();
  // setText() moves the cursor to the end, so calling it with the same text would disturb someone
  // typing in the middle of a word.
  if (m_searchField->text() != search) m_searchField->setText(search);
  m_clear->setVisible(!search.isEmpty());
  const LibraryLayoutMode mode = m_options.layoutMode.get();
  for (LibraryToolbarButton* segment : {m_grid, m_list}) {
    // True when both comparisons agree. In list mode the list segment gives false == false and is
    // selected, while the grid segment gives true == false and is not.
    const bool selected = (segment == m_grid) == (mode == LibraryLayoutMode::grid);
    LibraryToolbarButton::Look look;
    look.symbol = segment == m_grid ? QStringLiteral("square.grid.2x2") : QStringLiteral("list.bullet");
    look.content = selected ? Palette::paper() : Palette::textSecondary();
    look.fill = selected ? Palette::tintBlue() : QColor(Qt::transparent);
    look.radius = 5;
    // The segment has a fixed size, so its symbol needs no padding and is simply centred.
    look.padding = 0;
    segment->setLook(look);
    segment->setAccessibilityValue(selected ? QStringLiteral("Selected") : QStringLiteral("Not selected"), selected);
  }
  m_add->setAccessibilityValue(m_showAddMenu ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
  m_switch->update();
}

// Controls are refreshed before onChange runs, so the owner's handler finds them already showing
// the new state.
void LibraryToolbar::changed() {
  refresh();
  if (m_options.onChange) m_options.onChange();
}

void LibraryToolbar::chooseEntry(const std::function<void()>& action) {
  // The menu is gone before the entry's action runs, so a dialog the action opens never sits under it.
  setAddMenuShown(false);
  // A callback left empty in the options makes the entry close the menu and do nothing else.
  if (action) action();
}

// Returns a new menu without a parent, so the receiver must take ownership. Its entries call back
// into this toolbar; with it as their connection context, the connections end if it is destroyed.
QWidget* LibraryToolbar::buildAddMenu() {
  auto* menu = new LibraryAddMenu;
  auto* column = new QVBoxLayout(menu);
  // Margins of 4 above and below, two entries of 30 and a divider of 1 make the menu 69 high.
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(0);
  auto addEntry = [&](const QString& symbol, const QString& title, bool isImport) {
    auto* entry = new LibraryToolbarButton(menu);
    LibraryToolbarButton::Look look{symbol, title, Palette::textPrimary()};
    look.symbolFrame = 16;
    look.spacing = 8;
    look.leadingAligned = true;
    entry->setLook(look);
    // Must follow setLook(), which gives a titled button the medium label font.
    entry->setFont(toolbarBodyFont());
    entry->setFixedHeight(30);
    VornFoundation::setAccessibility(entry,
                                     title.startsWith(QStringLiteral("Import"))
                                         ? QStringLiteral("library.toolbar.add.import")
                                         : QStringLiteral("library.toolbar.add.textSnippet"),
                                     QString(title).remove(QChar(0x2026)));
    connect(entry, &QAbstractButton::clicked, this, [this, isImport] {
      // Copied: closing the menu may take the entry that runs this with it.
      const std::function<void()> run = isImport ? m_options.onImportFromDisk : m_options.onNewTextSnippet;
      chooseEntry(run);
    });
    column->addWidget(entry);
  };
  addEntry(QStringLiteral("square.and.arrow.down"), QStringLiteral("Import from disk\u2026"), true);
  column->addWidget(new LibraryMenuDivider(menu));
  addEntry(QStringLiteral("text.badge.plus"), QStringLiteral("New text snippet\u2026"), false);
  return menu;
}

}  // namespace vorn
