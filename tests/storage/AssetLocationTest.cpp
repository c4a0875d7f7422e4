/*
 * Checks the two directions of turning an asset's URL into the form kept with a project and back
 * again. `storedForm` shortens a location inside the bundle to a relative one, and `liveForm`
 * resolves it against wherever the bundle is now. The first test works on paths alone, while the
 * later ones build real files and links in a temporary folder, because the way back depends on
 * what is on disk. A location that `liveForm` declines to resolve is mostly expected back
 * unchanged.
 */
#include "storage/AssetLocation.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::TempDir;

TEST(AssetLocationTest, StoredForm) {
  const QString bundle = QStringLiteral("/data/My Project.vornproj");
  struct Case {
    QString bundle;
    QUrl location;
    QString stored;
  };
  // The awkward rows: a trailing slash on the bundle must not alter the result, and `#` and `?`
  // must become `%23` and `%3F`, or the relative text would parse as a fragment and a query.
  // Assets of another bundle shorten just like this one's, while the bundle folder itself has no
  // relative name and stays absolute.
  const Case cases[] = {
      {bundle, QUrl::fromLocalFile(bundle + QStringLiteral("/assets/Interview take 2.mov")),
       QStringLiteral("assets/Interview%20take%202.mov")},
      {bundle + QStringLiteral("/"), QUrl::fromLocalFile(bundle + QStringLiteral("/assets/a#b?.mov")),
       QStringLiteral("assets/a%23b%3F.mov")},
      {bundle, QUrl::fromLocalFile(bundle + QStringLiteral("/thumbnail.jpg")), QStringLiteral("thumbnail.jpg")},
      {bundle, QUrl::fromLocalFile(QStringLiteral("/other/Old.vornproj/assets/clip.mov")),
       QStringLiteral("assets/clip.mov")},
      {bundle, QUrl::fromLocalFile(QStringLiteral("/home/me/Movies/clip.mov")),
       QStringLiteral("file:///home/me/Movies/clip.mov")},
      {bundle, QUrl(QStringLiteral("https://cdn.example.com/a/b.png")), QStringLiteral("https://cdn.example.com/a/b.png")},
      {bundle, QUrl(QStringLiteral("assets/x.mov")), QStringLiteral("assets/x.mov")},
      {QStringLiteral("/"), QUrl::fromLocalFile(QStringLiteral("/x/y.mov")), QStringLiteral("x/y.mov")},
      {bundle, QUrl::fromLocalFile(bundle), QStringLiteral("file:///data/My Project.vornproj")},
  };
  for (const Case& c : cases) {
    // Both sides are parsed and fully encoded before comparing, so a row may spell a space as
    // `%20` or leave it plain, as the last one does.
    EXPECT_EQ(AssetLocation::storedForm(c.location, c.bundle).toString(QUrl::FullyEncoded),
              QUrl(c.stored).toString(QUrl::FullyEncoded))
        << c.location.toString().toStdString();
  }
}

TEST(AssetLocationTest, LiveFormRoundTripsAndFindsMovedAssets) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("P.vornproj"));
  const QString clip = dir.write(QStringLiteral("P.vornproj/assets/My Clip.mov"), "x");
  const QUrl stored = AssetLocation::storedForm(QUrl::fromLocalFile(clip), bundle);
  EXPECT_EQ(stored.toString(QUrl::FullyEncoded), QStringLiteral("assets/My%20Clip.mov"));
  EXPECT_EQ(AssetLocation::liveForm(stored, bundle), QUrl::fromLocalFile(clip));

  // An absolute location into another bundle's assets follows the file into this bundle when it is here.
  const QUrl elsewhere = QUrl::fromLocalFile(QStringLiteral("/gone/Old.vornproj/assets/My Clip.mov"));
  // `My Clip.mov` was written into this bundle above, so the path under `/gone` becomes that file;
  // `none.mov` exists in neither place and keeps its old location.
  EXPECT_EQ(AssetLocation::liveForm(elsewhere, bundle), QUrl::fromLocalFile(clip));
  const QUrl missing = QUrl::fromLocalFile(QStringLiteral("/gone/Old.vornproj/assets/none.mov"));
  EXPECT_EQ(AssetLocation::liveForm(missing, bundle), missing);

  const QUrl remote(QStringLiteral("https://cdn.example.com/a.png"));
  EXPECT_EQ(AssetLocation::liveForm(remote, bundle), remote);
}

TEST(AssetLocationTest, RelativeLocationLeavingTheBundleIsNotFollowed) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("P.vornproj"));
  // Written beside the bundle, so `../secret.txt` leads to a real file and its refusal can't be
  // put down to a missing one.
  dir.write(QStringLiteral("secret.txt"), "s");
  // `assets/../../secret.txt` starts inside but climbs out: `assets`, then the bundle, then its
  // parent. `.` is the bundle folder itself, which is no asset either.
  for (const char* text : {"../secret.txt", "../../etc/passwd", "assets/../../secret.txt", "..", "."}) {
    const QUrl stored(QString::fromLatin1(text));
    const QUrl live = AssetLocation::liveForm(stored, bundle);
    EXPECT_FALSE(live.isLocalFile()) << text;
    EXPECT_EQ(live, stored) << text;
  }
  // Staying inside is fine even through "..".
  EXPECT_EQ(AssetLocation::liveForm(QUrl(QStringLiteral("assets/../thumbnail.jpg")), bundle),
            QUrl::fromLocalFile(bundle + QStringLiteral("/thumbnail.jpg")));
}

// "file:" with a path that is not absolute has nothing to be relative to but the process's working folder.
TEST(AssetLocationTest, RelativeFileUrlNamesNoFile) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("P.vornproj"));
  for (const char* text : {"file:../../../etc/passwd", "file:assets/x.mov", "file:x.mov"}) {
    const QUrl live = AssetLocation::liveForm(QUrl(QString::fromLatin1(text)), bundle);
    // Handing the URL back unchanged won't do here, since its `file` scheme alone makes
    // `isLocalFile()` true; the result has to be invalid or empty.
    EXPECT_FALSE(live.isValid() && !live.isEmpty()) << text;
    EXPECT_FALSE(live.isLocalFile()) << text;
  }
}

// Links inside the bundle are followed when deciding whether a stored location stays inside it.
TEST(AssetLocationTest, LinksLeadingOutOfTheBundleAreNotFollowed) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("P.vornproj"));
  const QString secret = dir.write(QStringLiteral("private/x.mov"), "s");
  // Nothing has been written into the bundle yet, and a link can't be created in a folder that
  // doesn't exist.
  QDir().mkpath(bundle);

  // The assets folder itself is a link to elsewhere.
  ASSERT_TRUE(QFile::link(dir.path(QStringLiteral("private")), bundle + QStringLiteral("/assets")));
  for (const char* text : {"assets/x.mov", "assets/missing.mov", "assets/../assets/x.mov"}) {
    const QUrl stored(QString::fromLatin1(text));
    EXPECT_EQ(AssetLocation::liveForm(stored, bundle), stored) << text;
  }
  // Nor does a location into another bundle's assets re-root through it.
  const QUrl elsewhere = QUrl::fromLocalFile(QStringLiteral("/gone/Old.vornproj/assets/x.mov"));
  // `x.mov` can be reached through the linked folder, so finding the file is not enough to re-root
  // to it.
  EXPECT_EQ(AssetLocation::liveForm(elsewhere, bundle), elsewhere);

  // A file in a real assets folder that links out, and a link that leads nowhere yet.
  QFile::remove(bundle + QStringLiteral("/assets"));
  // Removing the link left its target alone, so `private/x.mov` is still there to be linked to
  // singly.
  QDir().mkpath(bundle + QStringLiteral("/assets"));
  ASSERT_TRUE(QFile::link(secret, bundle + QStringLiteral("/assets/linked.mov")));
  // `later` is never created, so the link can't be resolved to an existing place, yet the location
  // must still be refused.
  ASSERT_TRUE(QFile::link(dir.path(QStringLiteral("later")), bundle + QStringLiteral("/assets/dangling")));
  for (const char* text : {"assets/linked.mov", "assets/dangling/x.mov"}) {
    const QUrl stored(QString::fromLatin1(text));
    EXPECT_EQ(AssetLocation::liveForm(stored, bundle), stored) << text;
  }

  // Links that stay inside the bundle are fine.
  const QString clip = dir.write(QStringLiteral("P.vornproj/media/clip.mov"), "c");
  ASSERT_TRUE(QFile::link(clip, bundle + QStringLiteral("/assets/clip.mov")));
  // The live location keeps the link's own path under `assets` rather than the `media` file it
  // leads to.
  EXPECT_EQ(AssetLocation::liveForm(QUrl(QStringLiteral("assets/clip.mov")), bundle),
            QUrl::fromLocalFile(bundle + QStringLiteral("/assets/clip.mov")));
  // A relative location needs no existing file to become live, unlike one re-rooted from another
  // bundle.
  EXPECT_EQ(AssetLocation::liveForm(QUrl(QStringLiteral("assets/missing.mov")), bundle),
            QUrl::fromLocalFile(bundle + QStringLiteral("/assets/missing.mov")));
}

}  // namespace
}  // namespace vorn
