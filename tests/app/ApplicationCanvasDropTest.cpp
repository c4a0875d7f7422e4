// Files dropped on the canvas of the editor the application builds, as a person drops them from the file manager.

#include "ApplicationEditorFixture.h"

#include "design/surfaces/Banner.h"
#include "editor/CanvasGeometry.h"
#include "editor/CanvasState.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "mediasupport/DamagedMedia.h"
#include "mediasupport/TestClip.h"
#include "support/Waits.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QRectF>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using ApplicationCanvasDrop = test::ApplicationEditorFixture;

QRectF worldRect(const CanvasCard& card) {
  return QRectF(card.worldPosition.x - card.worldSize.width / 2, card.worldPosition.y - card.worldSize.height / 2,
                card.worldSize.width, card.worldSize.height);
}

TEST_F(ApplicationCanvasDrop, FilesDroppedTogetherOrAgainOnOneSpotLieSideBySide) {
  // A card already in the middle of the canvas, where the drops land.
  Project made = project(QStringLiteral("Dropped"), {Track::TrackType::video});
  QImage still(320, 180, QImage::Format_RGB32);
  still.fill(Qt::green);
  const Asset existing = imageAsset(QStringLiteral("existing"), still);
  made.assets.append(existing);
  made.canvas.cards.append(cardOf(existing, CardKind::image, 0, 0));
  ASSERT_NE(open(made), nullptr);
  view->selectSection(EditorSection::canvas);
  auto* board = view->findChild<QWidget*>(QStringLiteral("canvas.renderView"));
  ASSERT_NE(board, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return board->isVisible(); }, test::kHangMilliseconds));

  QList<QUrl> files;
  for (const QColor& colour : {QColor(Qt::red), QColor(Qt::blue)}) {
    QImage picture(320, 180, QImage::Format_RGB32);
    picture.fill(colour);
    const Asset made = imageAsset(colour.name().mid(1), picture);
    files.append(made.url.value());
  }
  // Where the card already on the canvas is drawn.
  const CanvasState& canvas = editor()->canvasState();
  const QPointF spot = canvasgeometry::worldToScreen(QPointF(0, 0), canvas.viewportOffset(), canvas.viewportZoom());
  const qsizetype before = editor()->canvasState().cards().size();
  for (int drop = 1; drop <= 2; ++drop) {
    QMimeData data;
    data.setUrls(files);
    QDragEnterEvent enter(spot.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(board, &enter);
    QDropEvent event(spot, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(board, &event);
    ASSERT_TRUE(event.isAccepted()) << "the canvas refused the drop at " << spot.x() << "," << spot.y();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor()->canvasState().cards().size() == before + 2 * drop; },
                                test::kHangMilliseconds))
        << "drop " << drop << ": " << editor()->canvasState().cards().size() << " cards";
  }

  const QList<CanvasCard> cards = editor()->canvasState().cards();
  for (qsizetype a = 0; a < cards.size(); ++a) {
    for (qsizetype b = a + 1; b < cards.size(); ++b) {
      EXPECT_FALSE(worldRect(cards[a]).intersects(worldRect(cards[b])))
          << cards[a].label.toStdString() << " and " << cards[b].label.toStdString() << " overlap";
    }
  }
}

// Files that are no media of their own, dropped on the canvas together, are refused, and the editor's toast says of
// each why: a movie whose video another file keeps, and a drawing nested deeper than it is drawn. The movie came in
// as a video card that showed black, and the drawing was "not a picture this build can read".
TEST_F(ApplicationCanvasDrop, FilesThatAreNoMediaOfTheirOwnAreRefusedSayingWhy) {
  ASSERT_NE(open(project(QStringLiteral("Refused"), {Track::TrackType::video})), nullptr);
  view->selectSection(EditorSection::canvas);
  auto* board = view->findChild<QWidget*>(QStringLiteral("canvas.renderView"));
  ASSERT_NE(board, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return board->isVisible(); }, test::kHangMilliseconds));

  QDir().mkpath(home.path(QStringLiteral("media")));
  const QString movie = home.path(QStringLiteral("media/reference.mov"));
  ASSERT_EQ(test::writeTestClip(movie, test::TestClipRecipe()), QString());
  ASSERT_TRUE(test::referToAnotherFile(movie));
  QByteArray nested = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\">";
  for (int i = 0; i < 600; ++i) nested += "<g>";
  for (int i = 0; i < 600; ++i) nested += "</g>";
  const QString drawing = home.write(QStringLiteral("media/nested.svg"), nested + "</svg>");

  const CanvasState& canvas = editor()->canvasState();
  const QPointF spot = canvasgeometry::worldToScreen(QPointF(0, 0), canvas.viewportOffset(), canvas.viewportZoom());
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(movie), QUrl::fromLocalFile(drawing)});
  QDragEnterEvent enter(spot.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(board, &enter);
  QDropEvent event(spot, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(board, &event);
  ASSERT_TRUE(event.isAccepted());

  const QString expected = QStringLiteral(
      "\u201creference.mov\u201d was not imported: its video is kept in another file, which is not read. "
      "\u201cnested.svg\u201d was not imported: the drawing nests deeper than 512 elements.");
  VornFoundation::Surface::Banner* toast = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        toast = view->findChild<VornFoundation::Surface::Banner*>(QStringLiteral("editor.toast"));
        return toast && toast->isVisible() && toast->messageLabel()->text() == expected;
      },
      test::kHangMilliseconds))
      << (editor()->transientMessage() ? editor()->transientMessage()->text.toStdString() : std::string("no message"));
  EXPECT_TRUE(editor()->canvasState().cards().isEmpty());
}

}  // namespace
}  // namespace vorn
