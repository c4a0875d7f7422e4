// The Library screen with its toolbar, sidebar, snippet sheet and delete confirmation, and the editor's Library
// panel, over a small sample Library.
#include "DesignGallery.h"
#include "design/tokens/Palette.h"
#include "library/service/LibraryService.h"
#include "library/views/LibraryGrid.h"
#include "library/views/LibraryPanelView.h"
#include "library/views/LibrarySidebar.h"
#include "library/views/LibraryTextEditorSheet.h"
#include "library/views/LibraryToolbar.h"
#include "library/views/LibraryView.h"
#include "storage/LibrarySnapshot.h"
#include "storage/SaveScheduler.h"
#include "support/TestUuid.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace vorn {
namespace {

using Kind = LibraryItem::Kind;
using Origin = LibraryItem::Origin;

// Runs file work at once (or never, for a Library that stays loading) and never fires timers.
class LibraryGalleryScheduler : public SaveScheduler {
 public:
  explicit LibraryGalleryScheduler(bool runsWork) : m_runsWork(runsWork) {}
  // Hands out a new id but drops the callback, so work put behind a delay does not happen in the
  // gallery.
  std::uint64_t startTimer(std::chrono::milliseconds, std::function<void()>) override { return ++m_lastID; }
  void cancelTimer(std::uint64_t) override {}
  // Runs the work and then its completion on the caller's thread, before returning. When work is
  // turned off both are dropped, so a caller waiting for the completion goes on waiting, which is
  // how the loading states hold still.
  void runInBackground(std::function<void()> work, std::function<void()> done) override {
    if (!m_runsWork) return;
    work();
    done();
  }
  void pause(std::chrono::milliseconds) override {}

 private:
  bool m_runsWork;
  // Raised before it is returned, so the first id is 1 and 0 is not given out.
  std::uint64_t m_lastID = 0;
};

QString libraryGalleryFolder() {
  static QTemporaryDir folder;
  // Draws the picture on the first call only. The painter is ended before the save so that the
  // image is complete when it is read.
  static const bool written = [] {
    QImage picture(480, 320, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 320);
    sky.setColorAt(0, Palette::srgb(0.33, 0.42, 0.56));
    sky.setColorAt(1, Palette::srgb(0.84, 0.6, 0.42));
    painter.fillRect(picture.rect(), sky);
    painter.end();
    picture.save(folder.filePath(QStringLiteral("dunes.png")));
    return true;
  }();
  Q_UNUSED(written);
  return folder.path();
}

// Builds one item for the sample Library. The same number gives the same id on each call, so code
// elsewhere can name an item through a new libraryGalleryItems() list.
LibraryItem libraryGallerySample(int number, const QString& name, Kind kind, int minute,
                                 Origin origin = Origin::userImport) {
  LibraryItem item;
  item.id = test::uuid(number, {.fourth = 0x9000});
  item.kind = kind;
  item.name = name;
  item.origin = origin;
  // The minute differs for each item, from 10 to 20, so ordering the Library by date added has one
  // possible result.
  item.addedAt = QDateTime(QDate(2026, 4, 2), QTime(9, minute), Qt::UTC);
  item.fileSize = 1'820'000;
  if (kind == Kind::image || kind == Kind::video) {
    item.url = QUrl::fromLocalFile(libraryGalleryFolder() + QStringLiteral("/dunes.png"));
    // One picture serves as both file and thumbnail, for videos as well, so no frame has to be
    // taken from a video. Sounds, music and text get neither.
    item.thumbnailURL = item.url;
  }
  if (kind == Kind::video) item.duration = 59.5;
  if (kind == Kind::audio || kind == Kind::music) item.duration = 3725;
  if (kind == Kind::text) {
    item.textBody = QStringLiteral("Welcome back to the channel. Today we walk the dunes at first light.");
    // Text has no file, so the size set above is cleared rather than left or made zero.
    item.fileSize = std::nullopt;
  }
  return item;
}

// The order matters: callers pick items by index, 0 for the one to delete, 1 for the favourite and
// 2 for the one tapped. Item 6 is the one preset, and gives the preset sound section something to
// show.
QList<LibraryItem> libraryGalleryItems() {
  return {
      libraryGallerySample(1, QStringLiteral("Dunes at dawn"), Kind::image, 10),
      libraryGallerySample(2, QStringLiteral("Drone pass"), Kind::video, 12),
      libraryGallerySample(3, QStringLiteral("Narration take 3"), Kind::audio, 14),
      libraryGallerySample(4, QStringLiteral("Opening theme"), Kind::music, 16),
      libraryGallerySample(5, QStringLiteral("Intro line"), Kind::text, 18),
      libraryGallerySample(6, QStringLiteral("Whoosh"), Kind::audio, 20, Origin::vornPreset),
  };
}

// One service per content, kept for the run: the views hold it while the gallery renders them.
LibraryService* libraryGalleryService(bool withItems, bool loaded = true) {
  // The map keeps the services until the program ends and replaces none of them, so the plain
  // pointers returned here stay valid for the views.
  static std::map<int, std::unique_ptr<LibraryService>> services;
  // Gives each pair of flags its own key: items and loaded make 3, empty and loaded 2, empty and
  // still loading 0.
  const int key = (withItems ? 1 : 0) + (loaded ? 2 : 0);
  std::unique_ptr<LibraryService>& service = services[key];
  if (!service) {
    // Set before the service is built, so that its root is already the temporary folder. The
    // setting holds for the whole process.
    qputenv("VORN_LIBRARY_ROOT_FOR_TESTS", libraryGalleryFolder().toLocal8Bit());
    LibraryServiceEnvironment environment;
    // For a service that is to stay loading, this scheduler drops the file work, so even a load
    // started by a view does not complete.
    environment.scheduler = std::make_shared<LibraryGalleryScheduler>(loaded);
    environment.loadSnapshot = [withItems] {
      LibrarySnapshot snapshot;
      snapshot.schemaVersion = LibraryService::kSchemaVersion;
      if (withItems) {
        snapshot.items = libraryGalleryItems();
        // The favourite is item 2, "Drone pass". Its id comes from a second list but equals the
        // one in the snapshot.
        snapshot.favoriteIDs = {libraryGalleryItems().at(1).id};
      }
      return snapshot;
    };
    // Nothing reaches disk: a write stores the change on what was loaded.
    environment.updateSnapshot = [load = environment.loadSnapshot](const std::function<void(LibrarySnapshot&)>& change) {
      // Each write starts again from the sample content, so changes do not build up from one write
      // to the next. The loader was copied into this lambda, and so has to be assigned before it.
      LibrarySnapshot stored = load();
      change(stored);
      return stored;
    };
    // A function that does nothing is used here and below because calling an empty std::function
    // throws.
    environment.writeVideoThumbnail = [](const QString&, const QString&, int) {};
    environment.reportFailure = [](const VornObservabilityEvent&, const std::exception_ptr&) {};
    service = std::make_unique<LibraryService>(std::move(environment));
    // The scheduler runs file work inside the call, so the load's work is done before the service
    // is handed to a view.
    if (loaded) service->ensureLoaded();
  }
  return service.get();
}

// Lays the widget out at its size as a shown window would, without putting it on screen.
QWidget* libraryGalleryPlaced(QWidget* widget, QSize size) {
  // The size is fixed before showing, so the first layout already uses it. The events are
  // processed last, to deliver layout requests posted while the widget was being shown.
  widget->setFixedSize(size);
  widget->setAttribute(Qt::WA_DontShowOnScreen);
  widget->show();
  QCoreApplication::processEvents();
  return widget;
}

// Views made with the same flags share one service. What an entry changes in the view stays with
// that view, but a change to the service's data would show in later entries too.
LibraryView* libraryGalleryScreen(bool withItems, bool loaded = true) {
  LibraryView::Options options;
  options.service = libraryGalleryService(withItems, loaded);
  auto* view = new LibraryView(std::move(options));
  libraryGalleryPlaced(view, QSize(1100, 640));
  return view;
}

void libraryGalleryHover(QWidget* widget) {
  // Taken as a QRectF, whose centre is exact: a width of 200 gives 100, where QRect's whole-number
  // centre gives 99.
  const QPointF centre = QRectF(widget->rect()).center();
  QEnterEvent entered(centre, widget->mapToGlobal(centre), widget->mapToGlobal(centre));
  // Delivered at once and straight to the widget, so the real pointer's position plays no part.
  QCoreApplication::sendEvent(widget, &entered);
}

void addLibraryScreens(QList<DesignGallery::Entry>& entries) {
  // The flags choose the service, and arrange brings the finished view into its state; it is left
  // empty where the flags are enough.
  struct Screen {
    const char* state;
    bool withItems;
    bool loaded;
    std::function<void(LibraryView*)> arrange;
  };
  const std::vector<Screen> screens = {
      {"grid-all", true, true, {}},
      {"list-with-selection", true, true,
       [](LibraryView* view) {
         view->setLayoutMode(LibraryLayoutMode::list);
         // The tap on item 3, "Narration take 3", goes through the grid although the list is
         // showing, so this state rests on the two sharing one selection.
         view->grid()->handleTap(LibraryItemCardTapEvent::plain, libraryGalleryItems().at(2).id);
       }},
      {"search-no-match", true, true, [](LibraryView* view) { view->setSearch(QStringLiteral("zebra")); }},
      {"favorites-empty", false, true, [](LibraryView* view) { view->setSection(LibrarySection::favorites()); }},
      {"preset-sfx", true, true, [](LibraryView* view) { view->setSection(LibrarySection::preset(Kind::audio)); }},
      {"loading", false, false, {}},
      {"snippet-sheet", true, true, [](LibraryView* view) { view->showTextSheet(); }},
      {"delete-confirmation", true, true, [](LibraryView* view) { view->requestDelete(libraryGalleryItems().at(0)); }},
  };
  for (const Screen& screen : screens) {
    entries.append({QStringLiteral("Library screen"),
                    QString::fromLatin1(screen.state),
                    [screen]() -> QWidget* {
                      LibraryView* view = libraryGalleryScreen(screen.withItems, screen.loaded);
                      // Runs after the view has been placed, so sheets and sections open in a view
                      // that has its final size. An empty std::function must not be called, hence
                      // the test.
                      if (screen.arrange) screen.arrange(view);
                      // Handles what arranging has posted, such as layout requests, before the
                      // view is returned.
                      QCoreApplication::processEvents();
                      return view;
                    },
                    {}});
  }
}

void addLibraryParts(QList<DesignGallery::Entry>& entries) {
  entries.append({QStringLiteral("Library toolbar"),
                  QStringLiteral("searching-list"),
                  [] {
                    LibraryToolbar::Options options;
                    options.title = QStringLiteral("Library");
                    // The toolbar stands alone here, so its search text and layout mode come from
                    // bindings with fixed starting values instead of a LibraryView.
                    options.search = VornFoundation::Binding<QString>::stored(QStringLiteral("dunes"));
                    options.layoutMode = VornFoundation::Binding<LibraryLayoutMode>::stored(LibraryLayoutMode::list);
                    return libraryGalleryPlaced(new LibraryToolbar(std::move(options)), QSize(900, 32));
                  },
                  {}});
  entries.append({QStringLiteral("Library sidebar"), QStringLiteral("hovered-row"),
                  [] {
                    LibrarySidebar::Options options;
                    options.selection = VornFoundation::Binding<LibrarySection>::stored(LibrarySection::all());
                    options.items = libraryGalleryItems();
                    // Marks the same item as a favourite as the service's snapshot does, since
                    // equal numbers give equal ids.
                    options.favoriteIDs = {libraryGalleryItems().at(1).id};
                    auto* sidebar = new LibrarySidebar(std::move(options));
                    return libraryGalleryPlaced(sidebar, QSize(200, 460));
                  },
                  [](QWidget* widget) {
                    auto* sidebar = static_cast<LibrarySidebar*>(widget);
                    // The sidebar has been laid out by now, so the row has its real size when its
                    // centre is worked out.
                    libraryGalleryHover(sidebar->rowFor(LibrarySection::ofKind(Kind::video)));
                  }});
  struct Sheet {
    const char* state;
    const char* name;
    const char* body;
  };
  for (const Sheet& sheet : {Sheet{"blank", "", ""}, Sheet{"ready", "Intro line", "Welcome back to the channel."}}) {
    entries.append({QStringLiteral("Library snippet sheet"),
                    QString::fromLatin1(sheet.state),
                    [sheet]() -> QWidget* {
                      LibraryTextEditorSheet::Options options;
                      options.name = QString::fromUtf8(sheet.name);
                      options.snippetBody = QString::fromUtf8(sheet.body);
                      auto* made = new LibraryTextEditorSheet(std::move(options));
                      // Polishes the sheet and sizes it to its content first, so the size hint
                      // read next, which becomes its fixed size, reflects the final style.
                      made->adjustSize();
                      return libraryGalleryPlaced(made, made->sizeHint());
                    },
                    {}});
  }
  // The first two flags pick the service, which the panel shares with the screens that use the
  // same flags.
  struct Panel {
    const char* state;
    bool withItems;
    bool loaded;
    bool hoverFirst;
  };
  for (const Panel& panel : {Panel{"all-hovered-row", true, true, true}, Panel{"nothing-here", false, true, false},
                             Panel{"loading", false, false, false}}) {
    entries.append({QStringLiteral("Library panel"), QString::fromLatin1(panel.state),
                    [panel]() -> QWidget* {
                      LibraryPanelView::Options options;
                      options.service = libraryGalleryService(panel.withItems, panel.loaded);
                      return libraryGalleryPlaced(new LibraryPanelView(std::move(options)), QSize(340, 420));
                    },
                    [panel](QWidget* widget) {
                      if (!panel.hoverFirst) return;
                      auto* view = static_cast<LibraryPanelView*>(widget);
                      const QList<LibraryItem> shown = view->filteredItems();
                      // Two cases end without a hover: an empty list, on which first() must not be
                      // called, and a first item for which there is no row.
                      if (LibraryPanelRow* row = shown.isEmpty() ? nullptr : view->rowFor(shown.first().id)) {
                        libraryGalleryHover(row);
                      }
                    }});
  }
}

// Screens come before the separate parts; this order is the order of the entries in the section.
void addLibraryScreenGallery(QList<DesignGallery::Entry>& entries) {
  addLibraryScreens(entries);
  addLibraryParts(entries);
}

// Registers the section at program start. The services and widgets are made later, by the entries'
// own callables.
const bool libraryScreenGalleryRegistered =
    DesignGallery::addSection(QStringLiteral("89-library-screen"), &addLibraryScreenGallery);

}  // namespace
}  // namespace vorn
