/*
 * Drives the search overlay with real key and mouse events, then checks the thumbnail preview used
 * in its rows. Typed text goes into a CanvasSearchState, whose results the overlay turns into
 * rows; choosing a row or dismissing the overlay comes back through callbacks that the fixture
 * records. The search state lives outside the overlay, so it survives closing and reopening. The
 * thumbnail tests instead install resolvers on a host widget before creating previews beneath it,
 * because the previews find their pictures through that environment.
 */
#include "CanvasTestCards.h"
#include "editor/CanvasEnvironment.h"
#include "editor/CanvasSearchOverlay.h"
#include "editor/CanvasSearchState.h"
#include "editor/CanvasSearchThumbnailPreview.h"
#include "mediasupport/ChangingPicture.h"
#include "platform/MediaFileWatch.h"
#include "support/FileChange.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using canvastest::makeCard;

CanvasCard labelled(CardKind kind, const QString& label, std::optional<QString> script = std::nullopt) {
  CanvasCard card = makeCard(0, 0, 100, 100, kind);
  card.label = label;
  card.metadata.scriptText = std::move(script);
  return card;
}

// An overlay on a host widget, shown offscreen, recording what it asks of its owner.
struct CanvasSearchOverlayFixture : ::testing::Test {
  CanvasSearchState search;
  QWidget host;
  QList<CanvasCard> cards;
  QList<QUuid> activated;
  int closes = 0;
  // Declared last so that it is destroyed first. It uses the search state and the callbacks into
  // this fixture, and it is a child of host: if host went first, it would delete the overlay and
  // this pointer would then delete it again.
  std::unique_ptr<CanvasSearchOverlay> overlay;

  void SetUp() override {
    // Twenty images plus the audio and text cards below make 22 cards whose labels all start with
    // "Shot", more than the list can show without scrolling.
    for (int i = 0; i < 20; ++i)
      cards.append(labelled(CardKind::image, QStringLiteral("Shot %1").arg(i, 2, 10, QLatin1Char('0'))));
    cards.append(labelled(CardKind::audio, QStringLiteral("Shot voice")));
    cards.append(labelled(CardKind::text, QStringLiteral("Shot list"), QStringLiteral("  wide, then close  ")));
    host.resize(1000, 800);
  }
  void open() {
    // The cards are handed over here, so a test that changes the list has to open a new overlay
    // for them to be searched.
    overlay = std::make_unique<CanvasSearchOverlay>(
        &search, cards, QHash<QUuid, QString>{}, [this](const QUuid& id) { activated.append(id); },
        [this] { ++closes; }, &host);
    overlay->setEffectsIntensityProvider([] { return 0.0; });
    overlay->setGeometry(host.rect());
    overlay->show();
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Focus arrives through the event loop, so it is awaited; the tests rely on the field having
    // it from the start.
    QTRY_VERIFY(overlay->isFieldFocused());
  }
  // The index is the position in the results, not in cards. The pointer is null if there is no
  // such row.
  CanvasSearchResultRow* row(qsizetype i) const {
    return overlay->findChild<CanvasSearchResultRow*>(QStringLiteral("canvas.search.result.%1").arg(i));
  }
};

TEST_F(CanvasSearchOverlayFixture, TypingFindsCardsAndTheMessagesFollowTheQuery) {
  open();
  // The panel is centred, with its left edge at 220 and its top at 120. Its height is compared
  // with itself, so only position and width are tested.
  EXPECT_EQ(overlay->panel()->geometry(), QRect((1000 - 560) / 2, 120, 560, overlay->panel()->height()));
  EXPECT_EQ(overlay->message(), QStringLiteral("Type to search cards by name, prompt, kind, or tag."));
  QTest::keyClicks(overlay->field(), QStringLiteral("shot"));
  EXPECT_EQ(search.query(), QStringLiteral("shot"));
  EXPECT_EQ(search.results().size(), 22);
  EXPECT_EQ(overlay->rows().size(), 22);
  EXPECT_TRUE(overlay->message().isEmpty());
  EXPECT_LE(overlay->resultList()->height(), CanvasSearchOverlay::kListMaximumHeight);

  overlay->field()->clear();
  // Spaces alone count as no query for the message, but still as text that can be cleared.
  QTest::keyClicks(overlay->field(), QStringLiteral("   "));
  EXPECT_EQ(overlay->message(), QStringLiteral("Type to search cards by name, prompt, kind, or tag."));
  EXPECT_TRUE(overlay->findChild<QToolButton*>()->isVisible());  // the raw query is not empty
  // The spaces are still in the field, so the query is "   zebra". It is now a real search without
  // hits and gets the other message.
  QTest::keyClicks(overlay->field(), QStringLiteral("zebra"));
  EXPECT_EQ(overlay->message(), QStringLiteral("No matching cards."));

  // Clearing has to reach both the search state and the visible text, and hides the button again.
  QTest::mouseClick(overlay->findChild<QToolButton*>(), Qt::LeftButton);
  EXPECT_EQ(search.query(), QString());
  EXPECT_TRUE(overlay->field()->text().isEmpty());
  EXPECT_FALSE(overlay->findChild<QToolButton*>()->isVisible());
}

TEST_F(CanvasSearchOverlayFixture, KeyboardMovesTheHighlightAndActivatesWhileTheFieldHasFocus) {
  open();
  QTest::keyClick(overlay->field(), Qt::Key_Return);  // nothing to activate yet
  EXPECT_TRUE(activated.isEmpty());
  QTest::keyClicks(overlay->field(), QStringLiteral("shot"));
  QTest::keyClick(overlay->field(), Qt::Key_Up);  // from the first row to the last
  EXPECT_EQ(search.selectedIndex(), 21);
  // The key press asked for the selected row to be revealed. The overlay scrolls and then drops
  // the request, so that a later update doesn't scroll the list again.
  EXPECT_FALSE(search.shouldRevealSelectedResult());  // consumed by the overlay
  QScrollBar* bar = overlay->resultList()->verticalScrollBar();
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_TRUE(row(21)->isSelected());

  QTest::keyClick(overlay->field(), Qt::Key_Down);  // wraps to the first and scrolls it into view
  EXPECT_EQ(search.selectedIndex(), 0);
  EXPECT_EQ(bar->value(), 0);
  QTest::keyClick(overlay->field(), Qt::Key_Down);
  QTest::keyClick(overlay->field(), Qt::Key_Return);
  ASSERT_EQ(activated.size(), 1);
  // Down was pressed twice after the jump to the last row: once to wrap to 0 and once to reach 1.
  EXPECT_EQ(activated.first(), search.results().at(1).cardID);
  EXPECT_TRUE(overlay->isFieldFocused());

  QTest::keyClick(overlay->field(), Qt::Key_Escape);
  EXPECT_EQ(closes, 1);
}

TEST_F(CanvasSearchOverlayFixture, PointerHighlightsWithoutScrollingAndClicksActivate) {
  open();
  QTest::keyClicks(overlay->field(), QStringLiteral("shot"));
  QScrollBar* bar = overlay->resultList()->verticalScrollBar();
  bar->setValue(40);
  // The event is sent straight to the row, so the test doesn't depend on where the real pointer
  // is.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(row(3), &enter);
  EXPECT_EQ(search.selectedIndex(), 3);
  // Hovering selects without asking for a reveal. If it scrolled, the rows would slide away under
  // the pointer.
  EXPECT_EQ(bar->value(), 40);

  QSignalSpy selected(&search, &CanvasSearchState::selectedIndexChanged);
  QTest::mouseClick(row(2), Qt::LeftButton);
  // The highlight was on row 3, so clicking row 2 changes it exactly once.
  EXPECT_EQ(selected.count(), 1);  // highlighted first, then activated
  ASSERT_EQ(activated.size(), 1);
  EXPECT_EQ(activated.first(), search.results().at(2).cardID);

  // A click on the panel's bare corner must stay in the panel and not reach the shield behind it,
  // which would close the search.
  QTest::mouseClick(overlay->panel(), Qt::LeftButton, {}, QPoint(overlay->panel()->width() - 3, 3));
  EXPECT_EQ(closes, 0);
  QWidget* shield = overlay->findChild<QWidget*>(QStringLiteral("canvas.search.overlayShield"));
  ASSERT_NE(shield, nullptr);
  EXPECT_EQ(shield->accessibleName(), QStringLiteral("Dismiss canvas search"));
  EXPECT_EQ(shield->geometry(), overlay->rect());
  // The shield fills the whole overlay; (10, 10) lies outside the panel, which starts at (220,
  // 120).
  QTest::mouseClick(shield, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(closes, 1);
}

TEST_F(CanvasSearchOverlayFixture, RowsShowTheirDetailLines) {
  open();
  QTest::keyClicks(overlay->field(), QStringLiteral("shot"));
  // Rows are looked up by title, since equal scores are sorted by title and the positions differ
  // from the order in cards.
  const auto rowFor = [this](const QString& primary) -> CanvasSearchResultRow* {
    for (CanvasSearchResultRow* r : overlay->rows()) {
      if (r->result().primary == primary) return r;
    }
    return nullptr;
  };
  CanvasSearchResultRow* audio = rowFor(QStringLiteral("Shot voice"));
  CanvasSearchResultRow* text = rowFor(QStringLiteral("Shot list"));
  CanvasSearchResultRow* image = rowFor(QStringLiteral("Shot 00"));
  ASSERT_TRUE(audio && text && image);
  // An audio row shows no detail line, yet its kind still reaches screen readers through the
  // description.
  EXPECT_FALSE(audio->detailLine().has_value());
  EXPECT_EQ(audio->accessibleDescription(), QStringLiteral("Audio"));
  EXPECT_EQ(text->detailLine(), QStringLiteral("wide, then close"));
  EXPECT_EQ(image->detailLine(), QStringLiteral("Image"));
  EXPECT_EQ(image->accessibleName(), QStringLiteral("Shot 00"));
  ASSERT_NE(image->thumbnailPreview(), nullptr);
  EXPECT_EQ(audio->thumbnailPreview(), nullptr);
}

TEST_F(CanvasSearchOverlayFixture, ReopeningKeepsTheQueryAndSearchesTheCurrentCards) {
  // Set before any overlay exists, so opening has to both fill the field and run the search.
  search.setQuery(QStringLiteral("voice"));
  open();
  EXPECT_EQ(overlay->field()->text(), QStringLiteral("voice"));
  EXPECT_EQ(search.results().size(), 1);
  // The old overlay is destroyed before the new one is built. Assigning in open() alone would
  // construct the second while the first still existed.
  overlay.reset();
  cards.append(labelled(CardKind::audio, QStringLiteral("Another voice")));
  open();
  // The query text hasn't changed, so the second hit proves that opening searches again and
  // doesn't reuse the earlier results.
  EXPECT_EQ(search.results().size(), 2);
}

TEST(CanvasSearchThumbnailPreviewTest, LoadsThroughTheEnvironmentOrShowsThePlaceholder) {
  test::TempDir dir;
  QImage picture(400, 200, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const QString path = dir.path(QStringLiteral("thumb.png"));
  ASSERT_TRUE(picture.save(path));
  const QUuid withThumbnail = QUuid::createUuid();

  QWidget host;
  CanvasEnvironment environment;
  environment.assetResolver = [&](const QUuid& id) -> std::optional<Asset> {
    if (id != withThumbnail) return std::nullopt;
    Asset asset;
    asset.thumbnailURL = QUrl::fromLocalFile(path);
    return asset;
  };
  CanvasEnvironment::install(&host, environment);
  // The parent matters twice: host owns the preview, and the environment is found through it.
  auto* loaded = new CanvasSearchThumbnailPreview(CardKind::video, withThumbnail, 32, &host);
  auto* missing = new CanvasSearchThumbnailPreview(CardKind::image, QUuid::createUuid(), 32, &host);
  host.show();
  QTRY_VERIFY(loaded->thumbnail().has_value());
  EXPECT_LE(std::max(loaded->thumbnail()->width(), loaded->thumbnail()->height()),
            CanvasSearchThumbnailPreview::kMaximumPixels);
  // An asset that can't be resolved must end in the placeholder and not in endless loading.
  EXPECT_FALSE(missing->isLoading());
  EXPECT_FALSE(missing->thumbnail().has_value());

  // The shorter side is fitted to the square: 32 / 200 = 0.16, so 400 by 200 becomes 64 by 32 and
  // the width overhangs. A picture with an empty side gives the plain square, and a negative
  // square gives zero.
  EXPECT_EQ(CanvasSearchThumbnailPreview::drawnImageSize(QSize(400, 200), 32), QSizeF(64, 32));
  EXPECT_EQ(CanvasSearchThumbnailPreview::drawnImageSize(QSize(0, 200), 32), QSizeF(32, 32));
  EXPECT_EQ(CanvasSearchThumbnailPreview::drawnImageSize(QSize(10, 10), -3), QSizeF(0, 0));
}

// A result's thumbnail shows its file as it is now: once another program has written the picture anew, the preview
// loads it again by itself, showing the earlier picture meanwhile. It kept the picture it first loaded.
TEST(CanvasSearchThumbnailPreviewTest, AChangedFileIsLoadedAgainTheEarlierPictureShownUntilThen) {
  const QSize size(64, 48);
  test::TempDir dir;
  const QString path =
      dir.write(QStringLiteral("found.png"), test::changingPictureBytes(test::ChangingPictureKind::png, size, 0));
  const QUuid assetID = QUuid::createUuid();
  QWidget host;
  CanvasEnvironment environment;
  environment.assetURLResolver = [&](const QUuid& id) -> std::optional<QUrl> {
    return id == assetID ? std::optional<QUrl>(QUrl::fromLocalFile(path)) : std::nullopt;
  };
  CanvasEnvironment::install(&host, environment);
  auto* preview = new CanvasSearchThumbnailPreview(CardKind::image, assetID, 32, &host);
  host.show();
  // Gives the version number drawn in the picture, or -1 while there is none.
  const auto shown = [&] { return preview->thumbnail() ? test::shownPictureVersion(*preview->thumbnail()) : -1; };
  // Version 0 must be on screen before the file changes, or the first load might already pick up
  // version 1.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == 0; }, test::kHangMilliseconds));
  std::optional<int> shownAtTheTell;
  // The watch is shared and outlives this test. The connection ends with this object, which is
  // declared after the variables the handler captures and so goes before them.
  QObject hearing;
  QObject::connect(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged, &hearing, [&](const QString& changed) {
    // Only the first report for this file is recorded, so later reports can't overwrite what was
    // shown at that moment.
    if (changed == path && !shownAtTheTell) shownAtTheTell = shown();
  });
  ASSERT_EQ(test::changeFile(path, test::FileChange::rewrittenInPlace,
                             test::changingPictureBytes(test::ChangingPictureKind::png, size, 1), 10),
            QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownAtTheTell.has_value(); }, test::kHangMilliseconds))
      << "the change was not found";
  // The old picture was still up when the change was reported; the preview doesn't go blank while
  // it reloads.
  EXPECT_EQ(*shownAtTheTell, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == 1; }, test::kHangMilliseconds)) << "shows " << shown();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !preview->isLoading(); }, test::kHangMilliseconds));
}

}  // namespace
}  // namespace vorn
