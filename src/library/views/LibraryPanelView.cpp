/*
 * Builds a side panel for picking library items: a title bar, a row of section chips, a search
 * field and a virtual list. Changes of section, search text, items, favorites or loading state end
 * in refresh, which restyles the chips and hands the filtered items to the list. The list keeps
 * row widgets only for the visible range and gets the options of new ones from a factory set up by
 * the panel. A row passes its item on through the add button, an accessibility action or a drag.
 * Loading is requested when the panel is shown, not when it is built.
 */
#include "library/views/LibraryPanelView.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "library/service/LibraryService.h"
#include "library/views/LibraryItemViewSupport.h"
#include "library/views/LibraryScreenChrome.h"
#include "library/views/LibraryToolbar.h"
#include "library/views/LibraryViewParts.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDrag>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace vorn {

namespace {

using Weight = VornTypography::Weight;
using Style = VornTypography::TextStyle;

// The search field's fill, outline and magnifying glass lie behind its line edit.
class LibraryPanelSearchBox : public QWidget {
 public:
  explicit LibraryPanelSearchBox(QWidget* parent) : QWidget(parent) { setFixedHeight(26); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    LibraryChrome::roundedRect(painter, rect(), 6, Palette::surfaceRaised(), Palette::borderSoft());
    // Centred at x = 16, in the middle of a 12 wide space behind a margin of 10. The panel's
    // constructor starts the line edit at 10 + 12 + 6 = 28, so the two must change together.
    VornIcon(QStringLiteral("magnifyingglass"), 11, Palette::textTertiary())
        .paint(painter, QPointF(10 + 6, height() / 2.0));
  }
};

class LibraryPanelDivider : public QWidget {
 public:
  explicit LibraryPanelDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Paints only the upper half of a widget 1 high, for a line of half a unit.
    painter.fillRect(QRectF(0, 0, width(), 0.5), Palette::borderSoft());
  }
};

QString panelKindSymbol(LibraryItem::Kind kind) { return LibraryItemText::placeholderSymbol(kind); }

}  // namespace

// The panel's list: rows exist only near the visible area; an empty list shows the tray and its text.
class LibraryPanelList : public QAbstractScrollArea {
 public:
  LibraryPanelList(std::function<LibraryPanelRow::Options(const LibraryItem&)> makeRow, QWidget* parent)
      : QAbstractScrollArea(parent), m_makeRow(std::move(makeRow)) {
    setObjectName(QStringLiteral("library.panel.list"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the background that the panel paints show through.
    viewport()->setAutoFillBackground(false);
  }

  void setItems(QList<LibraryItem> items, QString emptyText) {
    m_items = std::move(items);
    m_emptyText = std::move(emptyText);
    relayout();
  }
  // Returns a reference, so it needs a string that lives as long as the list even when there are
  // items; m_none is that string and is not written to.
  const QString& emptyText() const { return m_items.isEmpty() ? m_emptyText : m_none; }
  LibraryPanelRow* rowFor(const QUuid& id) const { return m_rows.value(id); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
  }
  void scrollContentsBy(int, int) override { placeRows(); }
  void paintEvent(QPaintEvent*) override {
    if (!m_items.isEmpty()) return;
    // A scroll area receives the paint events of its viewport, so the painter has to be opened on
    // the viewport and not on this widget.
    QPainter painter(viewport());
    const QFont font = LibraryChrome::font(11, Weight::regular, Style::caption);
    const double iconHeight = VornIcon::boxSize(22).height();
    const double textHeight = QFontMetricsF(font).height();
    // Centres icon, gap of 6 and text as one block: in a viewport 300 high, with an icon of 28 and
    // text of 14, the block starts at (300 - 28 - 6 - 14) / 2 = 126.
    const double top = (viewport()->height() - iconHeight - 6 - textHeight) / 2;
    VornIcon(QStringLiteral("tray"), 22, Palette::textTertiary())
        .paint(painter, QPointF(viewport()->width() / 2.0, top + iconHeight / 2));
    painter.setFont(font);
    painter.setPen(Palette::textSecondary());
    painter.drawText(QRectF(0, top + iconHeight + 6, viewport()->width(), textHeight), Qt::AlignCenter, m_emptyText);
  }

 private:
  void relayout() {
    // Set before placeRows, because a shorter list can make the bar pull its value back and
    // placeRows reads that value.
    verticalScrollBar()->setRange(0,
                                  std::max(0, int(m_items.size()) * LibraryPanelRow::kHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(LibraryPanelRow::kHeight);
    placeRows();
    // The empty state is painted on the viewport itself, so it has to be repainted when the list
    // becomes empty, stops being so or changes its text.
    viewport()->update();
  }
  void placeRows() {
    const int top = verticalScrollBar()->value();
    const int first = std::max(0, top / LibraryPanelRow::kHeight);
    // Taking a row height of 40 as an example, top 100 and a viewport of 200 give first 2 and last
    // 7, the row from 280 to 320 that is cut by the lower edge. An empty list gives last -1, so
    // the loop does not run and the old rows are all removed below.
    const int last = std::min(int(m_items.size()) - 1, (top + viewport()->height()) / LibraryPanelRow::kHeight);
    QHash<QUuid, LibraryPanelRow*> kept;
    for (int index = first; index <= last; ++index) {
      const LibraryItem& item = m_items.at(index);
      LibraryPanelRow* row = m_rows.take(item.id);
      if (row) {
        // A kept row gets the new item but not new options. Its add callback stays right because
        // it holds the item's id, and rows are matched by that id.
        row->setItem(item);
      } else {
        row = new LibraryPanelRow(m_makeRow(item), viewport());
      }
      row->setGeometry(0, index * LibraryPanelRow::kHeight - top, viewport()->width(), LibraryPanelRow::kHeight);
      // Needed for new rows: a child added to a viewport that is already visible stays hidden
      // until it is shown.
      row->show();
      kept.insert(item.id, row);
    }
    // Rows that left the visible area go; their hover state goes with them.
    for (LibraryPanelRow* gone : std::as_const(m_rows)) gone->deleteLater();
    for (LibraryPanelRow* gone : std::as_const(m_rows)) gone->hide();
    m_rows = std::move(kept);
  }

  std::function<LibraryPanelRow::Options(const LibraryItem&)> m_makeRow;
  QList<LibraryItem> m_items;
  QString m_emptyText;
  QString m_none;
  QHash<QUuid, LibraryPanelRow*> m_rows;
};

// The options' item is the row's only copy of its data, and setItem replaces it. The add button
// has to exist before describe(), which names it too.
LibraryPanelRow::LibraryPanelRow(Options options, QWidget* parent)
    : LibraryAccessibleItem(parent), m_options(std::move(options)) {
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
  // The getter lets the watcher follow the current item after setItem has changed it.
  LibraryThumbnails::repaintWhenFilesChange(this, [this]() -> const LibraryItem& { return m_options.item; });
  setFixedHeight(kHeight);
  m_add = new LibraryGlyphButton(QSize(22, 22), this);
  m_add->setLook({QStringLiteral("plus"), 11, Palette::paper(), Palette::tintBlue(), Qt::transparent});
  m_add->hide();
  connect(m_add, &QAbstractButton::clicked, this, [this] {
    // The callback takes no item: the panel looks the item up by id when it is called, so the row
    // cannot pass on an old version.
    if (m_options.onAddToCanvas) m_options.onAddToCanvas();
  });
  describe();
}

void LibraryPanelRow::setItem(const LibraryItem& item) {
  // An equal item costs nothing here, which matters because placeRows calls this for each kept row
  // on each scroll step.
  if (m_options.item == item) return;
  m_options.item = item;
  describe();
  update();
}

void LibraryPanelRow::describe() {
  const LibraryItem& item = m_options.item;
  LibraryRowAccessibility description;
  description.identifier = QStringLiteral("library.panel.item.") + LibraryItemText::identifier(item.id);
  description.label = item.name + QStringLiteral(", ") + LibraryItemText::kindWord(item.kind);
  description.value = subtitle(item);
  // Gives assistive tools the same callback as the add button, which is hidden until the pointer
  // is over the row.
  description.actions.push_back({QStringLiteral("Add to Canvas"), [this] {
                                   if (m_options.onAddToCanvas) m_options.onAddToCanvas();
                                 }});
  setRowAccessibility(std::move(description));
  m_add->describe(objectName() + QStringLiteral(".add"),
                  QStringLiteral("Add ") + item.name + QStringLiteral(" to Canvas"));
}

QString LibraryPanelRow::subtitle(const LibraryItem& item) {
  const QString kind = LibraryItemText::kindWord(item.kind);
  // Pictures and texts have no duration worth showing, so their kind stands alone.
  if (item.kind == LibraryItem::Kind::image || item.kind == LibraryItem::Kind::text) return kind;
  const QString duration = LibraryItemText::duration(item.duration);
  // The dash is the text LibraryItemText::duration is expected to give for an item without a
  // duration. A change of that text must be made here as well, or the dash would appear behind the
  // kind. A real duration such as 0:12 is added after a middle dot.
  if (duration == QStringLiteral("\u2014")) return kind;
  return kind + QStringLiteral(" \u00b7 ") + duration;
}

QString LibraryPanelRow::suggestedNameFormat() { return libraryDragSuggestedNameFormat(); }

QMimeData* LibraryPanelRow::dragContents(const LibraryItem& item, const LibraryDragItemProvider& provider) {
  const std::optional<QUrl> file = existingFileURL(item);
  // A provider, when set, decides the whole content, and it is called even without a file, with an
  // empty optional. Otherwise the drag carries the file's URL, or just the item's name in the
  // panel's own format when no file exists. The caller takes over the returned object.
  if (provider) return provider(item, file);
  auto* payload = new QMimeData;
  if (file) {
    payload->setUrls({*file});
  } else {
    payload->setData(suggestedNameFormat(), item.name.toUtf8());
  }
  return payload;
}

QMimeData* LibraryPanelRow::dragContents() const { return dragContents(m_options.item, m_options.dragItemProvider); }

void LibraryPanelRow::setHovered(bool hovered) {
  if (m_isHovered == hovered) return;
  m_isHovered = hovered;
  // The button's visibility and the text width in paintEvent both depend on m_isHovered, so they
  // have to change together.
  m_add->setVisible(hovered);
  update();
}

void LibraryPanelRow::enterEvent(QEnterEvent* event) {
  LibraryAccessibleItem::enterEvent(event);
  setHovered(true);
}

void LibraryPanelRow::leaveEvent(QEvent* event) {
  LibraryAccessibleItem::leaveEvent(event);
  setHovered(false);
}

void LibraryPanelRow::resizeEvent(QResizeEvent* event) {
  LibraryAccessibleItem::resizeEvent(event);
  // Keeps 12 to the right edge, the same margin from which paintEvent computes where the text must
  // end.
  m_add->move(width() - 12 - m_add->width(), (height() - m_add->height()) / 2);
}

void LibraryPanelRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_pressAt = event->position().toPoint();
  LibraryAccessibleItem::mousePressEvent(event);
}

void LibraryPanelRow::mouseMoveEvent(QMouseEvent* event) {
  // While a button is held the row goes on receiving moves from outside its area, so hover is
  // taken from the position and not only from enter and leave.
  setHovered(rect().contains(event->position().toPoint()));
  // The test for the held button keeps a remembered press from starting a drag after the button
  // has been let go.
  if (!m_pressAt || !(event->buttons() & Qt::LeftButton)) return;
  if ((event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance()) return;
  // Cleared before exec, which does not return until the drop, so that one press gives one drag.
  m_pressAt.reset();
  auto* drag = new QDrag(this);
  // The drag takes ownership of the contents.
  drag->setMimeData(dragContents());
  // A single transparent pixel stands as the drag picture, so nothing visible travels with the
  // pointer.
  QPixmap clear(1, 1);
  clear.fill(Qt::transparent);
  drag->setPixmap(clear);
  drag->exec(Qt::CopyAction);
}

void LibraryPanelRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (m_isHovered) painter.fillRect(rect(), Palette::withOpacity(Palette::surfaceRaised(), 0.4));
  const LibraryItem& item = m_options.item;
  const QRectF tile(12, (height() - 28) / 2.0, 28, 28);
  QPainterPath clip;
  clip.addRoundedRect(tile, 5, 5);
  // The rounded clip is for the tile only and is lifted by restore() before the texts are drawn.
  painter.save();
  painter.setClipPath(clip);
  painter.fillRect(tile, Palette::surface());
  // A picture or a movie whose file is gone shows so, whatever poster it had.
  const bool showsFile = item.kind == LibraryItem::Kind::image || item.kind == LibraryItem::Kind::video;
  const bool missing = showsFile && !existingFileURL(item);
  std::optional<QUrl> picture;
  if (item.kind == LibraryItem::Kind::image) picture = existingFileURL(item);
  // A poster may outlive its movie, so it is looked up only when the movie file exists; otherwise
  // the warning symbol is shown.
  if (item.kind == LibraryItem::Kind::video && !missing) picture = existingThumbnailURL(item);
  const double ratio = devicePixelRatioF();
  const QImage image =
      picture ? m_picture.of(picture->toLocalFile(), QSize(int(28 * ratio), int(28 * ratio))) : QImage();
  if (missing) {
    LibraryPaint::symbol(painter, QStringLiteral("exclamationmark.triangle"), 12, Palette::warning(), tile.center());
  } else if (!image.isNull()) {
    LibraryPaint::fittedImage(painter, image, tile);
  } else {
    LibraryPaint::symbol(painter, panelKindSymbol(item.kind), 12, Palette::textTertiary(), tile.center());
  }
  painter.restore();
  const double textLeft = tile.right() + 10;
  // Under the pointer the text gives way to the add button. In a row 300 wide it ends at 288, or
  // at 288 - 22 - 10 = 256 with the button showing.
  const double textRight = width() - 12 - (m_isHovered ? m_add->width() + 10 : 0);
  painter.setFont(LibraryChrome::font(12, Weight::medium, Style::callout));
  painter.setPen(Palette::textPrimary());
  const double nameHeight = QFontMetricsF(painter.font()).height();
  const QFont subtitleFont = LibraryChrome::font(10, Weight::regular, Style::caption2);
  const double subtitleHeight = QFontMetricsF(subtitleFont).height();
  // Centres the two lines and the 1 between them as one block.
  const double top = (height() - nameHeight - 1 - subtitleHeight) / 2;
  LibraryPaint::middleElided(painter, item.name, QRectF(textLeft, top, textRight - textLeft, nameHeight),
                             Qt::AlignLeft);
  painter.setFont(subtitleFont);
  // A missing file shows in the subtitle too, in the warning colour and in place of the duration.
  painter.setPen(missing ? Palette::warning() : Palette::textTertiary());
  painter.drawText(QRectF(textLeft, top + nameHeight + 1, textRight - textLeft, subtitleHeight),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   missing ? LibraryItemText::kindWord(item.kind) + QStringLiteral(" \u00b7 Missing") : subtitle(item));
}

// Fixes the order of the chips. The constructor makes one chip for each entry and refresh walks
// the same list, so a new section must be added here to be reachable.
const QList<LibraryPanelView::PanelSection>& LibraryPanelView::panelSections() {
  static const QList<PanelSection> all = {PanelSection::all,   PanelSection::favorites, PanelSection::image,
                                          PanelSection::video, PanelSection::audio,     PanelSection::music,
                                          PanelSection::text};
  return all;
}

// Serves as the visible chip title and, in lower case, as the end of the chip's identifier, such
// as library.panel.section.images. Rewording a title therefore changes the identifier as well.
QString LibraryPanelView::title(PanelSection section) {
  switch (section) {
    case PanelSection::all:
      return QStringLiteral("All");
    case PanelSection::favorites:
      return QStringLiteral("Favorites");
    case PanelSection::image:
      return QStringLiteral("Images");
    case PanelSection::video:
      return QStringLiteral("Video");
    case PanelSection::audio:
      return QStringLiteral("Audio");
    case PanelSection::music:
      return QStringLiteral("Music");
    case PanelSection::text:
      return QStringLiteral("Text");
  }
  return {};
}

bool LibraryPanelView::matches(PanelSection section, const LibraryItem& item, const QSet<QUuid>& favoriteIDs) {
  switch (section) {
    case PanelSection::all:
      // Only this section leaves presets out. A preset still appears under its kind, and under
      // Favorites once it is marked.
      return item.origin != LibraryItem::Origin::vornPreset;
    case PanelSection::favorites:
      return favoriteIDs.contains(item.id);
    case PanelSection::image:
      return item.kind == LibraryItem::Kind::image;
    case PanelSection::video:
      return item.kind == LibraryItem::Kind::video;
    case PanelSection::audio:
      return item.kind == LibraryItem::Kind::audio;
    case PanelSection::music:
      return item.kind == LibraryItem::Kind::music;
    case PanelSection::text:
      return item.kind == LibraryItem::Kind::text;
  }
  // Reached only by a value outside the enumeration; the switch has no default, so compilers can
  // warn about a section that was not handled.
  return false;
}

// Works from its arguments alone, so it can be used without a panel; the other overload feeds it
// the service's current data and the panel's state.
QList<LibraryItem> LibraryPanelView::filteredItems(const QList<LibraryItem>& items, const QSet<QUuid>& favoriteIDs,
                                                   PanelSection section, const QString& search) {
  return LibraryChrome::newestFirstMatching(
      items, [section, &favoriteIDs](const LibraryItem& item) { return matches(section, item, favoriteIDs); }, search);
}

QList<LibraryItem> LibraryPanelView::filteredItems() const {
  return filteredItems(m_service->items(), m_service->favoriteIDs(), m_section, m_search);
}

// Builds the panel from top to bottom. The chips, the search field and the list must all be there
// before the refresh at the end, which uses the chips and the list without checks.
LibraryPanelView::LibraryPanelView(Options options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_service(m_options.service ? m_options.service : &LibraryService::shared()) {
  VornFoundation::installAccessibilityFactory();
  setObjectName(QStringLiteral("library.panel"));
  setAccessibleName(QStringLiteral("Library panel"));
  setMinimumWidth(kMinimumWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* titleBar = new QHBoxLayout;
  titleBar->setContentsMargins(12, 10, 12, 8);
  titleBar->setSpacing(8);
  auto* heading = new QLabel(QStringLiteral("Library"), this);
  heading->setFont(LibraryChrome::font(13, Weight::semibold, Style::subheadline));
  QPalette titleColours = heading->palette();
  titleColours.setColor(QPalette::WindowText, Palette::textPrimary());
  heading->setPalette(titleColours);
  titleBar->addWidget(heading);
  titleBar->addStretch(1);
  m_close = new LibraryGlyphButton(QSize(22, 22), this);
  m_close->setLook({QStringLiteral("xmark"), 10, Palette::textSecondary(), Qt::transparent, Qt::transparent});
  m_close->describe(QStringLiteral("library.panel.close"), QStringLiteral("Close Library panel"));
  connect(m_close, &QAbstractButton::clicked, this, [this] {
    if (m_options.onClose) m_options.onClose();
  });
  titleBar->addWidget(m_close);
  column->addLayout(titleBar);

  auto* chipScroll = new QScrollArea(this);
  chipScroll->setFrameShape(QFrame::NoFrame);
  chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll->viewport()->setAutoFillBackground(false);
  auto* chipRow = new QWidget;
  chipRow->setAutoFillBackground(false);
  auto* chips = new QHBoxLayout(chipRow);
  chips->setContentsMargins(12, 0, 12, 4);
  chips->setSpacing(6);
  for (PanelSection section : panelSections()) {
    auto* chip = new LibraryToolbarButton(chipRow);
    chip->setFixedHeight(24);
    VornFoundation::setAccessibility(chip, QStringLiteral("library.panel.section.") + title(section).toLower(),
                                     QStringLiteral("Library panel section: ") + title(section));
    // The section is captured by value, as the loop variable is gone when the chip is clicked.
    connect(chip, &QAbstractButton::clicked, this, [this, section] { setSection(section); });
    chips->addWidget(chip);
    m_chips.insert(int(section), chip);
  }
  chips->addStretch(1);
  chipScroll->setWidget(chipRow);
  chipScroll->setWidgetResizable(true);
  // Repeated on purpose: QScrollArea::setWidget turns the widget's background fill on, which would
  // cover the panel's own colour.
  chipRow->setAutoFillBackground(false);
  // Room for a chip of 24 and the bottom margin of 4. Both scroll bars are off, so a taller row
  // would be cut.
  chipScroll->setFixedHeight(28);
  column->addWidget(chipScroll);

  auto* searchOuter = new QVBoxLayout;
  searchOuter->setContentsMargins(12, 8, 12, 8);
  auto* search = new LibraryPanelSearchBox(this);
  auto* searchRow = new QHBoxLayout(search);
  searchRow->setContentsMargins(10 + 12 + 6, 0, 10, 0);
  m_searchField = new QLineEdit(search);
  m_searchField->setFrame(false);
  m_searchField->setPlaceholderText(QStringLiteral("Search"));
  m_searchField->setFont(LibraryChrome::font(12, Weight::regular, Style::callout));
  QPalette fieldColours = m_searchField->palette();
  fieldColours.setColor(QPalette::Base, Qt::transparent);
  fieldColours.setColor(QPalette::Text, Palette::textPrimary());
  fieldColours.setColor(QPalette::PlaceholderText, Palette::textTertiary());
  m_searchField->setPalette(fieldColours);
  VornFoundation::setAccessibility(m_searchField, QStringLiteral("library.panel.search"),
                                   QStringLiteral("Search Library panel"));
  // textEdited is sent for typing but not for setText, so the setText call in setSearch does not
  // come back here.
  connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString& text) { setSearch(text); });
  searchRow->addWidget(m_searchField);
  searchOuter->addWidget(search);
  column->addLayout(searchOuter);
  column->addWidget(new LibraryPanelDivider(this));

  // The factory runs once for each row widget made, not for each refresh. It captures the panel,
  // whose child the list is, so the rows do not outlive what they call.
  m_list = new LibraryPanelList(
      [this](const LibraryItem& item) {
        LibraryPanelRow::Options row;
        row.item = item;
        row.onAddToCanvas = [this, id = item.id] {
          // The item as the Library holds it now.
          for (const LibraryItem& current : m_service->items()) {
            if (current.id == id && m_options.onAddToCanvas) return m_options.onAddToCanvas(current);
          }
        };
        row.dragItemProvider = m_options.dragItemProvider;
        return row;
      },
      this);
  column->addWidget(m_list, 1);

  connect(m_service, &LibraryService::itemsChanged, this, &LibraryPanelView::refresh);
  connect(m_service, &LibraryService::favoriteIDsChanged, this, &LibraryPanelView::refresh);
  // Needed even when the items stay the same: an empty list has to switch its text from loading to
  // nothing here.
  connect(m_service, &LibraryService::isLoadedChanged, this, &LibraryPanelView::refresh);
  refresh();
}

LibraryPanelView::~LibraryPanelView() = default;

void LibraryPanelView::setSection(PanelSection section) {
  if (m_section == section) return;
  m_section = section;
  refresh();
}

void LibraryPanelView::setSearch(const QString& search) {
  if (m_search == search) return;
  m_search = search;
  // When the user types, the field already holds this text and is left alone, which keeps the
  // cursor in place. The call matters when the search is set from code.
  if (m_searchField->text() != search) m_searchField->setText(search);
  refresh();
}

LibraryPanelRow* LibraryPanelView::rowFor(const QUuid& itemID) const { return m_list->rowFor(itemID); }

QString LibraryPanelView::emptyText() const { return m_list->emptyText(); }

void LibraryPanelView::refresh() {
  for (PanelSection section : panelSections()) {
    LibraryToolbarButton* chip = m_chips.value(int(section));
    const bool selected = section == m_section;
    LibraryToolbarButton::Look look;
    look.title = title(section);
    look.content = selected ? Palette::paper() : Palette::textSecondary();
    look.fill = selected ? Palette::tintBlue() : QColor(Qt::transparent);
    look.outline = selected ? QColor(Qt::transparent) : Palette::withOpacity(Palette::border(), 0.5);
    // Half of the chip height of 24, which makes the ends fully round.
    look.radius = 12;
    chip->setLook(look);
    chip->setFont(LibraryChrome::font(11, Weight::medium, Style::caption));
    chip->setAccessibilityValue(selected ? QStringLiteral("Selected") : QStringLiteral("Not selected"), selected);
  }
  // The text is passed on each time, but the list shows it only when no items are left after
  // filtering.
  m_list->setItems(filteredItems(),
                   m_service->isLoaded() ? QStringLiteral("Nothing here") : QStringLiteral("Loading\u2026"));
}

void LibraryPanelView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Called on each showing, so a panel that is never shown asks for no loading. The result arrives
  // through the service signals connected in the constructor.
  m_service->ensureLoaded();
}

void LibraryPanelView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The one fill behind the whole panel; the chip row and the list leave their own backgrounds off
  // so that it shows through.
  painter.fillRect(rect(), Palette::backgroundDeep());
}

}  // namespace vorn
