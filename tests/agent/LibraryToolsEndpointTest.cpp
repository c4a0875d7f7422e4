/*
 * Drives the Library tools through a served endpoint and checks both the JSON reply and the state
 * left in the Library service, the editor and its undo labels. The fixture's SetUp points the
 * Library at a temporary folder and builds the service before the tools, whose callbacks
 * dereference it when a tool runs. A case then writes files, stores items in library.json, loads
 * them where the tool needs them in memory, and calls open() when it needs a project. Refusals are
 * mostly kept in tables of arguments and expected messages, followed by checks that nothing was
 * added.
 */
#include "EditorEndpointFixture.h"
#include "agent/AgentHost.h"
#include "agent/AgentMCPServer.h"
#include "agent/AgentToolRegistry.h"
#include "agent/tools/LibraryTools.h"
#include "agent/tools/TimelineTools.h"
#include "editor/CanvasGeometry.h"
#include "editor/CanvasPlacement.h"
#include "editor/EditorState.h"
#include "library/service/LibraryService.h"
#include "mediasupport/DamagedMedia.h"
#include "mediasupport/TestAudio.h"
#include "mediasupport/TestClip.h"
#include "mediasupport/TestPicture.h"
#include "storage/LibrarySnapshot.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/StorageError.h"
#include "support/ManualScheduler.h"
#include "support/TempDir.h"
#include "support/TestUuid.h"
#include "support/Waits.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>

#include <memory>

namespace vorn {
namespace {

using namespace std::chrono_literals;

using test::idText;
using test::uuid;

// The Library tools served by a real endpoint, over a Library kept in a test folder and, where a case needs
// one, a project opened in a real editor.
class LibraryToolsEndpoint : public test::EditorEndpointFixture {
 protected:
  // The variable is set before the service exists and before any snapshot call, so every read and
  // write of library.json lands under the temporary "home" folder. The service comes next, then
  // the tools that reach it, then the endpoint that serves them.
  void SetUp() override {
    m_previousRoot = qgetenv("VORN_LIBRARY_ROOT_FOR_TESTS");
    qputenv("VORN_LIBRARY_ROOT_FOR_TESTS", dir.path(QStringLiteral("home")).toLocal8Bit());
    LibraryServiceEnvironment environment;
    environment.scheduler = libraryScheduler;
    // Without the starter media: the Library holds only what a case puts there.
    environment.loadSnapshot = [] { return LibrarySnapshot::load(QString()); };
    // The lambda captures the fixture and reads failLibraryWritesWith at each write, so a case can
    // turn failures on and off after SetUp. The throw comes before the update, which leaves the
    // index on disk as it was.
    environment.updateSnapshot = [this](const std::function<void(LibrarySnapshot&)>& change) {
      if (failLibraryWritesWith) {
        throw FileError(FileError::kFileWriteUnknown, QStringLiteral("write failed for library.json"),
                        failLibraryWritesWith);
      }
      return LibrarySnapshot::update(QString(), change);
    };
    // Many of the videos here are a few placeholder bytes rather than movies, so thumbnails are
    // replaced by a step that does nothing. Cases must not expect a thumbnail file.
    environment.writeVideoThumbnail = [](const QString&, const QString&, int) {};
    environment.reportFailure = [](const VornObservabilityEvent&, const std::exception_ptr&) {};
    library = std::make_unique<LibraryService>(std::move(environment));
    // The callback looks the service up at each call instead of holding a reference. The
    // unique_ptr must therefore be filled whenever a tool can run, which is why TearDown empties
    // it last.
    tools = std::make_unique<LibraryTools>([this]() -> LibraryService& { return *library; });
    timelineTools = std::make_unique<TimelineTools>([this]() -> LibraryService& { return *library; });
    startEndpoint({tools.get(), timelineTools.get()});
  }

  // The base is torn down while the service still exists, because the served tools reach it
  // through the pointer. The variable goes back only after the service is gone, so the service
  // never sees another root during its lifetime.
  void TearDown() override {
    EditorEndpointFixture::TearDown();
    library.reset();
    qputenv("VORN_LIBRARY_ROOT_FOR_TESTS", m_previousRoot);
  }

  // Writes library.json as an earlier run would have left it; the service has not read it yet.
  void storeLibrary(const QList<LibraryItem>& items, const QList<QUuid>& favorites = {}) {
    // Goes straight to LibrarySnapshot and past the service's environment, so
    // failLibraryWritesWith has no effect on it and the service's items in memory stay as they
    // are.
    LibrarySnapshot snapshot;
    snapshot.items = items;
    snapshot.favoriteIDs = favorites;
    LibrarySnapshot::save(snapshot);
  }
  // For tools that look items up in memory, which do not load the Library themselves. The wait
  // keeps the event loop running while the future finishes. A failed ASSERT leaves only this
  // helper, so the case that called it goes on.
  void storeAndLoad(const QList<LibraryItem>& items) {
    storeLibrary(items);
    QFuture<void> loaded = library->ensureLoaded();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.isFinished(); }, test::kHangMilliseconds));
  }

  // The default bytes make a file that exists and can be read but holds no real media. That is
  // enough where a case only depends on the file's presence, name or stored duration; use
  // writeImage when the pixel size matters.
  QString writeFile(const QString& relative, const QByteArray& bytes = "bytes") { return dir.write(relative, bytes); }
  // Writes a real PNG, since a card's size on the canvas follows from the picture's proportions.
  // The fill is needed because a new QImage starts with undefined pixels.
  QString writeImage(const QString& relative, int width, int height) {
    const QString path = dir.path(relative);
    QDir().mkpath(QFileInfo(path).path());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
  }

  // The number drives both id and name: item(30, ...) has the id uuid(30) and the name "Item 30",
  // so a case can write its expected reply from the number alone. Without a file the url stays
  // empty, and without a duration the tools have to choose one.
  static LibraryItem item(int n, LibraryItem::Kind kind, const std::optional<QString>& file,
                          std::optional<double> duration = std::nullopt) {
    LibraryItem made;
    made.id = uuid(n);
    made.kind = kind;
    made.name = QStringLiteral("Item %1").arg(n);
    if (file) made.url = QUrl::fromLocalFile(*file);
    made.duration = duration;
    made.addedAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
    return made;
  }
  // A text item keeps its words in textBody and has no url, so it reports hasMedia as false
  // although it can still be placed on the canvas.
  static LibraryItem textItem(int n, const QString& body) {
    LibraryItem made = item(n, LibraryItem::Kind::text, std::nullopt);
    made.textBody = body;
    return made;
  }

  // Opens a project built from the given parts and returns the editor, which the fixture still
  // owns: the reference ends when editor is reset. The project takes uuid(1) and uuid(2) for
  // itself, so cases number their own objects from higher up.
  EditorState& open(const QList<CanvasCard>& cards = {}, const QList<CanvasRegionBoard>& boards = {},
                    const QList<Asset>& assets = {}, const QList<Track>& tracks = {},
                    FrameRate rate = FrameRate::fps30) {
    Project project;
    project.id = uuid(1);
    project.revisionID = uuid(2);
    project.name = QStringLiteral("Library");
    project.shortID = QStringLiteral("L-0001");
    project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
    project.modifiedAt = project.createdAt;
    project.assets = assets;
    project.canvas.cards = cards;
    project.canvas.regionBoards = boards;
    project.timeline.tracks = tracks;
    project.timeline.settings.frameRate = rate;
    // Every project of a case gets a bundle of its own.
    bundle = dir.path(QStringLiteral("Library-%1.vorn").arg(++openCount));
    openServedEditor(project, bundle, editorEnvironment());
    // The scheduler is manual, so time passes for the editor only in these advances. The first
    // must be enough to finish loading, as the check after it demands; without it the cards set
    // below could meet a project still being read.
    scheduler->advance(400ms);
    EXPECT_FALSE(editor->isLoadingProject());
    scheduler->advance(3000ms);
    // Reading a bundle gives every card its kind's default size; the cases lay out cards of their own sizes.
    editor->canvasState().setCards(cards);
    return *editor;
  }

  // Takes a tool's reply back to the card it describes, so a case can compare the two. An unknown
  // id fails the test but yields a default card, which spares the caller from dereferencing an
  // empty optional.
  CanvasCard cardOf(const QJsonObject& summary) const {
    const std::optional<CanvasCard> card =
        editor->canvasState().card(QUuid::fromString(summary.value("id").toString()));
    EXPECT_TRUE(card.has_value());
    return card.value_or(CanvasCard{});
  }

  // The error number library.json's writes fail with (its folder full, say); none while they succeed.
  int failLibraryWritesWith = 0;
  // Kept apart from the base's scheduler, so the advances in open() move the editor's time and not
  // that of the Library service.
  std::shared_ptr<test::ManualScheduler> libraryScheduler = std::make_shared<test::ManualScheduler>();
  std::unique_ptr<LibraryService> library;
  std::unique_ptr<LibraryTools> tools;
  std::unique_ptr<TimelineTools> timelineTools;
  int openCount = 0;

 private:
  QByteArray m_previousRoot;
};

// ---- Listing

TEST_F(LibraryToolsEndpoint, ListLoadsTheLibraryFirstAndReportsMediaAndFavourites) {
  // The three items cover the ways hasMedia is decided: a file that exists, a url whose file was
  // never written, and a text item with no url at all. Only the first may report true.
  const LibraryItem present = item(10, LibraryItem::Kind::image, writeFile("files/present.png"));
  const LibraryItem deleted = item(11, LibraryItem::Kind::video, dir.path("files/deleted.mp4"));
  const LibraryItem text = textItem(12, QStringLiteral("Words"));
  storeLibrary({present, deleted, text}, {present.id});
  // Proves that the items below can only have come from a load made by library_list itself, not
  // from one made by the setup.
  ASSERT_FALSE(library->isLoaded());

  const QJsonArray items = call("library_list").value("items").toArray();
  ASSERT_EQ(items.size(), 3);
  // The whole object is compared, so a key added to the reply breaks this line too. The item has
  // no duration, and the reply has no key for it.
  EXPECT_EQ(items.at(0).toObject(), (QJsonObject{{"id", idText(10)},
                                                 {"kind", "image"},
                                                 {"name", "Item 10"},
                                                 {"origin", "userImport"},
                                                 {"favorite", true},
                                                 {"hasMedia", true}}));
  EXPECT_FALSE(items.at(1).toObject().value("hasMedia").toBool());
  EXPECT_FALSE(items.at(2).toObject().value("hasMedia").toBool());
  EXPECT_EQ(items.at(2).toObject().value("kind").toString(), "text");

  // The item was stored as a favourite, so one toggle clears it. The next listing must show the
  // changed state rather than the one first read from disk.
  QFuture<void> toggled = library->toggleFavorite(present);
  ASSERT_TRUE(QTest::qWaitFor([&] { return toggled.isFinished(); }, test::kHangMilliseconds));
  EXPECT_FALSE(call("library_list").value("items").toArray().at(0).toObject().value("favorite").toBool());
}

TEST_F(LibraryToolsEndpoint, ListOfAnEmptyLibraryIsAnEmptyArray) {
  EXPECT_EQ(call("library_list"), (QJsonObject{{"items", QJsonArray{}}}));
}

// ---- Import

TEST_F(LibraryToolsEndpoint, ImportChecksThePathThenTheKindAndFilesWhatItCanTell) {
  // A sound the import can read, whatever its name says of its coding.
  QDir().mkpath(dir.path("in"));
  // The buffer holds 4800 frames of two channels at 48000 Hz, a tenth of a second of silence. It
  // is written as WAV and then renamed, so the kind has to come from the .mp3 name while the
  // content stays readable as sound.
  ASSERT_EQ(test::writeTestAudio(dir.path("in/song.wav"), std::vector<float>(4800 * 2, 0.0f), 2, 48000), QString());
  ASSERT_TRUE(QFile::rename(dir.path("in/song.wav"), dir.path("in/song.mp3")));
  // These two hold only the placeholder bytes. Their names pass as pictures, so the refusal has to
  // come from reading the content.
  writeFile("in/RAW.NEF");
  writeFile("in/SHOT.CR3");
  // A scan, a picture saved from a web page and a phone's photos, each a picture the Library reads.
  const QImage picture = test::testPictureReference(QSize(48, 32), false);
  for (const auto& [name, format] :
       {std::pair{"in/scan.tif", test::TestPictureFormat::tiff16}, {"in/from the web.webp", test::TestPictureFormat::webpLossy},
        {"in/IMG_0042.HEIC", test::TestPictureFormat::heic8}, {"in/sky.avif", test::TestPictureFormat::avif}}) {
    ASSERT_EQ(test::writeTestPicture(dir.path(name), picture, format, 6), QString()) << name;
  }
  writeFile("in/notes.txt", "some notes");
  writeFile("in/blob.qqzx");
  ASSERT_EQ(test::writeTestClip(dir.path("in/reference.mov"), test::TestClipRecipe()), QString());
  ASSERT_TRUE(test::referToAnotherFile(dir.path("in/reference.mov")));
  QDir().mkpath(dir.path("in/folder"));
  // The random part keeps the name from matching a file in the home folder of whoever runs the
  // test. The expected message repeats the path as it was given, with the tilde.
  const QString missingInHome = QStringLiteral("~/no-such-file-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

  // Exactly one of the last two fields is filled in each row, and the loop below branches on
  // expectedError alone.
  struct Case {
    QString path;
    std::optional<QString> kind;
    QString expectedKind;   // empty when the call fails
    QString expectedError;  // empty when it succeeds
  };
  // The rows run from path checks to kind checks. A folder is refused even with a valid kind
  // given, and a path of blanks counts as empty. song.mp3 goes in twice, as audio and as music,
  // and each import adds an item of its own. "Music" with a capital is refused, so the kind is
  // matched by exact case.
  const QList<Case> cases = {
      {"   ", std::nullopt, {}, "Invalid parameters: path must not be empty"},
      {missingInHome, std::nullopt, {}, "Invalid parameters: path does not exist: " + missingInHome},
      {dir.path("in/folder"),
       QStringLiteral("image"),
       {},
       "Invalid parameters: path is a directory, not a file: " + dir.path("in/folder")},
      {dir.path("in/song.mp3"), std::nullopt, "audio", {}},
      {dir.path("in/song.mp3"), QStringLiteral("music"), "music", {}},
      // Filed as pictures by their names, then refused for what they hold, by name and with why.
      {dir.path("in/RAW.NEF"), std::nullopt, {},
       "Invalid parameters: \u201cRAW.NEF\u201d was not imported: not a picture this build can read."},
      {dir.path("in/SHOT.CR3"), std::nullopt, {},
       "Invalid parameters: \u201cSHOT.CR3\u201d was not imported: not a picture this build can read."},
      // A movie whose video another file keeps is refused as such.
      {dir.path("in/reference.mov"), std::nullopt, {},
       "Invalid parameters: \u201creference.mov\u201d was not imported: its video is kept in another file, which is "
       "not read."},
      {dir.path("in/scan.tif"), std::nullopt, "image", {}},
      {dir.path("in/from the web.webp"), std::nullopt, "image", {}},
      {dir.path("in/IMG_0042.HEIC"), std::nullopt, "image", {}},
      {dir.path("in/sky.avif"), std::nullopt, "image", {}},
      {dir.path("in/notes.txt"), std::nullopt, "text", {}},
      {dir.path("in/blob.qqzx"),
       std::nullopt,
       {},
       "Invalid parameters: could not determine a Library kind for 'blob.qqzx' — pass kind explicitly"},
      {dir.path("in/song.mp3"),
       QStringLiteral("Music"),
       {},
       "Invalid parameters: kind must be one of image, audio, music, video, text"},
  };
  // No project is open for any of them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString() + " " + c.kind.value_or(QStringLiteral("-")).toStdString());
    QJsonObject arguments{{"path", c.path}};
    if (c.kind) arguments.insert("kind", *c.kind);
    // Counted anew for each row, since the Library keeps the items of earlier rows. A refusal must
    // leave the count alone and a success must raise it by exactly one.
    const qsizetype before = library->items().size();
    if (!c.expectedError.isEmpty()) {
      EXPECT_EQ(failure("library_import_file", arguments), c.expectedError);
      EXPECT_EQ(library->items().size(), before);
      continue;
    }
    const QJsonObject summary = call("library_import_file", arguments);
    EXPECT_EQ(summary.value("kind").toString(), c.expectedKind);
    EXPECT_EQ(summary.value("origin").toString(), "userImport");
    // completeBaseName drops only the last suffix, so "from the web.webp" is listed as "from the
    // web".
    EXPECT_EQ(summary.value("name").toString(), QFileInfo(c.path).completeBaseName());
    EXPECT_TRUE(summary.value("hasMedia").toBool());
    ASSERT_EQ(library->items().size(), before + 1);
    // A new item goes to the end of the list. Replies write ids in upper case without braces,
    // while QUuid formats in lower case, hence the conversion.
    EXPECT_EQ(summary.value("id").toString(), library->items().last().id.toString(QUuid::WithoutBraces).toUpper());
  }
}

TEST_F(LibraryToolsEndpoint, ImportRefusesAFileItCannotRead) {
  if (geteuid() == 0) GTEST_SKIP() << "every file is readable to root, so an unreadable file cannot be made";
  const QString path = writeFile("in/locked.mp3");
  // With all permissions cleared the file still exists and its name still gives a kind, so the
  // refusal can only come from the check that it can be read.
  ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
  EXPECT_EQ(failure("library_import_file", {{"path", path}}), "Invalid parameters: file is not readable: " + path);
  EXPECT_TRUE(library->items().isEmpty());
}

// ---- Canvas

struct CanvasPlacementCase {
  const char* name;
  // Empty means that the call carries neither x nor y and the tool picks the place itself.
  std::optional<WorldPoint> requested;
  bool withNeighbours;
  bool expectMoved;
};

TEST_F(LibraryToolsEndpoint, CanvasPlacementUsesTheEstimateThenSettlesTheRealSize) {
  // A portrait image: its card is 230 × 508, taller than the 400 × 448 estimate. The neighbours sit just clear
  // of the estimate around the origin, where both placements aim, but inside the real card's clearance.
  const QString portrait = writeImage("files/portrait.png", 100, 200);
  storeAndLoad({item(20, LibraryItem::Kind::image, portrait)});
  const QList<CanvasPlacementCase> cases = {
      {"explicit centre on free canvas", WorldPoint{500, -300}, false, false},
      {"explicit centre, real height overlaps", WorldPoint{0, 0}, true, true},
      {"auto-placement, real height overlaps", std::nullopt, true, true},
  };
  for (const CanvasPlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    QList<CanvasCard> neighbours;
    if (c.withNeighbours) {
      // Each note is 268 high, so the one centred at y 394 begins at 394 - 134 = 260. The estimate
      // reaches 224 from the origin and leaves a gap of 36; the real card reaches 254 and leaves
      // only 6. A check made with the estimate alone would therefore keep the card at the origin.
      for (const double y : {394.0, -394.0}) {
        CanvasCard note;
        note.id = QUuid::createUuid();
        note.assetID = QUuid::createUuid();
        note.kind = CardKind::stickyNote;
        note.worldPosition = {0, y};
        note.worldSize = {306, 268};
        neighbours.append(note);
      }
    }
    open(neighbours);
    const QStringList labelsBefore = undoLabels();
    QJsonObject arguments{{"itemID", idText(20)}};
    if (c.requested) {
      arguments.insert("x", c.requested->x);
      arguments.insert("y", c.requested->y);
    }
    const QJsonObject summary = call("library_add_to_canvas", arguments);
    const CanvasCard card = cardOf(summary);
    EXPECT_EQ(summary, (QJsonObject{{"id", card.id.toString(QUuid::WithoutBraces).toUpper()},
                                    {"kind", "image"},
                                    {"label", "Item 20"},
                                    {"position", QJsonObject{{"x", card.worldPosition.x}, {"y", card.worldPosition.y}}},
                                    {"size", QJsonObject{{"width", 230}, {"height", 508}}},
                                    {"assetID", card.assetID.toString(QUuid::WithoutBraces).toUpper()},
                                    {"modifierCount", 0}}));
    // Without a requested point the tool aims at the origin, since nothing else is on the canvas
    // but the two notes around it. Both crowded rows therefore share one aim and must both end up
    // away from it.
    const WorldPoint aimed = c.requested.value_or(WorldPoint{0, 0});
    EXPECT_EQ(card.worldPosition == aimed, !c.expectMoved);
    // The card's own id is left out of the check, as it would otherwise collide with itself. The
    // real size is used here, so a card settled by its estimate would not pass.
    EXPECT_TRUE(CanvasPlacement::isAreaFree(canvasgeometry::centeredRect(card.worldPosition, card.worldSize),
                                            editor->canvasState(), {card.id}));
    ASSERT_TRUE(editor->fullProject().asset(card.assetID));
    EXPECT_EQ(editor->fullProject().asset(card.assetID)->name, "Item 20");
    // Moving the card to fit its real size must not add a second entry: the whole call is undone
    // in one step, whether or not the card was moved.
    EXPECT_EQ(undoLabels().size(), labelsBefore.size() + 1);
    EXPECT_EQ(undoLabels().last(), "Agent: library_add_to_canvas");
    // The host's pointer is cleared before the editor is destroyed, so it never points at a dead
    // one between rows. The next row opens a fresh project, while the loaded Library is shared by
    // all of them.
    host.editor = nullptr;
    editor->close();
    editor.reset();
  }
}

TEST_F(LibraryToolsEndpoint, CanvasPlacementIntoAnEmptyBoardTakesItsFirstSlot) {
  const QString square = writeImage("files/square.png", 40, 40);
  storeAndLoad({item(21, LibraryItem::Kind::image, square)});
  CanvasRegionBoard board;
  board.id = uuid(900);
  board.title = QStringLiteral("Shots");
  board.worldOrigin = {1000, 1000};
  board.worldSize = {1200, 900};
  open({}, {board});

  const QJsonObject summary = call("library_add_to_canvas", {{"itemID", idText(21)}, {"boardID", idText(900)}});
  // Positions are card centres. The first slot starts 32 in from the board's left edge and 72 down
  // from its top, and half of the 400 × 448 estimate is added to that: 1000 + 32 + 200 = 1232 and
  // 1000 + 72 + 224 = 1296.
  EXPECT_EQ(summary.value("position").toObject(), (QJsonObject{{"x", 1000 + 32 + 200}, {"y", 1000 + 72 + 224}}));
  EXPECT_EQ(editor->canvasState().regionBoard(board.id)->worldSize, board.worldSize);
  EXPECT_EQ(editor->canvasState().regionBoard(board.id)->memberCardIDs, QList<QUuid>{cardOf(summary).id});
}

TEST_F(LibraryToolsEndpoint, CanvasPlacementIntoAFullBoardGrowsItAsASecondUndoEntry) {
  const QString square = writeImage("files/square.png", 40, 40);
  storeAndLoad({item(22, LibraryItem::Kind::image, square)});
  // Room for exactly one 400 × 448 card, which is already there.
  CanvasRegionBoard board;
  board.id = uuid(901);
  board.title = QStringLiteral("Full");
  board.worldOrigin = {0, 0};
  // The width is 32 + 400 + 32 and the height 72 + 448 + 32, the margins around a single slot. The
  // resident's centre at 232, 296 is that slot's centre, so no second card fits in either
  // direction.
  board.worldSize = {464, 552};
  CanvasCard resident;
  resident.id = uuid(902);
  resident.assetID = uuid(903);
  resident.kind = CardKind::stickyNote;
  resident.worldPosition = {232, 296};
  resident.worldSize = {400, 448};
  open({resident}, {board});
  const QStringList labelsBefore = undoLabels();

  const QJsonObject summary = call("library_add_to_canvas", {{"itemID", idText(22)}, {"boardID", idText(901)}});
  const QUuid cardID = QUuid::fromString(summary.value("id").toString());
  // The new slot lies one card height and a gap of 48 below the resident, with its centre at y
  // 792. Its lower edge is at 792 + 224 = 1016, and the margin of 32 brings the board to 1048,
  // which is 552 + 448 + 48.
  EXPECT_EQ(summary.value("position").toObject(), (QJsonObject{{"x", 232}, {"y", 296 + 448 + 48}}));
  EXPECT_EQ(editor->canvasState().regionBoard(board.id)->worldSize, (WorldSize{464, 552 + 448 + 48}));
  EXPECT_EQ(undoLabels().mid(labelsBefore.size()),
            (QStringList{"Agent: library_add_to_canvas", "Agent: library_add_to_canvas"}));

  // The two entries come off in reverse order. The first undo takes back the board's growth and
  // the move into the new slot but leaves the card on the canvas; the second removes the card
  // itself.
  editor->undo();
  EXPECT_EQ(editor->canvasState().regionBoard(board.id)->worldSize, board.worldSize);
  ASSERT_TRUE(editor->canvasState().card(cardID));
  EXPECT_FALSE(editor->canvasState().card(cardID)->worldPosition == (WorldPoint{232, 792}));
  editor->undo();
  EXPECT_FALSE(editor->canvasState().card(cardID));
}

TEST_F(LibraryToolsEndpoint, CanvasPlacementRefusesBeforeImportingAnything) {
  const QString square = writeImage("files/square.png", 40, 40);
  const QString doomed = writeImage("files/doomed.png", 40, 40);
  // Item 25 holds nothing but white space and must count as having no text. Item 26 has words with
  // blanks around them, which the last part of the case expects to be trimmed.
  storeAndLoad({item(23, LibraryItem::Kind::image, square), item(24, LibraryItem::Kind::image, doomed),
                textItem(25, QStringLiteral("  \n\t ")), textItem(26, QStringLiteral("  A line of script\n"))});
  // Removed only after the Library has loaded, so the item is still listed and its url still set:
  // the tool has to look at the disk to notice.
  ASSERT_TRUE(QFile::remove(doomed));
  open();
  const QStringList labelsBefore = undoLabels();

  struct Case {
    QJsonObject arguments;
    QString error;
  };
  // The order of the checks shows in the rows: x/y together with a board is refused as a conflict
  // even though board 900 does not exist, and only the next row, without x/y, reaches the lookup
  // of the board.
  const QList<Case> cases = {
      {{{"itemID", idText(23)}, {"x", 10}}, "Invalid parameters: x and y must both be provided together"},
      {{{"itemID", idText(23)}, {"x", 10}, {"y", 20}, {"boardID", idText(900)}},
       "Invalid parameters: provide either x/y or boardID, not both"},
      {{{"itemID", idText(23)}, {"boardID", idText(900)}}, "Not found: canvas board " + idText(900)},
      {{{"itemID", idText(99)}}, "Not found: library item " + idText(99)},
      {{{"itemID", idText(24)}}, "Invalid parameters: library item " + idText(24) + " is missing its source file"},
      {{{"itemID", idText(25)}}, "Invalid parameters: library item " + idText(25) + " has no text content"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.toStdString());
    EXPECT_EQ(failure("library_add_to_canvas", c.arguments), c.error);
  }
  // One check after all the refusals is enough, because anything left by any of them would still
  // be here. The undo labels are compared as well, since an entry that was added and emptied would
  // otherwise go unseen.
  EXPECT_TRUE(editor->canvasState().cards().isEmpty());
  EXPECT_TRUE(editor->fullProject().assets.isEmpty());
  EXPECT_EQ(undoLabels(), labelsBefore);

  const QJsonObject text = call("library_add_to_canvas", {{"itemID", idText(26)}});
  EXPECT_EQ(text.value("kind").toString(), "text");
  EXPECT_EQ(text.value("size").toObject(), (QJsonObject{{"width", 440}, {"height", 450}}));
  // A text item becomes a card that carries the trimmed words in its own metadata, so unlike an
  // image it adds no asset to the project.
  EXPECT_EQ(cardOf(text).metadata.scriptText, "A line of script");
  EXPECT_TRUE(editor->fullProject().assets.isEmpty());
}

TEST_F(LibraryToolsEndpoint, CanvasPlacementNeedsAProjectAndALoadedLibrary) {
  // Nothing is stored or opened yet, so the item is unknown as well. The message shows that the
  // missing project is reported first.
  EXPECT_EQ(failure("library_add_to_canvas", {{"itemID", idText(23)}}), "No project is open in the editor.");
  const QString square = writeImage("files/square.png", 40, 40);
  storeLibrary({item(23, LibraryItem::Kind::image, square)});
  open();
  // The tool does not load the Library: before its first load every item is unknown.
  EXPECT_EQ(failure("library_add_to_canvas", {{"itemID", idText(23)}}), "Not found: library item " + idText(23));
}

// ---- Timeline

TEST_F(LibraryToolsEndpoint, TimelinePlacementPicksCompatibleTracksAndSharesAssets) {
  // The song has a duration of 8 and the still has none, so the cases below see both a duration
  // taken from the item and one chosen by the tool.
  storeAndLoad({item(30, LibraryItem::Kind::music, writeFile("files/song.mp3"), 8),
                item(31, LibraryItem::Kind::image, writeFile("files/still.png")),
                textItem(32, QStringLiteral("Title"))});
  Track video;
  video.id = uuid(600);
  video.name = QStringLiteral("VIDEO 1");
  video.type = Track::TrackType::video;
  // Copied from the first video track, so it accepts the same media and differs only in id, name
  // and lock. A refusal for this track can then be due only to the lock.
  Track locked = video;
  locked.id = uuid(601);
  locked.name = QStringLiteral("VIDEO 2");
  locked.isLocked = true;
  Track text;
  text.id = uuid(602);
  text.name = QStringLiteral("TEXT 1");
  text.type = Track::TrackType::text;
  // The text track comes first on purpose: a tool that took the first track, rather than the first
  // one that fits, would put the still on 602 instead of 600.
  open({}, {}, {}, {text, video, locked});
  const qsizetype assetsBefore = editor->fullProject().assets.size();

  struct Refusal {
    QJsonObject arguments;
    QString error;
  };
  // Music is judged as audio when it is matched to a track, as the first message says. The last
  // row aims a text item at a text track and is still refused, because the item's kind rules it
  // out whatever the track.
  const QList<Refusal> refusals = {
      {{{"itemID", idText(30)}, {"trackID", idText(600)}},
       "Invalid parameters: track " + idText(600) + " does not accept audio clips"},
      {{{"itemID", idText(31)}, {"trackID", idText(601)}}, "Invalid parameters: track " + idText(601) + " is locked"},
      {{{"itemID", idText(31)}, {"trackID", idText(699)}}, "Not found: track " + idText(699)},
      {{{"itemID", idText(32)}, {"trackID", idText(602)}},
       "Invalid parameters: library item " + idText(32) + " is text, which is not eligible for the timeline"},
  };
  const Timeline untouched = editor->timelineState().timeline();
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.error.toStdString());
    EXPECT_EQ(failure("library_add_to_timeline", r.arguments), r.error);
  }
  EXPECT_EQ(editor->timelineState().timeline(), untouched);

  const QJsonObject music = call("library_add_to_timeline", {{"itemID", idText(30)}, {"atTime", 1.5}});
  // None of the three tracks opened above takes audio, so the clip has to land on another one. The
  // lookup goes through the editor's state to show that the track named in the reply is really
  // there.
  const Track musicTrack = *editor->timelineState().track(QUuid::fromString(music.value("trackID").toString()));
  EXPECT_EQ(musicTrack.type, Track::TrackType::audio);
  EXPECT_EQ(music.value("mediaKind").toString(), "music");
  EXPECT_EQ(music.value("startTime").toDouble(), 1.5);
  EXPECT_EQ(music.value("duration").toDouble(), 8);
  EXPECT_EQ(music.value("name").toString(), "Item 30");

  // The playhead is the default time.
  editor->timelineState().setPlayheadTime(4);
  const QJsonObject first = call("library_add_to_timeline", {{"itemID", idText(31)}});
  const QJsonObject second = call("library_add_to_timeline", {{"itemID", idText(31)}, {"atTime", 20}});
  EXPECT_EQ(first.value("startTime").toDouble(), 4);
  EXPECT_EQ(first.value("trackID").toString(), idText(600));
  // The still has no duration of its own and gets 5 seconds. It runs from 4 to 9, so the second
  // clip at 20 does not meet it.
  EXPECT_EQ(first.value("duration").toDouble(), 5);
  EXPECT_NE(first.value("id"), second.value("id"));
  EXPECT_EQ(first.value("assetID"), second.value("assetID"));
  // One asset for the song and one for the still.
  ASSERT_EQ(editor->fullProject().assets.size(), assetsBefore + 2);
  const Asset* still = editor->fullProject().asset(QUuid::fromString(first.value("assetID").toString()));
  ASSERT_TRUE(still);
  // The asset records the id of the Library item it came from, in the same upper-case form the
  // tools use. Both clips of the still point to this one asset.
  EXPECT_EQ(still->metadata.value(EditorState::kLibraryItemIDMetadataKey), idText(31));
  // Three successful placements give three separate entries. Setting the playhead between them
  // adds none, or it would show up among the last three.
  EXPECT_EQ(undoLabels().mid(undoLabels().size() - 3),
            (QStringList{"Agent: library_add_to_timeline", "Agent: library_add_to_timeline",
                         "Agent: library_add_to_timeline"}));
}

// Both tools that place a Library item keep the time the agent gives, as they say: a third of a second stays a
// third on a 25 fps timeline, between two frames, and neither makes a clip shorter than a frame: an item of a
// hundredth of a second lasts one frame (1/25 s).
TEST_F(LibraryToolsEndpoint, BothPlacingToolsKeepTheAgentsTimeAndLastAFrameAtLeast) {
  // At 25 fps the 0.01 seconds of item 46 are a quarter of a frame, so its clips are expected at
  // 1/25 = 0.04. Item 45 lasts 2 seconds, which is 50 whole frames and stays as it is.
  storeAndLoad({item(45, LibraryItem::Kind::video, writeFile("files/take.mp4"), 2),
                item(46, LibraryItem::Kind::image, writeFile("files/flash.png"), 0.01)});
  open({}, {}, {}, {}, FrameRate::fps25);
  const struct {
    const char* tool;
    QJsonObject arguments;
    double start;
    double duration;
  } cases[] = {
      {"library_add_to_timeline", {{"itemID", idText(45)}, {"atTime", 1.0 / 3}}, 1.0 / 3, 2},
      {"timeline_add_clip", {{"source", "library"}, {"id", idText(45)}, {"startTime", 10.0 / 3}}, 10.0 / 3, 2},
      {"library_add_to_timeline", {{"itemID", idText(46)}, {"atTime", 7.0 / 3}}, 7.0 / 3, 0.04},
      {"timeline_add_clip", {{"source", "library"}, {"id", idText(46)}, {"startTime", 20.0 / 3}}, 20.0 / 3, 0.04},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tool << " at " << c.start);
    const QJsonObject placed = call(c.tool, c.arguments);
    // Compared exactly, because the time must come back untouched: a third of a second is 8.33
    // frames, and rounding it to frame 8 would give 0.32. The duration is the result of a
    // calculation, so it is allowed the last few bits of a double.
    EXPECT_EQ(placed.value("startTime").toDouble(), c.start);
    EXPECT_DOUBLE_EQ(placed.value("duration").toDouble(), c.duration);
  }
}

TEST_F(LibraryToolsEndpoint, TimelineAddClipPlacesALibraryItemWithItsOwnAssetAsOneUndoStep) {
  // The file of item 41 is never written, so the item is known but has no source. Item 49 in the
  // refusals is not in the Library at all.
  storeAndLoad({item(40, LibraryItem::Kind::video, writeFile("files/clip.mp4"), 3),
                item(41, LibraryItem::Kind::image, dir.path("files/gone.png")), textItem(42, QStringLiteral("Words"))});
  open();
  const Timeline untouched = editor->timelineState().timeline();
  const qsizetype assetsBefore = editor->fullProject().assets.size();

  struct Refusal {
    int item;
    QString error;
  };
  const QList<Refusal> refusals = {
      {49, "Not found: library item " + idText(49)},
      {41, "Invalid parameters: library item " + idText(41) + " is missing its source file"},
      {42, "Invalid parameters: library item " + idText(42) + " is text, which is not eligible for the timeline"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.error.toStdString());
    EXPECT_EQ(failure("timeline_add_clip", {{"source", "library"}, {"id", idText(r.item)}}), r.error);
  }
  EXPECT_EQ(editor->timelineState().timeline(), untouched);
  // A refused placement must not leave an asset behind either, which a comparison of the timeline
  // alone would miss.
  EXPECT_EQ(editor->fullProject().assets.size(), assetsBefore);

  const QJsonObject clip = call("timeline_add_clip", {{"source", "library"}, {"id", idText(40)}, {"startTime", 2}});
  EXPECT_EQ(clip.value("mediaKind").toString(), "video");
  EXPECT_EQ(clip.value("startTime").toDouble(), 2);
  EXPECT_EQ(clip.value("duration").toDouble(), 3);
  EXPECT_EQ(clip.value("name").toString(), "Item 40");
  const Track track = *editor->timelineState().track(QUuid::fromString(clip.value("trackID").toString()));
  EXPECT_EQ(track.type, Track::TrackType::video);
  ASSERT_EQ(editor->fullProject().assets.size(), assetsBefore + 1);
  const Asset* asset = editor->fullProject().asset(QUuid::fromString(clip.value("assetID").toString()));
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->type, Asset::AssetType::video);
  EXPECT_EQ(asset->url, QUrl::fromLocalFile(dir.path("files/clip.mp4")));
  // The 3 seconds come from the stored item, since the file holds only placeholder bytes and could
  // not supply a duration.
  EXPECT_EQ(asset->duration, 3);
  EXPECT_EQ(undoLabels().last(), "Agent: timeline_add_clip");

  // One undo takes back both the clip and the asset.
  editor->undo();
  EXPECT_EQ(editor->timelineState().timeline(), untouched);
  EXPECT_EQ(editor->fullProject().assets.size(), assetsBefore);
}

// ---- Saving cards

TEST_F(LibraryToolsEndpoint, SavingCardsFollowsTheirGenerationAndMedia) {
  storeAndLoad({});
  const QString photo = writeImage("files/photo.png", 40, 30);
  Asset photoAsset;
  photoAsset.id = uuid(700);
  photoAsset.type = Asset::AssetType::image;
  photoAsset.name = QStringLiteral("Photo");
  photoAsset.url = QUrl::fromLocalFile(photo);
  photoAsset.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
  // The cards stand 1000 apart and are 400 wide, so they never overlap. The label "Card 43"
  // differs from the asset's name "Photo", which lets a check tell which of the two a saved item
  // is named after.
  const auto card = [](int n, CardKind kind, const QUuid& assetID) {
    CanvasCard made;
    made.id = uuid(n);
    made.assetID = assetID;
    made.kind = kind;
    made.label = QStringLiteral("Card %1").arg(n);
    made.worldPosition = {double(n) * 1000, 0};
    made.worldSize = {400, 448};
    return made;
  };
  // Only uuid(700) is a real asset in this project; the other cards name assets that do not exist.
  // This card can be saved all the same, because a text card supplies its words from its metadata.
  CanvasCard generated = card(40, CardKind::text, uuid(740));
  generated.metadata.scriptText = QStringLiteral("A generated line");
  generated.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::complete();
  CanvasCard generating = card(41, CardKind::image, uuid(741));
  generating.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::generating(0.4);
  CanvasCard failedCard = card(42, CardKind::image, uuid(742));
  failedCard.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::failed(QStringLiteral("model fell over"));
  const CanvasCard imported = card(43, CardKind::image, photoAsset.id);
  const CanvasCard note = card(44, CardKind::stickyNote, uuid(744));
  const CanvasCard orphan = card(45, CardKind::video, uuid(745));
  open({generated, generating, failedCard, imported, note, orphan}, {}, {photoAsset});

  // Saving the same generated card again returns the item already made instead of a second one, so
  // a repeated call does no harm.
  const QJsonObject once = call("library_save_card", {{"cardID", idText(40)}});
  const QJsonObject twice = call("library_save_card", {{"cardID", idText(40)}});
  EXPECT_EQ(once.value("origin").toString(), "generatedContent");
  EXPECT_EQ(once.value("kind").toString(), "text");
  EXPECT_EQ(once.value("id"), twice.value("id"));
  EXPECT_EQ(library->items().size(), 1);

  const QJsonObject media = call("library_save_card", {{"cardID", idText(43)}});
  EXPECT_EQ(media.value("kind").toString(), "image");
  // The origin depends on the generation phase: this card was never generated, so it counts as
  // savedFromCanvas, while the finished text card above is generatedContent.
  EXPECT_EQ(media.value("origin").toString(), "savedFromCanvas");
  EXPECT_EQ(media.value("name").toString(), "Photo");
  EXPECT_TRUE(media.value("hasMedia").toBool());

  struct Refusal {
    int card;
    QString error;
  };
  // Cards 41 and 42 also lack an asset, yet they are refused for their generation, so the phase is
  // checked first. The note is refused for having no media, while the video card gets as far as
  // the missing asset.
  const QList<Refusal> refusals = {
      {41, "Busy: card " + idText(41) + " is still generating"},
      {42, "Invalid parameters: card " + idText(42) +
               "'s generation failed and cannot be saved to the Library: model fell over"},
      {44, "Invalid parameters: card " + idText(44) + " has no media to save to the Library"},
      {45, "Invalid parameters: card " + idText(45) + " has no backing project asset"},
      {46, "Not found: canvas card " + idText(46)},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.error.toStdString());
    EXPECT_EQ(failure("library_save_card", {{"cardID", idText(r.card)}}), r.error);
  }

  // The running generation finishes: the same call now goes through.
  editor->canvasState().updateCardWithoutHistory(generating.id, [](CanvasCard& c) {
    c.kind = CardKind::text;
    c.metadata.scriptText = QStringLiteral("Done now");
    c.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::complete();
  });
  EXPECT_EQ(call("library_save_card", {{"cardID", idText(41)}}).value("origin").toString(), "generatedContent");

  // Card 43 is already in the Library from the call above. Saving it again still looks for the
  // source file and fails without it.
  ASSERT_TRUE(QFile::remove(photo));
  EXPECT_EQ(failure("library_save_card", {{"cardID", idText(43)}}),
            "Invalid parameters: card " + idText(43) + "'s source file could not be found");
}

// library.json's folder is full while the media folder still has room: the copy goes in and the index write fails.
// Both intake tools answer in the person's words and as the disk's fault, the list holds nothing of either, and once
// there is room the next import stores itself alone, beside no file the failed calls copied.
TEST_F(LibraryToolsEndpoint, AnImportOrSaveWhoseWriteFailsForRoomIsNotListedNorWrittenLater) {
  // Writes and loads an empty index while writes still succeed, so the failures below hit the
  // intake itself and not the first load.
  storeAndLoad({});
  const QString first = writeImage("files/first.png", 40, 30);
  const QString second = writeImage("files/second.png", 40, 30);
  Asset asset;
  asset.id = uuid(700);
  asset.type = Asset::AssetType::image;
  asset.name = QStringLiteral("first");
  asset.url = QUrl::fromLocalFile(first);
  asset.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
  CanvasCard card;
  card.id = uuid(43);
  card.assetID = asset.id;
  card.kind = CardKind::image;
  card.label = QStringLiteral("Card");
  card.worldSize = {400, 448};
  open({card}, {}, {asset});
  const QDir media(dir.path(QStringLiteral("home/Library/media")));
  // The code and the message of a call that must fail.
  const auto refusal = [&](const QString& name, const QJsonObject& arguments) {
    const QJsonObject result = rpc(QStringLiteral("tools/call"), {{"name", name}, {"arguments", arguments}});
    EXPECT_TRUE(result.value("isError").toBool()) << qPrintable(name);
    const QJsonObject error =
        QJsonDocument::fromJson(result.value("content").toArray().at(0).toObject().value("text").toString().toUtf8())
            .object();
    return (error.value("code").toString() + QStringLiteral(": ") + error.value("message").toString()).toStdString();
  };
  const auto listed = [&] { return call("library_list").value("items").toArray(); };

  failLibraryWritesWith = ENOSPC;
  // The import names the file with its suffix, "first.png", whereas saving the card names the
  // asset, "first". Both carry the same storage_error code, so the caller is not told that its
  // arguments were wrong.
  EXPECT_EQ(refusal("library_import_file", {{"path", first}}),
            "storage_error: Couldn\u2019t add \u201cfirst.png\u201d to the Library: the disk is full.");
  EXPECT_EQ(refusal("library_save_card", {{"cardID", idText(43)}}),
            "storage_error: Couldn\u2019t add \u201cfirst\u201d to the Library: the disk is full.");
  EXPECT_EQ(listed().size(), 0);
  // Hidden files are counted too, so a half-written copy under a dotted name would also be found.
  EXPECT_EQ(media.entryList(QDir::Files | QDir::Hidden).size(), 0) << "a failed call's copy stays";

  failLibraryWritesWith = 0;
  const QJsonObject added = call("library_import_file", {{"path", second}});
  const QJsonArray after = listed();
  ASSERT_EQ(after.size(), 1);
  EXPECT_EQ(after.at(0).toObject().value("id"), added.value("id"));
  // Read afresh from disk, since the service's list in memory could look right while an item from
  // a failed call was written along with the new one. Only "second" may be in the index.
  const LibrarySnapshot onDisk = LibrarySnapshot::load(QString());
  ASSERT_EQ(onDisk.items.size(), 1);
  EXPECT_EQ(onDisk.items.at(0).name, QStringLiteral("second"));
  EXPECT_EQ(media.entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(LibraryToolsEndpoint, ProviderListsItsFiveToolsInOrderWithTheirHints) {
  const QList<AgentTool> list = tools->tools();
  QStringList names;
  for (const AgentTool& tool : list) names.append(tool.name);
  EXPECT_EQ(names, (QStringList{"library_list", "library_import_file", "library_add_to_canvas",
                                "library_add_to_timeline", "library_save_card"}));
  for (const AgentTool& tool : list) {
    SCOPED_TRACE(tool.name.toStdString());
    // Only the listing leaves everything as it was, so it is the only tool that may be marked as
    // read-only. A tool added to the provider has to be taken into account here and in the list of
    // names above.
    EXPECT_EQ(tool.readOnly, tool.name == "library_list");
    EXPECT_FALSE(tool.destructive);
    EXPECT_FALSE(tool.idempotent);
    EXPECT_FALSE(tool.openWorld);
  }
  EXPECT_EQ(list.at(1).inputSchema.toObject().value("properties").toObject().value("kind").toObject().value("enum"),
            (QJsonArray{"image", "audio", "music", "video", "text"}));
  // Only the item is required by the schema. The rules that x needs y and that neither goes with a
  // board are enforced by the tool when it is called, as the refusals in the canvas case show.
  EXPECT_EQ(list.at(2).inputSchema.toObject().value("required"), QJsonArray{"itemID"});
}

}  // namespace
}  // namespace vorn
