/*
 * Checks the entry canvas from its pure parts up to the live widget: where notes go around the
 * form, which grid dots are drawn near the pointer, how notes fade in turn, and how their text is
 * fitted to the machine's fonts. The geometry, timing and text are tested through plain functions
 * with fixed inputs, so most cases need no window. Pointer tracking does need one, because its
 * events go through the shell's window handle.
 */
#include "app/shell/EntryCanvasShell.h"
#include "design/tokens/Typography.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTest>
#include <QTextLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <vector>

namespace vorn {
namespace {

// As the cases below bear out, 24 is the margin at the top and bottom, 34 the gap kept to the
// form, 86 the height of a note and 1040 the narrowest view that shows notes.
const EntryCanvasNoteLayout kRouteLayout{24, 34, 86, 1040};

TEST(EntryCanvasNotePlacement, PlacesNotesClearOfTheFormOrHidesThem) {
  struct Expected {
    int note;
    std::optional<QRectF> rect;
  };
  struct Case {
    const char* name;
    QSizeF viewport;
    std::vector<Expected> expected;
  };
  // At 1040 wide the left notes end at 46 + 230 = 276, which is 310 - 34, and the right ones begin
  // at 730 + 34 = 764. One unit narrower hides them, and so does a height of 48, which two margins
  // of 24 use up.
  const std::vector<Case> cases{
      {"narrower than the notes need", {1039, 700}, {{0, std::nullopt}, {1, std::nullopt}, {3, std::nullopt}}},
      // The form area runs from 310 to 730, so every note moves sideways, 34 clear of it.
      {"just wide enough",
       {1040, 700},
       {{0, QRectF(46, 230, 230, 86)},
        {1, QRectF(764, 223, 230, 86)},
        {2, QRectF(46, 482, 230, 86)},
        {3, QRectF(764, 475, 230, 86)}}},
      {"roomy", {1280, 800}, {{0, QRectF(166.6, 269, 230, 86)}, {3, QRectF(896.2, 549, 230, 86)}}},
      {"no taller than both margins", {1280, 48}, {{0, std::nullopt}, {2, std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Expected& e : c.expected) {
      SCOPED_TRACE(e.note);
      const std::optional<QRectF> placed = placeEntryCanvasNote(entryCanvasNotes()[e.note], c.viewport, kRouteLayout);
      // Ends the test on a mismatch, so that neither optional is read while empty; a note skipped
      // just below is one expected to be hidden.
      ASSERT_EQ(placed.has_value(), e.rect.has_value());
      if (!placed) continue;
      EXPECT_NEAR(placed->left(), e.rect->left(), 1e-9);
      EXPECT_NEAR(placed->top(), e.rect->top(), 1e-9);
      EXPECT_NEAR(placed->right(), e.rect->right(), 1e-9);
      EXPECT_NEAR(placed->height(), e.rect->height(), 1e-9);
    }
  }
}

TEST(EntryCanvasNotePlacement, NotesCarryTheirWordsAndEmoji) {
  const QList<EntryCanvasNote>& notes = entryCanvasNotes();
  ASSERT_EQ(notes.size(), 4);
  EXPECT_EQ(notes[0].text, QStringLiteral("Made for the people\nbehind the cut. ") + QString::fromUcs4(U"\U0001F3AC"));
  EXPECT_TRUE(notes[2].text.endsWith(QString::fromUcs4(U" \U0001F39E\uFE0F")));
}

struct GridDot {
  QPointF topLeft;
  double factor;
};

std::vector<GridDot> gridDotsOf(const EntryCanvasGrid& grid, QSizeF size) {
  std::vector<GridDot> dots;
  forEachEntryCanvasDot(grid, size, [&](QPointF topLeft, double factor) { dots.push_back({topLeft, factor}); });
  return dots;
}

// Returns a pointer into the caller's vector, or null when no dot is drawn there. Keep the vector
// in a variable if the dot is to be read later; a temporary will do for a null check or within one
// expression.
const GridDot* gridDotAt(const std::vector<GridDot>& dots, QPointF point) {
  for (const GridDot& dot : dots) {
    if (std::abs(dot.topLeft.x() - point.x()) < 1e-9 && std::abs(dot.topLeft.y() - point.y()) < 1e-9) return &dot;
  }
  return nullptr;
}

// Columns and rows count from the first one drawn, a cell outside the view (x = y = -30 here).
TEST(EntryCanvasGridDots, APointerOnADotHidesItOnEvenCellsAndDimsItOnOdd) {
  EntryCanvasGrid grid{QColor(255, 255, 255, 30), 2.2, std::nullopt, 1, {0, 0}};
  const std::vector<GridDot> plain = gridDotsOf(grid, {200, 200});
  ASSERT_NE(gridDotAt(plain, {60, 60}), nullptr);
  EXPECT_EQ(gridDotAt(plain, {60, 60})->factor, 1);

  // Cells are 30 apart, so counting from -30 the column at 60 is number 3 and the row at 90 is
  // number 4. 3 + 3 is even and the dot goes; 3 + 4 is odd and it stays at 0.22.
  grid.pointerLocation = QPointF(60, 60);  // column 3, row 3
  EXPECT_EQ(gridDotAt(gridDotsOf(grid, {200, 200}), {60, 60}), nullptr);

  grid.pointerLocation = QPointF(60, 90);  // column 3, row 4
  const std::vector<GridDot> dimmed = gridDotsOf(grid, {200, 200});
  ASSERT_NE(gridDotAt(dimmed, {60, 90}), nullptr);
  EXPECT_NEAR(gridDotAt(dimmed, {60, 90})->factor, 0.22, 1e-12);
}

TEST(EntryCanvasGridDots, ACameraScaleOfZeroDrawsAsTheSmallestScale) {
  // The view is a few thousandths of a unit in size, so that the list of dots stays short even at
  // the smallest scale.
  const QSizeF tiny(0.006, 0.003);
  EntryCanvasGrid zero{QColor(Qt::white), 2, QPointF(0.001, 0.001), 0, {1, 2}};
  EntryCanvasGrid smallest = zero;
  smallest.cameraScale = 0.0001;
  const std::vector<GridDot> a = gridDotsOf(zero, tiny);
  const std::vector<GridDot> b = gridDotsOf(smallest, tiny);
  // Two empty lists would compare equal and prove nothing.
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].topLeft, b[i].topLeft);
    EXPECT_EQ(a[i].factor, b[i].factor);
  }
}

TEST(EntryCanvasNotes, LeaveOneAfterAnother) {
  // Note 3 still shows fully until 0.156 s; note 0 is gone by 0.16 s.
  EXPECT_EQ(EntryCanvasShell::notePresenceAt(3, 0.156, 1, 0), 1);
  // The last note starts to fade after 0.156 s and is gone by 0.156 + 0.16 = 0.316 s, while the
  // first one needs just the 0.16 s.
  EXPECT_LT(EntryCanvasShell::notePresenceAt(3, 0.17, 1, 0), 1);
  EXPECT_EQ(EntryCanvasShell::notePresenceAt(0, 0.16, 1, 0), 0);
  EXPECT_EQ(EntryCanvasShell::notePresenceAt(3, 0.316, 1, 0), 0);
}

TEST(EntryCanvasShellView, FollowsThePointerOverItsContentAndForgetsItOnLeave) {
  EntryCanvasShell shell;
  auto* content = new QWidget;
  shell.setContent(content);
  shell.resize(400, 300);
  shell.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
  EXPECT_EQ(shell.objectName(), QStringLiteral("entry-canvas-shell"));
  EXPECT_EQ(shell.accessibleName(), QStringLiteral("Entry canvas"));
  EXPECT_EQ(content->geometry(), shell.rect());

  // The content covers the whole shell, so this move lands on the child widget. Sending it through
  // the window checks that the shell still learns of it.
  QTest::mouseMove(shell.windowHandle(), QPoint(120, 80));
  ASSERT_TRUE(shell.pointerLocation());
  EXPECT_EQ(*shell.pointerLocation(), QPointF(120, 80));
  EXPECT_EQ(shell.grid().pointerLocation, shell.pointerLocation());

  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(shell.windowHandle(), &leave);
  EXPECT_FALSE(shell.pointerLocation());
}

TEST(EntryCanvasShellView, FadesTheGridAndDismissesTheNotesToTheirTargets) {
  EntryCanvasShell::Options options;
  options.showsNotes = true;
  EntryCanvasShell shell(options);
  EXPECT_EQ(shell.displayedCanvasOpacity(), 1);
  EXPECT_EQ(shell.displayedNotePresence(2), 1);
  options.canvasOpacity = 0;
  options.dismissesNotes = true;
  shell.setOptions(options);
  // Jumps to the end values, so the checks need neither a shown window nor real time.
  shell.finishAnimations();
  EXPECT_EQ(shell.displayedCanvasOpacity(), 0);
  EXPECT_EQ(shell.property("canvasOpacity").toDouble(), 0);
  EXPECT_EQ(shell.displayedNotePresence(2), 0);
}

// Glyph index 0 is a font's missing-glyph box. The text is laid out first because that is when Qt
// picks fallback faces; the runs then hold the glyphs that would really be drawn, which asking the
// one font would not tell.
bool drawsEveryGlyph(const QString& line, const QFont& font) {
  QTextLayout layout(line, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  for (const QGlyphRun& run : layout.glyphRuns()) {
    for (const quint32 glyph : run.glyphIndexes()) {
      if (glyph == 0) return false;
    }
  }
  return true;
}

// Whatever faces the machine has, a note shows no missing-glyph box and no cut words at its own width.
TEST(EntryCanvasNoteText, NotesDrawNoMissingGlyphsAndFitTheirWidthWhole) {
  const QFont font = VornTypography::entryNote.font();
  for (const EntryCanvasNote& note : entryCanvasNotes()) {
    SCOPED_TRACE(note.text.toStdString());
    const EntryCanvasNoteText shown = entryCanvasNoteText(note.text, font, note.width);
    ASSERT_EQ(shown.lines.size(), 2);
    const QFontMetricsF metrics(shown.font);
    const QStringList words = note.text.split(QLatin1Char('\n'));
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(drawsEveryGlyph(shown.lines[i], shown.font)) << shown.lines[i].toStdString();
      EXPECT_LE(metrics.horizontalAdvance(shown.lines[i]), note.width);
      EXPECT_FALSE(shown.lines[i].contains(QChar(0x2026))) << shown.lines[i].toStdString();
      // The words stay; only an emoji the machine cannot draw may go.
      EXPECT_TRUE(words[i].startsWith(shown.lines[i].trimmed())) << shown.lines[i].toStdString();
    }
    // Text that is too wide may shrink to two thirds of its size, no further; the 0.01 allows for
    // rounding.
    EXPECT_GE(shown.font.pointSizeF(), font.pointSizeF() * 2 / 3 - 0.01);
  }
}

TEST(EntryCanvasNoteText, AnUndrawableCharacterGoesWithItsSpaceAndADrawableLineStaysAsItIs) {
  const QFont font = VornTypography::entryNote.font();
  // U+10FFFD is a private-use character no face draws.
  const EntryCanvasNoteText undrawable =
      entryCanvasNoteText(QStringLiteral("the process. ") + QString::fromUcs4(U"\U0010FFFD"), font, 1000);
  // The space before the character goes too, and at a width of 1000 nothing has to shrink, so the
  // font comes back unchanged.
  EXPECT_EQ(undrawable.lines, QStringList{QStringLiteral("the process.")});
  EXPECT_EQ(undrawable.font, font);
  const EntryCanvasNoteText plain = entryCanvasNoteText(QStringLiteral("Hope you love\nthe process."), font, 1000);
  EXPECT_EQ(plain.lines, (QStringList{QStringLiteral("Hope you love"), QStringLiteral("the process.")}));
  // Far too narrow even at two thirds of the size: the line is cut, not left to overflow.
  const EntryCanvasNoteText narrow = entryCanvasNoteText(QStringLiteral("Made for the people"), font, 40);
  EXPECT_LE(QFontMetricsF(narrow.font).horizontalAdvance(narrow.lines.front()), 40);
}

}  // namespace
}  // namespace vorn
