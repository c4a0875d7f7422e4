/*
 * Runs MediaImporter on real files: a test that touches the disk makes its own TempDir, writes
 * small media into it with the helpers below, imports them, and checks both the returned asset and
 * card and what landed in the project's assets folder. The project folder is only named by the
 * test, so the importer has to make what it needs. Calls ending in Now give their result directly,
 * while importImage and writePosterFrame return a future that has to finish before the output is
 * read. Failures show in the return value as an empty optional, except for poster frames, which
 * throw.
 */
#include "media/MediaImporter.h"

#include "mediasupport/TestClip.h"
#include "platform/image/PictureReader.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::TempDir;
using Kind = MediaImporter::ImportKind;

// A mono 16-bit PCM WAV file of silence.
QString writeWav(const TempDir& dir, const QString& name, int sampleRate, int frames) {
  // The header is built by hand, 44 bytes in all, so the tests know the exact frame count and need
  // no encoder.
  QByteArray data;
  // WAV numbers are little-endian, so each is converted before its raw bytes are appended; the
  // header then comes out the same on any host.
  const auto put32 = [&data](quint32 v) {
    const quint32 le = qToLittleEndian(v);
    data.append(reinterpret_cast<const char*>(&le), 4);
  };
  const auto put16 = [&data](quint16 v) {
    const quint16 le = qToLittleEndian(v);
    data.append(reinterpret_cast<const char*>(&le), 2);
  };
  // One channel of 16-bit samples makes 2 bytes a frame: 24000 frames give 48000 bytes.
  const quint32 dataBytes = quint32(frames) * 2;
  data.append("RIFF");
  // The RIFF size leaves out its own first 8 bytes, so it is the remaining 36 header bytes plus
  // the samples.
  put32(36 + dataBytes);
  data.append("WAVEfmt ");
  // The format chunk is 16 bytes long; the next two values are format 1, plain PCM, and one
  // channel.
  put32(16);
  put16(1);
  put16(1);
  put32(quint32(sampleRate));
  // Bytes per second, then bytes per frame, then bits per sample. The three must agree with each
  // other: 48000 frames of 2 bytes are 96000 bytes a second.
  put32(quint32(sampleRate) * 2);
  put16(2);
  put16(16);
  data.append("data");
  put32(dataBytes);
  data.append(QByteArray(int(dataBytes), '\0'));
  return dir.write(name, data);
}

// writeTestClip reports trouble as text, so an empty string means success. A failure marks the
// test as failed but the path is still returned and the test runs on.
QString writeClip(const TempDir& dir, const QString& name, test::TestClipRecipe desc = {}) {
  const QString path = dir.path(name);
  const QString failure = test::writeTestClip(path, desc);
  EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
  return path;
}

// The file type follows from the extension in `name`. For a JPEG the transformation is stored as
// an orientation tag and the pixels stay as they are, so `size` is the stored size, not the shown
// one.
QString writeImage(const TempDir& dir, const QString& name, QSize size,
                   QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone) {
  const QString path = dir.path(name);
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QImageWriter writer(path);
  writer.setTransformation(transformation);
  EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
  return path;
}

// Hidden files are listed too, so that a temporary left behind under a dotted name would be
// noticed. A folder that doesn't exist gives an empty list, which lets tests ask before anything
// was copied.
QStringList assetFiles(const QString& project) {
  return QDir(QDir(project).filePath(QStringLiteral("assets"))).entryList(QDir::Files | QDir::Hidden);
}

TEST(MediaImporter, DecidesTheKindFromTheFileName) {
  struct Case {
    const char* name;
    std::optional<Kind> kind;
  };
  // Upper and lower case are mixed on purpose: the suffix has to match in either. A name of no
  // known kind gives nullopt, also when it has no suffix at all.
  const Case cases[] = {
      {"clip.MOV", Kind::video},   {"clip.mp4", Kind::video},     {"photo.DNG", Kind::image},
      {"shot.nef", Kind::image},   {"frame.x3f", Kind::image},    {"photo.jpeg", Kind::image},
      {"take.wav", Kind::audio},   {"song.mp3", Kind::audio},     {"notes.txt", Kind::text},
      {"paper.pdf", std::nullopt}, {"archive.zip", std::nullopt}, {"no-extension", std::nullopt},
      // Pictures the picture reader reads, though their type names a movie or nothing at all.
      {"title.mng", Kind::image},  {"burst.HEICS", Kind::image},  {"shot.srw", Kind::image},
  };
  for (const Case& c : cases) EXPECT_EQ(MediaImporter::kindOf(QString::fromLatin1(c.name)), c.kind) << c.name;
  // Every name the picture reader takes for a picture's imports as one.
  for (const QString& suffix : PictureReader::fileSuffixes()) {
    // Going through the reader's own list catches a suffix that it supports but kindOf doesn't map
    // to an image.
    EXPECT_EQ(MediaImporter::kindOf(QStringLiteral("picture.") + suffix), Kind::image) << suffix.toStdString();
  }
}

TEST(MediaImporter, ImportsEachKindIntoTheProjectAndCascadesTheCards) {
  TempDir dir;
  const QString project = dir.path(QStringLiteral("Sample.vorn"));
  test::TestClipRecipe desc;
  desc.size = QSize(64, 48);
  desc.framesPerSecond = 25;
  desc.frameCount = 10;
  const QString video = writeClip(dir, QStringLiteral("clip.mov"), desc);
  const QString pdf = dir.write(QStringLiteral("paper.pdf"), "%PDF-1.4");
  const QString audio = writeWav(dir, QStringLiteral("take.wav"), 48000, 24000);
  const QString image = writeImage(dir, QStringLiteral("photo.png"), QSize(300, 200));
  const QString text = dir.write(QStringLiteral("notes.txt"), QByteArray("Scene one\n") + QByteArray(3000, 'x'));

  // Five files go in and four come out. The pdf has no kind, so it is passed over without stopping
  // the files after it.
  const MediaImporter::ImportResult result =
      MediaImporter::importFilesNow({video, pdf, audio, image, text}, project, WorldPoint{100, 200});
  ASSERT_EQ(result.cards.size(), 4);
  ASSERT_EQ(result.assets.size(), 4);
  // Audio was third in the list but is card 1, one step of 48 from the drop point, so the pdf took
  // up neither a card nor a step. The last card stands two steps on, not three: 100 + 2 * 48 = 196
  // and 200 + 2 * 48 = 296.
  EXPECT_EQ(result.cards[0].worldPosition, (WorldPoint{100, 200}));
  EXPECT_EQ(result.cards[1].worldPosition, (WorldPoint{148, 248}));
  EXPECT_EQ(result.cards[3].worldPosition, (WorldPoint{196, 296}));

  const Asset& videoAsset = result.assets[0];
  const CanvasCard& videoCard = result.cards[0];
  EXPECT_EQ(videoAsset.type, Asset::AssetType::video);
  EXPECT_EQ(videoAsset.name, QStringLiteral("clip"));
  // 10 frames at 25 a second last 0.4 s; the tolerance leaves room for one frame of 0.04 s either
  // way.
  EXPECT_NEAR(videoAsset.duration.value_or(0), 0.4, 0.05);
  EXPECT_EQ(videoAsset.width, 64);
  EXPECT_EQ(videoAsset.height, 48);
  EXPECT_EQ(videoAsset.metadata, (QMap<QString, QString>{{QStringLiteral("fps"), QStringLiteral("25.0")}}));
  EXPECT_EQ(videoAsset.fileSize, QFileInfo(video).size());
  EXPECT_EQ(videoCard.kind, CardKind::video);
  EXPECT_EQ(videoCard.label, QStringLiteral("CLIP.MOV"));
  EXPECT_EQ(videoCard.assetID, videoAsset.id);
  EXPECT_EQ(videoCard.metadata.resolution, QStringLiteral("64 \u00D7 48"));
  // The expected size is worked out by the same function the canvas uses, so this checks that the
  // clip's pixel size reaches it, whatever the resulting numbers are.
  EXPECT_EQ(videoCard.worldSize, CanvasCard::defaultWorldSize(CardKind::video, WorldSize{64, 48}));
  // A copied file is named after the asset's id, in upper case and without braces. The card's
  // resource name and the asset's URL both have to lead to that one file.
  const QString idText = videoAsset.id.toString(QUuid::WithoutBraces).toUpper();
  EXPECT_EQ(videoCard.metadata.resourceName, idText);
  EXPECT_EQ(videoCard.metadata.resourceExtension, QStringLiteral("mov"));
  EXPECT_EQ(videoAsset.url, QUrl::fromLocalFile(QDir(project).filePath(QStringLiteral("assets/") + idText + ".mov")));

  EXPECT_EQ(result.assets[1].type, Asset::AssetType::audio);
  // 24000 frames at 48000 a second are half a second.
  EXPECT_NEAR(result.assets[1].duration.value_or(0), 0.5, 0.01);
  EXPECT_EQ(result.cards[1].kind, CardKind::audio);
  EXPECT_EQ(result.cards[1].worldSize, (WorldSize{440, 142}));
  EXPECT_FALSE(result.cards[1].metadata.resolution);

  EXPECT_EQ(result.assets[2].type, Asset::AssetType::image);
  EXPECT_EQ(result.assets[2].width, 300);
  EXPECT_EQ(result.cards[2].metadata.resolution, QStringLiteral("300 \u00D7 200"));
  EXPECT_TRUE(result.assets[2].metadata.isEmpty());

  // A text card keeps its file in place and its first 2,000 characters.
  const CanvasCard& textCard = result.cards[3];
  EXPECT_EQ(textCard.kind, CardKind::text);
  EXPECT_EQ(textCard.label, QStringLiteral("notes"));
  // The file holds 10 + 3000 = 3010 characters, so the script is really cut short here.
  EXPECT_EQ(textCard.metadata.scriptText->size(), 2000);
  EXPECT_TRUE(textCard.metadata.scriptText->startsWith(QStringLiteral("Scene one\n")));
  EXPECT_EQ(textCard.worldSize, (WorldSize{440, 450}));
  EXPECT_EQ(result.assets[3].url, QUrl::fromLocalFile(text));
  // Since the text was not copied, it carries neither a file size nor a resource name.
  EXPECT_FALSE(result.assets[3].fileSize);
  EXPECT_FALSE(textCard.metadata.resourceName);

  // Video, audio and image were copied; nothing else is left in the folder.
  EXPECT_EQ(assetFiles(project).size(), 3);
}

TEST(MediaImporter, EdgeCasesOfProbingAndCopying) {
  TempDir dir;
  const QString project = dir.path(QStringLiteral("P.vorn"));

  // An image whose size cannot be read is not imported, and nothing is copied.
  const QString broken = dir.write(QStringLiteral("broken.png"), "not a picture");
  EXPECT_FALSE(MediaImporter::importFileNow(broken, project, {}));
  EXPECT_TRUE(assetFiles(project).isEmpty());

  // A "video" without a video track: a duration, no size, the default card, no metadata.
  const QString soundOnly = writeWav(dir, QStringLiteral("soundonly.mov"), 48000, 48000);
  // The name says video but the bytes are a WAV file: the kind comes from the name and the
  // duration from the content, 48000 frames at 48000 a second.
  const auto noTrack = MediaImporter::importFileNow(soundOnly, project, {});
  ASSERT_TRUE(noTrack);
  EXPECT_NEAR(noTrack->asset.duration.value_or(0), 1.0, 0.01);
  EXPECT_FALSE(noTrack->asset.width);
  EXPECT_FALSE(noTrack->card.metadata.resolution);
  EXPECT_EQ(noTrack->card.worldSize, CanvasCard::defaultWorldSize(CardKind::video));
  EXPECT_TRUE(noTrack->asset.metadata.isEmpty());

  // Text that is not UTF-8 gives an empty script.
  const QString latin1 = dir.write(QStringLiteral("latin.txt"), "caf\xe9 cr\xe8me");
  // The card is still made. Comparing the optional with a string also requires it to hold a value,
  // so the script is present and blank, not absent.
  const auto textCard = MediaImporter::importFileNow(latin1, project, {});
  ASSERT_TRUE(textCard);
  EXPECT_EQ(textCard->card.metadata.scriptText, QString());

  // Orientation 6 turns the picture: its shown size has the sides exchanged.
  const QString turned =
      writeImage(dir, QStringLiteral("turned.jpg"), QSize(40, 30), QImageIOHandler::TransformationRotate90);
  // The stored picture is 40 by 30 and is shown as 30 by 40. pixelSize and orientedImage must
  // agree on this, or a card would get a shape its picture doesn't have.
  EXPECT_EQ(MediaImporter::pixelSize(turned), std::make_pair(std::optional<int>(30), std::optional<int>(40)));
  EXPECT_EQ(MediaImporter::orientedImage(turned)->size(), QSize(30, 40));

  // Without a project every file is referenced where it is; a still cannot be written anywhere.
  const QString image = writeImage(dir, QStringLiteral("still.png"), QSize(10, 10));
  const auto inPlace = MediaImporter::importFileNow(image, std::nullopt, {});
  ASSERT_TRUE(inPlace);
  EXPECT_EQ(inPlace->asset.url, QUrl::fromLocalFile(image));
  EXPECT_FALSE(inPlace->card.metadata.resourceName);
  // A QImage has no file of its own to refer to, so without a project there is nothing an asset
  // could point at.
  EXPECT_FALSE(
      MediaImporter::importImageNow(QImage(8, 8, QImage::Format_RGB32), QStringLiteral("x"), std::nullopt, {}));
}

TEST(MediaImporter, FrameRatesAreWrittenInTheirShortestForm) {
  // Whole rates keep one decimal. 30000 / 1001 is 29.970029..., and 29.97003 is the shortest text
  // that still reads back as the same float.
  EXPECT_EQ(MediaImporter::frameRateText(25.0f), QStringLiteral("25.0"));
  EXPECT_EQ(MediaImporter::frameRateText(30.0f), QStringLiteral("30.0"));
  EXPECT_EQ(MediaImporter::frameRateText(float(30000.0 / 1001.0)), QStringLiteral("29.97003"));
}

TEST(MediaImporter, CopiesReplaceWhatIsThereAndAnInterruptedCopyLeavesNothing) {
  TempDir dir;
  const QString project = dir.path(QStringLiteral("P.vorn"));
  const QUuid id = QUuid::createUuid();
  const QString first = dir.write(QStringLiteral("a/take.WAV"), "first");
  // Both sources have the same file name but very different sizes, 5 bytes and 3 MiB, so the size
  // alone tells which of them is in the project.
  const QString second = dir.write(QStringLiteral("b/take.WAV"), QByteArray(3 << 20, 'z'));

  const std::optional<QString> copied = MediaImporter::copyIntoProject(first, id, project);
  ASSERT_TRUE(copied);
  // The extension keeps its upper case; only the base name is replaced by the id.
  EXPECT_TRUE(copied->endsWith(id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".WAV")));
  // The same id and extension give the same target path, so this copy has to replace a file that
  // already exists.
  ASSERT_TRUE(MediaImporter::copyIntoProject(second, id, project));
  QFile replaced(*copied);
  ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
  EXPECT_EQ(replaced.size(), 3 << 20);
  replaced.close();

  // Stopped after the first block: no file under the asset's name, no temporary beside it.
  const QUuid other = QUuid::createUuid();
  std::int64_t seen = 0;
  // The callback receives a byte count as the copy proceeds, and returning false stops it. `seen`
  // above zero shows that it was asked after some data had been handled, not before the start.
  const auto interrupted = MediaImporter::copyIntoProject(second, other, project, [&seen](std::int64_t bytes) {
    seen = bytes;
    return false;
  });
  EXPECT_FALSE(interrupted);
  EXPECT_GT(seen, 0);
  // Only the earlier copy is left, so the stopped one cleared up its own file and touched no
  // other.
  EXPECT_EQ(assetFiles(project), QStringList{QFileInfo(*copied).fileName()});
  // A small file stopped after its only block is no more complete.
  EXPECT_FALSE(MediaImporter::copyIntoProject(first, other, project, [](std::int64_t) { return false; }));
  EXPECT_EQ(assetFiles(project).size(), 1);
  // A source that cannot be read leaves nothing either.
  EXPECT_FALSE(MediaImporter::copyIntoProject(dir.path(QStringLiteral("missing.mov")), other, project));
  EXPECT_EQ(assetFiles(project).size(), 1);
}

TEST(MediaImporter, ImportedStillsAreWrittenAsPng) {
  TempDir dir;
  const QString project = dir.path(QStringLiteral("P.vorn"));
  QImage still(120, 80, QImage::Format_RGB32);
  still.fill(Qt::red);
  // result() blocks until the future is finished, so the file is complete when it is read below.
  const auto made = MediaImporter::importImage(still, QStringLiteral("Frame 12"), project, WorldPoint{5, 6}).result();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->asset.name, QStringLiteral("Frame 12"));
  EXPECT_EQ(made->card.label, QStringLiteral("Frame 12"));
  EXPECT_EQ(made->card.metadata.resourceExtension, QStringLiteral("png"));
  EXPECT_EQ(made->card.metadata.resolution, QStringLiteral("120 \u00D7 80"));
  EXPECT_EQ(made->card.worldPosition, (WorldPoint{5, 6}));
  const QString path = made->asset.url->toLocalFile();
  EXPECT_EQ(made->asset.fileSize, QFileInfo(path).size());
  EXPECT_EQ(QImageReader(path).format(), QByteArray("png"));
  EXPECT_EQ(QImage(path).size(), QSize(120, 80));
}

TEST(MediaImporter, PosterFramesFitTheBoundAndStandAsShown) {
  TempDir dir;
  test::TestClipRecipe wide;
  // At twice the bound, the picture is halved on both sides: 1280 by 720 becomes 640 by 360.
  wide.size = QSize(1280, 720);
  wide.frameCount = 2;
  const QString wideClip = writeClip(dir, QStringLiteral("wide.mp4"), wide);
  test::TestClipRecipe portrait = wide;
  portrait.size = QSize(320, 240);
  // The frames are stored as 320 by 240 and shown a quarter turn on, as 240 by 320. Both sides are
  // below the bound of 640, and the poster must not be enlarged to reach it.
  portrait.rotation = 90;
  const QString turnedClip = writeClip(dir, QStringLiteral("turned.mp4"), portrait);

  const QString widePoster = dir.path(QStringLiteral("thumbs/nested/wide.jpg"));
  // Neither `thumbs` nor `nested` was made by the test, so the writer has to create the folders.
  // Waiting comes first because the file is read on the next line.
  MediaImporter::writePosterFrame(wideClip, widePoster, 640).waitForFinished();
  EXPECT_EQ(QImageReader(widePoster).format(), QByteArray("jpeg"));
  EXPECT_EQ(QImage(widePoster).size(), QSize(640, 360));

  const QString turnedPoster = dir.path(QStringLiteral("turned.jpg"));
  MediaImporter::writePosterFrameNow(turnedClip, turnedPoster, 640);
  EXPECT_EQ(QImage(turnedPoster).size(), QSize(240, 320));

  // The target is the good poster from above: a clip that cannot be opened must throw and still
  // leave the earlier poster in place.
  EXPECT_THROW(MediaImporter::writePosterFrameNow(dir.path(QStringLiteral("none.mp4")), widePoster, 640),
               std::runtime_error);
  EXPECT_TRUE(QFile::exists(widePoster));
}

}  // namespace
}  // namespace vorn
