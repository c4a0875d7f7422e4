/*
 * Checks how dropped URLs are sorted into card kinds, when a drag is accepted, and what preview it
 * shows. The tables feed made-up paths and expected results to static functions, so the cases
 * share no state. The suffix loop also ties the drop code to the importer and the paste code,
 * which must agree on what counts as a picture.
 */
#include "canvas/layers/CanvasExternalFileDrop.h"

#include "canvas/board/CanvasCardClipboard.h"
#include "media/MediaImporter.h"
#include "platform/image/PictureReader.h"

#include <QMimeData>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// No test here creates this path, so the expected kinds and titles rest on the file name alone.
QUrl file(const QString& name) { return QUrl::fromLocalFile(QStringLiteral("/tmp/drop/") + name); }

TEST(CanvasExternalFileDrop, KindsComeFromTheLowerCaseExtension) {
  struct Case {
    const char* name;
    // An empty optional means that the name gives no card at all, as for Makefile, which has no
    // extension.
    std::optional<CardKind> kind;
  };
  const Case cases[] = {
      {"Clip.MOV", CardKind::video},  {"clip.mp4", CardKind::video},     {"song.mp3", CardKind::audio},
      {"take.WAV", CardKind::audio},  {"notes.txt", CardKind::text},     {"readme.md", CardKind::text},
      {"photo.jpg", CardKind::image}, {"shot.PNG", CardKind::image},     {"raw.x3f", CardKind::image},
      {"raw.iiq", CardKind::image},   {"raw.cr3", CardKind::image},      {"archive.zip", std::nullopt},
      {"Makefile", std::nullopt},     {"blob.unknownext", std::nullopt},
      // Pictures whose types name text or a movie: the picture reader reads them as pictures.
      {"logo.svg", CardKind::image},  {"title.mng", CardKind::image},    {"burst.heics", CardKind::image},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CanvasExternalFileDrop::cardKind(file(QString::fromLatin1(c.name))), c.kind) << c.name;
  }
  // A dropped file whose name the picture reader takes for a picture's is an image card, as it imports, and pastes.
  for (const QString& suffix : PictureReader::fileSuffixes()) {
    // The suffix list comes from the reader itself, so a newly supported picture type is checked
    // here without editing the table.
    EXPECT_EQ(CanvasExternalFileDrop::cardKind(file(QStringLiteral("picture.") + suffix)), CardKind::image)
        << suffix.toStdString();
    // The importer is asked with a bare file name, the drop and paste code with a URL.
    EXPECT_EQ(MediaImporter::kindOf(QStringLiteral("picture.") + suffix), MediaImporter::ImportKind::image)
        << suffix.toStdString();
    EXPECT_TRUE(CanvasCardClipboard::isPastableMediaFile(file(QStringLiteral("picture.") + suffix)))
        << suffix.toStdString();
  }
}

TEST(CanvasExternalFileDrop, ADragIsAcceptedOnlyWhenEveryFileHasAKind) {
  struct Case {
    const char* name;
    QList<QUrl> urls;
    bool acceptable;
  };
  // An empty drag is refused, although "all files have a kind" would hold for an empty list. The
  // position of the unknown file makes no difference: it is last in one case and first in another.
  const Case cases[] = {
      {"nothing", {}, false},
      {"one video", {file("a.mov")}, true},
      {"all recognised", {file("a.mov"), file("b.png"), file("c.txt")}, true},
      {"one without extension", {file("a.mov"), file("README")}, false},
      {"one unknown first", {file("archive.zip"), file("b.png")}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(CanvasExternalFileDrop::canAccept(c.urls), c.acceptable) << c.name;
}

TEST(CanvasExternalFileDrop, ThePreviewDescribesTheFirstFile) {
  using Preview = CanvasExternalFileDrop::Preview;
  struct Case {
    const char* name;
    QList<QUrl> urls;
    Preview preview;
  };
  // The title is the file name without its extension. Size follows the kind, and an unrecognised
  // file still gets its title, with the same 400 by 448 as a picture.
  const Case cases[] = {
      {"no files", {}, Preview{}},
      {"text first", {file("notes.txt"), file("photo.jpg")}, Preview{"notes", CardKind::text, {440, 450}}},
      {"video", {file("Clip.MOV")}, Preview{"Clip", CardKind::video, {400, 448}}},
      {"audio", {file("take.wav")}, Preview{"take", CardKind::audio, {440, 142}}},
      {"image", {file("photo.jpeg")}, Preview{"photo", CardKind::image, {400, 448}}},
      {"unrecognised", {file("archive.zip")}, Preview{"archive", std::nullopt, {400, 448}}},
  };
  for (const Case& c : cases) {
    QMimeData data;
    data.setUrls(c.urls);
    EXPECT_EQ(CanvasExternalFileDrop::preview(&data), c.preview) << c.name;
  }

  QMimeData textOnly;
  textOnly.setText(QStringLiteral("just words"));
  // The remote address ends in .jpg, so it is its scheme, not its extension, that keeps it out.
  textOnly.setUrls({QUrl(QStringLiteral("https://example.com/photo.jpg"))});
  EXPECT_TRUE(CanvasExternalFileDrop::fileURLs(&textOnly).isEmpty()) << "only local files count";
  EXPECT_EQ(CanvasExternalFileDrop::preview(&textOnly), CanvasExternalFileDrop::defaultPreview());
  EXPECT_EQ(CanvasExternalFileDrop::defaultPreview().title, QStringLiteral("Drop item"));
}

}  // namespace
}  // namespace vorn
