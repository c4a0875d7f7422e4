/*
 * Checks a quality picker that keeps its choice in QSettings and passes it to a preview service. A
 * selection is stored first and foremost, then handed to the service along with a refresh request,
 * unless the service reports that it is torn down. In the other direction, the service's tier
 * signal updates the text on the closed trigger. The tests drive both directions with a recording
 * fake and clear the stored key around each fixture test.
 */
#include "timeline/PreviewQualityPicker.h"

#include "design/overlay/PopupPicker.h"
#include "support/QtPrinters.h"

#include <QImage>
#include <QSettings>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Records what the picker sends and lets a test script the answers. Changing the tier field
// notifies nobody, so a test must also emit resolvedTierChanged.
class FakeQualityService : public PreviewQualityService {
 public:
  void setQualitySetting(PreviewQualitySetting setting) override { settings.append(setting); }
  void refreshResolvedTier() override { ++refreshes; }
  std::optional<PreviewQuality> resolvedTier() const override { return tier; }
  bool isTornDown() const override { return tornDown; }

  QList<PreviewQualitySetting> settings;
  int refreshes = 0;
  std::optional<PreviewQuality> tier;
  bool tornDown = false;
};

// The stored key outlives a picker, so it is removed both before and after a test. Without that, a
// tier chosen in one test would replace the default of Half expected in another.
struct PickerFixture : ::testing::Test {
  void SetUp() override { QSettings().remove(QString::fromLatin1(PreviewQualityPicker::kSettingsKey)); }
  void TearDown() override { SetUp(); }
};

TEST(PreviewQualitySetting, StoredForms) {
  // Matching is exact and case-sensitive: a missing or unknown tier, or a capitalised keyword,
  // falls back to fixed Half instead of failing. So "fixed:FULL" gives Half, not Full.
  const std::pair<const char*, PreviewQualitySetting> cases[] = {
      {"auto", PreviewQualitySetting::automatic()},
      {"fixed:full", PreviewQualitySetting::fixed(PreviewQuality::full)},
      {"fixed:quarter", PreviewQualitySetting::fixed(PreviewQuality::quarter)},
      {"fixed:", PreviewQualitySetting::fixed(PreviewQuality::half)},
      {"fixed:FULL", PreviewQualitySetting::fixed(PreviewQuality::half)},
      {"Auto", PreviewQualitySetting::fixed(PreviewQuality::half)},
      {"", PreviewQualitySetting::fixed(PreviewQuality::half)},
  };
  for (const auto& [text, setting] : cases)
    EXPECT_EQ(PreviewQualitySetting::fromStoredForm(QString::fromLatin1(text)), setting) << text;
  EXPECT_EQ(PreviewQualitySetting::fixed(PreviewQuality::quarter).storedForm(), QStringLiteral("fixed:quarter"));
}

TEST_F(PickerFixture, DefaultsToHalfAndPushesItWhenShown) {
  FakeQualityService service;
  PreviewQualityPicker picker(&service);
  EXPECT_EQ(picker.triggerText(), QStringLiteral("Half"));
  EXPECT_EQ(picker.width(), 86);
  picker.show();
  // Calling back() on an empty list is undefined, so the test stops here if nothing was pushed.
  ASSERT_FALSE(service.settings.isEmpty());
  EXPECT_EQ(service.settings.back(), PreviewQualitySetting::fixed(PreviewQuality::half));
  EXPECT_EQ(service.refreshes, 1);
  EXPECT_EQ(picker.objectName(), QStringLiteral("timeline-preview-quality-picker"));
}

TEST_F(PickerFixture, AutoShowsTheResolvedTier) {
  FakeQualityService service;
  PreviewQualityPicker picker(&service);
  picker.select(PreviewQualitySetting::automatic());
  EXPECT_EQ(QSettings().value(QString::fromLatin1(PreviewQualityPicker::kSettingsKey)).toString(),
            QStringLiteral("auto"));
  // No tier has been resolved yet, so the text is the bare mode name; the tier is appended once
  // the service reports one.
  EXPECT_EQ(picker.triggerText(), QStringLiteral("Auto"));
  EXPECT_EQ(picker.width(), 120);
  service.tier = PreviewQuality::full;
  Q_EMIT service.resolvedTierChanged();
  EXPECT_EQ(picker.triggerText(), QStringLiteral("Auto \u00B7 Full"));
  EXPECT_EQ(picker.accessibleDescription(), QStringLiteral("Auto \u00B7 Full"));
  // Choosing the value already in force still writes and refreshes.
  const int before = service.refreshes;
  // Counted relative to the earlier total, since the first selection has already caused refreshes.
  picker.select(PreviewQualitySetting::automatic());
  EXPECT_EQ(service.refreshes, before + 1);
}

TEST_F(PickerFixture, OffersEachTierWithItsDetailOnALineOfItsOwnOnADarkTrigger) {
  FakeQualityService service;
  PreviewQualityPicker picker(&service);
  // A reference to the picker's own options, so setting the selection through it below acts as a
  // choice in the popup would.
  const VornFoundation::PopupPickerOptions& options = picker.picker()->options();
  QStringList rows;
  for (const VornFoundation::PopupOption& option : options.options)
    rows.append(option.label + QStringLiteral(" | ") + option.detail.value_or(QString()));
  EXPECT_EQ(rows,
            (QStringList{QStringLiteral("Auto | Matches the preview size"), QStringLiteral("Full | Sharpest, slowest"),
                         QStringLiteral("Half | Quarter the pixels"), QStringLiteral("Quarter | Fastest, softest")}));
  EXPECT_EQ(options.width, 168);
  EXPECT_FALSE(options.showsLabel);
  EXPECT_EQ(picker.picker()->displayText(), QStringLiteral("Half"));
  // Choosing in the list stores the tier and hands it on.
  options.selection.set(QStringLiteral("fixed:quarter"));
  // The popup deals in the stored string form, which must come back as the matching setting here,
  // in the service and in the displayed text.
  EXPECT_EQ(picker.storedSetting(), PreviewQualitySetting::fixed(PreviewQuality::quarter));
  EXPECT_EQ(service.settings.back(), PreviewQualitySetting::fixed(PreviewQuality::quarter));
  EXPECT_EQ(picker.picker()->displayText(), QStringLiteral("Quarter"));

  // The closed face is the picker's dark trigger, not a light system button.
  picker.show();
  const QImage face = picker.grab().toImage();
  const QColor middle = face.pixelColor(face.width() / 2 + 20, face.height() / 2);
  // Lightness runs from 0 for black to 1 for white.
  EXPECT_LT(middle.lightnessF(), 0.35) << middle.name().toStdString();
}

TEST_F(PickerFixture, TornDownServiceIsLeftAlone) {
  FakeQualityService service;
  service.tornDown = true;
  PreviewQualityPicker picker(&service);
  picker.select(PreviewQualitySetting::fixed(PreviewQuality::quarter));
  // The choice is still saved and shown; only the handover to the service is skipped.
  EXPECT_TRUE(service.settings.isEmpty());
  EXPECT_EQ(picker.storedSetting(), PreviewQualitySetting::fixed(PreviewQuality::quarter));
  EXPECT_EQ(picker.triggerText(), QStringLiteral("Quarter"));
}

}  // namespace
}  // namespace vorn
