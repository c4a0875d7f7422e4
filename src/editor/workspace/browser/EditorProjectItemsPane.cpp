/*
 * Runs the media browser pane: tabs, search, filter and sort controls above a list that builds
 * widgets just for the entries near the screen. Signals from the editor, canvas and library queue
 * one shared refresh, while the pane's own controls refresh at once. A refresh updates the
 * controls, then refreshList works out entries, each a height and a function that makes its
 * widget, and placeListWidgets calls those functions for the range in reach. Widgets are kept by
 * string key in m_listWidgets, so a row is updated in place and not rebuilt. Clicks on rows and
 * headers come back as actions on EditorState and CanvasState, whose signals lead to the next
 * refresh.
 */
#include "editor/workspace/browser/EditorProjectItemsPane.h"

#include "canvas/cards/ImageThumbnailCache.h"
#include "canvas/cards/VideoThumbnailExtractor.h"
#include "design/SymbolImage.h"
#include "design/controls/ActivityRing.h"
#include "design/controls/GlyphButton.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/DarkLook.h"
#include "design/inputs/SearchField.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/CanvasState.h"
#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "editor/workspace/browser/CanvasMediaSectionHeader.h"
#include "editor/workspace/browser/EditorLibraryItemRow.h"
#include "editor/workspace/browser/EditorProjectItemRow.h"
#include "editor/workspace/browser/MediaBrowserDrag.h"
#include "library/service/LibraryService.h"
#include "platform/MainThread.h"
#include "platform/MediaFileWatch.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <chrono>
#include <utility>

namespace vorn {

namespace {

constexpr std::chrono::milliseconds kAddedToCanvasToastTime{4000};
constexpr int kPaneHeaderHeight = 38;
// Where a row's separator starts from the left; rows inside a group add 8 to it.
constexpr double kListRowIndent = 68;
// The list's top and bottom margin.
constexpr int kListMargin = 4;

const VornTypography::Role kPaneHeaderTitleRole{
    VornTypography::Family::system,         14,    VornTypography::Weight::semibold,
    VornTypography::TextStyle::subheadline, false, false};
const VornTypography::Role kPaneCountRole{VornTypography::Family::technical,   10,    VornTypography::Weight::regular,
                                          VornTypography::TextStyle::caption2, false, true};
const VornTypography::Role kPaneTabTitleRole{VornTypography::Family::system,     11,    VornTypography::Weight::medium,
                                             VornTypography::TextStyle::caption, false, false};
const VornTypography::Role kPaneSegmentChosenRole{
    VornTypography::Family::system,      10,    VornTypography::Weight::semibold,
    VornTypography::TextStyle::caption2, false, false};
const VornTypography::Role kPaneSegmentRole{VornTypography::Family::system,      10,    VornTypography::Weight::medium,
                                            VornTypography::TextStyle::caption2, false, false};
const VornTypography::Role kEmptyTitleRole{
    VornTypography::Family::system,         13,    VornTypography::Weight::medium,
    VornTypography::TextStyle::subheadline, false, false};
const VornTypography::Role kEmptyMessageRole{VornTypography::Family::system,     11,    VornTypography::Weight::regular,
                                             VornTypography::TextStyle::caption, false, false};

// A symbol, a title and a message, centred in the list area.
class MediaBrowserEmptyStateView : public QWidget {
 public:
  MediaBrowserEmptyStateView(QString symbol, QString title, QString message, QWidget* parent)
      : QWidget(parent), m_symbol(std::move(symbol)), m_title(std::move(title)), m_message(std::move(message)) {
    // The text is painted and not held in labels, so the name and description are what a screen
    // reader gets.
    setAccessibleName(m_title);
    setAccessibleDescription(m_message);
    setMinimumHeight(160);
  }
  const QString& title() const { return m_title; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(16, 16, -16, -16);
    const QFont titleFont = kEmptyTitleRole.font();
    const QFont messageFont = kEmptyMessageRole.font();
    const double symbolSide = 22;
    // The message is measured wrapped to the available width, in a rectangle tall enough not to
    // limit it, because its height decides where the whole block starts.
    const QRectF messageBounds =
        QFontMetricsF(messageFont).boundingRect(QRectF(0, 0, area.width(), 1000), Qt::TextWordWrap, m_message);
    const double titleHeight = QFontMetricsF(titleFont).height();
    // Symbol, title and message are centred as one block. In a view 160 high, with a title 16 high
    // and a message 28 high, the total is 22 + 8 + 16 + 8 + 28 = 82 and drawing starts at 80 - 41
    // = 39.
    const double total = symbolSide + 8 + titleHeight + 8 + messageBounds.height();
    double y = area.center().y() - total / 2;
    SymbolImage::draw(painter, m_symbol, QRectF(area.center().x() - symbolSide / 2, y, symbolSide, symbolSide),
                      Palette::textTertiary());
    y += symbolSide + 8;
    painter.setFont(titleFont);
    painter.setPen(Palette::textPrimary());
    painter.drawText(QRectF(area.x(), y, area.width(), titleHeight), Qt::AlignCenter, m_title);
    y += titleHeight + 8;
    painter.setFont(messageFont);
    painter.setPen(Palette::textTertiary());
    // Two pixels over the measured height keep rounding from cutting off the last line.
    painter.drawText(QRectF(area.x(), y, area.width(), messageBounds.height() + 2),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_message);
  }

 private:
  QString m_symbol;
  QString m_title;
  QString m_message;
};

// Returns a line one pixel high that belongs to the parent. Its colour comes from the palette, so
// it shows only with autoFillBackground on.
QWidget* mediaPaneHairline(double opacity, QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  line->setAttribute(Qt::WA_TransparentForMouseEvents);
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, Palette::withOpacity(Palette::border(), opacity));
  line->setPalette(palette);
  return line;
}

// The editor's cache, or the process's one for a pane shown without an editor that has one.
ImageThumbnailCache& paneImageThumbnails(const EditorState* editor) {
  return ImageThumbnailCache::orShared(editor ? editor->imageThumbnails() : nullptr);
}

}  // namespace

// ---- Chrome controls ------------------------------------------------------------------------------------

class EditorProjectItemsPane::HeaderRow : public QWidget {
 public:
  explicit HeaderRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("editor.projectItems.header"));
    setFixedHeight(kPaneHeaderHeight);
  }
  // The count is painted, so the accessible name has to be renewed together with it.
  void setCount(qint64 count) {
    m_count = count;
    setAccessibleName(QStringLiteral("Project Media, ") + QString::number(count) + QStringLiteral(" items"));
    update();
  }
  qint64 count() const { return m_count; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::background());
    const QFont titleFont = kPaneHeaderTitleRole.font();
    const QString title = QStringLiteral("Project Media");
    painter.setFont(titleFont);
    painter.setPen(Palette::textPrimary());
    const double titleWidth = QFontMetricsF(titleFont).horizontalAdvance(title);
    painter.drawText(QRectF(12, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.setFont(kPaneCountRole.font());
    painter.setPen(Palette::textTertiary());
    // The count starts 8 pixels after the measured end of the title, so it follows the title's
    // real width in the current font.
    painter.drawText(QRectF(12 + titleWidth + 8, 0, 80, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::number(m_count));
  }

 private:
  qint64 m_count = 0;
};

// A tab that paints its symbol, title and item count. It is not checkable: a click asks the pane
// to change tabs, and the selected look comes back through setState during refreshChrome, so the
// button cannot disagree with the pane.
class EditorProjectItemsPane::TabButton : public QAbstractButton {
 public:
  TabButton(EditorProjectBrowserTab tab, QWidget* parent) : QAbstractButton(parent), m_tab(tab) {
    setObjectName(QStringLiteral("editor.mediaBrowser.tab.") + browserRawValue(tab));
    setAccessibleName(browserTabTitle(tab));
    setFocusPolicy(Qt::TabFocus);
    setCheckable(false);
    setMinimumHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  EditorProjectBrowserTab tab() const { return m_tab; }
  void setState(bool selected, qint64 count) {
    m_selected = selected;
    m_count = count;
    // The selected look is just colour and an underline, so the state is put into words here for a
    // screen reader.
    setAccessibleDescription(selected ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
    update();
  }
  bool isSelectedTab() const { return m_selected; }
  QSize sizeHint() const override { return {136, 32}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor labelColor = m_selected ? Palette::textPrimary() : Palette::textTertiary();
    const QFont titleFont = kPaneTabTitleRole.font();
    const QFont countFont = kPaneCountRole.font();
    const QString title = browserTabTitle(m_tab);
    const QString count = QString::number(m_count);
    const double titleWidth = QFontMetricsF(titleFont).horizontalAdvance(title);
    const double countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
    const double symbolSide = 10;
    const double total = symbolSide + 6 + titleWidth + 6 + countWidth;
    // Centres symbol, title and count as one group. In a tab 136 wide, with a title of 60 and a
    // count of 12, the total is 10 + 6 + 60 + 6 + 12 = 94 and the group starts at 21.
    double x = (width() - total) / 2;
    const double centreY = height() / 2.0;
    SymbolImage::draw(painter, browserTabSymbol(m_tab), QRectF(x, centreY - symbolSide / 2, symbolSide, symbolSide),
                      labelColor);
    x += symbolSide + 6;
    painter.setFont(titleFont);
    painter.setPen(labelColor);
    painter.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    x += titleWidth + 6;
    painter.setFont(countFont);
    painter.setPen(m_selected ? Palette::textSecondary() : Palette::textTertiary());
    painter.drawText(QRectF(x, 0, countWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, count);
    if (m_selected) painter.fillRect(QRectF(0, height() - 1.5, width(), 1.5), Palette::accent());
  }

 private:
  EditorProjectBrowserTab m_tab;
  bool m_selected = false;
  qint64 m_count = 0;
};

// One choice in the filter or sort bar. Like the tabs, it keeps no choice of its own:
// refreshChrome sets m_chosen from the pane's state after a click has changed that state.
class EditorProjectItemsPane::SegmentButton : public QAbstractButton {
 public:
  SegmentButton(const QString& identifier, const QString& title, QWidget* parent)
      : QAbstractButton(parent), m_title(title) {
    setObjectName(identifier);
    setFocusPolicy(Qt::TabFocus);
    setMinimumHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  void setChosen(bool chosen) {
    m_chosen = chosen;
    update();
  }
  bool isChosen() const { return m_chosen; }
  QSize sizeHint() const override { return {54, 28}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_chosen) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(Palette::surfaceRaised());
      painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
    painter.setFont((m_chosen ? kPaneSegmentChosenRole : kPaneSegmentRole).font());
    painter.setPen(m_chosen ? Palette::textPrimary() : Palette::textTertiary());
    painter.drawText(rect(), Qt::AlignCenter, m_title);
  }

 private:
  QString m_title;
  bool m_chosen = false;
};

// ---- The pane ------------------------------------------------------------------------------------------

EditorProjectItemsPane::EditorProjectItemsPane(Options options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_library(m_options.libraryService ? m_options.libraryService : &LibraryService::shared()) {
  // The pane works with widgets and shared state directly, so it has to be made on the main
  // thread.
  assertMainThread();
  setObjectName(QStringLiteral("editor.workspace.projectItems"));
  setAccessibleName(QStringLiteral("Editor media browser"));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Palette::background());
  setPalette(palette);
  // The controls are built after the palette is set, because the list host copies the pane's
  // palette, and before the first refresh, which uses them without null tests.
  buildChrome();

  // A state is required: it is dereferenced here, and later by the actions and the source lists,
  // without a test.
  EditorState* state = m_options.state;
  CanvasState* canvas = &state->canvasState();
  // One slot serves all these signals. It works everything out afresh from current state, so it
  // need not know which signal came, and a burst of them costs one refresh.
  const auto later = [this] { scheduleRefresh(); };
  connect(state, &EditorState::fullProjectChanged, this, later);
  connect(state, &EditorState::selectedLibraryItemChanged, this, later);
  connect(canvas, &CanvasState::cardsChanged, this, later);
  connect(canvas, &CanvasState::regionBoardsChanged, this, later);
  connect(canvas, &CanvasState::selectionObservationChanged, this, later);
  connect(canvas, &CanvasState::selectedRegionBoardIDChanged, this, later);
  connect(canvas, &CanvasState::editingRegionBoardIDChanged, this, later);
  connect(canvas, &CanvasState::editingRegionBoardTitleDraftChanged, this, later);
  connect(m_library, &LibraryService::itemsChanged, this, later);
  connect(m_library, &LibraryService::isLoadedChanged, this, later);
  // Called directly and not queued, so the pane has its content before the constructor returns.
  refresh();
}

EditorProjectItemsPane::~EditorProjectItemsPane() = default;

QSize EditorProjectItemsPane::sizeHint() const { return {static_cast<int>(kPreferredWidth), 640}; }

// Creates the fixed widgets once, in order from top to bottom. What they show, such as counts,
// chosen segments and visible bars, is left to refreshChrome.
void EditorProjectItemsPane::buildChrome() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  m_header = new HeaderRow(this);
  root->addWidget(m_header);

  auto* tabBar = new QWidget(this);
  tabBar->setObjectName(QStringLiteral("editor.mediaBrowser.tabs"));
  tabBar->setAccessibleName(QStringLiteral("Media browser tabs"));
  auto* tabs = new QHBoxLayout(tabBar);
  tabs->setContentsMargins(8, 0, 8, 0);
  tabs->setSpacing(0);
  for (const EditorProjectBrowserTab tab : kEditorProjectBrowserTabs) {
    auto* button = new TabButton(tab, tabBar);
    // The tab is captured by value, since the loop variable is gone by the time a click comes.
    connect(button, &QAbstractButton::clicked, this, [this, tab] { setSelectedTab(tab); });
    tabs->addWidget(button);
    m_tabButtons.append(button);
  }
  root->addWidget(tabBar);
  root->addWidget(mediaPaneHairline(0.28, this));

  auto* searchRow = new QWidget(this);
  auto* search = new QHBoxLayout(searchRow);
  search->setContentsMargins(8, 4, 4, 4);
  search->setSpacing(4);
  VornFoundation::SearchFieldOptions fieldOptions;
  fieldOptions.placeholder = QStringLiteral("Search Canvas Media");
  // The field reads and writes m_searchText through this pair of functions, so the pane holds the
  // text. When setSelectedTab clears it, the refresh of the field in refreshChrome makes the
  // change visible.
  fieldOptions.text = VornFoundation::Binding<QString>([this] { return m_searchText; },
                                                       [this](const QString& text) { setSearchText(text); });
  fieldOptions.accessibilityIdentifier = QStringLiteral("editor.projectItems.search");
  m_searchField = new VornFoundation::SearchField(fieldOptions, searchRow);
  search->addWidget(m_searchField, 1);
  // Holds what the sort and filter buttons share. Their active state is missing here because
  // refreshChrome sets it on each refresh.
  const auto glyphOptions = [](const QString& symbol, const QString& label, const QString& identifier,
                               std::function<void()> action) {
    VornFoundation::GlyphButtonOptions options;
    options.systemImage = symbol;
    options.size = 36;
    options.glyphSize = 12;
    options.weight = VornTypography::Weight::medium;
    options.role = VornFoundation::GlyphButtonRole::standard;
    options.activeTint = Palette::accent();
    options.accessibilityLabel = label;
    options.accessibilityIdentifier = identifier;
    options.action = std::move(action);
    return options;
  };
  m_sortButton = new VornFoundation::GlyphButton(
      glyphOptions(QStringLiteral("arrow.up.arrow.down"), QStringLiteral("Sort regions"),
                   QStringLiteral("editor.projectItems.sort"), [this] { toggleSortBar(); }),
      searchRow);
  m_filterButton = new VornFoundation::GlyphButton(
      glyphOptions(QStringLiteral("line.3.horizontal.decrease"), QStringLiteral("Filter media"),
                   QStringLiteral("editor.projectItems.filter"), [this] { toggleFilterBar(); }),
      searchRow);
  search->addWidget(m_sortButton);
  search->addWidget(m_filterButton);
  root->addWidget(searchRow);

  // A new bar is not hidden here. The first fadeBar call, made by the refresh at the end of the
  // constructor, puts it into its proper state.
  const auto makeBar = [this](const QString& identifier, const QString& label) {
    auto* bar = new QWidget(this);
    bar->setObjectName(identifier);
    bar->setAccessibleName(label);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 0, 8, 4);
    layout->setSpacing(0);
    return bar;
  };
  m_filterBar = makeBar(QStringLiteral("editor.projectItems.filterBar"), QStringLiteral("Media type filter"));
  // Segments are appended in the order of kEditorMediaKindFilters, and refreshChrome matches them
  // to filters by index. A segment added or skipped on its own would mark the wrong choice.
  for (const EditorMediaKindFilter filter : kEditorMediaKindFilters) {
    auto* segment = new SegmentButton(QStringLiteral("editor.projectItems.filter.") + browserRawValue(filter),
                                      browserSegmentTitle(filter), m_filterBar);
    segment->setToolTip(browserLongTitle(filter));
    segment->setAccessibleName(QStringLiteral("Show ") + browserLongTitle(filter).toLower());
    connect(segment, &QAbstractButton::clicked, this, [this, filter] { setSelectedFilter(filter); });
    m_filterBar->layout()->addWidget(segment);
    m_filterSegments.append(segment);
  }
  root->addWidget(m_filterBar);
  m_sortBar = makeBar(QStringLiteral("editor.projectItems.sortBar"), QStringLiteral("Region sort order"));
  // The same pairing by index holds between these segments and kEditorRegionSortModes.
  for (const EditorRegionSortMode mode : kEditorRegionSortModes) {
    auto* segment = new SegmentButton(QStringLiteral("editor.projectItems.sort.") + browserRawValue(mode),
                                      browserSegmentTitle(mode), m_sortBar);
    segment->setToolTip(browserHelpText(mode));
    segment->setAccessibleName(browserSegmentTitle(mode));
    connect(segment, &QAbstractButton::clicked, this, [this, mode] { setRegionSortMode(mode); });
    m_sortBar->layout()->addWidget(segment);
    m_sortSegments.append(segment);
  }
  root->addWidget(m_sortBar);
  root->addWidget(mediaPaneHairline(0.34, this));

  m_scroll = new QScrollArea(this);
  m_scroll->setObjectName(QStringLiteral("editor.projectItems.list"));
  m_scroll->setFrameShape(QFrame::NoFrame);
  // Lets the host follow the viewport's width; its height comes from the layout, where spacers
  // stand in for rows that have no widget.
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The list's scroll bar (of either tab) in the dark interface's look, named for a screen reader.
  VornFoundation::styleDarkScrollBar(m_scroll->verticalScrollBar(), QStringLiteral("Media browser list"));
  m_listHost = new QWidget(m_scroll);
  m_listHost->setAutoFillBackground(true);
  m_listHost->setPalette(palette());
  m_listLayout = new QVBoxLayout(m_listHost);
  m_listLayout->setContentsMargins(0, kListMargin, 0, kListMargin);
  m_listLayout->setSpacing(0);
  m_scroll->setWidget(m_listHost);
  root->addWidget(m_scroll, 1);
  // Rows are made as they come on screen.
  connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeListWidgets(); });
  // A change of the viewport's height changes which entries are near the screen, and eventFilter
  // answers it by placing the list again.
  m_scroll->viewport()->installEventFilter(this);
}

// ---- View state ----

void EditorProjectItemsPane::setSearchText(const QString& text) {
  // The early return keeps equal text from costing a refresh. Real changes refresh at once and not
  // through the queue, so the list answers in the same call.
  if (m_searchText == text) return;
  m_searchText = text;
  refresh();
}

// The fields are set directly and not through setSearchText and setSelectedFilter, each of which
// would run a refresh of its own with the change half done.
void EditorProjectItemsPane::setSelectedTab(EditorProjectBrowserTab tab) {
  if (m_selectedTab == tab) return;
  m_selectedTab = tab;
  // A new tab starts with a clean search; the sort order and the collapsed groups stay.
  m_searchText.clear();
  m_selectedFilter = EditorMediaKindFilter::all;
  m_isFilterBarVisible = false;
  m_isSortBarVisible = false;
  refresh();
}

void EditorProjectItemsPane::setSelectedFilter(EditorMediaKindFilter filter) {
  if (m_selectedFilter == filter) return;
  m_selectedFilter = filter;
  refresh();
}

void EditorProjectItemsPane::setRegionSortMode(EditorRegionSortMode mode) {
  if (m_regionSortMode == mode) return;
  m_regionSortMode = mode;
  refresh();
}

// The open state is kept apart from the chosen filter, so closing the bar does not clear the
// filter; the button stays active to show that one is set.
void EditorProjectItemsPane::toggleFilterBar() {
  m_isFilterBarVisible = !m_isFilterBarVisible;
  refresh();
}

void EditorProjectItemsPane::toggleSortBar() {
  m_isSortBarVisible = !m_isSortBarVisible;
  refresh();
}

// ---- Derived values ----

const QList<CanvasCard>& EditorProjectItemsPane::sourceCards() const {
  // Static because the method returns a reference, which has to outlive the call.
  static const QList<CanvasCard> kNone;
  return m_options.presentsEmptyContent ? kNone : m_options.state->canvasState().cards();
}

const QList<CanvasRegionBoard>& EditorProjectItemsPane::sourceRegions() const {
  static const QList<CanvasRegionBoard> kNone;
  return m_options.presentsEmptyContent ? kNone : m_options.state->canvasState().regionBoards();
}

const QList<LibraryItem>& EditorProjectItemsPane::sourceLibraryItems() const {
  static const QList<LibraryItem> kNone;
  return m_options.presentsEmptyContent ? kNone : m_library->items();
}

// Counts both sources without search or filter, so the number in the header does not change while
// someone types.
qint64 EditorProjectItemsPane::totalItemCount() const { return sourceCards().size() + sourceLibraryItems().size(); }

qint64 EditorProjectItemsPane::itemCount(EditorProjectBrowserTab tab) const {
  return tab == EditorProjectBrowserTab::library ? sourceLibraryItems().size() : sourceCards().size();
}

// Sorting applies to regions, so the control needs the canvas tab and at least two of them to put
// in order.
bool EditorProjectItemsPane::showsRegionSortControl() const {
  return m_selectedTab == EditorProjectBrowserTab::canvasMedia && sourceRegions().size() >= 2;
}

bool EditorProjectItemsPane::isFiltering() const { return isMediaFiltering(m_searchText, m_selectedFilter); }

// Gives the cards after search and filter, in display order. It is not const because the work goes
// through m_projectMediaCache.
QList<CanvasCard> EditorProjectItemsPane::canvasMediaCards() {
  return m_projectMediaCache.orderedCards(sourceCards(), m_options.state->fullProject().assets, m_searchText,
                                          m_selectedFilter);
}

// Groups the cards that canvasMediaCards has already narrowed, and tells the cache whether a
// search or filter is on.
QList<EditorCanvasMediaGroup> EditorProjectItemsPane::canvasMediaGroups() {
  return m_projectMediaCache.groups(canvasMediaCards(), sourceRegions(), isFiltering(), m_regionSortMode);
}

QList<LibraryItem> EditorProjectItemsPane::filteredLibraryItems() const {
  return filterLibraryItems(sourceLibraryItems(), m_searchText, m_selectedFilter);
}

// Decides which of the list's states to show. The order of the tests matters: an empty source
// would also give an empty filtered list, so it is checked first. Five cards with none matching
// give noMatchingMedia, while no cards at all give noCanvasItems.
EditorProjectItemsPane::ContentState EditorProjectItemsPane::contentState() {
  if (m_selectedTab == EditorProjectBrowserTab::library) {
    // Comes before the loading test, so a pane asked to present empty content shows the empty view
    // and not the loading ring.
    if (m_options.presentsEmptyContent) return ContentState::libraryEmpty;
    if (!m_library->isLoaded()) return ContentState::libraryLoading;
    if (m_library->items().isEmpty()) return ContentState::libraryEmpty;
    if (filteredLibraryItems().isEmpty()) return ContentState::noMatchingLibraryItems;
    return ContentState::libraryList;
  }
  if (sourceCards().isEmpty()) return ContentState::noCanvasItems;
  if (canvasMediaCards().isEmpty()) return ContentState::noMatchingMedia;
  // Groups are used as soon as there is one region; without any, the cards form one flat list with
  // no headers.
  return sourceRegions().isEmpty() ? ContentState::flatList : ContentState::groupedList;
}

// ---- Actions ----

void EditorProjectItemsPane::selectCard(const QUuid& cardID) {
  m_options.state->canvasState().selectCard(cardID, false);
}

// A card is selected whatever its kind, and then just the media kinds go on to the program
// monitor.
void EditorProjectItemsPane::openCardInMonitor(const CanvasCard& card) {
  selectCard(card.id);
  if (!isMediaKind(card.kind)) return;
  m_options.state->playback().soloProgramMedia(
      EditorPlayback::ProgramMonitorMedia{EditorPlayback::ProgramMonitorMedia::Kind::canvasCard, card.id});
}

void EditorProjectItemsPane::selectLibraryItem(const LibraryItem& item) {
  m_options.state->setSelectedLibraryItem(item);
}

void EditorProjectItemsPane::openLibraryItemInMonitor(const LibraryItem& item) {
  selectLibraryItem(item);
  // A text item ends here: it is selected, but nothing is sent to the program monitor.
  if (item.kind == LibraryItem::Kind::text) return;
  m_options.state->playback().soloProgramMedia(
      EditorPlayback::ProgramMonitorMedia{EditorPlayback::ProgramMonitorMedia::Kind::libraryItem, item.id});
}

void EditorProjectItemsPane::addTextItemToCanvas(const LibraryItem& item) {
  EditorState* state = m_options.state;
  const CanvasState& canvas = state->canvasState();
  // The zoom is a divisor below, so it is first brought within the editor's limits.
  const double zoom = std::clamp(canvas.viewportZoom(), EditorState::kMinimumZoom, EditorState::kMaximumZoom);
  const QSizeF screen = canvas.canvasScreenSize();
  const QPointF offset = canvas.viewportOffset();
  // Turns the middle of the screen into world coordinates by undoing offset and zoom. For a screen
  // of 1000 by 600, an offset of (100, 50) and a zoom of 2, the centre is ((500 - 100) / 2, (300 -
  // 50) / 2) = (200, 125).
  const WorldPoint centre{(screen.width() * 0.5 - offset.x()) / zoom, (screen.height() * 0.5 - offset.y()) / zoom};
  const QString confirmation = QStringLiteral("Added ") + item.name + QStringLiteral(" to Canvas");
  // The callback holds a guarded pointer, so it does nothing if the editor has gone by the time
  // the result comes.
  QPointer<EditorState> editor(state);
  // Only a placement that made a card is confirmed; a refusal leaves the editor's own message, if any.
  state->addLibraryItemToCanvas(item, centre, [editor, confirmation](std::optional<CanvasCard> added) {
    if (!editor || !added) return;
    editor->showTransientMessage(confirmation, EditorState::TransientMessage::Kind::success, kAddedToCanvasToastTime);
  });
}

void EditorProjectItemsPane::toggleGroupCollapsed(const QString& groupID) {
  // remove() tells whether the ID was in the set, so one line does both directions: present means
  // expand by removing, absent means collapse by inserting.
  if (!m_collapsedGroupIDs.remove(groupID)) m_collapsedGroupIDs.insert(groupID);
  refresh();
}

// Switches to the canvas section, selects the board and then fits the view around it. The
// rectangle is the one the group had when its header was last refreshed.
void EditorProjectItemsPane::locateRegion(const QUuid& regionID, const QRectF& worldRect) {
  m_options.state->setActiveSection(EditorSection::canvas);
  CanvasState& canvas = m_options.state->canvasState();
  canvas.selectRegionBoard(regionID);
  const QSizeF screen = canvas.canvasScreenSize();
  // A canvas that was never laid out has no view to frame the board in.
  if (screen.width() > 0 && screen.height() > 0) canvas.fitViewport(worldRect, screen, kLocatePadding);
}

// ---- Refreshing ----

QDateTime EditorProjectItemsPane::now() const { return m_options.now ? m_options.now() : QDateTime::currentDateTime(); }

void EditorProjectItemsPane::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The Library loads in the background as soon as the browser shows, whichever tab is visible.
  m_library->ensureLoaded();
}

// Gathers any number of requests into one refresh on a later pass of the event loop. If three
// signals come from one change, the first queues the call and the other two return at once.
void EditorProjectItemsPane::scheduleRefresh() {
  if (m_refreshScheduled) return;
  m_refreshScheduled = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // A direct refresh in the meantime clears the flag, so the queued call finds its work
        // already done and skips it.
        if (m_refreshScheduled) refresh();
      },
      Qt::QueuedConnection);
}

void EditorProjectItemsPane::refresh() {
  // Cleared before the work starts, so a signal that arrives during the refresh queues another one
  // and is not lost.
  m_refreshScheduled = false;
  refreshChrome();
  refreshList();
}

// Copies the pane's state into the controls. It runs on each refresh, so controls with costly side
// effects, such as the fading bars, check for a real change first.
void EditorProjectItemsPane::refreshChrome() {
  m_header->setCount(totalItemCount());
  for (TabButton* button : m_tabButtons) button->setState(button->tab() == m_selectedTab, itemCount(button->tab()));

  VornFoundation::SearchFieldOptions fieldOptions = m_searchField->options();
  const QString placeholder = m_selectedTab == EditorProjectBrowserTab::library ? QStringLiteral("Search Library")
                                                                                : QStringLiteral("Search Canvas Media");
  if (fieldOptions.placeholder != placeholder) {
    fieldOptions.placeholder = placeholder;
    m_searchField->setOptions(fieldOptions);
  }
  // Has the field read its text again through the binding, which it needs after the pane itself
  // has changed m_searchText.
  m_searchField->refresh();

  const bool sortShown = showsRegionSortControl();
  VornFoundation::GlyphButtonOptions sortOptions = m_sortButton->options();
  // The button is active with its bar open, and also with the bar closed when the order is not
  // alphabetical, so a changed order stays noticeable.
  sortOptions.isActive = m_isSortBarVisible || m_regionSortMode != EditorRegionSortMode::alphabetical;
  m_sortButton->setOptions(sortOptions);
  m_sortButton->setAccessibleDescription(browserSegmentTitle(m_regionSortMode));
  // The button is hidden when there is nothing to sort, though m_regionSortMode keeps its value
  // for when it returns.
  m_sortButton->setVisible(sortShown);
  VornFoundation::GlyphButtonOptions filterOptions = m_filterButton->options();
  filterOptions.isActive = m_isFilterBarVisible || m_selectedFilter != EditorMediaKindFilter::all;
  m_filterButton->setOptions(filterOptions);
  m_filterButton->setAccessibleDescription(browserLongTitle(m_selectedFilter));

  fadeBar(m_filterBar, m_isFilterBarVisible);
  for (qsizetype i = 0; i < m_filterSegments.size(); ++i) {
    // Relies on segments and filters having the same order, as buildChrome made them.
    m_filterSegments[i]->setChosen(kEditorMediaKindFilters[static_cast<std::size_t>(i)] == m_selectedFilter);
  }
  // The bar needs the sort control to be available too. m_isSortBarVisible is left alone, so a bar
  // closed because a region was removed opens again when a second region is back.
  fadeBar(m_sortBar, m_isSortBarVisible && sortShown);
  for (qsizetype i = 0; i < m_sortSegments.size(); ++i) {
    m_sortSegments[i]->setChosen(kEditorRegionSortModes[static_cast<std::size_t>(i)] == m_regionSortMode);
  }
}

// Shows or hides a bar with a fade. The wanted state is stored as a property on the bar, so the
// many refreshes that ask for the same state return early and do not restart a running fade. On
// the first call the property is not set, so the work is done whichever state is asked for.
void EditorProjectItemsPane::fadeBar(QWidget* bar, bool shown) {
  static const char* const kTarget = "mediaBrowserBarShown";
  const QVariant target = bar->property(kTarget);
  if (target.isValid() && target.toBool() == shown) return;
  bar->setProperty(kTarget, shown);
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(bar->graphicsEffect());
  auto* fade = bar->findChild<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly);
  // The effect and animation are made once per bar and found again on later calls.
  if (!effect) {
    effect = new QGraphicsOpacityEffect(bar);
    // The effect is on just while a fade runs, because an enabled graphics effect has the bar
    // drawn through an off-screen image.
    effect->setEnabled(false);
    bar->setGraphicsEffect(effect);
    fade = VornFoundation::makeEaseOutAnimation(bar);
    connect(fade, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
    // The target is read when the fade ends, not when it was connected, since this one handler
    // serves fades in both directions. A fade stopped midway does not emit finished, so reversing
    // it does not hide the bar.
    connect(fade, &QVariantAnimation::finished, bar, [bar, effect] {
      effect->setEnabled(false);
      if (!bar->property(kTarget).toBool()) bar->hide();
    });
  }
  // Stopped before the new start is worked out, so the old fade cannot go on changing the opacity.
  fade->stop();
  // The bars come and go with an opacity fade over the pane's animation length; unseen, they just switch.
  const int milliseconds = isVisible() ? VornFoundation::effectsScaledMilliseconds() : 0;
  if (milliseconds <= 0) {
    effect->setEnabled(false);
    bar->setVisible(shown);
    return;
  }
  // A turned-round fade goes on from where it is: a bar closing at opacity 0.4 and opened again
  // runs from 0.4 to 1. A hidden bar starts from 0 and a fully shown one from 1. This has to be
  // read before show(), which would make a hidden bar look shown.
  const double from = bar->isHidden() ? 0.0 : (effect->isEnabled() ? effect->opacity() : 1.0);
  bar->show();
  // Set before the effect is turned on, so the bar is not drawn for a moment at the opacity left
  // by an earlier fade.
  effect->setOpacity(from);
  effect->setEnabled(true);
  fade->setStartValue(from);
  fade->setEndValue(shown ? 1.0 : 0.0);
  fade->setDuration(milliseconds);
  fade->start();
}

// The view is kept under its key and its texts are set just once, so each key has to stand for one
// fixed symbol, title and message.
QWidget* EditorProjectItemsPane::emptyStateWidget(const QString& key, const QString& symbol, const QString& title,
                                                  const QString& message) {
  if (QWidget* existing = m_listWidgets.value(key)) return existing;
  auto* view = new MediaBrowserEmptyStateView(symbol, title, message, m_listHost);
  view->setObjectName(key);
  m_listWidgets.insert(key, view);
  return view;
}

// Returns the row for a key, making it if needed and updating it otherwise. It is called for each
// row in range on refreshes and scrolling alike, so the path for an unchanged row does as little
// as possible.
EditorProjectItemRow* EditorProjectItemsPane::cardRow(const QString& key, const CanvasCard& card, bool separator,
                                                      double indent) {
  EditorState* state = m_options.state;
  // The asset can be null; the row then has no duration, and the thumbnail falls back to the
  // asset's URL.
  const Asset* asset = state->fullProject().asset(card.assetID);
  const bool assetAvailable = state->isAssetAvailable(asset);
  EditorProjectItemRow::Options options;
  options.card = card;
  options.isSelected = state->canvasState().selectedCardIDs().contains(card.id);
  options.createdAt = cardCreationDate(card, m_projectMediaCache.assetCreatedAtByID());
  if (asset) options.duration = asset->duration;
  options.timelineDragIneligibilityReason = card.timelineDragIneligibilityReason(assetAvailable);
  const QUuid cardID = card.id;
  options.action = [this, cardID] { selectCard(cardID); };
  options.onOpenInMonitor = [this, card] { openCardInMonitor(card); };
  options.now = [this] { return now(); };

  auto* row = qobject_cast<EditorProjectItemRow*>(m_listWidgets.value(key));
  // The comparison leaves out the callbacks. That works because the old ones captured just the
  // pane, the card and its ID, and the card is compared here. When the day has changed the test
  // fails on purpose, so the date wording is written again.
  if (row && m_rowDatesCurrent && row->options().card == card && row->options().isSelected == options.isSelected &&
      row->options().createdAt == options.createdAt && row->options().duration == options.duration &&
      row->options().timelineDragIneligibilityReason == options.timelineDragIneligibilityReason) {
    // Nothing the row shows or drags has changed: a large list refreshes without touching its rows.
    row->setShowsSeparator(separator);
    // The separator settings are not part of the comparison because they depend on the row's
    // place: when a search removes the card after it, an unchanged card can become the last of its
    // group and lose its line.
    row->setSeparatorIndent(indent);
    return row;
  }
  if (row) {
    row->setOptions(std::move(options));
  } else {
    row = new EditorProjectItemRow(std::move(options), m_listHost);
    m_listWidgets.insert(key, row);
  }
  row->setShowsSeparator(separator);
  row->setSeparatorIndent(indent);
  // A card has a payload only when it can go onto the timeline, so dragging and placing are set or
  // cleared together.
  if (const std::optional<CanvasCardDragPayload> payload = card.timelineDragPayload(assetAvailable)) {
    row->setDragDataMaker([payload = *payload] { return beginCanvasCardTimelineDrag(payload); });
    QPointer<EditorState> editor(state);
    row->setTimelinePlacer([editor, cardID] {
      if (editor) editor->placeCardOnTimelineAtPlayhead(cardID);
    });
  } else {
    // Cleared explicitly, because a reused row may still hold the functions from when its card
    // could be dragged.
    row->setDragDataMaker({});
    row->setTimelinePlacer({});
  }
  // A source given in the options replaces the built-in one entirely.
  CardThumbnailSource source = m_options.cardThumbnail;
  if (!source) {
    QPointer<EditorState> editor(state);
    source = [editor](const CanvasCard& shown) -> QFuture<std::optional<QImage>> {
      if (!editor) return QtFuture::makeReadyFuture(std::optional<QImage>());
      // The asset is looked up again when the thumbnail is asked for, so the source does not hold
      // a pointer from an older project state.
      const Asset* shownAsset = editor->fullProject().asset(shown.assetID);
      // The first match wins: the asset's own thumbnail, then a frame taken from a video, then the
      // image file itself. Other kinds, and cards without a URL, get a finished future with no
      // image.
      if (shownAsset && shownAsset->thumbnailURL) {
        return paneImageThumbnails(editor).thumbnail(*shownAsset->thumbnailURL, shown.assetID, std::nullopt, 160);
      }
      const std::optional<QUrl> url = editor->assetURL(shown.assetID);
      if (url && shown.kind == CardKind::video) {
        return VideoThumbnailExtractor::shared().thumbnail(*url, shown.assetID, VideoThumbnailTier::standard);
      }
      if (url && shown.kind == CardKind::image) {
        return paneImageThumbnails(editor).thumbnail(*url, shown.assetID, std::nullopt, 160);
      }
      return QtFuture::makeReadyFuture(std::optional<QImage>());
    };
  }
  // The file the thumbnail is of, which the row follows on disk.
  const std::optional<QUrl> shownFile = asset && asset->thumbnailURL ? asset->thumbnailURL : state->assetURL(card.assetID);
  // The asset ID names the picture, and the path tells the row which file to follow. The lambda
  // carries its own copies of the source and the card, so it does not depend on this call's
  // locals.
  row->loadThumbnail(mediaIDText(card.assetID), [source, card] { return source(card); },
                     shownFile ? MediaFileWatch::pathOf(*shownFile) : QString());
  return row;
}

// Does for library items what cardRow does for cards. The key's prefix keeps the two kinds apart
// in the shared m_listWidgets.
EditorLibraryItemRow* EditorProjectItemsPane::libraryRow(const LibraryItem& item) {
  const QString key = QStringLiteral("library:") + mediaIDText(item.id);
  const std::optional<LibraryItem>& selected = m_options.state->selectedLibraryItem();
  EditorLibraryItemRow::Options options;
  options.item = item;
  options.isSelected = selected && selected->id == item.id;
  options.action = [this, item] { selectLibraryItem(item); };
  options.onOpenInMonitor = [this, item] { openLibraryItemInMonitor(item); };
  const bool isText = item.kind == LibraryItem::Kind::text;
  // Setting this is what gives a text row its add button; lookFor then leaves out the drag handle.
  if (isText) options.onAddToCanvas = [this, item] { addTextItemToCanvas(item); };
  options.now = [this] { return now(); };

  auto* row = qobject_cast<EditorLibraryItemRow*>(m_listWidgets.value(key));
  // The separator is the same for each library row, so an unchanged row can be returned with
  // nothing set.
  if (row && m_rowDatesCurrent && row->options().item == item && row->options().isSelected == options.isSelected) {
    return row;
  }
  if (row) {
    row->setOptions(std::move(options));
  } else {
    row = new EditorLibraryItemRow(std::move(options), m_listHost);
    m_listWidgets.insert(key, row);
  }
  row->setShowsSeparator(true);
  // Text items go to the canvas through the button, so dragging and timeline placing are cleared
  // for them and set for the other kinds.
  if (isText) {
    row->setDragDataMaker({});
    row->setTimelinePlacer({});
  } else {
    const LibraryItemTimelineDragPayload payload{item.id, item.kind, item.name};
    row->setDragDataMaker([payload] { return beginLibraryItemTimelineDrag(payload); });
    QPointer<EditorState> editor(m_options.state);
    row->setTimelinePlacer([editor, item] {
      if (editor) editor->placeLibraryItemOnTimelineAtPlayhead(item);
    });
  }
  LibraryThumbnailSource source = m_options.libraryThumbnail;
  if (!source) {
    QPointer<EditorState> editor(m_options.state);
    source = [editor](const LibraryItem& shown) -> QFuture<std::optional<QImage>> {
      std::optional<QUrl> url;
      // An image can stand in for its own missing thumbnail, but a video without one shows no
      // picture: here the video file itself is not passed on to be decoded.
      if (shown.kind == LibraryItem::Kind::image) {
        url = existingThumbnailURL(shown);
        if (!url) url = existingFileURL(shown);
      } else if (shown.kind == LibraryItem::Kind::video) {
        url = existingThumbnailURL(shown);
      }
      if (!url) return QtFuture::makeReadyFuture(std::optional<QImage>());
      return paneImageThumbnails(editor).thumbnail(*url, shown.id, std::nullopt, 160);
    };
  }
  const std::optional<QUrl> shownFile =
      item.kind == LibraryItem::Kind::image && !item.thumbnailURL ? item.url : item.thumbnailURL;
  row->loadThumbnail(mediaIDText(item.id), [source, item] { return source(item); },
                     shownFile ? MediaFileWatch::pathOf(*shownFile) : QString());
  return row;
}

// Makes or updates the header of a group. There is no comparison as there is for rows: each pass
// sets the options, which is how a changed title draft or edit state reaches the header.
CanvasMediaSectionHeader* EditorProjectItemsPane::groupHeader(const EditorCanvasMediaGroup& group) {
  const QString key = QStringLiteral("group:") + group.id;
  CanvasState& canvas = m_options.state->canvasState();
  CanvasMediaSectionHeader::Options options;
  options.canvasState = &canvas;
  options.title = group.title;
  options.count = group.cardIDs.size();
  options.regionID = group.regionID;
  options.isCollapsed = m_collapsedGroupIDs.contains(group.id);
  // The test for a region ID is needed because empty optionals compare equal; without it the
  // ungrouped header would look selected whenever no board is. The line below needs it for the
  // same reason.
  options.isSelected = group.regionID && canvas.selectedRegionBoardID() == group.regionID;
  options.isEditingTitle = group.regionID && canvas.editingRegionBoardID() == group.regionID;
  const QString groupID = group.id;
  options.onToggle = [this, groupID] { toggleGroupCollapsed(groupID); };
  // A group without a rectangle on the canvas gets no onLocate, and so its header shows no locate
  // button.
  if (group.regionID && group.worldRect) {
    const QUuid regionID = *group.regionID;
    const QRectF rect = *group.worldRect;
    options.onLocate = [this, regionID, rect] { locateRegion(regionID, rect); };
  }
  auto* header = qobject_cast<CanvasMediaSectionHeader*>(m_listWidgets.value(key));
  if (header) {
    header->setOptions(std::move(options));
  } else {
    header = new CanvasMediaSectionHeader(std::move(options), m_listHost);
    m_listWidgets.insert(key, header);
  }
  return header;
}

// Works out what the list contains and how tall each entry is, without making the card or library
// rows themselves.
void EditorProjectItemsPane::refreshList() {
  // Rows made on another day show their dates afresh ("Today" becomes "Yesterday").
  const QDate today = now().date();
  // Compared before m_rowsDay is overwritten. For rows made at 23:50 and a refresh at 00:05 this
  // is false, so cardRow and libraryRow set their options again even if nothing else has changed.
  m_rowDatesCurrent = m_rowsDay == today;
  m_rowsDay = today;
  // What the list holds is worked out here; the widgets are made as their entries come on screen.
  QList<ListEntry> entries;
  // A height of 0 on the sole entry is the mark placeListWidgets reads as a view that fills the
  // whole list.
  const auto single = [&entries](QWidget* view) { entries.append({0, [view] { return view; }}); };
  switch (contentState()) {
    case ContentState::noCanvasItems:
      single(
          emptyStateWidget(QStringLiteral("editor.projectItems.empty.noCanvasItems"), QStringLiteral("square.grid.2x2"),
                           QStringLiteral("No canvas items"),
                           QStringLiteral("Generate or import media on Canvas, then drag it here into the timeline.")));
      break;
    case ContentState::noMatchingMedia:
      single(emptyStateWidget(QStringLiteral("editor.projectItems.empty.noMatchingMedia"),
                              QStringLiteral("magnifyingglass"), QStringLiteral("No matching media"),
                              QStringLiteral("Try a name or media type.")));
      break;
    case ContentState::flatList: {
      // Each entry holds the shared list and its place in it: copying thousands of cards into the entries would
      // cost more than making the few rows on screen.
      const QList<CanvasCard> cards = canvasMediaCards();
      entries.reserve(cards.size());
      for (qsizetype i = 0; i < cards.size(); ++i) {
        entries.append({MediaBrowserItemRow::kHeight, [this, cards, i] {
                          const CanvasCard& card = cards[i];
                          // The plain card ID is enough for a key here, as the flat list has no
                          // groups to tell apart.
                          return cardRow(QStringLiteral("card:") + mediaIDText(card.id), card, true, kListRowIndent);
                        }});
      }
      break;
    }
    case ContentState::groupedList: {
      const QList<CanvasCard> cards = canvasMediaCards();
      // Maps a card ID to its index so each group can find its cards without searching the list
      // again. If an ID occurs twice, the first index is kept.
      QHash<QUuid, qsizetype> lookup;
      for (qsizetype i = 0; i < cards.size(); ++i) {
        if (!lookup.contains(cards[i].id)) lookup.insert(cards[i].id, i);
      }
      for (const EditorCanvasMediaGroup& group : canvasMediaGroups()) {
        entries.append({CanvasMediaSectionHeader::kHeight, [this, group] { return groupHeader(group); }});
        // A collapsed group adds its header and nothing more; the count in the header still covers
        // its cards.
        if (m_collapsedGroupIDs.contains(group.id)) continue;
        QList<qsizetype> shown;
        for (const QUuid& id : group.cardIDs) {
          const auto found = lookup.constFind(id);
          // An ID without a card in the list is left out. The indexes are gathered first so the
          // loop below knows which row is the last one shown.
          if (found != lookup.cend()) shown.append(*found);
        }
        for (qsizetype i = 0; i < shown.size(); ++i) {
          // Lines go between rows and not after the last: three rows give true, true, false.
          const bool separator = i + 1 < shown.size();
          entries.append({MediaBrowserItemRow::kHeight, [this, cards, at = shown[i], groupID = group.id, separator] {
                            const CanvasCard& card = cards[at];
                            // The group ID is part of the key, so a card listed under two groups
                            // gets a widget in each and not one shared by both.
                            const QString key =
                                QStringLiteral("card:") + groupID + QLatin1Char(':') + mediaIDText(card.id);
                            return cardRow(key, card, separator, kListRowIndent + 8);
                          }});
        }
      }
      break;
    }
    case ContentState::libraryLoading: {
      const QString key = QStringLiteral("editor.projectItems.libraryLoading");
      // The loading view is kept like the rows, so refreshes that come while the library loads
      // reuse the same ring.
      QWidget* loading = m_listWidgets.value(key);
      if (!loading) {
        loading = new QWidget(m_listHost);
        loading->setObjectName(key);
        loading->setAccessibleName(QStringLiteral("Loading Library"));
        loading->setMinimumHeight(160);
        auto* layout = new QVBoxLayout(loading);
        VornFoundation::Surface::ActivityRingOptions ring;
        ring.indeterminate = true;
        layout->addWidget(new VornFoundation::Surface::ActivityRing(ring, loading), 0, Qt::AlignCenter);
        m_listWidgets.insert(key, loading);
      }
      single(loading);
      break;
    }
    case ContentState::libraryEmpty:
      single(
          emptyStateWidget(QStringLiteral("editor.projectItems.empty.libraryEmpty"), QStringLiteral("books.vertical"),
                           QStringLiteral("Library is empty"),
                           QStringLiteral("Save generated media or import reusable assets to see them here.")));
      break;
    case ContentState::noMatchingLibraryItems:
      single(emptyStateWidget(QStringLiteral("editor.projectItems.empty.noMatchingLibraryItems"),
                              QStringLiteral("magnifyingglass"), QStringLiteral("No matching library items"),
                              QStringLiteral("Try a name or media type.")));
      break;
    case ContentState::libraryList: {
      const QList<LibraryItem> items = filteredLibraryItems();
      entries.reserve(items.size());
      for (const LibraryItem& item : items) {
        // The item is captured by value, because the local list ends with this call while the
        // entry lives on until the next refresh.
        entries.append({MediaBrowserItemRow::kHeight, [this, item] { return libraryRow(item); }});
      }
      break;
    }
  }
  m_entries = std::move(entries);
  // Holds running totals, one more than there are entries: heights of 30, 50 and 50 give 0, 30,
  // 80, 130. Entry i reaches from its own value to the next, and the last value is the length of
  // the whole list. With no entries there is still the single 0, so reading the last value is
  // valid.
  m_entryTops.resize(m_entries.size() + 1);
  m_entryTops[0] = 0;
  for (qsizetype i = 0; i < m_entries.size(); ++i) m_entryTops[i + 1] = m_entryTops[i] + m_entries[i].height;
  placeListWidgets();
}

void EditorProjectItemsPane::placeListWidgets() {
  // The entries near the screen: those within a screen above and below the visible part of the list
  // (taken as at least a tall pane's height, for a list not yet laid out), so scrolling a little finds
  // its rows made.
  const int screen = std::max(m_scroll->viewport()->height(), static_cast<int>(kMinimumMadeHeight));
  // Turns the scroll position into list coordinates by taking off the top margin, then goes one
  // screen further up. At position 1000 with a screen of 600, the range runs from 1000 - 4 - 600 =
  // 396 to 1000 + 1200 = 2200.
  const int top = m_scroll->verticalScrollBar()->value() - kListMargin - screen;
  const int bottom = m_scroll->verticalScrollBar()->value() + 2 * screen;
  // Searches the entries' bottom edges, which is why it starts at the second total. With totals 0,
  // 30, 80, 130 and a top of 40, the first bottom beyond 40 is 80, which gives entry 1. The totals
  // do not decrease, as this search requires.
  const auto firstBelow = std::upper_bound(m_entryTops.cbegin() + 1, m_entryTops.cend(), top);
  const qsizetype first = std::min<qsizetype>(firstBelow - (m_entryTops.cbegin() + 1), m_entries.size());
  qsizetype last = first;
  while (last < m_entries.size() && m_entryTops[last] < bottom) ++last;

  QList<QWidget*> ordered;
  ordered.reserve(last - first);
  // Each entry in range is asked for its widget, made or not; the makers return the one already
  // stored under its key.
  for (qsizetype i = first; i < last; ++i) ordered.append(m_entries[i].make());
  const int above = m_entryTops[first];
  // With totals 0, 30, 80, 130 and just entry 1 in range, 30 is left above and 130 - 80 = 50
  // below.
  const int below = m_entryTops.back() - m_entryTops[last];
  // The same rows in the same place need no new layout.
  if (ordered == m_placedWidgets && above == m_placedAbove && below == m_placedBelow) return;
  m_placedWidgets = ordered;
  m_placedAbove = above;
  m_placedBelow = below;
  while (QLayoutItem* item = m_listLayout->takeAt(0)) delete item;
  // Deleting a layout item leaves its widget alive, so the widgets now out of range have to be
  // found and removed here.
  const QSet<QWidget*> kept(ordered.cbegin(), ordered.cend());
  for (auto it = m_listWidgets.begin(); it != m_listWidgets.end();) {
    if (kept.contains(it.value())) {
      ++it;
      continue;
    }
    // Out of the list at once, deleted once the event that led here has finished with it.
    it.value()->hide();
    it.value()->setParent(nullptr);
    it.value()->deleteLater();
    // erase() gives the next position, so the loop steps forward by itself just for widgets that
    // stay.
    it = m_listWidgets.erase(it);
  }
  // A lone view of height 0 takes all the stretch and fills the area. Otherwise a stretch goes in
  // at the end, which keeps a short list at the top instead of spreading its rows.
  const bool fills = m_entries.size() == 1 && m_entries.front().height == 0;
  // The rows off screen are stood for by spaces of their height, so the list keeps its length.
  if (above > 0) m_listLayout->addSpacerItem(new QSpacerItem(0, above, QSizePolicy::Minimum, QSizePolicy::Fixed));
  for (QWidget* widget : ordered) {
    m_listLayout->addWidget(widget, fills ? 1 : 0);
    // A child added to a parent that is already on screen stays invisible until it is shown.
    widget->show();
  }
  if (below > 0) m_listLayout->addSpacerItem(new QSpacerItem(0, below, QSizePolicy::Minimum, QSizePolicy::Fixed));
  if (!fills) m_listLayout->addStretch(1);
  // Tab goes from the controls above the list down its rows in the order they show, each row's own button after
  // it; rows made later would otherwise come last in the window.
  QWidget* previous = m_scroll;
  for (QWidget* widget : ordered) {
    // Each row is linked after the last focus stop of the row before it, beginning with the scroll
    // area.
    QWidget::setTabOrder(previous, widget);
    previous = widget;
    // Steps over the widgets inside the row, so previous ends on its last descendant and the next
    // row comes after this row's buttons. The walk stops at the first widget outside the row, or
    // on coming back to the row itself, since the focus chain is a ring.
    for (QWidget* next = widget->nextInFocusChain(); next != widget && widget->isAncestorOf(next);
         next = next->nextInFocusChain()) {
      previous = next;
    }
  }
}

bool EditorProjectItemsPane::eventFilter(QObject* watched, QEvent* event) {
  // Resizing is just observed: the event goes on to the base class and is not swallowed, so the
  // viewport still handles it.
  if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) placeListWidgets();
  return QWidget::eventFilter(watched, event);
}

}  // namespace vorn
