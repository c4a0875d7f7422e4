// The Library's browsing views: grid cards, list rows, the list and the grid, in their states.
#include "DesignGallery.h"
#include "design/tokens/Palette.h"
#include "library/views/LibraryGrid.h"
#include "library/views/LibraryItemCard.h"
#include "library/views/LibraryList.h"
#include "library/views/LibraryListRow.h"
#include "support/TestUuid.h"

#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QTemporaryDir>

namespace vorn {
namespace {

using Kind = LibraryItem::Kind;
using Origin = LibraryItem::Origin;

// Sample files the items point at, made once per run.
QString sampleFolder() {
  // The folder is static because the items keep file URLs into it long after this call; it and its
  // files are removed when the program ends.
  static QTemporaryDir folder;
  // The initialiser of a static runs once, so the pictures are written on the first call and later
  // calls just return the path. It uses the folder, which must therefore be declared above it.
  static const bool written = [] {
    QImage wide(640, 360, QImage::Format_RGB32);
    QPainter painter(&wide);
    QLinearGradient sky(0, 0, 0, 360);
    sky.setColorAt(0, Palette::srgb(0.36, 0.45, 0.58));
    sky.setColorAt(1, Palette::srgb(0.82, 0.62, 0.44));
    painter.fillRect(wide.rect(), sky);
    painter.setBrush(Palette::srgb(0.2, 0.24, 0.2));
    painter.setPen(Qt::NoPen);
    // The centre lies 40 px below the bottom edge and the vertical radius is 160, so just the top
    // of the ellipse shows, as a hill rising to y = 240.
    painter.drawEllipse(QPointF(180, 400), 340, 160);
    // Painting has to end before the image is read by the two saves below.
    painter.end();
    wide.save(folder.filePath(QStringLiteral("harbour.png")));
    // Scaling ignores the aspect ratio by default, so 640 x 360 is squeezed to 200 x 360 and gives
    // a portrait picture.
    wide.scaled(200, 360).save(folder.filePath(QStringLiteral("tall.png")));
    QFile bytes(folder.filePath(QStringLiteral("take.wav")));
    // Four bytes make the file exist but hold no sound to read a length from, which is why
    // sample() sets the durations itself.
    if (bytes.open(QIODevice::WriteOnly)) bytes.write("RIFF");
    return true;
  }();
  Q_UNUSED(written);
  return folder.path();
}

// Builds one item with the fields its kind needs. The id comes from the number alone, so a second
// call with the same number and another name still refers to the same item; addCollections relies
// on this for its selections.
LibraryItem sample(int number, const QString& name, Kind kind, Origin origin = Origin::userImport) {
  LibraryItem item;
  item.id = test::uuid(number);
  item.kind = kind;
  item.name = name;
  item.origin = origin;
  // A constant time in UTC, not the current one, keeps the item's data the same from run to run
  // and in every time zone.
  item.addedAt = QDateTime(QDate(2026, 3, 12), QTime(10, 0), Qt::UTC);
  item.fileSize = 2'450'000;
  switch (kind) {
    case Kind::image:
      item.url = QUrl::fromLocalFile(sampleFolder() + QStringLiteral("/harbour.png"));
      break;
    case Kind::video:
      // The video's file is the stub sound file, so its picture has to come from the thumbnail set
      // next.
      item.url = QUrl::fromLocalFile(sampleFolder() + QStringLiteral("/take.wav"));
      item.thumbnailURL = QUrl::fromLocalFile(sampleFolder() + QStringLiteral("/harbour.png"));
      item.duration = 83.4;
      break;
    case Kind::audio:
    case Kind::music:
      item.url = QUrl::fromLocalFile(sampleFolder() + QStringLiteral("/take.wav"));
      item.duration = 3725;
      break;
    case Kind::text:
      item.textBody = QStringLiteral(
          "The harbour lights came on one by one as the ferry turned for home, and the gulls settled on the "
          "railings to wait for the last of the fishing boats to come in past the breakwater.");
      // A text item has no file behind it, so the size given to every kind above is taken away
      // again; an empty optional differs from a size of zero.
      item.fileSize = std::nullopt;
      break;
  }
  return item;
}

// Sends the event straight to the widget, so no real pointer is needed. The one point stands for
// the local, window and global positions alike, so only its local meaning can be relied on.
// sendEvent returns after the widget has handled it, which lets the event live on the stack.
void enter(QWidget* widget, QPointF at) {
  QEnterEvent event(at, at, at);
  QCoreApplication::sendEvent(widget, &event);
}

// Covers all five kinds under the numbers 1 to 8. Each call builds new items with the same ids, so
// a selection made from sample() matches them.
QList<LibraryItem> sampleItems() {
  return {
      sample(1, QStringLiteral("Harbour at dusk.png"), Kind::image),
      sample(2, QStringLiteral("Ferry wake"), Kind::video),
      sample(3, QStringLiteral("Gull calls"), Kind::audio),
      sample(4, QStringLiteral("Vorn Intro Theme"), Kind::music, Origin::vornPreset),
      sample(5, QStringLiteral("Narration draft"), Kind::text),
      sample(6, QStringLiteral("A very long name for a photograph taken from the end of the pier.png"), Kind::image),
      sample(7, QStringLiteral("Engine room"), Kind::audio),
      sample(8, QStringLiteral("Lighthouse"), Kind::video)};
}

// Turns each row of the table into an entry with two callables: the first builds the stage and its
// card, the second gets that stage and applies hover and the open menu.
void addCards(QList<DesignGallery::Entry>& entries) {
  struct CardState {
    const char* state;
    LibraryItem item;
    bool selected;
    bool hovered;
    bool menu;
  };
  // Numbers 11 to 13 keep these altered items apart from the ids of sampleItems().
  LibraryItem missing = sample(11, QStringLiteral("Moved away.png"), Kind::image);
  // The item keeps a URL, but no file is there. The missing row in addRows covers the other case,
  // an item with no URL.
  missing.url = QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("vorn-gallery-no-such-file.png")));
  LibraryItem tall = sample(12, QStringLiteral("Tall.png"), Kind::image);
  tall.url = QUrl::fromLocalFile(sampleFolder() + QStringLiteral("/tall.png"));
  LibraryItem noPoster = sample(13, QStringLiteral("No poster"), Kind::video);
  noPoster.thumbnailURL.reset();
  const std::vector<CardState> states = {
      {"image", sample(1, QStringLiteral("Harbour at dusk.png"), Kind::image), false, false, false},
      {"image-tall-selected-hovered", tall, true, true, false},
      {"image-missing", missing, false, false, false},
      {"video-poster-hovered", sample(2, QStringLiteral("Ferry wake"), Kind::video), false, true, false},
      {"video-without-poster", noPoster, false, false, false},
      {"audio", sample(3, QStringLiteral("Gull calls"), Kind::audio), false, false, false},
      {"music-preset", sample(4, QStringLiteral("Vorn Intro Theme"), Kind::music, Origin::vornPreset), false, false,
       false},
      {"text-selected", sample(5, QStringLiteral("Narration draft"), Kind::text), true, false, false},
      {"menu-open", sample(1, QStringLiteral("Harbour at dusk.png"), Kind::image), false, true, true},
      {"preset-menu-open", sample(4, QStringLiteral("Vorn Intro Theme"), Kind::music, Origin::vornPreset), false, true,
       true},
  };
  for (const CardState& s : states) {
    // The callables run after this function has returned and the table is gone, so they capture a
    // copy of the state rather than a reference into the table.
    const CardState state = s;
    entries.append({QStringLiteral("Library card"), QString::fromLatin1(s.state),
                    [state] {
                      // A stage wide and tall enough for the menu that hangs below the card's corner.
                      auto* stage = new QWidget;
                      stage->setObjectName(QStringLiteral("library-card"));
                      // Without a menu the stage is exactly the card's size. With one it leaves
                      // 480 - 244 = 236 px to the left of the card and 300 - 178 = 122 px below
                      // it.
                      stage->setFixedSize(state.menu ? 480 : 244, state.menu ? 300 : 178);
                      LibraryItemCard::Options options;
                      options.item = state.item;
                      options.isSelected = state.selected;
                      // The stage is the card's parent and so owns it; deleting the stage deletes
                      // the card.
                      auto* card = new LibraryItemCard(std::move(options), stage);
                      // The card sits against the right edge: x is 236 on the wide stage and 0 on
                      // the narrow one.
                      card->setGeometry(stage->width() - 244, 0, 244, 178);
                      return stage;
                    },
                    [state](QWidget* stage) {
                      auto* card = stage->findChild<LibraryItemCard*>();
                      // tileRect() is read from the card itself, so its centre is already in the
                      // card's coordinates, as enter() needs. Both menu states are hovered too,
                      // and get the hover first.
                      if (state.hovered) enter(card, card->tileRect().center());
                      if (state.menu) card->setShowsActions(true);
                    }});
  }
}

// Works like addCards, but the row itself is the widget handed to the gallery, with no stage
// around it.
void addRows(QList<DesignGallery::Entry>& entries) {
  struct RowState {
    const char* state;
    LibraryItem item;
    bool selected;
    bool hovered;
  };
  LibraryItem missing = sample(11, QStringLiteral("Moved away.png"), Kind::image);
  missing.url.reset();
  const std::vector<RowState> states = {
      {"audio", sample(3, QStringLiteral("Gull calls"), Kind::audio), false, false},
      {"music-selected-hovered", sample(4, QStringLiteral("Vorn Intro Theme"), Kind::music, Origin::vornPreset), true,
       true},
      {"image-hovered", sample(1, QStringLiteral("Harbour at dusk.png"), Kind::image), false, true},
      {"image-missing", missing, false, false},
      {"video", sample(2, QStringLiteral("Ferry wake"), Kind::video), false, false},
      {"text-selected", sample(5, QStringLiteral("Narration draft"), Kind::text), true, false},
  };
  for (const RowState& s : states) {
    const RowState state = s;
    entries.append({QStringLiteral("Library row"), QString::fromLatin1(s.state),
                    [state]() -> QWidget* {
                      LibraryListRow::Options options;
                      options.item = state.item;
                      options.isSelected = state.selected;
                      // Sound and music share one row class; image, video and text items use the
                      // standard one.
                      const bool audio = state.item.kind == Kind::audio || state.item.kind == Kind::music;
                      // The two branches are pointers to different classes, so one is cast to the
                      // shared base to give the expression a single type.
                      LibraryListRow* row = audio ? static_cast<LibraryListRow*>(new LibraryAudioRow(options))
                                                  : new LibraryStandardRow(options);
                      row->setObjectName(QStringLiteral("library-row"));
                      // The height is asked of the finished row, since it may differ between the
                      // two classes.
                      row->setFixedSize(760, row->rowHeight());
                      return row;
                    },
                    [state](QWidget* row) {
                      // A row takes its hover through a setter, so no enter event is made here as
                      // it is for the cards.
                      if (state.hovered) static_cast<LibraryListRow*>(row)->setHovered(true);
                      row->setObjectName(QStringLiteral("library-row"));
                    }});
  }
}

void addCollections(QList<DesignGallery::Entry>& entries) {
  entries.append({QStringLiteral("Library list"),
                  QStringLiteral("striped-with-selection"),
                  [] {
                    LibraryList::Options options;
                    // Selects items 2 and 3, the neighbours "Ferry wake" and "Gull calls". Just
                    // their ids are used, so the names are left empty.
                    options.selection = VornFoundation::Binding<QSet<QUuid>>::stored(
                        {sample(2, {}, Kind::video).id, sample(3, {}, Kind::audio).id});
                    options.anchorID = VornFoundation::Binding<std::optional<QUuid>>::stored(std::nullopt);
                    auto* list = new LibraryList(std::move(options));
                    list->setObjectName(QStringLiteral("library-list"));
                    list->setFixedSize(820, 420);
                    // Places the header and the body now; a hidden widget's layout waits for it to be shown.
                    list->layout()->activate();
                    // Qt holds back a hidden widget's resize event until it is shown, so the body
                    // is sent one by hand. It has to follow the layout's activation, which settles
                    // the body's size, and it comes before the items are set.
                    QResizeEvent placed(list->body()->size(), QSize());
                    QCoreApplication::sendEvent(list->body(), &placed);
                    list->setItems(sampleItems());
                    return list;
                  },
                  {}});
  entries.append({QStringLiteral("Library list"),
                  QStringLiteral("empty"),
                  [] {
                    // Default options and no call to setItems leave the list with nothing to show.
                    auto* list = new LibraryList({});
                    list->setObjectName(QStringLiteral("library-list"));
                    list->setFixedSize(820, 160);
                    return list;
                  },
                  {}});
  entries.append({QStringLiteral("Library grid"),
                  QStringLiteral("two-rows"),
                  [] {
                    LibraryGrid::Options options;
                    // Selects item 5, "Narration draft", which sampleItems() builds with the same
                    // id.
                    options.selection = VornFoundation::Binding<QSet<QUuid>>::stored({sample(5, {}, Kind::text).id});
                    options.anchorID = VornFoundation::Binding<std::optional<QUuid>>::stored(std::nullopt);
                    auto* grid = new LibraryGrid(std::move(options));
                    grid->setObjectName(QStringLiteral("library-grid"));
                    grid->setFixedSize(1000, 420);
                    grid->setItems(sampleItems());
                    return grid;
                  },
                  {}});
}

void addLibraryBrowsing(QList<DesignGallery::Entry>& entries) {
  addCards(entries);
  addRows(entries);
  addCollections(entries);
}

// Initialising this constant at program start is what registers the section; nothing else has to
// refer to it. The entries are made later, when addLibraryBrowsing is called.
const bool libraryBrowsingRegistered =
    DesignGallery::addSection(QStringLiteral("88-library-browsing"), &addLibraryBrowsing);

}  // namespace
}  // namespace vorn
