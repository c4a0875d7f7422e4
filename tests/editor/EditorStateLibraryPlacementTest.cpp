/*
 * Places Library items and dropped files into the sample project and compares cards, clips,
 * assets, undo labels, toasts and reported events with what stood there before. On the canvas the
 * result comes through a callback: place() expects it within the call itself, while
 * importExternalFiles() is followed by scheduler->settle() before the result is read. On the
 * timeline dropLibraryItem() hands nothing back, so newClip() finds the result by comparing clip
 * ids with a list taken before the drop. Counts are read just before the step under test, so an
 * edit put in between changes what the test must expect. An item placed again with the same id and
 * file is expected to reuse its asset, so cases that count a new asset take a new number.
 */
#include "editor/EditorStateFixture.h"

#include "editor/CanvasGeometry.h"
#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestAudio.h"
#include "mediasupport/TestPicture.h"
#include "mediasupport/TestTiff.h"
#include "platform/image/PictureReader.h"
#include "render/export/ImageExporter.h"
#include "support/TestUuid.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace vorn::test {
namespace {

// The sample project open in an editor, with Library items whose files lie in the test folder.
class LibraryPlacement : public EditorStateFixture {
 protected:
  // One sampleProject() is written to disk and a second one opens the editor, so the function has
  // to give the same ids and contents on each call.
  EditorState& open() {
    writeBundle(sampleProject());
    openEditor(sampleProject());
    // Time moves only by hand here: 3 s go by before a test gets the editor, so that what the
    // opening left on timers up to then is not counted as the test's own change.
    scheduler->advance(3000ms);
    return *editor;
  }

  // The number gives both the id and the name, so item(51, ...) is labelled "Item 51", and calling
  // this twice with the same arguments describes the same Library item. Without a file the url
  // stays unset, which is how text items are made.
  LibraryItem item(int n, LibraryItem::Kind kind, const std::optional<QString>& file,
                   std::optional<double> duration = std::nullopt) const {
    LibraryItem made;
    made.id = uuid(n);
    made.kind = kind;
    made.name = QStringLiteral("Item %1").arg(n);
    if (file) made.url = QUrl::fromLocalFile(*file);
    made.duration = duration;
    // A fixed time, so that two items made from the same arguments do not differ by when the test
    // ran.
    made.addedAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
    return made;
  }
  LibraryItem textItem(int n, const QString& body) const {
    LibraryItem made = item(n, LibraryItem::Kind::text, std::nullopt);
    made.textBody = body;
    return made;
  }

  // Places the item on the canvas and returns what `done` was given (none also when it was never called).
  std::optional<CanvasCard> place(const LibraryItem& libraryItem, std::optional<WorldPoint> at = std::nullopt) {
    // The callback holds references to these two locals, so it must run before
    // addLibraryItemToCanvas() returns. The check on `called` enforces that, with no scheduler
    // step in between, and tells a refusal (called with none) from a callback that never came.
    bool called = false;
    std::optional<CanvasCard> placed;
    editor->addLibraryItemToCanvas(libraryItem, at, [&](std::optional<CanvasCard> card) {
      called = true;
      placed = std::move(card);
    });
    EXPECT_TRUE(called);
    return placed;
  }

  // A tenth of a second of silence as a sound file at `relative` in the test folder, whatever its name says.
  QString sound(const QString& relative) const {
    // The sound is written under a .wav name first and then renamed, so song.mp3 ends up holding
    // WAV data. Its length is 4800 frames at 48000 Hz, and two channels make that 9600 samples.
    const QString path = dir.path(relative);
    QDir().mkpath(QFileInfo(path).path());
    const QString wav = path + QStringLiteral(".wav");
    EXPECT_EQ(writeTestAudio(wav, std::vector<float>(4800 * 2, 0.0f), 2, 48000), QString());
    // QFile::rename() does not replace an existing file, so one left at this path by an earlier
    // call has to go first.
    QFile::remove(path);
    EXPECT_TRUE(QFile::rename(wav, path));
    return path;
  }

  QString toastText() const { return editor->transientMessage() ? editor->transientMessage()->text : QString(); }
  QList<Clip> allClips() const {
    QList<Clip> clips;
    for (const Track& track : editor->timelineState().timeline().tracks) clips.append(track.clips);
    return clips;
  }
  // The one clip that was not in `before`, with its track.
  std::pair<Clip, Track> newClip(const QList<Clip>& before) const {
    // Clips are told apart by id and not by value, so an old clip that was moved or trimmed does
    // not pass for the new one. The first unknown id wins; `before` must therefore be taken right
    // before the drop.
    for (const Track& track : editor->timelineState().timeline().tracks) {
      for (const Clip& clip : track.clips) {
        const bool old = std::any_of(before.begin(), before.end(), [&](const Clip& c) { return c.id == clip.id; });
        if (!old) return {clip, track};
      }
    }
    // Marks the test as failed but lets it go on with an empty clip and track, whose ids then fail
    // the caller's own checks.
    ADD_FAILURE() << "no new clip";
    return {};
  }
};

// ---- Canvas

TEST_F(LibraryPlacement, TextItemsBecomeTextCardsAtTheVisibleCentre) {
  open();
  editor->canvasState().setCanvasScreenSize(QSizeF(800, 600));
  editor->canvasState().setViewportOffset(QPointF(100, 50));
  // Zoom 4 counts as the largest zoom, 2.
  editor->canvasState().setViewportZoom(4);
  // Taken after the viewport is set up, so only the two placements below can change the counts.
  const qsizetype assets = editor->fullProject().assets.size();
  const qsizetype steps = editor->historyStore().undoLabels().size();

  // A body of nothing but white space counts as empty: no card, a toast that says so, and no undo
  // step.
  EXPECT_FALSE(place(textItem(50, QStringLiteral(" \n\t "))));
  EXPECT_EQ(toastText(), "This Library text item is empty.");
  EXPECT_EQ(editor->historyStore().undoLabels().size(), steps);

  const std::optional<CanvasCard> card = place(textItem(51, QStringLiteral("\n  Opening line  \n")));
  ASSERT_TRUE(card);
  EXPECT_EQ(card->kind, CardKind::text);
  EXPECT_EQ(card->label, "Item 51");
  EXPECT_EQ(card->metadata.scriptText, "Opening line");
  // The middle of the 800 x 600 screen is (400, 300). Less the offset (100, 50) that is (300,
  // 250), and divided by the zoom of 2 it gives (150, 125). An unlimited zoom of 4 would give (75,
  // 62.5).
  EXPECT_EQ(card->worldPosition, (WorldPoint{150, 125}));
  EXPECT_EQ(card->worldSize, (WorldSize{440, 450}));
  EXPECT_TRUE(editor->canvasState().card(card->id));
  // The text lives in the card's metadata, so a text card brings no asset into the project.
  EXPECT_EQ(editor->fullProject().assets.size(), assets);
  EXPECT_EQ(editor->historyStore().undoLabels().size(), steps + 1);
}

// The loop imports items 61 and 62 for the first time; what follows places item 62 twice more and
// expects no further asset.
TEST_F(LibraryPlacement, MediaItemsAreImportedIntoTheBundleOnceAsOneUndoStep) {
  open();
  struct Case {
    LibraryItem::Kind kind;
    QString file;
    CardKind cardKind;
  };
  const QList<Case> cases = {
      {LibraryItem::Kind::music, QStringLiteral("lib/song.mp3"), CardKind::music},
      {LibraryItem::Kind::audio, QStringLiteral("lib/voice.wav"), CardKind::audio},
  };
  int n = 60;
  QUuid lastAssetID;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const qsizetype steps = editor->historyStore().undoLabels().size();
    // n goes up before the item is made and keeps that value, so the label checks below and the
    // repeated item after the loop both refer to the item just placed.
    const std::optional<CanvasCard> card = place(item(++n, c.kind, sound(c.file)), WorldPoint{10, 20});
    ASSERT_TRUE(card);
    EXPECT_EQ(card->kind, c.cardKind);
    EXPECT_EQ(card->label, QStringLiteral("Item %1").arg(n));
    EXPECT_EQ(card->worldSize, (WorldSize{440, 142}));
    EXPECT_EQ(card->worldPosition, (WorldPoint{10, 20}));
    const Asset* asset = editor->fullProject().asset(card->assetID);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->name, QStringLiteral("Item %1").arg(n));
    // The project keeps its own copy, inside the bundle.
    EXPECT_TRUE(asset->url->toLocalFile().startsWith(bundlePath));
    EXPECT_TRUE(QFileInfo::exists(asset->url->toLocalFile()));
    // The new asset and its card share one step, so a single undo takes back both.
    EXPECT_EQ(editor->historyStore().undoLabels().size(), steps + 1);
    lastAssetID = card->assetID;
  }

  // The last item placed again on the canvas and then on the timeline is the same asset, its file the project's
  // one copy, each placement one undo step.
  const LibraryItem again = item(n, cases.back().kind, dir.path(cases.back().file));
  // Counted after the first imports, so the unchanged asset count below speaks for the two repeats
  // alone, while the steps go up by one for each of them.
  const qsizetype assets = editor->fullProject().assets.size();
  const qsizetype steps = editor->historyStore().undoLabels().size();
  const std::optional<CanvasCard> second = place(again, WorldPoint{900, 20});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->assetID, lastAssetID);
  const QList<Clip> before = allClips();
  editor->dropLibraryItem(again, std::nullopt, 30);
  EXPECT_EQ(newClip(before).first.assetID, lastAssetID);
  EXPECT_EQ(editor->fullProject().assets.size(), assets);
  EXPECT_EQ(editor->historyStore().undoLabels().size(), steps + 2);
}

// Every picture format a person brings (a scan, a picture from a web page, a phone's photo), each turned by its
// orientation tag, becomes an image card of the upright picture's shape over a copy in the project that reads as
// the picture, upright.
TEST_F(LibraryPlacement, EveryPictureFormatBecomesAnUprightImageCard) {
  open();
  const QSize upright(96, 64);
  struct Case {
    TestPictureFormat format;
    int orientation;
  };
  // The numbers are EXIF orientations. Values 5 to 8 swap width and height, so ignoring the tag
  // would show as 64 x 96 in the size checks. Values 2 and 3 only mirror or turn by 180 degrees
  // and keep 96 x 64, so for those the pixel comparison alone can tell.
  const QList<Case> cases = {
      {TestPictureFormat::tiff8, 6},     {TestPictureFormat::tiff16, 3},
      {TestPictureFormat::webpLossy, 8}, {TestPictureFormat::webpLosslessAlpha, 5},
      {TestPictureFormat::heic8, 6},     {TestPictureFormat::heic10, 2},
      {TestPictureFormat::avif, 7},
  };
  int n = 80;
  for (const Case& c : cases) {
    const QString file = dir.path(QStringLiteral("lib/picture-%1.%2").arg(++n).arg(testPictureSuffix(c.format)));
    SCOPED_TRACE(file.toStdString());
    QDir().mkpath(dir.path(QStringLiteral("lib")));
    // The reference is the upright picture. It gets an alpha channel only for formats that store
    // one, since otherwise the comparison would count the lost alpha as an error.
    const QImage reference = testPictureReference(upright, testPictureHasAlpha(c.format));
    ASSERT_EQ(writeTestPicture(file, reference, c.format, c.orientation), QString());
    const std::optional<CanvasCard> card = place(item(n, LibraryItem::Kind::image, file));
    ASSERT_TRUE(card) << toastText().toStdString();
    EXPECT_EQ(card->kind, CardKind::image);
    // The card takes its shape from the upright 96 x 64, not from the sides as they are stored in
    // the file.
    EXPECT_EQ(card->worldSize, CanvasCard::defaultWorldSize(CardKind::image, WorldSize{96, 64}));
    const Asset* asset = editor->fullProject().asset(card->assetID);
    ASSERT_TRUE(asset && asset->url);
    EXPECT_EQ(asset->width, upright.width());
    EXPECT_EQ(asset->height, upright.height());
    // The project's copy reads as the picture, upright.
    PictureReader copy(asset->url->toLocalFile());
    // Applies whatever orientation tag the copy carries, so the checks hold whether the import
    // turned the pixels or kept the tag.
    copy.setAutoTransform(true);
    const QImage read = copy.read();
    ASSERT_EQ(read.size(), upright);
    // Lossy formats do not give back exact pixels. 45 dB allows a root mean square error of about
    // 1.4 levels on a scale of 0 to 255, far less than a mirrored or turned picture would show.
    EXPECT_GE(picturePSNR(read, reference), 45.0);
  }
}

// A 16-bit Display P3 TIFF still this build exported is a picture it imports again, at its depth and in its colours.
TEST_F(LibraryPlacement, AStillThisBuildExportedImportsAgain) {
  open();
  ExportOptions options;
  options.outputType = ExportOutputType::image;
  options.image.format = ExportImageFormat::tiff16;
  options.image.colorProfile = ExportImageColorProfile::displayP3;
  const QString still = dir.path(QStringLiteral("exports/frame.tiff"));
  QDir().mkpath(dir.path(QStringLiteral("exports")));
  // The drawn picture passes through the export's P3 conversion, so the comparison at the end of
  // the test covers the way out and the way back in together.
  ImageExporter::write(testPictureReference(QSize(96, 64), false), still, options);
  const std::optional<CanvasCard> card = place(item(90, LibraryItem::Kind::image, still));
  ASSERT_TRUE(card) << toastText().toStdString();
  const Asset* asset = editor->fullProject().asset(card->assetID);
  ASSERT_TRUE(asset && asset->url);
  EXPECT_EQ(asset->width, 96);
  EXPECT_EQ(asset->height, 64);
  // The copy keeps the still's P3 profile, and reads at its depth, taken from the profile back to the picture the
  // still was drawn from.
  EXPECT_EQ(QImage(asset->url->toLocalFile()).colorSpace().primaries(), QColorSpace::Primaries::DciP3D65);
  PictureReader reader(asset->url->toLocalFile());
  const QImage read = reader.read();
  // 64 bits a pixel are four channels of 16 bits; a reader that fell back to 8 bits a channel
  // would give 32 or less.
  EXPECT_EQ(read.depth(), 64);
  EXPECT_EQ(read.colorSpace(), QColorSpace(QColorSpace::SRgb));
  EXPECT_GE(picturePSNR(read, testPictureReference(QSize(96, 64), false)), 45.0);
}

// Goes through a missing file, an unreadable one and a read-only project. The card count is taken
// once at the start and compared at the end, so a card added by any of these would show.
TEST_F(LibraryPlacement, CanvasPlacementThatAddsNothingSaysWhy) {
  open();
  const qsizetype cards = editor->canvasState().cards().size();

  EXPECT_FALSE(place(item(70, LibraryItem::Kind::image, dir.path("lib/gone.png"))));
  EXPECT_EQ(toastText(), "This Library item is missing its source file.");
  EXPECT_EQ(editor->transientMessage()->kind, EditorState::TransientMessage::Kind::error);

  // Not a picture at all: the import makes nothing and reports it.
  EXPECT_FALSE(place(item(71, LibraryItem::Kind::image, dir.write("lib/broken.PNG", "not a picture"))));
  // The toast quotes the file name as it is on disk, while the event gives the extension in lower
  // case: "broken.PNG" is reported as "png". The whole map is compared, so an extra field, such as
  // the file's name, would fail the test.
  EXPECT_EQ(toastText(), QStringLiteral("\u201cbroken.PNG\u201d was not imported: not a picture this build can read."));
  ASSERT_TRUE(events.contains("media_import_failed"));
  EXPECT_EQ(
      events.value("media_import_failed"),
      (QVariantMap{{"source", "library_item"}, {"input_count", 1}, {"imported_count", 0}, {"extensions", "png"}}));

  // Both items below could be placed in an editable project, as the text has words and the sound
  // file exists, so only the mode can be what refuses them.
  editor->setEditingMode(EditorState::EditingMode::readOnlyHeldBy(QStringLiteral("Studio Mac")));
  EXPECT_FALSE(place(textItem(72, QStringLiteral("Words"))));
  EXPECT_FALSE(place(item(73, LibraryItem::Kind::audio, sound("lib/a.wav"))));
  EXPECT_EQ(editor->canvasState().cards().size(), cards);
}

// Pictures dropped on the canvas that cannot be read whole are refused as they are dropped, each named with why, in
// the words an import gives: a PNG and a WebP cut short after their header (taken in before, then missing in the
// export), and a camera's raw file by its name or, renamed, by its layout (taken in before as its 160 x 120 preview).
// The whole picture dropped with them comes in.
TEST_F(LibraryPlacement, DroppedPicturesCutShortOrRawAreRefusedByName) {
  open();
  const qsizetype cards = editor->canvasState().cards().size();
  const QImage picture = testPictureReference(QSize(96, 64), false);
  ASSERT_TRUE(QDir().mkpath(dir.path(QStringLiteral("drop"))));
  // Writes a whole picture, then stores its first 200 bytes under the given name. The whole file
  // keeps the "whole-" prefix and is not among the dropped ones, so the toast names only the cut
  // copy.
  const auto cut = [&](const QString& name, test::TestPictureFormat format) {
    const QString path = dir.path(QStringLiteral("drop/whole-") + name);
    EXPECT_EQ(test::writeTestPicture(path, picture, format), QString());
    QFile whole(path);
    EXPECT_TRUE(whole.open(QIODevice::ReadOnly));
    return dir.write(QStringLiteral("drop/") + name, whole.readAll().left(200));
  };
  // Builds a TIFF whose main directory is marked as a reduced picture (subfile type 1) and whose
  // sensor data sits in a directory below it. A reader that looks only at the main directory finds
  // an ordinary small picture.
  test::TestTiffDirectory sensor;
  sensor.kind = test::TestTiffDirectory::Kind::colourFilterArray16;
  test::TestTiffDirectory preview;
  preview.subfileType = 1;
  preview.subDirectories = {sensor};
  const QByteArray nef = test::testTiff(preview);
  const QString good = dir.path(QStringLiteral("drop/good.png"));
  ASSERT_EQ(test::writeTestPicture(good, picture, test::TestPictureFormat::png8), QString());
  // The order matters: the toast lists the refusals in the order of the drop, parted by a space.
  // The good picture comes last, so it also shows that earlier refusals do not stop the rest.
  const QList<QUrl> files = {QUrl::fromLocalFile(cut(QStringLiteral("Cut.png"), test::TestPictureFormat::png8)),
                             QUrl::fromLocalFile(cut(QStringLiteral("Cut.webp"), test::TestPictureFormat::webpLossy)),
                             QUrl::fromLocalFile(dir.write(QStringLiteral("drop/SHOT.NEF"), nef)),
                             QUrl::fromLocalFile(dir.write(QStringLiteral("drop/shot.tif"), nef)),
                             QUrl::fromLocalFile(good)};
  // Optional, so that a callback that never ran is not mistaken for one that reported no cards.
  std::optional<QList<CanvasCard>> added;
  editor->importExternalFiles(files, WorldPoint{0, 0}, [&](QList<CanvasCard> made) { added = made; });
  scheduler->settle();
  ASSERT_TRUE(added);
  EXPECT_EQ(added->size(), 1);
  EXPECT_EQ(editor->canvasState().cards().size(), cards + 1);
  EXPECT_EQ(toastText(), QStringLiteral("\u201cCut.png\u201d was not imported: not a picture this build can read. "
                                        "\u201cCut.webp\u201d was not imported: not a picture this build can read. "
                                        "\u201cSHOT.NEF\u201d was not imported: not a picture this build can read. "
                                        "\u201cshot.tif\u201d was not imported: not a picture this build can read."));
}

// A mixed drop of three files: two sounds come in, the unreadable picture does not, and one undo
// must take back all that came in.
TEST_F(LibraryPlacement, DroppedFilesBecomeCardsAsOneUndoStepAndFailuresAreCounted) {
  open();
  const qsizetype cards = editor->canvasState().cards().size();
  const qsizetype assets = editor->fullProject().assets.size();
  const qsizetype steps = editor->historyStore().undoLabels().size();
  const QList<QUrl> files = {QUrl::fromLocalFile(sound("drop/a.mp3")),
                             QUrl::fromLocalFile(dir.write("drop/b.PNG", "not a picture")),
                             QUrl::fromLocalFile(sound("drop/c.wav"))};
  // Runs one drop to its end and expects an answer even when nothing is imported, as in the
  // read-only case at the end of the test.
  const auto importFiles = [&](const QList<QUrl>& dropped) {
    std::optional<QList<CanvasCard>> added;
    editor->importExternalFiles(dropped, WorldPoint{0, 0}, [&](QList<CanvasCard> made) { added = made; });
    scheduler->settle();
    EXPECT_TRUE(added);
    return added.value_or(QList<CanvasCard>());
  };

  const QList<CanvasCard> added = importFiles(files);
  ASSERT_EQ(added.size(), 2);
  // The file that cannot be read is named, with why.
  EXPECT_EQ(toastText(), QStringLiteral("\u201cb.PNG\u201d was not imported: not a picture this build can read."));
  EXPECT_EQ(editor->transientMessage()->kind, EditorState::TransientMessage::Kind::error);
  EXPECT_EQ(editor->canvasState().cards().size(), cards + 2);
  EXPECT_EQ(editor->fullProject().assets.size(), assets + 2);
  for (const CanvasCard& card : added) EXPECT_TRUE(editor->fullProject().asset(card.assetID));
  // Two cards with two assets still make one step, and the failed file adds none.
  EXPECT_EQ(editor->historyStore().undoLabels().size(), steps + 1);
  const QVariantMap failure = events.value("media_import_failed");
  EXPECT_EQ(failure.value("source"), "external_drop");
  EXPECT_EQ(failure.value("input_count"), 3);
  EXPECT_EQ(failure.value("imported_count"), 2);
  // Extensions of all three files are reported, also of the two that came in. They are compared as
  // a set because their order is left open.
  const QStringList extensions = failure.value("extensions").toString().split(',');
  EXPECT_EQ(QSet<QString>(extensions.begin(), extensions.end()), (QSet<QString>{"mp3", "png", "wav"}));
  editor->undo();
  EXPECT_EQ(editor->canvasState().cards().size(), cards);
  EXPECT_EQ(editor->fullProject().assets.size(), assets);

  // A read-only project takes nothing.
  editor->setEditingMode(EditorState::EditingMode::readOnlyHeldBy(QStringLiteral("Studio Mac")));
  // The same sound was imported above, so only the mode can refuse it now.
  EXPECT_TRUE(importFiles({files[0]}).isEmpty());
  EXPECT_EQ(editor->canvasState().cards().size(), cards);
}

// Three files dropped twice at the centre of an existing card make six cards, the text file among
// them. The second round has to keep clear of the first round's cards as well.
TEST_F(LibraryPlacement, ImportedCardsTakeFreeSpotsNearThePointInsteadOfPilingUp) {
  open();
  const CanvasCard existing = editor->canvasState().cards().first();
  const QList<QUrl> files = {QUrl::fromLocalFile(sound("drop/a.mp3")),
                             QUrl::fromLocalFile(sound("drop/b.wav")),
                             QUrl::fromLocalFile(dir.write("drop/c.txt", "words"))};
  QList<CanvasCard> placed;
  // Twice onto the existing card: neither import may cover it or anything placed before.
  for (int round = 0; round < 2; ++round) {
    editor->importExternalFiles(files, existing.worldPosition, [&](QList<CanvasCard> made) { placed += made; });
    scheduler->settle();
  }
  ASSERT_EQ(placed.size(), 6);
  for (const CanvasCard& card : placed) {
    // worldPosition is a card's centre, so the rectangle is built around it. QRectF::intersects()
    // is false for rectangles that only share an edge, so cards may touch but not overlap.
    const QRectF rect = canvasgeometry::centeredRect(card.worldPosition, card.worldSize);
    // Goes over the whole canvas, not just the imported cards, so the card at the drop point and
    // the project's others count too.
    for (const CanvasCard& other : editor->canvasState().cards()) {
      if (other.id == card.id) continue;
      EXPECT_FALSE(rect.intersects(canvasgeometry::centeredRect(other.worldPosition, other.worldSize)))
          << card.label.toStdString() << " lies on " << other.label.toStdString();
    }
  }
  // What the import reports is where the cards went, and the nearest of them sits close to the point.
  double nearest = std::numeric_limits<double>::max();
  for (const CanvasCard& card : placed) {
    const CanvasCard* stored = editor->canvasState().findCard(card.id);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->worldPosition, card.worldPosition);
    nearest = std::min(nearest, std::hypot(card.worldPosition.x - existing.worldPosition.x,
                                           card.worldPosition.y - existing.worldPosition.y));
  }
  // Guards against keeping cards apart by sending them far away: at least one centre must lie
  // within 1000 world units of the drop point.
  EXPECT_LT(nearest, 1000.0);
}

// ---- Timeline

TEST_F(LibraryPlacement, TimelineDropsReuseTheItemsAssetAndPickTheirTrack) {
  open();
  // These bytes are no picture, yet the timeline drop accepts them: it needs a file that exists,
  // where the canvas import refuses one it cannot read.
  const QString still = dir.write("lib/still.png", "png");
  const QUuid sampleTrack = uuid(kTrackID);
  struct Case {
    const char* name;
    double at;
    std::optional<QUuid> trackID;
    std::optional<double> itemDuration;
    double start;
    double duration;
    double sourceStart;
    bool onSampleTrack;
  };
  // The sample track holds one clip over 0-4 s.
  const QList<Case> cases = {
      {"negative time starts at 0, on a free track", -3, std::nullopt, std::nullopt, 0, 5, 0, false},
      {"not a number starts at 0", std::numeric_limits<double>::quiet_NaN(), std::nullopt, 2, 0, 2, 0, false},
      {"after the clip, on the first free track", 6, std::nullopt, 2, 6, 2, 0, true},
      {"given track, head inside its clip: trimmed there", 2, sampleTrack, 5, 4, 3, 2, true},
      {"given track without room: another track", 1, sampleTrack, 2, 1, 2, 0, false},
      // One frame of the 24 fps timeline: a new clip's edges are frame starts.
      {"zero duration is the shortest clip", 30, std::nullopt, 0, 30, 1.0 / 24, 0, true},
  };
  // Each case takes a new item number over the same file, and each adds an asset: it is the item
  // that is recognised again, not the file.
  int n = 80;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the sample timeline.
    editor->timelineState().commitTimeline(sampleProject().timeline);
    const QList<Clip> before = allClips();
    // Committing the sample timeline takes back the clips but not the assets of earlier cases, so
    // the count is taken anew each time.
    const qsizetype assets = editor->fullProject().assets.size();
    editor->dropLibraryItem(item(++n, LibraryItem::Kind::image, still, c.itemDuration), c.trackID, c.at);
    const auto [clip, track] = newClip(before);
    EXPECT_EQ(track.type, Track::TrackType::video);
    EXPECT_EQ(track.id == sampleTrack, c.onSampleTrack);
    EXPECT_DOUBLE_EQ(clip.startTime, c.start);
    EXPECT_NEAR(clip.duration, c.duration, 1e-9);
    EXPECT_DOUBLE_EQ(clip.sourceStartTime, c.sourceStart);
    EXPECT_EQ(clip.mediaKind, CardKind::image);
    EXPECT_EQ(clip.name, QStringLiteral("Item %1").arg(n));
    EXPECT_EQ(editor->fullProject().assets.size(), assets + 1);
  }

  // The same item again: a second clip on the same asset.
  editor->timelineState().commitTimeline(sampleProject().timeline);
  const LibraryItem song = item(90, LibraryItem::Kind::music, dir.write("lib/song.mp3", "mp3"), 3);
  editor->dropLibraryItem(song, std::nullopt, 10);
  // Taken after the first drop of the song, so the second must leave the count as it is.
  const qsizetype assets = editor->fullProject().assets.size();
  const QList<Clip> before = allClips();
  editor->dropLibraryItem(song, std::nullopt, 20);
  const auto [again, track] = newClip(before);
  EXPECT_EQ(editor->fullProject().assets.size(), assets);
  EXPECT_EQ(track.type, Track::TrackType::audio);
  EXPECT_EQ(again.mediaKind, CardKind::music);
  const Asset* asset = editor->fullProject().asset(again.assetID);
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->type, Asset::AssetType::audio);
  // QUuid writes lower case, while the asset stores the item's id in upper case without braces.
  // Code that looks an asset up by this key has to use the same form.
  EXPECT_EQ(asset->metadata.value(EditorState::kLibraryItemIDMetadataKey),
            uuid(90).toString(QUuid::WithoutBraces).toUpper());
  // The length comes from the item, as the file's three bytes hold no sound to measure.
  EXPECT_EQ(asset->duration, 3);
}

// The clip keeps a link to the card only when both the project id and the card id match. The other
// two cases get one of them wrong each and must still place a clip, just without the link.
TEST_F(LibraryPlacement, TimelineDropsKeepTheGeneratingCardOfThisProjectOnly) {
  open();
  const QString still = dir.write("lib/still.png", "png");
  struct Case {
    QUuid projectID;
    QUuid cardID;
    std::optional<QUuid> expected;
  };
  const QList<Case> cases = {
      {uuid(1), uuid(kCardID), uuid(kCardID)},
      {uuid(1), uuid(99), std::nullopt},
      {uuid(7), uuid(kCardID), std::nullopt},
  };
  int n = 100;
  for (const Case& c : cases) {
    LibraryItem generated = item(++n, LibraryItem::Kind::image, still);
    // The optional needs a value before its fields can be set through the arrow below.
    generated.generationProvenance = LibraryItem::GenerationProvenance{};
    generated.generationProvenance->sourceProjectID = c.projectID;
    generated.generationProvenance->sourceCardID = c.cardID;
    const QList<Clip> before = allClips();
    // The timeline is not reset between cases, so the clips are spread out: items 101, 102 and 103
    // land at 5050, 5100 and 5150 s, clear of each other.
    editor->dropLibraryItem(generated, std::nullopt, 50.0 * n);
    EXPECT_EQ(newClip(before).first.sourceCanvasCardID, c.expected);
  }
}

TEST_F(LibraryPlacement, TimelineDropsThatPlaceNothingChangeNothing) {
  open();
  // A copy, so the comparison at the end is against the old state and not against the live
  // timeline itself.
  const Timeline timeline = editor->timelineState().timeline();
  const qsizetype steps = editor->historyStore().undoLabels().size();

  editor->dropLibraryItem(textItem(110, QStringLiteral("Title")), std::nullopt, 0);
  EXPECT_EQ(toastText(), "Library text items are available on Canvas, not the timeline.");
  editor->dropLibraryItem(item(111, LibraryItem::Kind::video, dir.path("lib/gone.mp4")), std::nullopt, 0);
  EXPECT_EQ(toastText(), "This Library item is missing its source file.");
  editor->setEditingMode(EditorState::EditingMode::readOnlyHeldBy(QStringLiteral("Studio Mac")));
  // This file exists, unlike the one before, so read-only mode is the only reason left to refuse
  // it.
  editor->dropLibraryItem(item(112, LibraryItem::Kind::video, dir.write("lib/v.mp4", "mp4")), std::nullopt, 0);

  EXPECT_EQ(editor->timelineState().timeline(), timeline);
  EXPECT_EQ(editor->fullProject().assets.size(), 1);
  EXPECT_EQ(editor->historyStore().undoLabels().size(), steps);
}

// A refused drop must leave no trace at all: no clip, undo step, asset or changed modification
// time. The last part shows that the lock stops only drops that would land on that track.
TEST_F(LibraryPlacement, DropsAimedAtALockedTrackRecordAndStampNothing) {
  open();
  const QString still = dir.write("lib/still.png", "png");
  const QUuid sampleTrack = uuid(kTrackID);
  Timeline locked = sampleProject().timeline;
  locked.tracks[0].isLocked = true;
  editor->timelineState().commitTimeline(locked);
  // Read after the lock is committed, so that setting up the lock does not count as a change made
  // by the drops.
  const Timeline timeline = editor->timelineState().timeline();
  const qsizetype steps = editor->historyStore().undoLabels().size();
  const QDateTime modifiedAt = editor->fullProject().modifiedAt;
  const qsizetype assets = editor->fullProject().assets.size();

  CanvasCardDragPayload card;
  card.cardID = uuid(kCardID);
  card.kind = CardKind::video;
  card.assetID = uuid(kAssetID);
  card.label = QStringLiteral("Card");
  struct Case {
    const char* name;
    std::optional<QUuid> trackID;
    double at;
  };
  // The locked track is the one given and, after its clip, the first free one of its type.
  const std::vector<Case> cases = {
      {"given locked track", sampleTrack, 6},
      {"first free track is locked", std::nullopt, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editor->dropLibraryItem(item(120, LibraryItem::Kind::image, still, 2), c.trackID, c.at);
    // The result is the track that took the card, or none when it was refused. Both kinds of drop
    // are tried with the same track and time, so they have to agree on what a lock means.
    EXPECT_EQ(editor->dropCanvasCard(card, c.trackID, c.at), std::nullopt);
    EXPECT_EQ(editor->timelineState().timeline(), timeline);
    EXPECT_EQ(editor->historyStore().undoLabels().size(), steps);
    EXPECT_EQ(editor->fullProject().modifiedAt, modifiedAt);
    EXPECT_EQ(editor->fullProject().assets.size(), assets);
  }

  // Over the locked track's clip, where it has no room, the placement makes a new track, which takes the drop.
  editor->dropLibraryItem(item(121, LibraryItem::Kind::image, still, 2), sampleTrack, 1);
  const std::optional<QUuid> used = editor->dropCanvasCard(card, std::nullopt, 1);
  ASSERT_TRUE(used);
  EXPECT_NE(*used, sampleTrack);
  // The sample's own clip and the two that were just dropped.
  EXPECT_EQ(allClips().size(), 3);
}

}  // namespace
}  // namespace vorn::test
