/*
 * Exercises dragging, opening and saving a copy of a library item, using real files in the
 * fixture's directory. The two outward steps are swapped for lambdas: a chooser answers in place
 * of a save dialog, and an opener records URLs instead of launching them. Error notices arrive
 * through a static hook that SetUp installs and TearDown clears, so each test can tell a silent
 * cancel from a reported failure.
 */
#include "LibraryViewsFixture.h"

#include "library/views/LibraryItemViewSupport.h"

#include <QFile>
#include <QMimeData>

namespace vorn::test {
namespace {

class LibraryItemFiles : public LibraryViewsFixture {
 protected:
  void SetUp() override {
    LibraryViewsFixture::SetUp();
    LibraryItemFile::setErrorNotice([this](const QString& message) { notices.append(message); });
  }
  void TearDown() override {
    // The hook is static and its lambda captures this, so it has to be cleared before the test
    // object is destroyed.
    LibraryItemFile::setErrorNotice({});
    LibraryViewsFixture::TearDown();
  }
  // Answers with a fixed target, where nullopt plays a cancelled dialog. The proposed pointer is
  // kept in the lambda and must outlive the call.
  static LibraryItemFile::SaveTargetChooser choose(std::optional<QString> target, QString* proposed = nullptr) {
    return [target, proposed](QWidget*, const QString& name) {
      if (proposed) *proposed = name;
      return target;
    };
  }
  static QByteArray contents(const QString& path) {
    QFile file(path);
    // The marker keeps a file that cannot be opened from comparing equal to an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
  }

  QStringList notices;
};

TEST_F(LibraryItemFiles, DragOffersTheFileOnlyWhenItExists) {
  const LibraryItem present = stored(QStringLiteral("clip.png"));
  std::unique_ptr<QMimeData> payload(LibraryItemFile::dragPayload(present));
  EXPECT_EQ(payload->urls(), QList<QUrl>{*present.url});

  LibraryItem gone = present;
  gone.url = QUrl::fromLocalFile(dir.path(QStringLiteral("nowhere.png")));
  std::unique_ptr<QMimeData> empty(LibraryItemFile::dragPayload(gone));
  EXPECT_TRUE(empty->formats().isEmpty());
}

TEST_F(LibraryItemFiles, OpenHandsAnExistingFileToTheDesktop) {
  QList<QUrl> opened;
  auto previous = LibraryItemFile::replaceOpener([&](const QUrl& url) {
    opened.append(url);
    return true;
  });
  const LibraryItem present = stored(QStringLiteral("clip.png"));
  LibraryItem gone = item(QStringLiteral("gone"));
  LibraryItemFile::open(present);
  LibraryItemFile::open(gone);
  // The recording lambda refers to the local list, so the previous opener goes back before the
  // test ends.
  LibraryItemFile::replaceOpener(previous);
  EXPECT_EQ(opened, QList<QUrl>{*present.url});
}

TEST_F(LibraryItemFiles, SaveCopyProposesTheStoredNameAndCancelWritesNothing) {
  LibraryItem present = stored(QStringLiteral("1234-stored.wav"));
  present.name = QStringLiteral("Applause");
  QString proposed;
  EXPECT_FALSE(LibraryItemFile::saveCopy(nullptr, present, choose(std::nullopt, &proposed)));
  // The proposal follows the stored file name, not the display name "Applause".
  EXPECT_EQ(proposed, QStringLiteral("1234-stored.wav"));
  EXPECT_TRUE(notices.isEmpty());
}

TEST_F(LibraryItemFiles, SaveCopyReplacesAConfirmedExistingFile) {
  const LibraryItem present = stored(QStringLiteral("take.wav"));
  // The old text has 24 characters against the 5 of "bytes", so a copy that failed to truncate
  // would leave a visible tail.
  const QString target = dir.write(QStringLiteral("out/take.wav"), "an older and longer file");
  EXPECT_TRUE(LibraryItemFile::saveCopy(nullptr, present, choose(target)));
  EXPECT_EQ(contents(target), QByteArray("bytes"));
  EXPECT_EQ(contents(present.url->toLocalFile()), QByteArray("bytes")) << "the stored file stays";
  EXPECT_TRUE(notices.isEmpty());
}

TEST_F(LibraryItemFiles, AFailedCopyIsLoggedAndShownAndLeavesTheOldFile) {
  const LibraryItem present = stored(QStringLiteral("take.wav"));
  LibraryLogCapture log;
  // A folder stands where the file would go, so it cannot be replaced.
  const QString blocked = dir.path(QStringLiteral("out/blocked.wav"));
  QDir().mkpath(blocked);
  EXPECT_FALSE(LibraryItemFile::saveCopy(nullptr, present, choose(blocked)));
  EXPECT_EQ(notices, QStringList{QStringLiteral("Could not update the Library. Please try again.")});
  EXPECT_EQ(log.count(QStringLiteral("Could not save a copy of a library item")), 1);
  EXPECT_TRUE(QFileInfo(blocked).isDir());
}

}  // namespace
}  // namespace vorn::test
