/*
 * Checks the crop and rotate dialog at two levels. The first tests call its static text, colour
 * and layout functions with plain values. The fixture tests show a real dialog over a host widget,
 * press its buttons or change its state object, and read back the readouts and layout. A test
 * calls open() first, because the dialog and overlay pointers are null until then. The dialog's
 * two callbacks only feed a dismissal counter and a list of saves, which the tests compare.
 */
#include "export/crop/CropRotateDialog.h"

#include "design/controls/IconButton.h"
#include "design/surfaces/Modals.h"
#include "design/tokens/Palette.h"
#include "modifiers/visual/CropRotateModifier.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace vorn {
namespace {

using Arrangement = CropRotateDialog::Arrangement;

// Drops whatever parameters makeModifier() filled in, so the bag holds just the values passed here
// and the state has to cope with the absent keys.
Modifier dialogModifier(std::initializer_list<std::pair<const char*, ModifierValue>> values = {}) {
  Modifier modifier = CropRotateModifier::shared().makeModifier();
  modifier.parameters = {};
  for (const auto& [key, value] : values) modifier.parameters.setValue(QString::fromLatin1(key), value);
  return modifier;
}

const QColor kTertiary = Palette::srgb(0.510, 0.478, 0.447);
const QColor kAccent = Palette::srgb(0.353, 0.541, 0.710);

TEST(CropRotateDialogTextsTest, OutputResolutionText) {
  const struct {
    QSizeF source;
    CodableRect crop;
    qint64 steps;
    std::optional<QString> expected;
  } cases[] = {
      {{1920, 1080}, {0, 0, 1, 1}, 0, QStringLiteral("1920 × 1080")},
      {{1920, 1080}, {0, 0, 1, 1}, 2, QStringLiteral("1920 × 1080")},
      {{1920, 1080}, {0, 0, 1, 1}, 1, QStringLiteral("1080 × 1920")},
      {{1920, 1080}, {0, 0, 1, 1}, 3, QStringLiteral("1080 × 1920")},
      {{1920, 1080}, {0, 0, 1, 1}, -1, QStringLiteral("1080 × 1920")},
      {{1001, 1080}, {0, 0, 0.5, 1}, 0, QStringLiteral("501 × 1080")},
      {{1920, 1080}, {0, 0, -0.5, 1}, 0, QStringLiteral("960 × 1080")},
      {{1920, 1080}, {0, 0, 0.0004, 1}, 0, std::nullopt},
      {{1920, 1080}, {0, 0, 1, std::numeric_limits<double>::infinity()}, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    CropRotateState state(dialogModifier({{"cropRect", ModifierValue::makeRect(c.crop)},
                                          {"orientationSteps", ModifierValue::makeInt(c.steps)}}),
                          c.source);
    EXPECT_EQ(CropRotateDialog::outputResolutionText(state), c.expected) << c.steps << " " << c.crop.width;
  }
}

// The text rounds to whole degrees while the colour looks at the angle itself, so 0.01 still reads
// +0° but already takes the accent colour, whereas 0.004 counts as level.
TEST(CropRotateDialogTextsTest, StraightenReadoutAndArrangements) {
  const struct {
    double degrees;
    const char* text;
    QColor colour;
  } readouts[] = {{0, "+0°", kTertiary}, {0.004, "+0°", kTertiary}, {0.01, "+0°", kAccent}, {-12.34, "-12°", kAccent}};
  for (const auto& r : readouts) {
    EXPECT_EQ(CropRotateDialog::straightenText(r.degrees), QString::fromUtf8(r.text)) << r.degrees;
    EXPECT_EQ(CropRotateDialog::straightenColour(r.degrees), r.colour) << r.degrees;
  }
  // Both limits belong to the wider layout: 1003.5 is still one row and 604 is still two rows.
  const struct {
    double width;
    Arrangement expected;
  } widths[] = {{1200, Arrangement::oneRow},
                {1003.5, Arrangement::oneRow},
                {1003.4, Arrangement::twoRows},
                {604, Arrangement::twoRows},
                {603.9, Arrangement::column}};
  for (const auto& w : widths) EXPECT_EQ(CropRotateDialog::arrangementFor(w.width), w.expected) << w.width;
}

class CropRotateDialogTest : public ::testing::Test {
 protected:
  // Each call builds a new host and drops the previous one, so widget pointers taken earlier must
  // not be used afterwards. The counters are not cleared. The expected resolutions rely on the
  // fixed 1920 × 1080 source size. A failed ASSERT here leaves this function but not the calling
  // test.
  void open(CropPreviewSource source, Modifier modifier = dialogModifier()) {
    host = std::make_unique<QWidget>();
    host->resize(1300, 900);
    dialog = new CropRotateDialog(
        EditorState::CropRotateEditRequest{QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()},
        std::move(source), [this] { ++dismissals; },
        [this](const ModifierParameterBag& bag, double ratio) {
          saves.push_back({bag, ratio});
        },
        std::make_unique<CropRotateState>(modifier, QSizeF(1920, 1080)));
    overlay = CropRotateDialog::present(dialog, host.get());
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
  }

  // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value;
  // an unknown name records a failure and null comes back.
  template <typename T = QAbstractButton>
  T* control(const char* identifier) const {
    T* found = dialog->findChild<T*>(QString::fromLatin1(identifier));
    EXPECT_NE(found, nullptr) << identifier;
    return found;
  }

  void click(QWidget* widget) const { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

  std::unique_ptr<QWidget> host;
  CropRotateDialog* dialog = nullptr;
  VornFoundation::Surface::ModalOverlay* overlay = nullptr;
  int dismissals = 0;
  std::vector<std::pair<ModifierParameterBag, double>> saves;
};

TEST_F(CropRotateDialogTest, TitleAndModalNamesFollowTheSource) {
  const struct {
    CropPreviewSource source;
    const char* title;
  } cases[] = {{CropPreviewSource::video(std::nullopt, QUuid::createUuid()), "Edit Video"},
               {CropPreviewSource::image(std::nullopt), "Edit Image"}};
  for (const auto& c : cases) {
    open(c.source);
    EXPECT_EQ(dialog->titleText(), QString::fromLatin1(c.title));
    EXPECT_EQ(overlay->objectName(), QStringLiteral("editor.dialog.cropRotate"));
    EXPECT_EQ(overlay->accessibleName(), QString::fromLatin1(c.title));
  }
}

TEST_F(CropRotateDialogTest, ReadoutsFollowTheStateAndReset) {
  open(CropPreviewSource::image(std::nullopt));
  EXPECT_EQ(dialog->shownResolutionText(), QStringLiteral("1920 × 1080"));
  click(control("editor-crop-rotate-right"));
  EXPECT_EQ(dialog->shownResolutionText(), QStringLiteral("1080 × 1920"));
  click(control("editor-crop-rotate-aspect-square"));
  EXPECT_EQ(dialog->shownResolutionText(), QStringLiteral("1080 × 1080"));
  EXPECT_TRUE(dialog->previewBody()->handleRects().isEmpty());
  // 0.0001 of either side is well under one pixel, so the readout empties instead of showing 0.
  dialog->state().setCropRect(QRectF(0, 0, 0.0001, 1));
  EXPECT_EQ(dialog->shownResolutionText(), QString());

  // The state is changed directly and no events are processed, so the readouts must follow within
  // the setter call.
  dialog->state().setRotationDegrees(-12.34);
  EXPECT_EQ(dialog->shownStraightenText(), QStringLiteral("-12°"));
  EXPECT_EQ(dialog->shownStraightenColour(), kAccent);

  auto* flip = control<VornFoundation::IconButton>("editor-crop-rotate-flip-horizontal");
  EXPECT_EQ(flip->accessibilityValue(), QStringLiteral("Off"));
  click(flip);
  EXPECT_TRUE(dialog->state().flipHorizontal());
  EXPECT_EQ(flip->options().variant, VornFoundation::IconButtonVariant::tinted);
  EXPECT_EQ(flip->accessibilityValue(), QStringLiteral("On"));
  EXPECT_EQ(flip->toolTip(), QStringLiteral("Flip horizontal"));

  click(control("editor-crop-rotate-reset"));
  EXPECT_EQ(dialog->state().parameterBag(), CropRotateModifier::shared().defaultParameters());
  EXPECT_EQ(dialog->shownResolutionText(), QStringLiteral("1920 × 1080"));
  EXPECT_EQ(dialog->shownStraightenText(), QStringLiteral("+0°"));
  EXPECT_EQ(dialog->shownStraightenColour(), kTertiary);
  EXPECT_EQ(flip->options().variant, VornFoundation::IconButtonVariant::plain);
  EXPECT_EQ(dialog->previewBody()->handleRects().size(), 4);
  EXPECT_EQ(dismissals, 0);
  EXPECT_TRUE(saves.empty());
}

TEST_F(CropRotateDialogTest, SaveHandsOverTheBagAndRatioAndTheRestOnlyDismiss) {
  // The unknown legacyKey is the only parameter stored here. The saved bag still equals the
  // defaults, so the dialog hands over its own full set and does not carry that key along.
  open(CropPreviewSource::image(std::nullopt), dialogModifier({{"legacyKey", ModifierValue::makeDouble(2)}}));
  click(control("vorn-foundation-action-save"));
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].first, CropRotateModifier::shared().defaultParameters());
  EXPECT_NEAR(saves[0].second, 1920.0 / 1080, 1e-12);

  // The callbacks merely record, so the same dialog can be turned and saved again. A quarter turn
  // inverts the ratio from about 1.778 to 0.5625.
  click(control("editor-crop-rotate-right"));
  click(control("vorn-foundation-action-save"));
  ASSERT_EQ(saves.size(), 2u);
  EXPECT_NEAR(saves[1].second, 1080.0 / 1920, 1e-12);
  EXPECT_EQ(saves[1].first.value("orientationSteps"), ModifierValue::makeInt(1));

  click(control("vorn-foundation-action-cancel"));
  // A count of exactly one also shows that the two saves did not dismiss.
  EXPECT_EQ(dismissals, 1);
  click(control("editor-crop-rotate-close"));
  EXPECT_EQ(dismissals, 2);
  // The backdrop: a press outside the panel, on the overlay.
  QWidget* backdrop = overlay->childAt(QPoint(2, 2));
  ASSERT_NE(backdrop, nullptr);
  // The point (2, 2) is in overlay coordinates and the click needs the backdrop's own, hence the
  // mapping.
  QTest::mouseClick(backdrop, Qt::LeftButton, {}, backdrop->mapFrom(overlay, QPoint(2, 2)));
  EXPECT_EQ(dismissals, 3);
  EXPECT_EQ(saves.size(), 2u);
}

TEST_F(CropRotateDialogTest, ControlsArrangeByTheOfferedWidth) {
  open(CropPreviewSource::image(std::nullopt));
  // The controls are offered the dialog's width less the 16-point inset on each side and their own 12-point padding.
  const struct {
    int hostWidth;
    Arrangement expected;
  } cases[] = {{1300, Arrangement::oneRow},
               {1060, Arrangement::oneRow},
               {1059, Arrangement::twoRows},
               {660, Arrangement::twoRows},
               {659, Arrangement::column}};
  // With 56 points taken off, widths of 1060 and 1059 leave 1004 and 1003, on either side of the
  // 1003.5 limit; 660 and 659 leave 604 and 603, on either side of 604.
  for (const auto& c : cases) {
    host->resize(c.hostWidth, 900);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->arrangement(), c.expected) << c.hostWidth;
  }
}

}  // namespace
}  // namespace vorn
