#include "export/options/ExportOptionsScreen.h"

#include "design/controls/ActionButton.h"
#include "design/controls/SegmentedControl.h"
#include "export/options/ExportDetailsColumn.h"
#include "media/HardwareProfile.h"
#include "support/FakePlayer.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vorn {
namespace {

// The screen shown as its own window, recording what it hands back.
class ExportOptionsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical); }
  void TearDown() override {
    m_screen.reset();
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
  }

  static ExportOptions defaults(ExportOutputType type = ExportOutputType::video) {
    ExportOptions options(ProjectResolution{1920, 1080}, ExportRange{});
    options.outputType = type;
    options.projectFrameRate = 24;
    return options;
  }

  static CanvasCard card(CardKind kind) {
    CanvasCard card;
    card.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-000000000077"));
    card.kind = kind;
    card.label = QStringLiteral("Card");
    return card;
  }

  ExportOptionsScreenInputs inputs(ExportScope scope = ExportScope::project()) {
    ExportOptionsScreenInputs in;
    in.projectResolution = ProjectResolution{1920, 1080};
    in.duration = 10;
    in.scope = scope;
    in.onCancel = [this] { ++cancels; };
    in.onConfirm = [this](const ExportOptions& options) { confirmed.push_back(options); };
    return in;
  }

  ExportOptionsScreen& show(ExportOptionsScreenInputs in, ExportOptions options, QSize size = {1440, 900}) {
    m_screen = std::make_unique<ExportOptionsScreen>(std::move(in), std::move(options));
    m_screen->resize(size);
    m_screen->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_screen.get()));
    return *m_screen;
  }

  QWidget* confirmButton() const { return m_screen->findChild<QWidget*>(QStringLiteral("editor.export.confirm")); }
  void pressCommandReturn() { QTest::keyClick(m_screen.get(), Qt::Key_Return, Qt::ControlModifier); }
  int recipeRows() const {
    int rows = 0;
    for (QAbstractButton* button : m_screen->findChildren<QAbstractButton*>()) {
      if (button->objectName().startsWith(QStringLiteral("editor.export.recipe."))) ++rows;
    }
    return rows;
  }

  std::unique_ptr<ExportOptionsScreen> m_screen;
  int cancels = 0;
  std::vector<ExportOptions> confirmed;
};

TEST_F(ExportOptionsScreenTest, AnAudioCardLocksTheTypeAndListsTheAudioRecipes) {
  ExportOptionsScreenInputs in = inputs(ExportScope::canvasCard(card(CardKind::audio).id));
  in.previewCard = card(CardKind::audio);
  ExportOptionsScreen& screen = show(std::move(in), defaults(ExportOutputType::video));

  EXPECT_EQ(screen.options().outputType, ExportOutputType::audio);
  EXPECT_EQ(screen.lockedOutputType(), ExportOutputType::audio);
  EXPECT_NE(screen.findChild<QWidget*>(QStringLiteral("editor.export.sourceLocked")), nullptr);
  EXPECT_EQ(screen.findChild<QWidget*>(QStringLiteral("editor.export.outputType")), nullptr);
  EXPECT_EQ(recipeRows(), 4);
  EXPECT_EQ(screen.findChild<ExportDetailsColumn*>()->effectiveOutputType(), ExportOutputType::audio);

  // A record written with another type still hands on the card's.
  ExportOptions video = screen.options();
  video.outputType = ExportOutputType::video;
  screen.setOptions(video);
  screen.confirm();
  ASSERT_EQ(confirmed.size(), 1u);
  EXPECT_EQ(confirmed[0].outputType, ExportOutputType::audio);
}

TEST_F(ExportOptionsScreenTest, NotesLockNothingAndACardTurningIntoVideoSwitchesTheType) {
  ExportOptionsScreenInputs in = inputs(ExportScope::canvasCard(card(CardKind::text).id));
  in.previewCard = card(CardKind::text);
  ExportOptionsScreen& screen = show(std::move(in), defaults(ExportOutputType::audio));
  EXPECT_EQ(screen.options().outputType, ExportOutputType::audio);
  EXPECT_FALSE(screen.lockedOutputType());

  screen.setPreviewCard(card(CardKind::image));
  EXPECT_EQ(screen.options().outputType, ExportOutputType::image);
  screen.setPreviewCard(card(CardKind::video));
  EXPECT_EQ(screen.options().outputType, ExportOutputType::video);
  EXPECT_NE(screen.findChild<QWidget*>(QStringLiteral("editor.export.sourceLocked")), nullptr);
}

TEST_F(ExportOptionsScreenTest, ChoosingImagePausesThePreviewAndNormalises) {
  test::FakePlayer player;
  ExportOptionsScreenInputs in = inputs();
  in.playerController = &player;
  ExportOptions options = defaults(ExportOutputType::video);
  options.image.format = ExportImageFormat::jpeg;
  options.image.includeAlpha = true;
  ExportOptionsScreen& screen = show(std::move(in), options);
  EXPECT_EQ(recipeRows(), 0) << "a video export lists no audio or image recipe";

  auto* picker = screen.findChild<VornFoundation::SegmentedControl*>(QStringLiteral("editor.export.outputType"));
  ASSERT_NE(picker, nullptr);
  QAbstractButton* image = picker->segmentButtons().value(2);
  ASSERT_NE(image, nullptr);
  QTest::mouseClick(image, Qt::LeftButton);
  EXPECT_EQ(screen.options().outputType, ExportOutputType::image);
  EXPECT_FALSE(screen.options().image.includeAlpha) << "JPEG has no alpha once normalised";
  EXPECT_EQ(player.pauses, 1);
  EXPECT_EQ(recipeRows(), 4);
  EXPECT_EQ(screen.title(), QStringLiteral("Export Image"));

  QTest::mouseClick(picker->segmentButtons().value(1), Qt::LeftButton);
  EXPECT_EQ(screen.options().outputType, ExportOutputType::audio);
  EXPECT_EQ(player.pauses, 1) << "only a still pauses the preview";
}

TEST_F(ExportOptionsScreenTest, ExportConfirmsOnlyCompatibleSettingsAndKeepsFlac) {
  ExportOptions aac96 = defaults(ExportOutputType::audio);
  aac96.audio.codec = ExportAudioCodec::aac;
  aac96.audio.sampleRate = ExportAudioSampleRate::k96;
  ExportOptionsScreen& screen = show(inputs(), aac96);
  ASSERT_NE(confirmButton(), nullptr);
  EXPECT_FALSE(confirmButton()->isEnabled());
  pressCommandReturn();
  QTest::mouseClick(confirmButton(), Qt::LeftButton);
  EXPECT_TRUE(confirmed.empty());

  ExportOptions flac = aac96;
  flac.audio.codec = ExportAudioCodec::flac;
  screen.setOptions(flac);
  EXPECT_TRUE(confirmButton()->isEnabled());
  pressCommandReturn();
  ASSERT_EQ(confirmed.size(), 1u);
  EXPECT_EQ(confirmed[0].audio.codec, ExportAudioCodec::flac);
  EXPECT_EQ(confirmed[0].outputType, ExportOutputType::audio) << "a project export keeps the type it asks for";
  EXPECT_EQ(screen.destinationFileName(), QStringLiteral("Project Export.flac"));

  QTest::mouseClick(screen.findChild<QWidget*>(QStringLiteral("editor.export.cancel")), Qt::LeftButton);
  QTest::mouseClick(screen.findChild<QWidget*>(QStringLiteral("editor.export.close")), Qt::LeftButton);
  EXPECT_EQ(cancels, 2);
}

TEST_F(ExportOptionsScreenTest, TheChannelHintAndRecipesWriteTheOptions) {
  ExportOptionsScreenInputs in = inputs();
  in.externalChannelCountHint = 6;
  ExportOptions options = defaults(ExportOutputType::audio);
  options.projectAudioChannelCount = 6;
  ExportOptionsScreen& screen = show(std::move(in), options);

  screen.setExternalChannelCountHint(std::nullopt);
  EXPECT_FALSE(screen.options().projectAudioChannelCount);
  screen.setExternalChannelCountHint(2);
  EXPECT_EQ(screen.options().projectAudioChannelCount, 2);

  auto* lossless = screen.findChild<QAbstractButton*>(QStringLiteral("editor.export.recipe.losslessMaster"));
  ASSERT_NE(lossless, nullptr);
  QTest::mouseClick(lossless, Qt::LeftButton);
  EXPECT_EQ(screen.options().audio.codec, ExportAudioCodec::alac);
  EXPECT_EQ(lossless->accessibleDescription(), QStringLiteral("Selected"));
  EXPECT_EQ(screen.findChild<ExportDetailsColumn*>()->options().audio.codec, ExportAudioCodec::alac)
      << "the settings column shows what the recipe wrote";
  EXPECT_EQ(screen.summaryItems().value(2), QStringLiteral("ALAC"));
  auto* chipCodec = screen.findChild<QLabel*>(QStringLiteral("editor.export.summary.item3"));
  ASSERT_NE(chipCodec, nullptr);
  EXPECT_EQ(chipCodec->text(), QStringLiteral("ALAC"));
}

TEST_F(ExportOptionsScreenTest, PresetCardsApplyTheirPresetAndLoseTheMarkOnAHandChange) {
  ExportOptionsScreen& screen = show(inputs(), defaults());
  const auto card = [&](const QString& title) {
    return screen.findChild<QAbstractButton*>(QStringLiteral("editor.export.preset.") + title);
  };
  ASSERT_NE(card(QStringLiteral("Review Copy")), nullptr);
  EXPECT_EQ(card(QStringLiteral("Match Project"))->accessibleDescription(), QStringLiteral("Selected"));

  QTest::mouseClick(card(QStringLiteral("Cinematic Master")), Qt::LeftButton);
  EXPECT_EQ(screen.options().preset, ExportPreset::cinematicMaster);
  EXPECT_EQ(card(QStringLiteral("Cinematic Master"))->accessibleDescription(), QStringLiteral("Selected"));
  EXPECT_EQ(card(QStringLiteral("Match Project"))->accessibleDescription(), QStringLiteral("Not selected"));

  screen.findChild<ExportDetailsColumn*>()->setEncoding(ExportEncoding::hevc);
  EXPECT_EQ(screen.options().preset, ExportPreset::custom);
  for (const char* title : {"Match Project", "Review Copy", "Cinematic Master"}) {
    EXPECT_EQ(card(QString::fromUtf8(title))->accessibleDescription(), QStringLiteral("Not selected")) << title;
  }

  // Other scopes and output types have no preset cards.
  screen.setOutputType(ExportOutputType::audio);
  EXPECT_EQ(card(QStringLiteral("Match Project")), nullptr);
}

TEST_F(ExportOptionsScreenTest, PlatformPresetsStayHighlightedThroughRecipesAndOtherScopesShowSourceSettings) {
  ExportOptionsScreen& screen = show(inputs(), defaults());
  auto* platforms = screen.findChild<QWidget*>(QStringLiteral("editor.export.platformPresets"));
  ASSERT_NE(platforms, nullptr);
  EXPECT_EQ(platforms->accessibleDescription(), QString());
  EXPECT_EQ(screen.findChild<QWidget*>(QStringLiteral("editor.export.recipe.sourceSettings")), nullptr);

  auto* youtube = screen.findChild<QAbstractButton*>(QStringLiteral("editor.export.platformPreset.YouTube"));
  ASSERT_NE(youtube, nullptr);
  QTest::mouseClick(youtube, Qt::LeftButton);
  EXPECT_EQ(screen.options().preset, ExportPreset::youtube);
  EXPECT_EQ(youtube->accessibleDescription(), QStringLiteral("Selected"));
  EXPECT_EQ(platforms->accessibleDescription(), QStringLiteral("Active"));

  // An image recipe customises the preset; going back to video still shows where it came from.
  screen.setOutputType(ExportOutputType::image);
  EXPECT_EQ(screen.findChild<QWidget*>(QStringLiteral("editor.export.platformPresets")), nullptr);
  screen.applyRecipe(ExportDeliveryRecipe::socialCover);
  screen.applyRecipe(ExportDeliveryRecipe::thumbnail);
  EXPECT_EQ(screen.options().preset, ExportPreset::custom);
  EXPECT_EQ(screen.options().sourcePreset, ExportPreset::youtube);
  screen.setOutputType(ExportOutputType::video);
  platforms = screen.findChild<QWidget*>(QStringLiteral("editor.export.platformPresets"));
  ASSERT_NE(platforms, nullptr);
  EXPECT_EQ(platforms->accessibleDescription(), QStringLiteral("Active"));

  // A text card locks nothing and its video export takes the source's settings.
  ExportOptionsScreenInputs text = inputs(ExportScope::canvasCard(card(CardKind::text).id));
  text.previewCard = card(CardKind::text);
  ExportOptionsScreen& cardScreen = show(std::move(text), defaults());
  EXPECT_NE(cardScreen.findChild<QWidget*>(QStringLiteral("editor.export.outputType")), nullptr);
  EXPECT_NE(cardScreen.findChild<QWidget*>(QStringLiteral("editor.export.recipe.sourceSettings")), nullptr);
  EXPECT_EQ(cardScreen.findChild<QWidget*>(QStringLiteral("editor.export.platformPresets")), nullptr);
  cardScreen.setOutputType(ExportOutputType::audio);
  EXPECT_EQ(cardScreen.findChild<QWidget*>(QStringLiteral("editor.export.recipe.sourceSettings")), nullptr);
  EXPECT_EQ(recipeRows(), 4);
}

TEST_F(ExportOptionsScreenTest, SideColumnsTakeTheirShareOfTheWindow) {
  struct Case {
    int width, recipes, settings;
  };
  for (const Case& c : {Case{1000, 248, 344}, Case{2000, 292, 390}}) {
    ExportOptionsScreen& screen = show(inputs(), defaults(), QSize(c.width, 800));
    EXPECT_EQ(screen.findChild<QWidget*>(QStringLiteral("editor.export.recipes"))->width(), c.recipes);
    EXPECT_EQ(screen.findChild<QWidget*>(QStringLiteral("editor.export.settings"))->width(), c.settings);
  }
}

}  // namespace
}  // namespace vorn
