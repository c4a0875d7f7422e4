// The editor as the application builds it, looked at as a person sees it: where its panels, cards and texts stand,
// what they are drawn with, and the names a screen reader gives them.

#include "ApplicationEditorFixture.h"

#include "app/Application.h"
#include "app/MainWindow.h"
#include "design/ManualAnimationClock.h"
#include "design/foundation/PresenceTransition.h"
#include "design/overlay/PopupPicker.h"
#include "design/tokens/Palette.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "editor/dialogs/ExportDialog.h"
#include "editor/view/EditorView.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "export/options/ExportOptionsScreen.h"
#include "export/options/ExportScreenRules.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <iterator>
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

  // The grey of the brightest pixel in `area` of `picture`.
  static int brightest(const QImage& picture, const QRect& area) {
    int found = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) found = std::max(found, qGray(picture.pixel(x, y)));
    }
    return found;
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
      test::kHangMilliseconds));
  QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
  QWidget* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        dialog = view->findChild<QWidget*>(QStringLiteral("canvas.search.dialog"));
        return dialog && dialog->isVisible();
      },
      test::kHangMilliseconds));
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

// Two clips selected on the timeline: the inspector sums them up in rows a screen reader hears by label and value,
// each row with its symbol drawn before its label, a hairline between the rows that starts past the symbols.
TEST_F(ApplicationEditorLook, TheInspectorSumsUpSeveralClipsInRowsWithTheirSymbols) {
  Project made = project(QStringLiteral("Summed"), {Track::TrackType::video});
  const Asset shot = videoAsset(QStringLiteral("shot"), Qt::red);
  made.assets.append(shot);
  for (int index = 0; index < 2; ++index) {
    Clip clip = clipOf(shot, CardKind::video, 2);
    clip.startTime = 2.0 * index;
    made.timeline.tracks.first().clips.append(clip);
  }
  ASSERT_NE(open(made), nullptr);
  view->selectSection(EditorSection::editor);
  TimelineState& timeline = editor()->timelineState();
  timeline.selectClip(made.timeline.tracks.first().clips[0].id, false);
  timeline.selectClip(made.timeline.tracks.first().clips[1].id, true);
  const struct {
    const char* identifier;
    const char* label;
    const char* value;
  } rows[] = {{"inspector-summary-pill-media", "Media", "Video"}, {"inspector-summary-pill-duration", "Duration", "2.0s"}};
  QList<QWidget*> shown;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        shown.clear();
        for (const auto& row : rows) {
          QWidget* pill = view->findChild<QWidget*>(QString::fromLatin1(row.identifier));
          if (pill && pill->isVisible()) shown << pill;
        }
        return shown.size() == int(std::size(rows));
      },
      test::kHangMilliseconds));
  QWidget* grid = shown.first()->parentWidget();
  const QImage picture = grid->grab().toImage();
  const QColor surface = Palette::background();
  for (int i = 0; i < int(std::size(rows)); ++i) {
    SCOPED_TRACE(rows[i].identifier);
    QWidget* pill = shown[i];
    EXPECT_EQ(pill->accessibleName(), QString::fromLatin1(rows[i].label));
    EXPECT_EQ(pill->property("accessibilityValue").toString(), QString::fromLatin1(rows[i].value));
    // The symbol stands after the row's inset, before the label, in the dimmer colour of symbols: the label's
    // brighter text starts only past it.
    const QRect place(pill->mapTo(grid, QPoint()), pill->size());
    const QRect symbolColumn(place.left() + 8, place.top(), 11, place.height());
    const std::optional<QRect> symbol = inkIn(picture, symbolColumn, surface);
    ASSERT_TRUE(symbol) << "nothing before the label";
    EXPECT_GE(symbol->height(), 6);
    EXPECT_LE(brightest(picture, symbolColumn), qGray(Palette::textTertiary().rgb()) + 12) << "the label, not a symbol";
    EXPECT_GE(brightest(picture, place.adjusted(24, 0, -place.width() / 2, 0)), qGray(Palette::textSecondary().rgb()) - 12);
  }
  // The hairline between the rows, past the symbols' column and not under it.
  const int between = shown[1]->mapTo(grid, QPoint()).y();
  const auto lineAt = [&](int x) {
    for (int y = between - 1; y <= between + 1; ++y) {
      if (distance(picture.pixelColor(x, y), surface) > 2) return true;
    }
    return false;
  };
  EXPECT_TRUE(lineAt(grid->width() / 2));
  EXPECT_FALSE(lineAt(12));
}

// The export screen of a whole-project video: the Platform Versions group's header (a glyph, its name, what it is
// for, how many presets) over chips that name the platforms; the header's glyph lights while the options follow one
// of them, also once a setting was changed by hand, when no chip stays chosen.
TEST_F(ApplicationEditorLook, TheExportScreensPlatformVersionsLightWhileTheOptionsFollowAPlatform) {
  ASSERT_NE(open(project(QStringLiteral("Versions"), {Track::TrackType::video})), nullptr);
  auto* exportButton = view->toolbar()->findChild<QAbstractButton*>(QStringLiteral("editor.toolbar.export"));
  ASSERT_NE(exportButton, nullptr);
  QTest::mouseClick(exportButton, Qt::LeftButton, {}, exportButton->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->visibleDialog() == EditorView::Dialog::exportOptions; },
                              test::kHangMilliseconds));
  auto* dialog = qobject_cast<ExportDialog*>(view->dialogWidget());
  ASSERT_NE(dialog, nullptr);
  auto* screen = qobject_cast<ExportOptionsScreen*>(dialog->optionsScreen());
  ASSERT_NE(screen, nullptr);
  QWidget* group = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        group = screen->findChild<QWidget*>(QStringLiteral("editor.export.platformPresets"));
        return group && group->isVisible();
      },
      test::kHangMilliseconds));
  const auto text = [&](const char* name) {
    auto* label = group->findChild<QLabel*>(QString::fromLatin1(name));
    return label && label->isVisible() ? label->text() : QString();
  };
  EXPECT_EQ(group->accessibleName(), QStringLiteral("Platform Versions"));
  EXPECT_EQ(text("editor.export.platformPresets.title"), QStringLiteral("Platform Versions"));
  EXPECT_EQ(text("editor.export.platformPresets.subtitle"), QStringLiteral("YouTube and social repackaging presets"));
  EXPECT_EQ(text("editor.export.platformPresets.count"), QStringLiteral("7 presets"));

  // How bright the header's glyph is drawn: its brightest pixel.
  QWidget* glyph = group->findChild<QWidget*>(QStringLiteral("editor.export.platformPresets.glyph"));
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(glyph->size(), QSize(26, 26));
  const auto glyphBrightness = [&] {
    const QImage picture = group->grab(QRect(glyph->mapTo(group, QPoint()), glyph->size())).toImage();
    return brightest(picture, picture.rect());
  };
  const int idle = glyphBrightness();
  const auto chip = [&](const QString& title) {
    return group->findChild<QAbstractButton*>(QStringLiteral("editor.export.platformPreset.") + title);
  };
  QAbstractButton* shorts = chip(QStringLiteral("YouTube Shorts"));
  ASSERT_NE(shorts, nullptr);
  EXPECT_EQ(shorts->text(), QStringLiteral("Shorts"));
  EXPECT_EQ(shorts->accessibleName(), QStringLiteral("YouTube Shorts"));
  EXPECT_GE(shorts->height(), 28);
  QTest::mouseClick(shorts, Qt::LeftButton, {}, shorts->rect().center());
  EXPECT_EQ(screen->options().preset, ExportPreset::youtubeShorts);
  EXPECT_EQ(shorts->accessibleDescription(), QStringLiteral("Selected"));
  const int chosen = glyphBrightness();
  EXPECT_GE(chosen - idle, 15) << "idle " << idle << ", chosen " << chosen;

  // The encoding changed by hand: the options come from Shorts still, and no chip is chosen.
  auto* encoding = screen->findChild<VornFoundation::PopupPicker*>(QStringLiteral("editor.export.picker.format.ENCODING"));
  ASSERT_NE(encoding, nullptr);
  encoding->options().selection.set(QVariant(exportRawValue(ExportEncoding::hevc)));
  EXPECT_EQ(screen->options().preset, ExportPreset::custom);
  EXPECT_EQ(shorts->accessibleDescription(), QStringLiteral("Not selected"));
  EXPECT_EQ(glyphBrightness(), chosen);
}

// The Library opened beside the canvas: a card 360 points wide, 8 in from the canvas's top, bottom and right edges,
// its corners rounded with the canvas showing through them, a soft border around it and a shadow on the canvas
// beside it.
TEST_F(ApplicationEditorLook, TheLibraryIsACardBesideTheCanvasWithItsBorderAndShadow) {
  EditorView* view = openCanvas();
  ASSERT_NE(view, nullptr);
  auto* area = qobject_cast<EditorCanvasArea*>(view->canvasSection());
  ASSERT_NE(area, nullptr);
  editor()->interfaceFlags().setLibraryPanelOpen(true);
  QWidget* panel = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        panel = area->findChild<QWidget*>(QStringLiteral("library.panel"));
        return panel && panel->isVisible() && area->rightSidePanel() && area->rightSidePanel()->x() < area->width();
      },
      test::kHangMilliseconds));
  // Once it has slid in and its entrance has ended: mid-way it is drawn moved and faded.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return area->rightSidePanel()->geometry().right() == area->width() - 1 &&
               !VornFoundation::isPresenceAnimating(area->rightSidePanel());
      },
      test::kHangMilliseconds));
  const QRect card(panel->mapTo(area, QPoint()), panel->size());
  EXPECT_EQ(card, QRect(area->width() - 8 - 360, 8, 360, area->height() - 16));

  const QImage picture = area->grab().toImage();
  const QColor fill = Palette::backgroundDeep();
  const int middle = card.center().y();
  // The border runs along the card's edge, lighter than its fill, and round its corners: the corner pixel itself
  // is left out.
  const int border = qGray(picture.pixel(card.left(), middle));
  EXPECT_GT(border, qGray(fill.rgb()) + 6) << "no border";
  EXPECT_GT(qGray(picture.pixel(card.center().x(), card.top())), qGray(fill.rgb()) + 6) << "no border along the top";
  EXPECT_LT(qGray(picture.pixel(card.topLeft())), border - 4) << "a square corner";
  EXPECT_LT(qGray(picture.pixel(card.bottomLeft())), border - 4) << "a square corner";
  // The shadow: the canvas just beside the card is darker than farther off.
  const auto greyAt = [&](int x) {
    int sum = 0;
    for (int y = middle - 20; y <= middle + 20; ++y) sum += qGray(picture.pixel(x, y));
    return sum / 41;
  };
  EXPECT_LT(greyAt(card.left() - 4), greyAt(card.left() - 80)) << "no shadow beside the card";
}

// The Library card's shadow lies on the canvas, outside the card: while the card slides in it goes with the card,
// rather than waiting at the card's place before the card is there.
TEST_F(ApplicationEditorLook, TheLibraryCardsShadowComesInWithTheCard) {
  EditorView* view = openCanvas();
  ASSERT_NE(view, nullptr);
  auto* area = qobject_cast<EditorCanvasArea*>(view->canvasSection());
  ASSERT_NE(area, nullptr);
  VornFoundation::ManualAnimationClock clock;
  clock.advanceBy(2000);
  editor()->interfaceFlags().setLibraryPanelOpen(true);
  QWidget* panel = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        clock.advanceBy(0);
        panel = area->findChild<QWidget*>(QStringLiteral("library.panel"));
        return panel && panel->isVisible() && area->rightSidePanel() &&
               VornFoundation::isPresenceAnimating(area->rightSidePanel());
      },
      test::kHangMilliseconds));
  const QRect card(panel->mapTo(area, QPoint()), panel->size());
  const int middle = card.center().y();
  const auto shadowBeside = [&] {
    const QImage picture = area->grab().toImage();
    const auto greyAt = [&](int x) {
      int sum = 0;
      for (int y = middle - 20; y <= middle + 20; ++y) sum += qGray(picture.pixel(x, y));
      return sum / 41;
    };
    // Farther off than the shadow reaches, short of the board's empty-state frame.
    return greyAt(card.left() - 40) - greyAt(card.left() - 1);
  };
  clock.advanceBy(60);
  ASSERT_TRUE(VornFoundation::isPresenceAnimating(area->rightSidePanel()));
  const int midway = shadowBeside();
  clock.advanceBy(2000);
  ASSERT_FALSE(VornFoundation::isPresenceAnimating(area->rightSidePanel()));
  const int settled = shadowBeside();
  EXPECT_GE(settled, 2) << "no shadow once the card is in";
  EXPECT_LT(midway, settled) << "the shadow is already where the card is still to come";
}

}  // namespace
}  // namespace vorn
