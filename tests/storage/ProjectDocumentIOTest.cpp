#include "storage/ProjectDocumentIO.h"

#include "ProjectFixtures.h"
#include "StorageTestSupport.h"
#include "model/CanvasCard.h"
#include "model/CanvasDocument.h"
#include "model/CanvasPlanningArrow.h"
#include "model/CanvasRegionBoard.h"
#include "model/DoodleStroke.h"
#include "model/JsonCoding.h"
#include "model/ProjectDocumentCoder.h"
#include "storage/AssetLocation.h"
#include "storage/BundleLock.h"
#include "storage/DocumentCoders.h"
#include "storage/DocumentTextMemo.h"
#include "storage/ProjectsLibrary.h"
#include "support/TempDir.h"
#include "support/TestUuid.h"
#include "support/Waits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>

namespace vorn {
namespace {

using test::TempDir;

ino_t inodeOf(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

TEST(ProjectDocumentIOTest, WriteStoresRelativeLocationsAndVersionFourAndReadsBack) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Doc.vornproj"));
  const QString clip = dir.write(QStringLiteral("Doc.vornproj/assets/My Clip.mov"), "x");
  Project project = test::sampleProject();
  project.schemaVersion = 2;
  project.assets = {test::assetAt(1, QUrl::fromLocalFile(clip)),
                    test::assetAt(2, QUrl(QStringLiteral("https://cdn.example.com/a/b.png")), Asset::AssetType::image)};
  project.assets[0].thumbnailURL = QUrl::fromLocalFile(bundle + QStringLiteral("/thumbnail.jpg"));
  const Project original = project;

  ProjectDocumentIO::write(project, bundle);
  EXPECT_EQ(project, original);

  const QByteArray text = test::readFile(bundle + QStringLiteral("/project.json"));
  EXPECT_TRUE(text.contains("\"assets\\/My%20Clip.mov\"")) << text.left(2000).constData();
  EXPECT_TRUE(text.contains("\"https:\\/\\/cdn.example.com\\/a\\/b.png\""));
  EXPECT_TRUE(text.contains("\"schemaVersion\": 4"));

  const Project stored = ProjectDocumentIO::readProject(bundle);
  EXPECT_EQ(stored.schemaVersion, 4);
  EXPECT_EQ(stored.assets[0].url, QUrl(QStringLiteral("assets/My%20Clip.mov")));
  const Project live = ProjectDocumentIO::resolvingAssetURLs(stored, bundle);
  EXPECT_EQ(live.assets[0].url, QUrl::fromLocalFile(clip));
  EXPECT_EQ(live.assets[1].url, original.assets[1].url);

  const ProjectListingMetadata listing = *BundleFiles::readListing(bundle);
  EXPECT_EQ(listing.tone, Project::ProjectTone::grove);
  EXPECT_EQ(listing.modifiedAt, project.modifiedAt);
  EXPECT_FALSE(listing.cloud.has_value());
}

TEST(ProjectDocumentIOTest, UnencodableProjectLeavesThePreviousDocument) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Doc.vornproj"));
  Project project = test::sampleProject();
  ProjectDocumentIO::write(project, bundle);
  const QByteArray before = test::readFile(bundle + QStringLiteral("/project.json"));

  project.name = QStringLiteral("Changed");
  project.assets = {test::assetAt(1, std::nullopt)};
  project.assets[0].duration = std::nan("");
  EXPECT_THROW(ProjectDocumentIO::write(project, bundle), JsonEncodingError);
  EXPECT_EQ(test::readFile(bundle + QStringLiteral("/project.json")), before);
  EXPECT_EQ(BundleFiles::readListing(bundle)->name, QStringLiteral("Sample"));
  EXPECT_TRUE(QDir(bundle).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST(ProjectDocumentIOTest, ReadingFailures) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Doc.vornproj"));
  dir.write(QStringLiteral("Doc.vornproj/project.json"), "{\"schemaVersion\": 5}");
  EXPECT_THROW(ProjectDocumentIO::readProject(bundle), ProjectSchemaError);
  dir.write(QStringLiteral("Doc.vornproj/project.json"), "{\"schemaVersion\": 4, \"name\": 3}");
  EXPECT_THROW(ProjectDocumentIO::readProject(bundle), JsonDecodingError);
  dir.write(QStringLiteral("Doc.vornproj/project.json"), "{\"schemaVer");
  EXPECT_THROW(ProjectDocumentIO::readProject(bundle), JsonDecodingError);
}

TEST(ProjectDocumentIOTest, InvalidJsonIsReportedWithTheFileName) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Doc.vornproj"));
  dir.write(QStringLiteral("Doc.vornproj/project.json"), "{\"schemaVer");
  try {
    ProjectDocumentIO::readProject(bundle);
    FAIL();
  } catch (const JsonDecodingError& error) {
    EXPECT_TRUE(
        error.description().startsWith(QStringLiteral("The file \u201Cproject.json\u201D isn\u2019t valid JSON")))
        << error.description().toStdString();
  }
}

// No version of the program wrote a version below the first; such a document is not taken for a current one.
TEST(ProjectDocumentIOTest, SchemaVersionBelowTheFirstIsRefused) {
  for (const qint64 version : {qint64(-3), qint64(0)}) {
    TempDir dir;
    const QString bundle = dir.path(QStringLiteral("Doc.vornproj"));
    Project project = test::sampleProject();
    project.schemaVersion = version;
    dir.write(QStringLiteral("Doc.vornproj/project.json"), jsonText(encodeJson(project)));
    try {
      ProjectDocumentIO::readProject(bundle);
      ADD_FAILURE() << "read version " << version;
    } catch (const JsonDecodingError& error) {
      EXPECT_EQ(error.pathText(), QStringLiteral("schemaVersion")) << version;
    }
    EXPECT_THROW(ProjectsLibrary::openBundle(bundle), JsonDecodingError) << version;
  }
  TempDir dir;
  Project first = test::sampleProject();
  first.schemaVersion = 1;
  dir.write(QStringLiteral("Doc.vornproj/project.json"), jsonText(encodeJson(first)));
  EXPECT_EQ(ProjectDocumentIO::readProject(dir.path(QStringLiteral("Doc.vornproj"))).schemaVersion, 1);
}

// A newer version of the program saved the bundle meanwhile: its document is kept, and the save says why.
TEST(ProjectDocumentIOTest, SaveNeverReplacesADocumentOfANewerVersion) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Doc.vornproj"));
  ProjectDocumentIO::write(test::sampleProject(), bundle);
  const QByteArray listingBefore = test::readFile(bundle + QStringLiteral("/metadata.json"));
  QByteArray newer = jsonText(encodeJson(test::sampleProject(QStringLiteral("From the future"))));
  newer.replace("\"schemaVersion\": 4", "\"schemaVersion\": 5");
  ASSERT_TRUE(newer.contains("\"schemaVersion\": 5"));
  dir.write(QStringLiteral("Doc.vornproj/project.json"), newer);

  try {
    ProjectDocumentIO::write(test::sampleProject(QStringLiteral("Older")), bundle);
    FAIL();
  } catch (const ProjectSchemaError& error) {
    EXPECT_EQ(error.found(), 5);
    EXPECT_EQ(
        QString::fromUtf8(error.what()),
        QStringLiteral("This project was saved by a newer version of Vorn Studio. Update Vorn Studio to open it."));
  }
  EXPECT_EQ(test::readFile(bundle + QStringLiteral("/project.json")), newer);
  EXPECT_EQ(test::readFile(bundle + QStringLiteral("/metadata.json")), listingBefore);
  EXPECT_TRUE(QDir(bundle).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());

  // However the newer document spells its version (compact, after long members holding every kind of value,
  // with escapes in strings or in the member's own name, as a large number, repeated), it is kept.
  const QByteArray members = R"("assets": [{"a": "x\"}{[", "b": [1, -2.5e3, true, null, {}]}], "canvas": {"q": "\\"},)";
  for (const QByteArray& newerSpelled :
       {QByteArray("{\"schemaVersion\":5}"), "{" + members + " \"schemaVersion\" : 6 , \"timeline\": {}}",
        "{" + members + R"( "schema\u0056ersion": 7})", QByteArray(R"({"schemaVersion": 1e3})"),
        // The reader takes the last of a repeated member: a newer claim anywhere keeps the document.
        QByteArray(R"({"schemaVersion": 4, "name": "x", "schemaVersion": 9})")}) {
    dir.write(QStringLiteral("Doc.vornproj/project.json"), newerSpelled);
    EXPECT_THROW(ProjectDocumentIO::write(test::sampleProject(QStringLiteral("Older")), bundle), ProjectSchemaError)
        << newerSpelled.constData();
    EXPECT_EQ(test::readFile(bundle + QStringLiteral("/project.json")), newerSpelled);
  }

  // A document of this version or an older one, or a damaged one, is replaced as before.
  for (const QByteArray& onDisk :
       {QByteArray("{\"schemaVersion\": 4}"), QByteArray("{\"schemaVersion\": 2}"), QByteArray("{\"schemaVer"),
        QByteArray("{\"schemaVersion\": \"5\"}"), QByteArray("{\"name\": \"no version\"}"), QByteArray()}) {
    dir.write(QStringLiteral("Doc.vornproj/project.json"), onDisk);
    ProjectDocumentIO::write(test::sampleProject(QStringLiteral("Saved")), bundle);
    EXPECT_EQ(ProjectDocumentIO::readProject(bundle).name, QStringLiteral("Saved")) << onDisk.constData();
  }
}

// A long document is written in the pieces its threads made: the file must still be the tree's text, byte for byte.
TEST(ProjectDocumentIOTest, ALongDocumentIsWrittenAsItsTreeText) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Long.vornproj"));
  Project project = test::sampleProject(QStringLiteral("Long \u00E9/\"x\""));
  for (int t = 0; t < 3; ++t) {
    Track track;
    track.id = test::uuid(100 + t);
    track.name = QStringLiteral("Track/%1").arg(t);
    for (int c = 0; c < 4500; ++c) {
      Clip clip;
      clip.id = test::uuid(10'000 * (t + 1) + c);
      clip.assetID = test::uuid(c % 7);
      clip.startTime = c * 2.5;
      clip.duration = 2.5;
      clip.sourceDuration = 2.5;
      clip.name = QStringLiteral("Clip \"%1\"").arg(c);
      track.clips.append(clip);
    }
    project.timeline.tracks.append(track);
  }
  // The first save creates the bundle; the second, into the bundle there, writes the text while it is encoded.
  for (const QString& name : {QStringLiteral("First"), QStringLiteral("Second")}) {
    SCOPED_TRACE(name.toStdString());
    project.name = name;
    ProjectDocumentIO::write(project, bundle);
    Project stored = ProjectDocumentIO::relativizingAssetURLs(project, bundle);
    stored.schemaVersion = ProjectDocumentIO::kWrittenSchemaVersion;
    const QByteArray text = test::readFile(bundle + QStringLiteral("/project.json"));
    EXPECT_GT(text.size(), 4'000'000);
    EXPECT_TRUE(text == DocumentCoders::projectEncoder(encodeJson(stored)));
    EXPECT_TRUE(text == ProjectDocumentIO::projectEncoder(stored));
    EXPECT_EQ(BundleFiles::readListing(bundle)->name, name);
    EXPECT_TRUE(QDir(bundle).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
  }
}

// A project long enough for its clips, cards and assets to be written in runs, its media in `bundle`.
Project projectWrittenInRuns(const QString& bundle) {
  Project project = test::sampleProject(QStringLiteral("Edited"));
  project.assets = {test::assetAt(1, QUrl::fromLocalFile(bundle + QStringLiteral("/assets/a.mov")))};
  // Enough assets for them to be written in runs too.
  for (int a = 0; a < 700; ++a) {
    project.assets.append(
        test::assetAt(400'000 + a, QUrl::fromLocalFile(bundle + QStringLiteral("/assets/b%1.mov").arg(a))));
  }
  for (int t = 0; t < 3; ++t) {
    Track track;
    track.id = test::uuid(100 + t);
    track.name = QStringLiteral("Track %1").arg(t);
    for (int c = 0; c < 1500; ++c) {
      Clip clip;
      clip.id = test::uuid(10'000 * (t + 1) + c);
      clip.assetID = test::uuid(101);
      clip.startTime = c * 2.0;
      clip.duration = 2.0;
      clip.sourceDuration = 4.0;
      clip.name = QStringLiteral("Clip/%1").arg(c);
      // The second track's clips as long as a real project's, so that a run of them is a piece of the text of its own.
      if (t == 1) clip.name += QStringLiteral(" \u00E9t\u00E9 \"long\" name").repeated(40);
      if (c % 3 == 0) {
        Modifier modifier;
        modifier.id = test::uuid(90'000 * (t + 1) + c);
        modifier.kindID = QStringLiteral("image.brightnessContrast");
        modifier.parameters.setValue(QStringLiteral("brightness"), ModifierValue::makeDouble(0.25));
        clip.modifiers.append(modifier);
      }
      track.clips.append(clip);
    }
    TimelineTransition dissolve;
    dissolve.id = test::uuid(80'000 + t);
    dissolve.fromClipID = track.clips[10].id;
    dissolve.toClipID = track.clips[11].id;
    dissolve.duration = 0.5;
    track.transitions.append(dissolve);
    project.timeline.tracks.append(track);
  }
  // A canvas long enough for its cards to be written in runs too.
  for (int c = 0; c < 1500; ++c) {
    CanvasCard card;
    card.id = test::uuid(200'000 + c);
    card.kind = c % 5 == 0 ? CardKind::text : CardKind::video;
    card.label = QStringLiteral("Card %1").arg(c);
    card.worldPosition = {c % 50 * 500.0, c / 50 * 400.0};
    card.worldSize = CanvasCard::defaultWorldSize(card.kind);
    if (card.kind == CardKind::video) card.assetID = test::uuid(101);
    project.canvas.cards.append(card);
  }
  return project;
}

// Takes the text a sink streams as the file writer takes it, and counts the reorderings that make it give the whole
// text again.
class CountingStream final : public JsonTextSink::Stream {
 public:
  void piece(const JsonTextPiece& piece) override {
    given.append(piece.read(m_buffer));
    ++pieces;
  }
  void reordering() override { ++reorderings; }

  std::string given;
  int pieces = 0;
  int reorderings = 0;

 private:
  std::string m_buffer;
};

// The document of a project, its canvas with every member (a long one's cards written in runs), is streamed in order
// as it is made: nothing handed to the writer is reordered (which would join the text made so far into one string and
// have the save write the whole file again), and what was streamed, and what a save into the bundle writes, is the
// tree's text, byte for byte.
TEST(ProjectDocumentIOTest, ADocumentIsStreamedInOrderWithNothingToWriteAgain) {
  const auto withEveryCanvasMember = [](Project project) {
    project.canvas.savedViewport = SavedViewport{-120.5, 3e-7, 1.25};
    DoodleStroke stroke;
    stroke.id = test::uuid(300'001);
    stroke.baseThickness = 2.5;
    project.canvas.strokes.append(stroke);
    CanvasRegionBoard board;
    board.id = test::uuid(300'002);
    board.title = QStringLiteral("Board \u00E9/\"one\"\t\U0001F3AC");
    board.worldSize = WorldSize{400, 300};
    if (!project.canvas.cards.isEmpty()) board.memberCardIDs = {project.canvas.cards[0].id};
    project.canvas.regionBoards.append(board);
    CanvasPlanningArrow arrow;
    arrow.id = test::uuid(300'003);
    arrow.end = WorldPoint{10, -20.125};
    project.canvas.planningArrows.append(arrow);
    return project;
  };
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Streamed.vornproj"));
  const struct {
    const char* what;
    Project project;
    bool inRuns;
  } cases[] = {
      {"a short project, its canvas empty", test::sampleProject(), false},
      {"a short project, its canvas with every member", withEveryCanvasMember(test::sampleProject()), false},
      {"a long project, its canvas with every member", withEveryCanvasMember(projectWrittenInRuns(bundle)), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Project stored = ProjectDocumentIO::relativizingAssetURLs(c.project, bundle);
    stored.schemaVersion = ProjectDocumentIO::kWrittenSchemaVersion;
    const QByteArray tree = DocumentCoders::projectEncoder(encodeJson(stored));

    CountingStream stream;
    JsonTextSink sink(kProjectDocumentTextStyle);
    sink.setStream(&stream);
    writeJsonTextOf(stored, sink, JsonPathNode());
    std::string whole;
    std::string buffer;
    for (const JsonTextPiece& piece : sink.takePieces()) whole.append(piece.read(buffer));
    EXPECT_EQ(stream.reorderings, 0);
    if (c.inRuns) {
      EXPECT_GT(stream.pieces, 2);
    }
    EXPECT_TRUE(stream.given == whole);
    EXPECT_TRUE(QByteArray::fromStdString(whole) + "\n" == tree);

    // The first save creates the bundle; the second, into the bundle there, writes the text while it is encoded.
    for (int save = 0; save < 2; ++save) {
      ProjectDocumentIO::write(c.project, bundle);
      EXPECT_TRUE(test::readFile(bundle + QStringLiteral("/project.json")) == tree) << save;
    }
    ProjectDocumentIO::removeItemIfExists(bundle);
  }
}

// A save that takes the text of unchanged clips from the saves before writes what a fresh save writes, byte for
// byte, after every kind of edit, and takes from them all the clips an edit did not touch.
TEST(ProjectDocumentIOTest, ASaveThatReusesEarlierTextWritesWhatAFreshSaveWrites) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Edited.vornproj"));
  Project project = projectWrittenInRuns(bundle);
  const Project original = project;
  std::vector<Project> history;

  struct Edit {
    const char* name;
    std::function<void(Project&)> apply;
    // Whether every run but the few around the edit is taken from the save before.
    bool takesAlmostAll;
  };
  const std::vector<Edit> edits = {
      {"the first save, which creates the bundle", [](Project&) {}, false},
      {"saved again unchanged", [](Project&) {}, true},
      {"a trim", [](Project& p) { p.timeline.tracks[1].clips[700].duration = 1.5; }, true},
      {"a move within the track", [](Project& p) { p.timeline.tracks[0].clips[20].startTime = 41.25; }, true},
      {"a move to another track",
       [](Project& p) {
         Clip clip = p.timeline.tracks[0].clips.takeAt(300);
         p.timeline.tracks[2].clips.insert(900, clip);
       },
       true},
      {"a delete", [](Project& p) { p.timeline.tracks[2].clips.removeAt(5); }, true},
      {"an add at the start",
       [](Project& p) {
         Clip clip = p.timeline.tracks[1].clips[0];
         clip.id = test::uuid(70'000);
         clip.name = QStringLiteral("New");
         p.timeline.tracks[1].clips.prepend(clip);
       },
       true},
      {"a rename", [](Project& p) { p.timeline.tracks[1].clips[1200].name = QStringLiteral("\u00C9t\u00E9 \"1/2\""); },
       true},
      {"a modifier change",
       [](Project& p) {
         QList<Clip>& clips = p.timeline.tracks[0].clips;
         qsizetype at = 900;
         while (clips[at].modifiers.isEmpty()) ++at;
         clips[at].modifiers[0].parameters.setValue(QStringLiteral("contrast"), ModifierValue::makeDouble(1.5));
       },
       true},
      {"a track renamed", [](Project& p) { p.timeline.tracks[2].name = QStringLiteral("Renamed"); }, true},
      {"a card moved", [](Project& p) { p.canvas.cards[700].worldPosition.x += 12.5; }, true},
      {"a card relabelled", [](Project& p) { p.canvas.cards[3].label = QStringLiteral("\u00C9t\u00E9 \"1/2\""); },
       true},
      {"a card added at the start",
       [](Project& p) {
         CanvasCard card = p.canvas.cards[1];
         card.id = test::uuid(300'000);
         p.canvas.cards.prepend(card);
       },
       true},
      {"a card removed", [](Project& p) { p.canvas.cards.removeAt(1200); }, true},
      {"an asset renamed", [](Project& p) { p.assets[350].name = QStringLiteral("Renamed.mov"); }, true},
      {"an asset added", [](Project& p) { p.assets.append(test::assetAt(500'000, std::nullopt)); }, true},
      {"a track added before the others",
       [](Project& p) {
         Track track;
         track.id = test::uuid(99);
         track.name = QStringLiteral("Top");
         p.timeline.tracks.prepend(track);
       },
       true},
      {"an undo of the last two edits", [&history](Project& p) { p = history[history.size() - 2]; }, true},
      {"every clip changed",
       [](Project& p) {
         for (Track& track : p.timeline.tracks) {
           for (Clip& clip : track.clips) clip.startTime += 1;
         }
       },
       false},
      {"back to the first state", [&original](Project& p) { p = original; }, false},
  };
  const std::shared_ptr<DocumentTextMemo> memo = ProjectDocumentIO::makeDocumentTextMemo();
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    edit.apply(project);
    history.push_back(project);
    ProjectDocumentIO::write(project, bundle, *memo);
    Project stored = ProjectDocumentIO::relativizingAssetURLs(project, bundle);
    stored.schemaVersion = ProjectDocumentIO::kWrittenSchemaVersion;
    const QByteArray text = test::readFile(bundle + QStringLiteral("/project.json"));
    ASSERT_TRUE(text == ProjectDocumentIO::projectEncoder(stored));
    EXPECT_GT(memo->keptRunCount(), 20);
    if (edit.takesAlmostAll) {
      EXPECT_GE(memo->takenRunCount(), memo->keptRunCount() - 3);
    } else {
      EXPECT_LT(memo->takenRunCount(), memo->keptRunCount() / 2);
    }
  }

  // A save that fails on a value with no JSON form leaves the memo as the save before left it.
  Project unencodable = project;
  unencodable.timeline.tracks[0].clips[3].duration = std::nan("");
  EXPECT_THROW(ProjectDocumentIO::write(unencodable, bundle, *memo), JsonEncodingError);
  project.timeline.tracks[0].clips[4].name = QStringLiteral("After the failure");
  ProjectDocumentIO::write(project, bundle, *memo);
  Project stored = ProjectDocumentIO::relativizingAssetURLs(project, bundle);
  stored.schemaVersion = ProjectDocumentIO::kWrittenSchemaVersion;
  EXPECT_TRUE(test::readFile(bundle + QStringLiteral("/project.json")) == ProjectDocumentIO::projectEncoder(stored));
  EXPECT_GE(memo->takenRunCount(), memo->keptRunCount() - 3);

  // A bundle that lost its assets folder is saved in one go, not while encoding: the kept runs are taken there too.
  ASSERT_TRUE(QDir(bundle + QStringLiteral("/assets")).removeRecursively());
  project.timeline.tracks[2].clips[8].name = QStringLiteral("Saved in one go");
  ProjectDocumentIO::write(project, bundle, *memo);
  stored = ProjectDocumentIO::relativizingAssetURLs(project, bundle);
  stored.schemaVersion = ProjectDocumentIO::kWrittenSchemaVersion;
  EXPECT_TRUE(test::readFile(bundle + QStringLiteral("/project.json")) == ProjectDocumentIO::projectEncoder(stored));
  EXPECT_TRUE(QFileInfo(bundle + QStringLiteral("/assets")).isDir());
  EXPECT_GE(memo->takenRunCount(), memo->keptRunCount() - 3);

  // A memo another save is using is left out of this one, which writes the same bytes without it.
  const qsizetype kept = memo->keptRunCount();
  ASSERT_TRUE(memo->tryBegin());
  project.timeline.tracks[1].clips[6].name = QStringLiteral("Beside another save");
  ProjectDocumentIO::write(project, bundle, *memo);
  stored = ProjectDocumentIO::relativizingAssetURLs(project, bundle);
  stored.schemaVersion = ProjectDocumentIO::kWrittenSchemaVersion;
  EXPECT_TRUE(test::readFile(bundle + QStringLiteral("/project.json")) == ProjectDocumentIO::projectEncoder(stored));
  memo->abandon();
  EXPECT_EQ(memo->keptRunCount(), kept);
}

// After a project is opened its text is made once without writing anything: the first save then takes every run the
// edit did not touch and writes what a fresh save writes, byte for byte; a document a newer version saved after that
// is still never replaced.
TEST(ProjectDocumentIOTest, AMemoFilledAfterOpeningServesTheFirstSave) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Opened.vornproj"));
  Project project = projectWrittenInRuns(bundle);
  ProjectDocumentIO::write(project, bundle);
  project = ProjectDocumentIO::resolvingAssetURLs(ProjectDocumentIO::readProject(bundle), bundle);
  const QString document = bundle + QStringLiteral("/project.json");
  const QByteArray opened = test::readFile(document);
  const QDateTime modified = QFileInfo(document).lastModified();

  const std::shared_ptr<DocumentTextMemo> memo = ProjectDocumentIO::makeDocumentTextMemo();
  ProjectDocumentIO::fillDocumentTextMemo(project, bundle, *memo);
  EXPECT_GT(memo->keptRunCount(), 20);
  EXPECT_EQ(test::readFile(document), opened);
  EXPECT_EQ(QFileInfo(document).lastModified(), modified);

  project.timeline.tracks[1].clips[700].duration = 1.5;
  ProjectDocumentIO::write(project, bundle, *memo);
  Project stored = ProjectDocumentIO::relativizingAssetURLs(project, bundle);
  stored.schemaVersion = ProjectDocumentIO::kWrittenSchemaVersion;
  EXPECT_TRUE(test::readFile(document) == ProjectDocumentIO::projectEncoder(stored));
  EXPECT_GE(memo->takenRunCount(), memo->keptRunCount() - 3);

  // Filled again over a document a newer version then saved in its place: the save still refuses it.
  ProjectDocumentIO::fillDocumentTextMemo(project, bundle, *memo);
  QByteArray newer = opened;
  newer.replace("\"schemaVersion\": 4", "\"schemaVersion\": 5");
  ASSERT_NE(newer, opened);
  dir.write(QStringLiteral("Opened.vornproj/project.json"), newer);
  EXPECT_THROW(ProjectDocumentIO::write(project, bundle, *memo), ProjectSchemaError);
  EXPECT_EQ(test::readFile(document), newer);
  // Nor does a fill over it take it for one of this version.
  ProjectDocumentIO::fillDocumentTextMemo(project, bundle, *memo);
  EXPECT_THROW(ProjectDocumentIO::write(project, bundle, *memo), ProjectSchemaError);
  EXPECT_EQ(test::readFile(document), newer);

  // A project with no JSON form leaves the memo as it was, and its save fails as before.
  const qsizetype kept = memo->keptRunCount();
  Project unencodable = project;
  unencodable.timeline.tracks[0].clips[3].duration = std::nan("");
  ProjectDocumentIO::fillDocumentTextMemo(unencodable, bundle, *memo);
  EXPECT_EQ(memo->keptRunCount(), kept);
}

// An edit saved while the opened project's text is still being made (the fill after the open, on another thread)
// waits for that fill and takes every run the edit did not touch from it, rather than encoding the whole document
// again beside it; what it writes is what a fresh save writes.
TEST(ProjectDocumentIOTest, ASaveMadeWhileTheOpenedTextIsBeingMadeWaitsForItAndTakesItsRuns) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Opened.vornproj"));
  Project project = projectWrittenInRuns(bundle);
  ProjectDocumentIO::write(project, bundle);
  project = ProjectDocumentIO::resolvingAssetURLs(ProjectDocumentIO::readProject(bundle), bundle);
  const std::shared_ptr<DocumentTextMemo> memo = ProjectDocumentIO::makeDocumentTextMemo();
  ProjectDocumentIO::fillDocumentTextMemo(project, bundle, *memo);
  const qsizetype kept = memo->keptRunCount();
  ASSERT_GT(kept, 20);

  // A fill under way, as the open's is when a first edit is saved soon after it.
  ASSERT_TRUE(memo->tryBeginFill());
  project.timeline.tracks[1].clips[700].duration = 1.5;
  std::atomic<bool> saved = false;
  std::thread save([&] {
    ProjectDocumentIO::write(project, bundle, *memo);
    saved = true;
  });
  QElapsedTimer waited;
  waited.start();
  while (!saved && memo->waitingCount() == 0 && waited.elapsed() < test::kHangMilliseconds) std::this_thread::yield();
  EXPECT_FALSE(saved);
  EXPECT_EQ(memo->waitingCount(), 1);
  // The fill ends, leaving the memo as it was.
  memo->abandon();
  save.join();

  Project stored = ProjectDocumentIO::relativizingAssetURLs(project, bundle);
  stored.schemaVersion = ProjectDocumentIO::kWrittenSchemaVersion;
  EXPECT_TRUE(test::readFile(bundle + QStringLiteral("/project.json")) == ProjectDocumentIO::projectEncoder(stored));
  EXPECT_GE(memo->takenRunCount(), kept - 3);
  EXPECT_EQ(memo->waitingCount(), 0);

  // A fill asked for while a save writes leaves the memo to that save.
  ASSERT_TRUE(memo->tryBegin());
  ProjectDocumentIO::fillDocumentTextMemo(project, bundle, *memo);
  EXPECT_EQ(memo->waitingCount(), 0);
  memo->abandon();
}

// The model's document writer, which the model's tests, the benchmark and the fuzzer exercise, is the one a save
// uses: the saved bytes are its bytes, "/" written as "\/" included.
TEST(ProjectDocumentIOTest, ASaveWritesTheSharedDocumentWritersText) {
  test::TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Slashes.vornproj"));
  Project project =
      ProjectsLibrary::makeNewProject(QStringLiteral("Cut 1/2 (a/b)"), Project::ProjectTone::vorn, ProjectResolution{});
  ProjectDocumentIO::writeNewBundle(project, bundle);
  ProjectDocumentIO::write(project, bundle);
  Project stored = ProjectDocumentIO::relativizingAssetURLs(project, bundle);
  stored.schemaVersion = ProjectDocumentIO::kWrittenSchemaVersion;
  const QByteArray text = test::readFile(bundle + QStringLiteral("/project.json"));
  EXPECT_TRUE(text.contains(QByteArrayLiteral("\"Cut 1\\/2 (a\\/b)\""))) << text.left(400).toStdString();
  EXPECT_EQ(text, projectDocumentEncoder().encode(stored));
  EXPECT_EQ(text, ProjectDocumentIO::projectEncoder(stored));
  EXPECT_EQ(projectDocumentDecoder().decode<Project>(text).name, project.name);
}

// Recording a pushed revision edits the stored text; what it leaves must be what saving the document with that
// revision writes, byte for byte, whatever the document holds.
TEST(ProjectDocumentIOTest, RecordingTheBaseRevisionWritesWhatASaveWithItWould) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Doc.vornproj"));
  const QString expected = dir.path(QStringLiteral("Expected.vornproj"));
  const QUuid head = QUuid::createUuid();
  Project awkward = test::sampleProject(QStringLiteral("\"baseRevisionID\": {[\\ \u00E9\n"));
  awkward.shortID = QStringLiteral("\"}");
  Project other = test::sampleProject();
  other.baseRevisionID = QUuid::createUuid();
  Project same = test::sampleProject();
  same.baseRevisionID = head;
  for (const Project& project : {test::sampleProject(), awkward, other, same}) {
    SCOPED_TRACE(project.name.toStdString());
    ProjectDocumentIO::write(project, bundle);
    const ino_t before = inodeOf(bundle + QStringLiteral("/project.json"));
    ASSERT_TRUE(ProjectDocumentIO::recordBaseRevision(bundle, head));
    Project withHead = project;
    withHead.baseRevisionID = head;
    ProjectDocumentIO::write(withHead, expected);
    EXPECT_EQ(test::readFile(bundle + QStringLiteral("/project.json")),
              test::readFile(expected + QStringLiteral("/project.json")));
    // Already recorded: nothing is written.
    EXPECT_EQ(inodeOf(bundle + QStringLiteral("/project.json")) == before, project.baseRevisionID == head);
    EXPECT_TRUE(BundleFiles::temporaries(bundle).isEmpty());
  }
}

// A document this build would migrate or must not touch, or one laid out by another writer, is left for the caller
// to read and write whole.
TEST(ProjectDocumentIOTest, RecordingTheBaseRevisionLeavesOtherDocumentsUntouched) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Doc.vornproj"));
  ProjectDocumentIO::write(test::sampleProject(), bundle);
  const QByteArray current = test::readFile(bundle + QStringLiteral("/project.json"));
  QByteArray older = current;
  older.replace("\"schemaVersion\": 4", "\"schemaVersion\": 3");
  QByteArray newer = current;
  newer.replace("\"schemaVersion\": 4", "\"schemaVersion\": 5");
  const QByteArray compact = jsonText(QJsonDocument::fromJson(current).object(), /*indented=*/false);
  ASSERT_NE(older, current);
  ASSERT_NE(newer, current);
  for (const QByteArray& onDisk : {older, newer, compact, QByteArray("{\"schemaVersion\": 4"), QByteArray()}) {
    dir.write(QStringLiteral("Doc.vornproj/project.json"), onDisk);
    EXPECT_FALSE(ProjectDocumentIO::recordBaseRevision(bundle, QUuid::createUuid())) << onDisk.left(80).constData();
    EXPECT_EQ(test::readFile(bundle + QStringLiteral("/project.json")), onDisk);
  }
  QFile::remove(bundle + QStringLiteral("/project.json"));
  EXPECT_THROW(ProjectDocumentIO::recordBaseRevision(bundle, QUuid::createUuid()), FileError);
}

TEST(ProjectDocumentIOTest, NewBundleNeverReplacesAnything) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("sub/New.vornproj"));
  ProjectDocumentIO::writeNewBundle(test::sampleProject(), bundle);
  EXPECT_EQ(ProjectDocumentIO::readProject(bundle).name, QStringLiteral("Sample"));
  EXPECT_EQ(QDir(dir.path(QStringLiteral("sub"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("New.vornproj")});

  QDir().mkpath(dir.path(QStringLiteral("Empty.vornproj")));
  for (const QString& existing : {bundle, dir.path(QStringLiteral("Empty.vornproj"))}) {
    try {
      ProjectDocumentIO::writeNewBundle(test::sampleProject(QStringLiteral("Other")), existing);
      FAIL();
    } catch (const ProjectDocumentIOError& error) {
      EXPECT_EQ(error.description(),
                QStringLiteral("A project already exists at this location. Choose a different name or folder."));
    }
  }
  EXPECT_EQ(ProjectDocumentIO::readProject(bundle).name, QStringLiteral("Sample"));
  EXPECT_TRUE(QDir(dir.path(QStringLiteral("Empty.vornproj"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// An older bundle: absolute file locations, an older schema and a cloud base revision only in the listing.
struct OldBundle {
  TempDir dir;
  QString bundle = dir.path(QStringLiteral("Old.vornproj"));
  QString clip = dir.write(QStringLiteral("Old.vornproj/assets/take.mov"), "x");
  QUuid baseRevision = test::uuid(77);

  OldBundle() {
    Project project = test::sampleProject(QStringLiteral("Old"));
    project.schemaVersion = 2;
    project.assets = {test::assetAt(1, QUrl::fromLocalFile(clip))};
    dir.write(QStringLiteral("Old.vornproj/project.json"), jsonText(encodeJson(project)));
    ProjectListingMetadata listing = ProjectDocumentIO::listingFor(project);
    listing.cloud = CloudLinkage{test::uuid(9), baseRevision, std::nullopt};
    listing.shaCache = QMap<QString, ShaCacheEntry>{{QStringLiteral("assets/take.mov"), {QStringLiteral("ab"), 1, 0.5}}};
    BundleFiles::writeListing(bundle, listing);
  }
};

TEST(ProjectOpeningTest, OlderBundleIsMigratedOnceAndNotAgain) {
  OldBundle old;
  const ProjectDocumentIO::MigrationSnapshot snapshot = ProjectDocumentIO::readMigrationSnapshot(old.bundle);
  EXPECT_TRUE(snapshot.needsPathMigration);
  EXPECT_TRUE(snapshot.needsBaseRevisionRepair);

  const Project opened = ProjectsLibrary::openBundle(old.bundle);
  EXPECT_EQ(opened.baseRevisionID, old.baseRevision);
  EXPECT_EQ(opened.assets[0].url, QUrl::fromLocalFile(old.clip));
  const QByteArray migrated = test::readFile(old.bundle + QStringLiteral("/project.json"));
  EXPECT_TRUE(migrated.contains("\"assets\\/take.mov\""));
  EXPECT_TRUE(migrated.contains("\"schemaVersion\": 4"));
  const ProjectListingMetadata listing = *BundleFiles::readListing(old.bundle);
  ASSERT_TRUE(listing.cloud.has_value());
  EXPECT_EQ(listing.cloud->baseRevisionID, old.baseRevision);
  EXPECT_EQ(listing.shaCache->size(), 1);

  const ino_t afterFirst = inodeOf(old.bundle + QStringLiteral("/project.json"));
  const ProjectDocumentIO::MigrationSnapshot again = ProjectDocumentIO::readMigrationSnapshot(old.bundle);
  EXPECT_FALSE(again.needsPathMigration);
  EXPECT_FALSE(again.needsBaseRevisionRepair);
  // The first open hands over the document as it was read (version 2); the second reads the rewrite.
  Project rewritten = opened;
  rewritten.schemaVersion = 4;
  EXPECT_EQ(ProjectsLibrary::openBundle(old.bundle), rewritten);
  EXPECT_EQ(inodeOf(old.bundle + QStringLiteral("/project.json")), afterFirst);
  EXPECT_EQ(test::readFile(old.bundle + QStringLiteral("/project.json")), migrated);
}

// A document read when the project was opened stands for the file only while the file is in the state that read
// found it in; then it is taken without reading the file again, otherwise the file is read.
TEST(ProjectOpeningTest, AnOpenedDocumentIsTakenOnlyWhileTheFileIsInTheStateItWasReadIn) {
  struct Case {
    const char* name;
    std::function<void(const QString& bundle)> change;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"unchanged", [](const QString&) {}, true},
      {"saved again (a new file renamed over it)",
       [](const QString& bundle) { ProjectDocumentIO::write(test::sampleProject(QStringLiteral("Saved")), bundle); },
       false},
      {"grown in place",
       [](const QString& bundle) {
         QFile file(bundle + QStringLiteral("/project.json"));
         ASSERT_TRUE(file.open(QIODevice::Append));
         file.write("\n");
       },
       false},
      {"removed", [](const QString& bundle) { QFile::remove(bundle + QStringLiteral("/project.json")); }, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const QString bundle = dir.path(QStringLiteral("Doc.vornproj"));
    ProjectDocumentIO::write(test::sampleProject(QStringLiteral("On disk")), bundle);
    // What an earlier read of the file handed over, told apart from the file by its name.
    ProjectDocumentIO::ReadDocument opened;
    opened.project = test::sampleProject(QStringLiteral("As opened"));
    opened.liveProject = ProjectDocumentIO::resolvingAssetURLs(opened.project, bundle);
    opened.settledState = ProjectDocumentIO::documentFileState(bundle);
    ASSERT_TRUE(opened.settledState.has_value());
    c.change(bundle);
    if (!QFileInfo::exists(bundle + QStringLiteral("/project.json"))) {
      EXPECT_THROW(ProjectDocumentIO::readMigrationSnapshot(bundle, &opened), FileError) << c.name;
      continue;
    }
    ProjectDocumentIO::ReadDocument read;
    const ProjectDocumentIO::MigrationSnapshot snapshot = ProjectDocumentIO::readMigrationSnapshot(bundle, &opened, &read);
    const QString expected = c.taken ? QStringLiteral("As opened") : ProjectDocumentIO::readProject(bundle).name;
    EXPECT_EQ(snapshot.project.name, expected) << c.name;
    EXPECT_EQ(read.project.name, expected) << c.name;
    EXPECT_EQ(snapshot.liveProject.has_value(), c.taken) << c.name;
    if (c.taken) {
      EXPECT_EQ(read.settledState, opened.settledState) << c.name;
    } else {
      EXPECT_EQ(read.bytes, test::readFile(bundle + QStringLiteral("/project.json"))) << c.name;
      // Written a moment ago, the file may still change within its clock's tick: its state stands for nothing yet.
      EXPECT_FALSE(read.settledState.has_value()) << c.name;
    }
  }
}

// Making a large project's locations live, on a few threads or on one, gives each asset what making its own
// locations live gives: files in the bundle, files gone, another bundle's assets found here, links out of the
// bundle, remote and absolute locations, each where it was in the list.
TEST(ProjectOpeningTest, MakingManyLocationsLiveGivesEachAssetItsOwnLiveLocations) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Many.vornproj"));
  const QString present = dir.write(QStringLiteral("Many.vornproj/assets/present.mov"), "x");
  const QString outside = dir.write(QStringLiteral("private/secret.mov"), "s");
  ASSERT_TRUE(QFile::link(outside, bundle + QStringLiteral("/assets/linked.mov")));
  const QList<std::optional<QUrl>> kinds = {
      QUrl(QStringLiteral("assets/present.mov")),
      QUrl(QStringLiteral("assets/gone.mov")),
      QUrl(QStringLiteral("assets/linked.mov")),
      QUrl(QStringLiteral("../private/secret.mov")),
      QUrl::fromLocalFile(QStringLiteral("/elsewhere/Old.vornproj/assets/present.mov")),
      QUrl::fromLocalFile(outside),
      QUrl(QStringLiteral("https://cdn.example.com/a.png")),
      std::nullopt,
  };
  Project project = test::sampleProject();
  project.assets.clear();
  for (int n = 0; n < 3001; ++n) {
    Asset asset = test::assetAt(n + 1, kinds[n % kinds.size()]);
    asset.thumbnailURL = kinds[(n / kinds.size()) % kinds.size()];
    project.assets.append(asset);
  }
  const auto eachOnItsOwn = [&] {
    QList<Asset> live = project.assets;
    for (Asset& asset : live) {
      for (std::optional<QUrl>* location : {&asset.url, &asset.thumbnailURL}) {
        if (*location) *location = AssetLocation::liveForm(**location, bundle);
      }
    }
    return live;
  }();
  ASSERT_EQ(eachOnItsOwn[0].url, QUrl::fromLocalFile(present));
  ASSERT_EQ(eachOnItsOwn[2].url, kinds[2]) << "a link out of the bundle is not followed";
  for (const qsizetype helpers : {qsizetype(0), qsizetype(5)}) {
    SCOPED_TRACE(helpers);
    const json_detail::ReadingHelperLimit limit(helpers);
    const Project resolved = ProjectDocumentIO::resolvingAssetURLs(project, bundle);
    EXPECT_TRUE(resolved.assets == eachOnItsOwn);
    EXPECT_EQ(resolved.timeline, project.timeline);
  }
}

// The projects library hands the editor the project it opened with its locations live, unless opening rewrote the
// document; what it hands over is what it returned.
TEST(ProjectOpeningTest, OpeningHandsOverTheLiveProjectOnlyForTheDocumentAsRead) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Cur.vornproj"));
  const QString clip = dir.write(QStringLiteral("Cur.vornproj/assets/take.mov"), "x");
  Project project = test::sampleProject();
  project.assets = {test::assetAt(1, QUrl::fromLocalFile(clip))};
  ProjectDocumentIO::write(project, bundle);
  ProjectDocumentIO::ReadDocument read;
  const Project opened = ProjectsLibrary::openBundle(bundle, &read);
  ASSERT_TRUE(read.liveProject.has_value());
  EXPECT_EQ(*read.liveProject, opened);
  EXPECT_EQ(opened.assets[0].url, QUrl::fromLocalFile(clip));
  const ProjectDocumentIO::MigrationSnapshot again = ProjectDocumentIO::readMigrationSnapshot(bundle, &read);
  ASSERT_TRUE(again.liveProject.has_value());
  EXPECT_EQ(*again.liveProject, ProjectDocumentIO::resolvingAssetURLs(again.project, bundle));

  OldBundle old;
  ProjectDocumentIO::ReadDocument migrated;
  ProjectsLibrary::openBundle(old.bundle, &migrated);
  EXPECT_FALSE(migrated.liveProject.has_value());
  EXPECT_FALSE(ProjectDocumentIO::readMigrationSnapshot(old.bundle, &migrated).liveProject.has_value());
}

TEST(ProjectOpeningTest, CurrentBundleOpensWithoutLockOrWrite) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Cur.vornproj"));
  ProjectDocumentIO::write(test::sampleProject(), bundle);
  const ino_t before = inodeOf(bundle + QStringLiteral("/project.json"));
  ProjectsLibrary::openBundle(bundle);
  EXPECT_EQ(inodeOf(bundle + QStringLiteral("/project.json")), before);
  EXPECT_FALSE(QFileInfo::exists(bundle + QStringLiteral("/.vorn.lock")));
}

TEST(ProjectOpeningTest, LockedOlderBundleOpensRepairedButStaysOnDisk) {
  OldBundle old;
  const QByteArray before = test::readFile(old.bundle + QStringLiteral("/project.json"));
  test::LockHolderProcess holder(old.bundle);
  ASSERT_TRUE(holder.holds());
  const Project opened = ProjectsLibrary::openBundle(old.bundle);
  EXPECT_EQ(opened.baseRevisionID, old.baseRevision);
  EXPECT_EQ(opened.assets[0].url, QUrl::fromLocalFile(old.clip));
  EXPECT_EQ(test::readFile(old.bundle + QStringLiteral("/project.json")), before);
}

// A save stopped between replacing project.json and the listing leaves the listing describing the previous
// document; opening notices and rebuilds it, keeping what lives only in the listing.
TEST(ProjectOpeningTest, StaleListingIsRebuiltFromTheDocument) {
  struct Case {
    const char* name;
    std::function<void(ProjectListingMetadata&)> staleness;
  };
  const Case cases[] = {
      {"older name and time",
       [](ProjectListingMetadata& listing) {
         listing.name = QStringLiteral("Before");
         listing.modifiedAt = listing.modifiedAt.addSecs(-60);
       }},
      {"another project's id", [](ProjectListingMetadata& listing) { listing.id = test::uuid(42); }},
      {"older resolution",
       [](ProjectListingMetadata& listing) {
         listing.resolution = ProjectResolution{640, 480};
       }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const QString bundle = dir.path(QStringLiteral("Stale.vornproj"));
    const Project project = test::sampleProject(QStringLiteral("After"));
    ProjectDocumentIO::write(project, bundle);
    ProjectListingMetadata stale = ProjectDocumentIO::listingFor(project);
    c.staleness(stale);
    stale.cloud = CloudLinkage{test::uuid(9), std::nullopt, std::nullopt};
    stale.shaCache = QMap<QString, ShaCacheEntry>{{QStringLiteral("assets/a.mov"), {QStringLiteral("ab"), 1, 0.5}}};
    BundleFiles::writeListing(bundle, stale);
    const QByteArray document = test::readFile(bundle + QStringLiteral("/project.json"));

    EXPECT_TRUE(ProjectDocumentIO::readMigrationSnapshot(bundle).needsListingRepair) << c.name;
    EXPECT_EQ(ProjectsLibrary::openBundle(bundle).name, QStringLiteral("After")) << c.name;
    const ProjectListingMetadata listing = *BundleFiles::readListing(bundle);
    EXPECT_TRUE(ProjectDocumentIO::listingDescribes(listing, project)) << c.name;
    EXPECT_EQ(listing.cloud, stale.cloud) << c.name;
    EXPECT_EQ(listing.shaCache, stale.shaCache) << c.name;
    // Only the listing is rewritten.
    EXPECT_EQ(test::readFile(bundle + QStringLiteral("/project.json")), document) << c.name;
    EXPECT_FALSE(ProjectDocumentIO::readMigrationSnapshot(bundle).needsListingRepair) << c.name;
  }

  // A missing listing is made, and a locked bundle opens with its listing left for a later open.
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("NoListing.vornproj"));
  ProjectDocumentIO::write(test::sampleProject(), bundle);
  QFile::remove(bundle + QStringLiteral("/metadata.json"));
  {
    test::LockHolderProcess holder(bundle);
    ASSERT_TRUE(holder.holds());
    EXPECT_EQ(ProjectsLibrary::openBundle(bundle).name, QStringLiteral("Sample"));
    EXPECT_FALSE(QFileInfo::exists(bundle + QStringLiteral("/metadata.json")));
  }
  ProjectsLibrary::openBundle(bundle);
  ASSERT_TRUE(BundleFiles::readListing(bundle).has_value());
  EXPECT_EQ(BundleFiles::readListing(bundle)->name, QStringLiteral("Sample"));
}

QStringList ownTemporaries(const QString& bundle, const QString& target) {
  QStringList found;
  for (const QString& path : BundleFiles::temporaries(bundle)) {
    QString name;
    if (BundleFiles::isTemporaryName(QFileInfo(path).fileName(), &name) && name == target) found.append(path);
  }
  return found;
}

// Saves of an editor (lock, write, release) killed at random points of the write, again and again in
// one bundle: the document is always the previous one or the new one, and what the kills leave behind
// (temporaries, a listing of the previous document) is cleared when the bundle is opened or locked.
TEST(ProjectSaveKillTest, KilledSavesLeaveAReadableDocumentAndNothingStaleAfterOpening) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Killed.vornproj"));
  // The helper's save steps: the document's file steps, the listing's, the listing written, never.
  const QList<int> steps = {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15, 6, -1};
  const auto save = [&](int revision, int step) {
    QProcess child;
    child.start(test::helperPath(),
                {QStringLiteral("saveproject"), bundle, QString::number(revision), QString::number(step)});
    EXPECT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus() == QProcess::CrashExit, step >= 0) << "step " << step;
  };
  save(0, -1);
  QString onDisk = QStringLiteral("r0");
  QRandomGenerator random(91);
  int killedBetweenDocumentAndListing = 0;
  for (int revision = 1; revision <= 30; ++revision) {
    const int step = steps.at(random.bounded(static_cast<int>(steps.size())));
    save(revision, step);
    const Project project = ProjectDocumentIO::readProject(bundle);
    // Up to the rename the previous document stays; from it on the new one is there.
    const bool renamed = step < 0 || step >= 4;
    EXPECT_EQ(project.name, renamed ? QStringLiteral("r%1").arg(revision) : onDisk) << "step " << step;
    onDisk = project.name;
    // Each locked save clears what the previous kill left of project.json; at most this kill's is left.
    EXPECT_LE(ownTemporaries(bundle, QStringLiteral("project.json")).size(), 1) << "step " << step;
    const std::optional<ProjectListingMetadata> listing = BundleFiles::readListing(bundle);
    if (!listing || !ProjectDocumentIO::listingDescribes(*listing, project)) ++killedBetweenDocumentAndListing;
  }
  EXPECT_GT(killedBetweenDocumentAndListing, 0);

  ProjectsLibrary::openBundle(bundle);
  const Project project = ProjectDocumentIO::readProject(bundle);
  EXPECT_EQ(project.name, onDisk);
  const std::optional<ProjectListingMetadata> listing = BundleFiles::readListing(bundle);
  ASSERT_TRUE(listing.has_value());
  EXPECT_TRUE(ProjectDocumentIO::listingDescribes(*listing, project));
  EXPECT_TRUE(ownTemporaries(bundle, QStringLiteral("project.json")).isEmpty());

  // The listing's temporaries are written without the lock elsewhere too, so they go once old enough.
  const QStringList left = BundleFiles::temporaries(bundle);
  for (const QString& path : left) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-11 * 60), QFileDevice::FileModificationTime);
  }
  BundleLock::acquire(bundle);
  EXPECT_TRUE(BundleFiles::temporaries(bundle).isEmpty());
  EXPECT_EQ(ProjectDocumentIO::readProject(bundle).name, onDisk);
}

TEST(ProjectOpeningTest, StoredLocationOutsideTheBundleIsNotFollowed) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Evil.vornproj"));
  dir.write(QStringLiteral("outside.mov"), "x");
  Project project = test::sampleProject();
  project.assets = {test::assetAt(1, QUrl(QStringLiteral("../outside.mov")))};
  dir.write(QStringLiteral("Evil.vornproj/project.json"), jsonText(encodeJson(project)));
  const Project opened = ProjectsLibrary::openBundle(bundle);
  EXPECT_FALSE(opened.assets[0].url->isLocalFile());
  // Saving it again keeps the stored text as it was rather than turning it into a real path.
  ProjectDocumentIO::write(opened, bundle);
  EXPECT_EQ(ProjectDocumentIO::readProject(bundle).assets[0].url, QUrl(QStringLiteral("../outside.mov")));
}

}  // namespace
}  // namespace vorn
