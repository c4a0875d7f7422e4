// The editor as the application builds it, looked at as a person sees it: where its panels, cards and texts stand,
// what they are drawn with, and the names a screen reader gives them.

#include "ApplicationEditorFixture.h"

#include "app/Application.h"
#include "app/MainWindow.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <optional>

#include <gtest/gtest.h>

namespace vorn {
namespace {

class ApplicationEditorLook : public test::ApplicationEditorFixture {
 protected:
  EditorView* openCanvas() {
    EditorView* opened = open(project(QStringLiteral("Look"), {Track::TrackType::video}));
    if (opened) opened->selectSection(EditorSection::canvas);
    return opened;
  }

  // How far two colours lie apart, the largest of their channels' differences.
  static int distance(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
  }

  // The bounds of what is drawn in `area` of `picture` that differs from `ground` by more than a faint outline does.
  static std::optional<QRect> inkIn(const QImage& picture, const QRect& area, const QColor& ground) {
    std::optional<QRect> ink;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        if (distance(picture.pixelColor(x, y), ground) <= 60) continue;
        ink = ink ? ink->united(QRect(x, y, 1, 1)) : QRect(x, y, 1, 1);
      }
    }
    return ink;
  }
};

// The canvas search opened from the rail: its hint stands 16 points in from the dialog's side, as the search row's
// glyph does, with 16 above and below it.
TEST_F(ApplicationEditorLook, TheCanvasSearchHintStandsSixteenPointsInsideTheDialog) {
  EditorView* view = openCanvas();
  ASSERT_NE(view, nullptr);
  QAbstractButton* open = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        open = view->findChild<QAbstractButton*>(QStringLiteral("canvas.search.open"));
        return open && open->isVisible();
      },
      10000));
  QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
  QWidget* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        dialog = view->findChild<QWidget*>(QStringLiteral("canvas.search.dialog"));
        return dialog && dialog->isVisible();
      },
      10000));
  QLabel* hint = nullptr;
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    if (label->isVisible() && label->text().startsWith(QStringLiteral("Type to search cards"))) hint = label;
  }
  ASSERT_NE(hint, nullptr);
  const QImage picture = dialog->grab().toImage();
  const QRect row(hint->mapTo(dialog, QPoint()), hint->size());
  // The panel's own colour, beside the row and inside the panel's outline.
  const QColor ground = picture.pixelColor(4, row.center().y());
  const std::optional<QRect> ink = inkIn(picture, row.adjusted(3, 0, -3, 0), ground);
  ASSERT_TRUE(ink) << "the hint draws nothing";
  EXPECT_GE(ink->left() - row.left(), 16) << "the hint starts " << ink->left() - row.left() << " in";
  EXPECT_LE(ink->left() - row.left(), 20) << "the hint starts " << ink->left() - row.left() << " in";
  EXPECT_GE(ink->top() - row.top(), 16);
  EXPECT_GE(row.bottom() - ink->bottom(), 16);
}

}  // namespace
}  // namespace vorn
