// The assembly workspace's media browser: the whole pane on each tab and in its empty, no-match, loading and
// grouped states, and its rows and group headers on their own in their hover, selection and editing looks.
#include "DesignGallery.h"
#include "design/tokens/Palette.h"
#include "editor/CanvasState.h"
#include "editor/EditorState.h"
#include "editor/workspace/browser/CanvasMediaSectionHeader.h"
#include "editor/workspace/browser/EditorLibraryItemRow.h"
#include "editor/workspace/browser/EditorProjectItemRow.h"
#include "editor/workspace/browser/EditorProjectItemsPane.h"
#include "library/service/LibraryService.h"
#include "storage/SaveScheduler.h"
#include "support/TestUuid.h"

#include <QSettings>
#include <QVBoxLayout>

#include <memory>

namespace vorn {
namespace {

// The fixtures count on equal numbers giving equal ids: region boards name their member cards
// through this function. The number blocks are kept apart, with cards at 1 to 6, boards at 50 and
// 51, the project at 99, card assets at 101 to 106 and library items at 201 to 204, so a new
// fixture needs a number outside them.
QUuid mediaGalleryID(int n) { return test::uuid(n, {.fourth = 0x8730}); }

// The fixed clock for this gallery. Fixture dates are counted back from it, and the pane and rows
// receive it as their `now`, so an item's age stays the same whatever day the gallery is run.
QDateTime mediaGalleryNow() { return QDateTime(QDate(2026, 3, 15), QTime(12, 0), Qt::UTC); }

// Runs the Library's file work at once, so the gallery's Library is loaded before the picture is taken.
class MediaGalleryScheduler : public SaveScheduler {
 public:
  // Hands out a fresh id but drops the callback, so work that is put on a timer never runs here.
  std::uint64_t startTimer(std::chrono::milliseconds, std::function<void()>) override { return ++m_next; }
  void cancelTimer(std::uint64_t) override {}
  // Both callbacks run on the caller's thread before this returns, with `work` first because
  // `done` reports on its outcome.
  void runInBackground(std::function<void()> work, std::function<void()> done) override {
    work();
    done();
  }
  void pause(std::chrono::milliseconds) override {}

 private:
  // Incremented before it is returned, so the first timer id is 1 and 0 is never handed out.
  std::uint64_t m_next = 0;
};

// Callers rely on the order: `projectRowState` takes index 0 as the draggable video and index 5 as
// the sticky note. The ages are spread from today to 400 days so that the rows have different
// dates to show.
QList<CanvasCard> mediaGalleryCards() {
  const auto card = [](int n, CardKind kind, const QString& label, int daysAgo) {
    CanvasCard made;
    made.id = mediaGalleryID(n);
    made.assetID = mediaGalleryID(100 + n);
    made.kind = kind;
    made.label = label;
    // Lays the cards out four to a row on a 300-unit grid. The integer division picks the row:
    // card 3 lands at (900, 0), card 4 at (0, 300) and card 5 at (300, 300). With cards 240 wide,
    // neighbours stay 60 apart.
    made.worldPosition = {double(n % 4) * 300, double(n / 4) * 300};
    made.worldSize = {240, 160};
    made.metadata.generationCreatedAt = mediaGalleryNow().addDays(-daysAgo);
    return made;
  };
  QList<CanvasCard> cards = {
      card(1, CardKind::video, QStringLiteral("Harbour at dawn"), 0),
      card(2, CardKind::image, QStringLiteral("Lighthouse at dusk"), 1),
      card(3, CardKind::music, QStringLiteral("Opening theme"), 20),
      card(4, CardKind::audio, QStringLiteral("Narration take 2"), 400),
      card(5, CardKind::text, QStringLiteral("Title card"), 2),
      card(6, CardKind::stickyNote, QString(), 3),
  };
  // The sticky note was never generated.
  cards[5].metadata.generationCreatedAt.reset();
  return cards;
}

// The order matters here too: index 0 is the item selected in the "library" state, index 2 the
// text row with an add action, and index 3 the long name. Each item has a different kind and
// origin, and the text and the still carry no duration.
QList<LibraryItem> mediaGalleryLibrary() {
  const auto item = [](int n, LibraryItem::Kind kind, const QString& name, LibraryItem::Origin origin, int daysAgo,
                       std::optional<double> duration) {
    LibraryItem made;
    made.id = mediaGalleryID(200 + n);
    made.kind = kind;
    made.name = name;
    made.origin = origin;
    made.addedAt = mediaGalleryNow().addDays(-daysAgo);
    made.duration = duration;
    return made;
  };
  return {item(1, LibraryItem::Kind::video, QStringLiteral("clip01"), LibraryItem::Origin::userImport, 0, 12.4),
          item(2, LibraryItem::Kind::music, QStringLiteral("Warm pads loop"), LibraryItem::Origin::vornPreset, 30, 95),
          item(3, LibraryItem::Kind::text, QStringLiteral("Intro script"), LibraryItem::Origin::savedFromCanvas, 1,
               std::nullopt),
          item(4, LibraryItem::Kind::image, QStringLiteral("A very long name for a generated still of the harbour"),
               LibraryItem::Origin::generatedContent, 500, std::nullopt)};
}

// A pane over an editor without a project file and a Library of its own, so the gallery needs no files.
class MediaBrowserGalleryHost : public QWidget {
 public:
  // `state` is one of the names listed in `addMediaBrowser`. Data states are set up before the
  // pane exists, and states of the pane itself, such as its tab, filter and search text,
  // afterwards. A name that matches no test here gives the plain canvas tab.
  explicit MediaBrowserGalleryHost(const QString& state) {
    setObjectName(QStringLiteral("editor-media-browser"));
    setFixedSize(288, 560);
    ProjectStub stub;
    stub.id = mediaGalleryID(99);
    stub.name = QStringLiteral("Gallery");
    auto settings = std::make_shared<QSettings>(QStringLiteral("/dev/null"), QSettings::IniFormat);
    m_editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{settings},
                                             EditorState::Environment::standard());
    if (state != QLatin1String("no-canvas-items")) m_editor->canvasState().setCards(mediaGalleryCards());
    // Cards 1 and 2 go to the first board and card 3 to the second. Cards 4, 5 and 6 belong to
    // neither, which leaves something for the ungrouped section that is collapsed further down.
    if (state == QLatin1String("grouped")) {
      CanvasRegionBoard intro;
      intro.id = mediaGalleryID(50);
      intro.title = QStringLiteral("Intro");
      intro.worldSize = {600, 280};
      intro.memberCardIDs = {mediaGalleryID(1), mediaGalleryID(2)};
      // Copied from the first board, so it keeps the same size. The id, title and members must
      // each be replaced, or the two boards would claim the same cards under one id.
      CanvasRegionBoard outro = intro;
      outro.id = mediaGalleryID(51);
      outro.title = QStringLiteral("Outro");
      outro.memberCardIDs = {mediaGalleryID(3)};
      m_editor->canvasState().setRegionBoards({intro, outro});
      m_editor->canvasState().setSelectedRegionBoardID(intro.id);
    }
    LibraryServiceEnvironment environment;
    environment.scheduler = std::make_shared<MediaGalleryScheduler>();
    const QList<LibraryItem> items =
        state == QLatin1String("library-empty") ? QList<LibraryItem>() : mediaGalleryLibrary();
    // Captures the items by value because the service may call this after the constructor has
    // returned.
    environment.loadSnapshot = [items] {
      LibrarySnapshot snapshot;
      snapshot.items = items;
      return snapshot;
    };
    // Nothing reaches disk: a write stores the change on what was loaded.
    environment.updateSnapshot = [load = environment.loadSnapshot](const std::function<void(LibrarySnapshot&)>& change) {
      // Each write starts again from the fixture rather than from the previous result, so changes
      // do not add up: only the returned snapshot carries this one.
      LibrarySnapshot stored = load();
      change(stored);
      return stored;
    };
    environment.writeVideoThumbnail = [](const QString&, const QString&, int) {};
    environment.reportFailure = [](const VornObservabilityEvent&, const std::exception_ptr&) {};
    m_library = std::make_unique<LibraryService>(std::move(environment));
    // Without this call the host never asks for the load, which is what holds the
    // "library-loading" picture in its loading look.
    if (state != QLatin1String("library-loading")) m_library->ensureLoaded();

    EditorProjectItemsPane::Options options;
    options.state = m_editor.get();
    options.libraryService = m_library.get();
    options.now = &mediaGalleryNow;
    // An already finished future with no image inside: the pane has nothing to wait for and no
    // thumbnail to draw.
    options.cardThumbnail = [](const CanvasCard&) { return QtFuture::makeReadyFuture(std::optional<QImage>()); };
    options.libraryThumbnail = [](const LibraryItem&) { return QtFuture::makeReadyFuture(std::optional<QImage>()); };
    m_pane = new EditorProjectItemsPane(options, this);
    m_pane->setGeometry(rect());
    // The prefix test covers "library", "library-loading" and "library-empty" together, so a new
    // state whose name begins this way opens on the library tab as well.
    if (state.startsWith(QLatin1String("library"))) m_pane->setSelectedTab(EditorProjectBrowserTab::library);
    if (state == QLatin1String("grouped")) {
      m_pane->toggleSortBar();
      m_pane->toggleGroupCollapsed(QStringLiteral("ungrouped"));
    }
    if (state == QLatin1String("filtered")) {
      m_pane->toggleFilterBar();
      m_pane->setSelectedFilter(EditorMediaKindFilter::audio);
    }
    if (state == QLatin1String("no-match")) m_pane->setSearchText(QStringLiteral("zebra"));
    // The list is built afresh, but its ids are fixed, so this item has the same id as the one the
    // service loaded.
    if (state == QLatin1String("library")) m_editor->setSelectedLibraryItem(mediaGalleryLibrary()[0]);
    // Comes last so that the pane takes in the selection and everything else set above before it
    // is drawn.
    m_pane->refresh();
  }
  // The pane holds raw pointers to the editor and the library. Left to the QWidget base, it would
  // be deleted only after the two unique_ptr members were gone, so it has to be deleted here
  // first.
  ~MediaBrowserGalleryHost() override { delete m_pane; }

 private:
  std::unique_ptr<EditorState> m_editor;
  std::unique_ptr<LibraryService> m_library;
  EditorProjectItemsPane* m_pane = nullptr;
};

// One view at the pane's width on the pane colour.
QWidget* mediaGalleryFrame(const QString& name, QWidget* view, int height) {
  auto* frame = new QWidget;
  frame->setObjectName(name);
  frame->setFixedSize(288, height);
  // Needed for the Window colour set below: a plain child QWidget does not fill its background by
  // itself.
  frame->setAutoFillBackground(true);
  QPalette palette = frame->palette();
  palette.setColor(QPalette::Window, Palette::srgb(0.118, 0.114, 0.110));
  frame->setPalette(palette);
  auto* layout = new QVBoxLayout(frame);
  // The margins take 12 off the given height, so a 70-high frame leaves 58 for a row and a 42-high
  // frame leaves 30 for a header.
  layout->setContentsMargins(0, 6, 0, 6);
  view->setParent(frame);
  layout->addWidget(view);
  // Takes up any spare height, which keeps the view at the top instead of stretched or centred.
  layout->addStretch(1);
  return frame;
}

QWidget* projectRowState(bool selected, bool hovered, bool eligible) {
  EditorProjectItemRow::Options options;
  // The ineligible case uses the sticky note, the one card without a creation date, so `createdAt`
  // is empty there as well.
  options.card = mediaGalleryCards()[eligible ? 0 : 5];
  options.isSelected = selected;
  options.createdAt = options.card.metadata.generationCreatedAt;
  // Half a second short of an hour, a value at the edge where rounding gives 1:00:00 and cutting
  // off gives 59:59.
  if (eligible) options.duration = 3599.5;
  if (!eligible) options.timelineDragIneligibilityReason = CanvasCard::TimelineDragIneligibilityReason::unsupportedKind;
  options.now = &mediaGalleryNow;
  auto* row = new EditorProjectItemRow(options);
  row->setHovered(hovered);
  row->setShowsSeparator(true);
  return mediaGalleryFrame(QStringLiteral("editor-project-item-row"), row, 70);
}

QWidget* libraryRowState(int index, bool selected, bool hovered) {
  EditorLibraryItemRow::Options options;
  options.item = mediaGalleryLibrary()[index];
  options.isSelected = selected;
  // The callback does nothing when pressed; setting it is what gives the text row an add action,
  // and the other kinds are left without one.
  if (options.item.kind == LibraryItem::Kind::text) options.onAddToCanvas = [] {};
  options.now = &mediaGalleryNow;
  auto* row = new EditorLibraryItemRow(options);
  row->setHovered(hovered);
  return mediaGalleryFrame(QStringLiteral("editor-library-item-row"), row, 70);
}

// The header needs a canvas state for its rename field; the frame owns it.
QWidget* headerState(bool region, bool hovered, bool editing, bool collapsed) {
  // Has no parent until the frame exists at the end of this function, because the header must be
  // given the canvas state before it can be framed.
  auto* canvas = new CanvasState;
  CanvasRegionBoard board;
  board.id = mediaGalleryID(50);
  board.title = QStringLiteral("Intro sequence");
  canvas->setRegionBoards({board});
  // The board has to be on the canvas already, since the edit is started by its id.
  if (editing) canvas->beginRegionBoardTitleEdit(board.id);
  CanvasMediaSectionHeader::Options options;
  options.canvasState = canvas;
  options.title = region ? board.title : QStringLiteral("Ungrouped");
  options.count = region ? 3 : 12;
  // Stays unset for the ungrouped header, which stands for no board and so gets no locate action
  // either.
  if (region) options.regionID = board.id;
  options.isCollapsed = collapsed;
  options.isSelected = editing;
  options.isEditingTitle = editing;
  options.onToggle = [] {};
  if (region) options.onLocate = [] {};
  auto* header = new CanvasMediaSectionHeader(options);
  header->setHovered(hovered);
  QWidget* frame = mediaGalleryFrame(QStringLiteral("canvas-media-section-header"), header, 42);
  canvas->setParent(frame);
  return frame;
}

void addMediaBrowser(QList<DesignGallery::Entry>& entries) {
  for (const char* state : {"canvas", "grouped", "filtered", "no-match", "no-canvas-items", "library",
                            "library-loading", "library-empty"}) {
    // Each entry's factory runs later, so it captures this string by value; the same string serves
    // as the entry's state name and as the host's switch.
    const QString name = QString::fromLatin1(state);
    entries.append(
        {QStringLiteral("editor-media-browser"), name, [name] { return new MediaBrowserGalleryHost(name); }, {}});
  }
  entries.append({QStringLiteral("editor-project-item-row"),
                  QStringLiteral("hovered"),
                  [] { return projectRowState(false, true, true); },
                  {}});
  entries.append({QStringLiteral("editor-project-item-row"),
                  QStringLiteral("selected"),
                  [] { return projectRowState(true, false, true); },
                  {}});
  entries.append({QStringLiteral("editor-project-item-row"),
                  QStringLiteral("note-hovered"),
                  [] { return projectRowState(false, true, false); },
                  {}});
  entries.append({QStringLiteral("editor-library-item-row"),
                  QStringLiteral("text-with-add"),
                  [] { return libraryRowState(2, false, true); },
                  {}});
  entries.append({QStringLiteral("editor-library-item-row"),
                  QStringLiteral("long-name-selected"),
                  [] { return libraryRowState(3, true, true); },
                  {}});
  entries.append({QStringLiteral("canvas-media-section-header"),
                  QStringLiteral("region-hovered"),
                  [] { return headerState(true, true, false, false); },
                  {}});
  entries.append({QStringLiteral("canvas-media-section-header"),
                  QStringLiteral("region-editing"),
                  [] { return headerState(true, false, true, false); },
                  {}});
  entries.append({QStringLiteral("canvas-media-section-header"),
                  QStringLiteral("ungrouped-collapsed"),
                  [] { return headerState(false, false, false, true); },
                  {}});
}

// Initialising this constant is what adds the section, so nothing has to call `addMediaBrowser` by
// name.
const bool mediaBrowserRegistered = DesignGallery::addSection(QStringLiteral("48-media-browser"), &addMediaBrowser);

}  // namespace
}  // namespace vorn
