/*
 * Tries the ways media and text enter the Library: files, generated cards, canvas media, snippets
 * and presets. It checks the resulting item, the copy in the media folder, the write of
 * library.json and the wording of refusals. The fixture here adds makers of sample media to a base
 * that supplies the service, its folders, a record of writes, a switch that makes them fail and a
 * scheduler. A test prepares its sources and any stored list first, then loads the service,
 * changes something and compares memory with disk. Work is finished by the time a call returns
 * unless the scheduler is told to hold it, which the last test does to let changes overlap a
 * failing write.
 */
#include "LibraryServiceFixture.h"

#include "mediasupport/DamagedMedia.h"
#include "mediasupport/NamedPipe.h"
#include "mediasupport/TestAudio.h"
#include "mediasupport/TestClip.h"
#include "mediasupport/TestPicture.h"
#include "platform/media/MediaReadability.h"

#include <QImage>
#include <QImageWriter>

#include <cmath>

namespace vorn::test {
namespace {

using Kind = LibraryItem::Kind;
using Origin = LibraryItem::Origin;
using SaveError = LibraryService::GeneratedContentSaveError;
using Phase = CanvasCardMetadata::GenerationPhase;

class LibraryIntake : public LibraryServiceFixture {
 protected:
  // Writes a JPEG whatever extension the name has. The transformation is stored as a tag beside
  // pixels that stay unturned, so 30 by 20 with a quarter turn has to be read as 20 by 30.
  QString writeImage(const QString& name, QSize size,
                     QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone) {
    const QString path = dir.path(QStringLiteral("sources/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QImageWriter writer(path, "jpeg");
    writer.setTransformation(transformation);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in a
    // function that returns a path.
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return path;
  }
  QString writeSound(const QString& name, int frames) {
    const QString path = dir.path(QStringLiteral("sources/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Two channels need two samples for each frame, so 24,000 frames at 48,000 a second make half
    // a second of silence. The writer answers with an error text, and an empty one means success.
    EXPECT_EQ(writeTestAudio(path, std::vector<float>(size_t(frames) * 2, 0.0f), 2, 48000), QString());
    return path;
  }
  QString writeVideo(const QString& name) {
    const QString path = dir.path(QStringLiteral("sources/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    TestClipRecipe desc;
    desc.frameCount = 6;
    EXPECT_EQ(writeTestClip(path, desc), QString());
    return path;
  }

  // By default the card is complete, the state in which it can be saved. A phase of nullopt makes
  // a card that was never generated, which differs from one still generating.
  static CanvasCard generatedCard(CardKind kind, std::optional<Phase> phase = Phase::complete()) {
    CanvasCard card;
    card.id = QUuid::createUuid();
    card.assetID = QUuid::createUuid();
    card.kind = kind;
    card.metadata.generationPhase = phase;
    return card;
  }
  static Asset asset(const QString& name) {
    Asset made;
    made.id = QUuid::createUuid();
    made.type = Asset::AssetType::image;
    made.name = name;
    // These facts differ on purpose from the 8 by 8 files the tests save with them, so a saved
    // item shows whether it took them from the asset or from the file.
    made.width = 1024;
    made.height = 768;
    made.fileSize = 4096;
    return made;
  }
};

// The name drops only the last extension, the copy keeps it as written, and the facts read depend on
// the kind the caller chose.
TEST_F(LibraryIntake, ImportedFilesAreCopiedNamedAndDescribedByKind) {
  struct Case {
    QString source;
    Kind kind;
    QString name;
    QString copySuffix;  // after the id; empty for none
    std::optional<qint64> width;
    std::optional<qint64> height;
    bool hasDuration;
    bool hasThumbnail;
  };
  const QString sound = writeSound(QStringLiteral("take.wav"), 24000);
  // The same WAV data under names without a sound extension: the import must recognise it by its
  // content, and the caller's choice of kind decides how it is read.
  QFile::copy(sound, dir.path(QStringLiteral("sources/clip")));
  QFile::copy(sound, dir.path(QStringLiteral("sources/Archive.tar.gz")));
  // "Archive.tar.gz" gives the name "Archive.tar" and the suffix ".gz", while "clip" has no dot
  // and so no suffix at all. The turned picture swaps 30 by 20 into 20 by 30. The last source
  // holds only sound though it is imported as a video: it is accepted with a duration, but without
  // a size or thumbnail.
  const std::vector<Case> cases = {
      {dir.path(QStringLiteral("sources/clip")), Kind::audio, "clip", "", {}, {}, true, false},
      {dir.path(QStringLiteral("sources/Archive.tar.gz")), Kind::audio, "Archive.tar", ".gz", {}, {}, true, false},
      {writeImage(QStringLiteral("IMG_0001.JPG"), QSize(30, 20)), Kind::image, "IMG_0001", ".JPG", 30, 20, false,
       false},
      {writeImage(QStringLiteral("portrait.jpg"), QSize(30, 20), QImageIOHandler::TransformationRotate90), Kind::image,
       "portrait", ".jpg", 20, 30, false, false},
      {dir.write(QStringLiteral("sources/notes.txt"), "Scene one"), Kind::text, "notes", ".txt", {}, {}, false, false},
      {writeVideo(QStringLiteral("Take 3.final.mov")), Kind::video, "Take 3.final", ".mov", 64, 48, true, true},
      {writeSound(QStringLiteral("voice.mov"), 4800), Kind::video, "voice", ".mov", {}, {}, true, false},
  };
  loaded();
  LibraryLogCapture log;
  for (const Case& c : cases) {
    const size_t writesBefore = written.size();
    QFuture<LibraryItem> imported = service->importFile(QUrl::fromLocalFile(c.source), c.kind);
    // Asked before result(), which would block this thread on an unfinished import and hang the
    // test where this line fails it.
    ASSERT_TRUE(imported.isFinished()) << c.name.toStdString();
    const LibraryItem made = imported.result();
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(made.name, c.name);
    EXPECT_EQ(made.kind, c.kind);
    EXPECT_EQ(made.origin, Origin::userImport);
    ASSERT_TRUE(made.url.has_value());
    EXPECT_EQ(QFileInfo(made.url->toLocalFile()).fileName(), uuidText(made.id) + c.copySuffix);
    EXPECT_EQ(made.fileSize, QFileInfo(c.source).size());
    EXPECT_EQ(made.width, c.width);
    EXPECT_EQ(made.height, c.height);
    EXPECT_EQ(made.duration.has_value(), c.hasDuration);
    EXPECT_EQ(made.thumbnailURL.has_value(), c.hasThumbnail);
    if (made.thumbnailURL) {
      EXPECT_TRUE(QFileInfo::exists(made.thumbnailURL->toLocalFile()));
    }
    // This holds for the text file too: it stays a file with an address, and its words are not
    // taken into the item as they are for a snippet or a generated text.
    EXPECT_FALSE(made.textBody.has_value());
    EXPECT_FALSE(made.textLength.has_value());
    EXPECT_FALSE(made.sourceProjectID.has_value());
    EXPECT_EQ(service->items().last(), made);
    // One write for one import, so the item and its thumbnail are stored together.
    EXPECT_EQ(written.size(), writesBefore + 1);
    // The Library works on its own copy; the file the user chose is neither moved nor removed.
    EXPECT_TRUE(QFileInfo::exists(c.source));
  }
  // The audio-only movie has no picture to make a thumbnail from.
  EXPECT_EQ(log.count(QStringLiteral("Could not create library video thumbnail")), 1);
  EXPECT_EQ(mediaFiles().size(), int(cases.size()));
}

// A file that is there but does not read as its kind is refused with its name and why, and nothing is added:
// no item, no copy, no write. A movie whose video another file keeps came in as a video, and a drawing nested too deep
// was "not a picture this build can read".
TEST_F(LibraryIntake, AFileThatCannotBeReadIsRefusedByNameAndNothingIsAdded) {
  const QString cut = writeVideo(QStringLiteral("Cut.mp4"));
  ASSERT_TRUE(cutFileTo(cut, 60));
  const QString empty = dir.write(QStringLiteral("sources/Empty.png"), QByteArray());
  // Just a PNG header that announces 30,000 by 30,000, or 900 million pixels. The refusal has to
  // come from the announced size, before memory is set aside for the picture.
  const QString huge = dir.write(QStringLiteral("sources/Huge.png"), pngHeaderOfSize(QSize(30000, 30000)));
  const QString noise = dir.write(QStringLiteral("sources/Noise.wav"), QByteArray(8192, '\x5a'));
  const QString reference = writeVideo(QStringLiteral("Reference.mov"));
  ASSERT_TRUE(referToAnotherFile(reference));
  QByteArray nested = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\">";
  // 600 groups inside one another exceed the limit of 512 named in the refusal. The groups are
  // closed properly, so the drawing is well formed and only its depth can be the reason.
  for (int i = 0; i < 600; ++i) nested += "<g>";
  for (int i = 0; i < 600; ++i) nested += "</g>";
  const QString drawing = dir.write(QStringLiteral("sources/Nested.svg"), nested + "</svg>");
  struct Case {
    QString source;
    Kind kind;
    QString refusal;
  };
  // The pixel limit in the expected text is worked out from the same constant the service uses,
  // rounded to millions, so the text follows if the limit is changed.
  const std::vector<Case> cases = {
      {cut, Kind::video, QStringLiteral("\u201cCut.mp4\u201d was not imported: not a video this build can read.")},
      {empty, Kind::image, QStringLiteral("\u201cEmpty.png\u201d was not imported: the file is empty.")},
      {huge, Kind::image,
       QStringLiteral("\u201cHuge.png\u201d was not imported: picture larger than %1 million pixels (it is 30000 "
                      "\u00d7 30000).")
           .arg(std::llround(double(MediaReadability::maximumPicturePixels()) / 1e6))},
      {noise, Kind::music, QStringLiteral("\u201cNoise.wav\u201d was not imported: not a sound this build can read.")},
      {reference, Kind::video,
       QStringLiteral("\u201cReference.mov\u201d was not imported: its video is kept in another file, which is not "
                      "read.")},
      {drawing, Kind::image,
       QStringLiteral("\u201cNested.svg\u201d was not imported: the drawing nests deeper than 512 elements.")},
  };
  loaded();
  const size_t writesBefore = written.size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.toStdString());
    QFuture<LibraryItem> imported = service->importFile(QUrl::fromLocalFile(c.source), c.kind);
    ASSERT_TRUE(imported.isFinished());
    try {
      // result() throws the exception stored in the future, so getting past it means that the file
      // was taken in.
      imported.result();
      ADD_FAILURE() << "imported";
    } catch (const UnreadableMediaError& error) {
      EXPECT_EQ(error.refusal(), c.refusal);
    }
  }
  EXPECT_TRUE(service->items().isEmpty());
  EXPECT_TRUE(mediaFiles().isEmpty());
  EXPECT_EQ(written.size(), writesBefore);
}

// What stands at the name is not what the name says: a named pipe or a link to a device is no file at all, and
// a WAV header of no channels or of 1 Hz holds no sound. Each is refused with why, at once, and nothing is added.
TEST_F(LibraryIntake, APipeADeviceOrASoundWhoseHeaderLiesIsRefusedByName) {
  QDir().mkpath(dir.path(QStringLiteral("sources")));
  const QString pipe = dir.path(QStringLiteral("sources/Pipe.mov"));
  // Opening a pipe for reading waits until someone opens it for writing, and nobody does here. The
  // file's type therefore has to be checked before it is opened.
  ASSERT_TRUE(makeNamedPipe(pipe));
  const QString device = dir.path(QStringLiteral("sources/Zero.wav"));
  // The link has the name of a sound, but its target never runs out of bytes: reading it to the
  // end would not finish. What the link leads to is what counts.
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
  struct Case {
    QString source;
    Kind kind;
    QString refusal;
  };
  const std::vector<Case> cases = {
      {pipe, Kind::video, QStringLiteral("\u201cPipe.mov\u201d was not imported: it is not a regular file.")},
      {device, Kind::music, QStringLiteral("\u201cZero.wav\u201d was not imported: it is not a regular file.")},
      {dir.write(QStringLiteral("sources/Silent.wav"), wavWithHeader(48000, 0, 16, 88000)), Kind::music,
       QStringLiteral("\u201cSilent.wav\u201d was not imported: not a sound this build can read.")},
      {dir.write(QStringLiteral("sources/Slow.wav"), wavWithHeader(1, 1, 16, 88000)), Kind::music,
       QStringLiteral("\u201cSlow.wav\u201d was not imported: not a sound this build can read.")},
  };
  loaded();
  const size_t writesBefore = written.size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.toStdString());
    // Watches the pipe during each import, and stop() tells whether anything waited on it. Whether
    // the future is finished is only an EXPECT, so that the watch is still stopped and asked when
    // that check fails.
    NamedPipeWatch watch({pipe});
    QFuture<LibraryItem> imported = service->importFile(QUrl::fromLocalFile(c.source), c.kind);
    EXPECT_TRUE(imported.isFinished());
    EXPECT_TRUE(watch.stop()) << "waited on the pipe";
    try {
      imported.result();
      ADD_FAILURE() << "imported";
    } catch (const UnreadableMediaError& error) {
      EXPECT_EQ(error.refusal(), c.refusal);
    }
  }
  EXPECT_TRUE(service->items().isEmpty());
  EXPECT_TRUE(mediaFiles().isEmpty());
  EXPECT_EQ(written.size(), writesBefore);
}

// A scan, a picture saved from a web page and a phone's photo, each stored turned under an orientation tag, are
// taken in with their upright size; a damaged file of each format is refused by its name, and adds nothing.
TEST_F(LibraryIntake, EveryPictureFormatIsTakenInUprightAndADamagedOneIsRefusedByName) {
  struct Case {
    QString name;
    std::optional<TestPictureFormat> format;  // none: a JPEG, damaged only
  };
  const std::vector<Case> cases = {
      {QStringLiteral("scan.tif"), TestPictureFormat::tiff8},
      {QStringLiteral("Scan 16.TIFF"), TestPictureFormat::tiff16},
      {QStringLiteral("from the web.webp"), TestPictureFormat::webpLossy},
      {QStringLiteral("logo.webp"), TestPictureFormat::webpLosslessAlpha},
      {QStringLiteral("IMG_0042.HEIC"), TestPictureFormat::heic8},
      {QStringLiteral("IMG_0043.heic"), TestPictureFormat::heic10},
      {QStringLiteral("sky.avif"), TestPictureFormat::avif},
      {QStringLiteral("shot.png"), TestPictureFormat::png16},
      {QStringLiteral("shot.jpg"), std::nullopt},
  };
  loaded();
  QDir().mkpath(dir.path(QStringLiteral("sources")));
  const QImage upright = testPictureReference(QSize(48, 32), false);
  // Counts the good pictures taken in so far. After each refusal the list must have exactly this
  // length, which shows that the damaged file added nothing and removed nothing.
  qsizetype taken = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    if (c.format) {
      const QString good = dir.path(QStringLiteral("sources/") + c.name);
      // The picture is written in its upright size of 48 by 32 but stored turned, so a reader that
      // ignored the tag would report the two sides exchanged.
      ASSERT_EQ(writeTestPicture(good, testPictureReference(upright.size(), testPictureHasAlpha(*c.format)), *c.format,
                                 6),
                QString());
      QFuture<LibraryItem> imported = service->importFile(QUrl::fromLocalFile(good), Kind::image);
      ASSERT_TRUE(imported.isFinished());
      const LibraryItem made = imported.result();
      ++taken;
      EXPECT_EQ(made.kind, Kind::image);
      // Stored 32 wide and 48 high, turned back by the tag.
      EXPECT_EQ(made.width, 48) << "the upright picture's width";
      EXPECT_EQ(made.height, 32);
    }
    // The case without a format has no test picture to damage, so a JPEG's opening bytes are
    // followed by 600 bytes of filler. It looks like a picture at the start and fails only when it
    // is read further.
    const QByteArray damaged = c.format ? damagedTestPicture(*c.format)
                                        : QByteArray::fromHex("ffd8ffe000104a46494600") + QByteArray(600, '\x5a');
    const QString broken = dir.write(QStringLiteral("sources/damaged ") + c.name, damaged);
    const size_t writesBefore = written.size();
    QFuture<LibraryItem> refused = service->importFile(QUrl::fromLocalFile(broken), Kind::image);
    ASSERT_TRUE(refused.isFinished());
    try {
      refused.result();
      ADD_FAILURE() << "imported";
    } catch (const UnreadableMediaError& error) {
      EXPECT_EQ(error.refusal(),
                QStringLiteral("\u201cdamaged %1\u201d was not imported: not a picture this build can read.").arg(c.name));
    }
    EXPECT_EQ(written.size(), writesBefore);
    EXPECT_EQ(service->items().size(), taken);
  }
  EXPECT_EQ(mediaFiles().size(), int(taken));
}

TEST_F(LibraryIntake, GeneratedCardsAreRefusedWithTheirTextsBeforeAnyFileIsTouched) {
  const QString source = writeImage(QStringLiteral("generated.jpg"), QSize(8, 8));
  struct Case {
    const char* what;
    CanvasCard card;
    std::optional<Asset> asset;
    std::optional<QUrl> fileURL;
    QString text;
  };
  CanvasCard sticky = generatedCard(CardKind::stickyNote);
  CanvasCard blankText = generatedCard(CardKind::text);
  // Blank characters alone count as empty, since the text is trimmed before it is judged.
  blankText.metadata.scriptText = QStringLiteral("  \n\t ");
  // Each card has one thing wrong and is otherwise ready to save, so the text can name only that.
  // The sticky note is complete and has its media, hence it is refused for its kind. A card that
  // was never generated gets the same answer as one still generating.
  const std::vector<Case> cases = {
      {"sticky note", sticky, asset("A"), QUrl::fromLocalFile(source), "This card cannot be saved to the Library."},
      {"generating", generatedCard(CardKind::image, Phase::generating(0.5)), asset("A"), QUrl::fromLocalFile(source),
       "Wait for generation to finish before saving to the Library."},
      {"failed", generatedCard(CardKind::image, Phase::failed(QStringLiteral("no"))), asset("A"),
       QUrl::fromLocalFile(source), "Failed generations cannot be saved to the Library."},
      {"never generated", generatedCard(CardKind::video, std::nullopt), asset("A"), QUrl::fromLocalFile(source),
       "Wait for generation to finish before saving to the Library."},
      {"blank text", blankText, std::nullopt, std::nullopt, "This generated text card is empty."},
      {"no asset", generatedCard(CardKind::image), std::nullopt, QUrl::fromLocalFile(source),
       "This generated card is missing its media asset."},
      {"no file URL", generatedCard(CardKind::image), asset("A"), std::nullopt,
       "The generated media file could not be found."},
      {"no file", generatedCard(CardKind::image), asset("A"), QUrl::fromLocalFile(dir.path(QStringLiteral("gone.png"))),
       "The generated media file could not be found."},
  };
  loaded();
  for (const Case& c : cases) {
    QFuture<LibraryItem> saved = service->saveGeneratedContent(c.card, c.asset, QUuid::createUuid(), c.fileURL);
    ASSERT_TRUE(saved.isFinished()) << c.what;
    try {
      // Waiting on a future that holds an exception throws it, so reaching the next line means
      // that the card was saved.
      saved.waitForFinished();
      ADD_FAILURE() << c.what << " was saved";
    } catch (const SaveError& error) {
      EXPECT_EQ(error.errorDescription(), c.text) << c.what;
    }
  }
  EXPECT_TRUE(service->items().isEmpty());
  EXPECT_TRUE(mediaFiles().isEmpty());
  // Loading writes nothing either, so the record is still empty after the whole series of
  // refusals.
  EXPECT_TRUE(written.empty());
}

TEST_F(LibraryIntake, AGeneratedCardIsSavedOnceUntilItsItemIsDeleted) {
  const QString source = writeImage(QStringLiteral("generated.jpg"), QSize(8, 8));
  const QUuid project = QUuid::createUuid();
  CanvasCard card = generatedCard(CardKind::image);
  card.label = QStringLiteral("  Fox  ");
  GenerationRequest request;
  request.kind = GenerationRequest::Kind::image;
  request.model = QStringLiteral("model-x");
  request.prompt = QStringLiteral("a fox");
  request.systemPrompt = QStringLiteral("be brief");
  request.referenceImageAssetIDs = {QUuid::createUuid()};
  // The request is the first source for the provenance: model, system prompt and reference images
  // below come from here and are nowhere else on the card.
  card.metadata.pendingRequest = request;
  const Asset media = asset(QStringLiteral("fox.png"));
  make();
  EXPECT_FALSE(service->hasSavedGeneratedContent(project, card.id));

  const LibraryItem first = service->saveGeneratedContent(card, media, project, QUrl::fromLocalFile(source)).result();
  EXPECT_EQ(first.name, QStringLiteral("Fox"));
  EXPECT_EQ(first.kind, Kind::image);
  EXPECT_EQ(first.origin, Origin::generatedContent);
  EXPECT_EQ(first.sourceProjectID, project);
  // Width and file size are the asset's 1024 and 4096, not those of the 8 by 8 file that was
  // copied.
  EXPECT_EQ(first.width, 1024);
  EXPECT_EQ(first.fileSize, 4096);
  ASSERT_TRUE(first.generationProvenance.has_value());
  EXPECT_EQ(first.generationProvenance->sourceAssetID, media.id);
  EXPECT_EQ(first.generationProvenance->model, QStringLiteral("model-x"));
  EXPECT_EQ(first.generationProvenance->systemPrompt, QStringLiteral("be brief"));
  EXPECT_EQ(first.generationProvenance->referenceImageAssetIDs, request.referenceImageAssetIDs);
  EXPECT_EQ(written.size(), 1u);
  EXPECT_TRUE(service->hasSavedGeneratedContent(project, card.id));
  // What was saved is looked up by project and card together, so the same card id under another
  // project counts as unsaved.
  EXPECT_FALSE(service->hasSavedGeneratedContent(QUuid::createUuid(), card.id));

  // A failed card is normally refused. That it now gets its earlier item back shows that the
  // search for a saved item comes before the check of the phase, and no second copy or write is
  // made.
  card.metadata.generationPhase = Phase::failed(QStringLiteral("later"));
  EXPECT_EQ(service->saveGeneratedContent(card, media, project, QUrl::fromLocalFile(source)).result(), first);
  EXPECT_EQ(mediaFiles().size(), 1);
  EXPECT_EQ(written.size(), 1u);

  service->deleteItem(first);
  // With the item deleted there is nothing to find, so the phase is checked again and has to allow
  // the save.
  card.metadata.generationPhase = Phase::complete();
  const LibraryItem again = service->saveGeneratedContent(card, media, project, QUrl::fromLocalFile(source)).result();
  EXPECT_NE(again.id, first.id);
}

TEST_F(LibraryIntake, ProvenanceWithoutARequestComesFromTheCard) {
  loaded();
  const QUuid project = QUuid::createUuid();
  CanvasCard text = generatedCard(CardKind::text);
  // Nothing but spaces, so after trimming there is no name and the general one for the kind is
  // used.
  text.label = QStringLiteral("   ");
  text.metadata.scriptText = QStringLiteral("\n  Caf\u00E9 \U0001F600 \n");
  text.metadata.prompt = QStringLiteral("write");
  const LibraryItem saved = service->saveGeneratedContent(text, std::nullopt, project, std::nullopt).result();
  EXPECT_EQ(saved.name, QStringLiteral("Generated Text"));
  EXPECT_EQ(saved.kind, Kind::text);
  EXPECT_EQ(saved.textBody, QStringLiteral("Caf\u00E9 \U0001F600"));
  // Counts characters as a reader would: four letters, a space and the emoji make 6. QString's own
  // size would be 7, because the emoji takes two UTF-16 units.
  EXPECT_EQ(saved.textLength, 6);
  EXPECT_FALSE(saved.url.has_value());
  ASSERT_TRUE(saved.generationProvenance.has_value());
  const LibraryItem::GenerationProvenance& provenance = *saved.generationProvenance;
  // A text card has no asset to pass in, so the id comes from the card itself.
  EXPECT_EQ(provenance.sourceAssetID, text.assetID);
  EXPECT_EQ(provenance.sourceCardID, text.id);
  EXPECT_EQ(provenance.generationKind, GenerationRequest::Kind::text);
  EXPECT_EQ(provenance.prompt, QStringLiteral("write"));
  // Without a request the model is an empty text while the system prompt is absent altogether; the
  // two are stored differently and must not be mixed up.
  EXPECT_EQ(provenance.model, QString());
  EXPECT_FALSE(provenance.systemPrompt.has_value());
  EXPECT_TRUE(mediaFiles().isEmpty());

  const QString source = writeImage(QStringLiteral("generated.jpg"), QSize(8, 8));
  CanvasCard image = generatedCard(CardKind::image);
  Asset unnamed = asset(QStringLiteral("  "));
  // With no size on the asset, the size is read from the file, as the last check of this test
  // shows.
  unnamed.fileSize.reset();
  const LibraryItem media =
      service->saveGeneratedContent(image, unnamed, project, QUrl::fromLocalFile(source)).result();
  EXPECT_EQ(media.name, QStringLiteral("Generated Image"));
  EXPECT_EQ(media.generationProvenance->generationKind, GenerationRequest::Kind::image);
  EXPECT_EQ(media.generationProvenance->prompt, QString());
  EXPECT_EQ(media.fileSize, QFileInfo(source).size());
}

// Unlike a generated card, canvas media has no memory of earlier saves: the same asset saved twice
// becomes two items with two files. Its name is also kept as it is, spaces included.
TEST_F(LibraryIntake, CanvasMediaIsCopiedEachTimeAndAnsweredOnceWritten) {
  const QString source = writeImage(QStringLiteral("still.jpg"), QSize(8, 8));
  const Asset media = asset(QStringLiteral(" Still "));
  const QUuid project = QUuid::createUuid();
  loaded();
  const LibraryItem first = service->saveCanvasMedia(media, Kind::image, project, QUrl::fromLocalFile(source)).result();
  const LibraryItem second =
      service->saveCanvasMedia(media, Kind::image, project, QUrl::fromLocalFile(source)).result();
  EXPECT_NE(first.id, second.id);
  EXPECT_EQ(first.name, QStringLiteral(" Still "));
  EXPECT_EQ(first.origin, Origin::savedFromCanvas);
  EXPECT_EQ(first.sourceProjectID, project);
  EXPECT_FALSE(first.generationProvenance.has_value());
  EXPECT_EQ(mediaFiles().size(), 2);
  ASSERT_EQ(written.size(), 2u);
  // The first write holds one item, so the two saves were stored one after the other and the first
  // did not wait for the second.
  ASSERT_EQ(written[0].items.size(), 1);
  EXPECT_EQ(written[0].items[0].id, first.id);
  const QList<LibraryItem> onDisk = stored().items;
  ASSERT_EQ(onDisk.size(), 2);
  EXPECT_EQ(onDisk[1].id, second.id);
}

// A change whose write of library.json fails (its folder full, while the media folders still have room) leaves no
// trace, whichever change it is: the list is what the file last held, in its order; a file copied in for it is gone
// and no file of a listed item went; the failure names the disk; and once there is room again, the next write stores
// nothing of it, so a person or agent who tries again gets one item, not two.
TEST_F(LibraryIntake, AChangeWhoseWriteFailsLeavesNoTraceAndIsNotWrittenLater) {
  const QString still = writeImage(QStringLiteral("first.jpg"), QSize(8, 8));
  const QString movie = writeVideo(QStringLiteral("first.mov"));
  const QUuid project = QUuid::createUuid();
  // The items already in the Library that a change may work on. They are made anew for each case,
  // so the changes take them as an argument and do not capture them.
  struct Listed {
    LibraryItem picture;
    LibraryItem favourite;
    LibraryItem preset;
  };
  struct Case {
    const char* what;
    std::function<QFuture<void>(LibraryService&, const Listed&)> change;
  };
  // Gives each change the same return type by dropping the result and passing on only success or
  // the exception. It waits for the future, which works here because a change is finished when its
  // call returns. The promise has to be started before an exception is set and finished
  // afterwards, or the answer would count as cancelled.
  const auto done = [](auto future) {
    QPromise<void> answer;
    QFuture<void> answered = answer.future();
    answer.start();
    try {
      future.waitForFinished();
    } catch (...) {
      answer.setException(std::current_exception());
    }
    answer.finish();
    return answered;
  };
  CanvasCard generatedPicture = generatedCard(CardKind::image);
  generatedPicture.label = QStringLiteral("first");
  CanvasCard generatedText = generatedCard(CardKind::text);
  generatedText.label = QStringLiteral("first");
  generatedText.metadata.scriptText = QStringLiteral("A generated line");
  LibraryItem newPreset = item(QStringLiteral("New preset"), Kind::audio, Origin::vornPreset);
  // Only the address is set and no file is made, so the comparison of the media folder is not
  // disturbed by the preset itself.
  newPreset.url = QUrl::fromLocalFile(dir.path(QStringLiteral("Library/media/new-preset.wav")));
  // Additions have copies to take away again, the movie a thumbnail as well. Deleting and
  // replacing are the opposite: the files of the old items must still be there after the failure,
  // so they cannot go before the write has succeeded.
  const std::vector<Case> cases = {
      {"import a picture",
       [&](LibraryService& library, const Listed&) {
         return done(library.importFile(QUrl::fromLocalFile(still), Kind::image));
       }},
      {"import a movie, which gets a poster frame",
       [&](LibraryService& library, const Listed&) {
         return done(library.importFile(QUrl::fromLocalFile(movie), Kind::video));
       }},
      {"save a card's media",
       [&](LibraryService& library, const Listed&) {
         return done(
             library.saveCanvasMedia(asset(QStringLiteral("first")), Kind::image, project, QUrl::fromLocalFile(still)));
       }},
      {"save a generated picture",
       [&](LibraryService& library, const Listed&) {
         return done(library.saveGeneratedContent(generatedPicture, asset(QStringLiteral("first")), project,
                                                  QUrl::fromLocalFile(still)));
       }},
      {"save a generated text",
       [&](LibraryService& library, const Listed&) {
         return done(library.saveGeneratedContent(generatedText, std::nullopt, project, std::nullopt));
       }},
      {"add a text snippet",
       [&](LibraryService& library, const Listed&) {
         return done(library.addTextSnippet(QStringLiteral("first"), QStringLiteral("Body")));
       }},
      {"mark a favourite",
       [&](LibraryService& library, const Listed& listed) { return library.toggleFavorite(listed.picture); }},
      {"unmark a favourite",
       [&](LibraryService& library, const Listed& listed) { return library.toggleFavorite(listed.favourite); }},
      {"delete an item",
       [&](LibraryService& library, const Listed& listed) { return library.deleteItem(listed.picture); }},
      {"install presets over the last ones",
       [&](LibraryService& library, const Listed& listed) {
         return library.installPresetItems({newPreset}, {listed.preset.id});
       }},
  };
  const auto joined = [](const QStringList& list) { return list.join(QStringLiteral(", ")).toStdString(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old service goes before its folder is removed, so that it cannot touch the fresh Library
    // built below for this case.
    service.reset();
    written.clear();
    failWrites = false;
    ASSERT_TRUE(QDir(root()).removeRecursively());
    Listed listed{item(QStringLiteral("Picture")), item(QStringLiteral("Favourite"), Kind::audio),
                  item(QStringLiteral("Old preset"), Kind::audio, Origin::vornPreset)};
    listed.picture.url = libraryFileAt(QStringLiteral("media/picture.png"));
    listed.picture.thumbnailURL = libraryFileAt(QStringLiteral("thumbnails/picture.jpg"));
    listed.favourite.url = libraryFileAt(QStringLiteral("media/favourite.wav"));
    listed.preset.url = libraryFileAt(QStringLiteral("media/old-preset.wav"));
    const QList<LibraryItem> before = {listed.picture, listed.favourite, listed.preset};
    store(before, {listed.favourite.id});
    const LibrarySnapshot storedBefore = stored();
    loaded();
    // Taken after loading, so the comparison covers only what the change did to the folders.
    const std::string mediaBefore = joined(mediaFiles()), thumbnailsBefore = joined(thumbnailFiles());

    // Switched on only now: storing the list and loading it had to work, and the one write that
    // fails is the change's own.
    failWrites = true;
    QFuture<void> changed = c.change(*service, listed);
    ASSERT_TRUE(changed.isFinished());
    std::exception_ptr failure;
    try {
      changed.waitForFinished();
    } catch (...) {
      failure = std::current_exception();
    }
    // A null pointer means that the change claimed success although nothing was stored.
    ASSERT_TRUE(failure) << "answered as written";
    EXPECT_EQ(LibraryService::intakeFailureText(QStringLiteral("first"), failure),
              QStringLiteral("Couldn\u2019t add \u201cfirst\u201d to the Library: the disk is full."));
    // Compares the items in their order, so one that was put back in another place fails as well.
    EXPECT_TRUE(service->items() == before) << joined(names(service->items()));
    EXPECT_EQ(service->favoriteIDs(), QSet<QUuid>{listed.favourite.id});
    EXPECT_EQ(joined(mediaFiles()), mediaBefore);
    EXPECT_EQ(joined(thumbnailFiles()), thumbnailsBefore);
    EXPECT_TRUE(stored() == storedBefore);

    // Room again: the next change stores itself alone.
    failWrites = false;
    // A write stores the whole list, so anything the failed change had left in memory would reach
    // the file now. The four names expected below leave no room for it.
    const LibraryItem after = service->addTextSnippet(QStringLiteral("After"), QStringLiteral("Body")).result();
    const LibrarySnapshot onDisk = stored();
    EXPECT_EQ(joined(names(onDisk.items)), "Picture, Favourite, Old preset, After");
    EXPECT_EQ(onDisk.favoriteIDs, QList<QUuid>{listed.favourite.id});
    EXPECT_EQ(joined(names(service->items())), joined(names(onDisk.items)));
    EXPECT_EQ(joined(mediaFiles()), mediaBefore);
    EXPECT_EQ(joined(thumbnailFiles()), thumbnailsBefore);
  }
}

// Changes made while a write that then fails runs are kept and go into the write after it; only what the failed
// write held is taken back, and a deletion it held puts its item back in its own place.
TEST_F(LibraryIntake, ChangesMadeWhileAWriteFailsAreKeptAndWrittenNext) {
  const LibraryItem a = item(QStringLiteral("A")), b = item(QStringLiteral("B")), c = item(QStringLiteral("C"));
  store({a, b, c});
  loaded();
  // From here writes wait until the test runs them one at a time, which makes it possible to
  // change the list while a write is under way.
  scheduler->holdBackground = true;
  failWrites = true;
  QFuture<void> deleted = service->deleteItem(b);
  // Made while the write for the deletion is waiting, so this and the favourite below are not part
  // of it and belong to the next one.
  QFuture<LibraryItem> snippet = service->addTextSnippet(QStringLiteral("Later"), QStringLiteral("Body"));
  QFuture<void> favourite = service->toggleFavorite(c);
  // Memory shows the three changes at once, before anything is stored.
  EXPECT_EQ(names(service->items()).join(",").toStdString(), "A,C,Later");

  ASSERT_TRUE(scheduler->runNextBackground());
  ASSERT_TRUE(deleted.isFinished());
  EXPECT_THROW(deleted.waitForFinished(), FileError);
  EXPECT_FALSE(snippet.isFinished());
  // B returns between A and C, where it was, and not at the end. The snippet added in the meantime
  // stays in the list, and its future is still open because its write has yet to run.
  EXPECT_EQ(names(service->items()).join(",").toStdString(), "A,B,C,Later");
  EXPECT_EQ(service->favoriteIDs(), QSet<QUuid>{c.id});

  failWrites = false;
  // A single write answers both the snippet and the favourite, since both were waiting when it was
  // put together.
  ASSERT_TRUE(scheduler->runNextBackground());
  ASSERT_TRUE(snippet.isFinished() && favourite.isFinished());
  EXPECT_EQ(snippet.result().name, QStringLiteral("Later"));
  EXPECT_EQ(names(stored().items).join(",").toStdString(), "A,B,C,Later");
  EXPECT_EQ(stored().favoriteIDs, QList<QUuid>{c.id});
  EXPECT_EQ(names(service->items()), names(stored().items));
  // Nothing is left to run: the failed deletion is not tried again by itself, and the two later
  // changes needed no further write.
  EXPECT_EQ(scheduler->runBackground(), 0);
}

}  // namespace
}  // namespace vorn::test
