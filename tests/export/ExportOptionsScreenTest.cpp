/*
 * These tests drive a real export options screen in its own window, set it up through an inputs
 * struct, and check both what the user would see and what it hands back through callbacks. The
 * fixture builds the screen, finds its parts by object name and collects confirmed options and
 * cancel requests. Playback is replaced by fakes that record seeks, pauses and plays, so a click
 * on a transport button can be checked as an exact request. Each screen keeps raw pointers to the
 * fakes it is given, and showing a new one destroys the one before, which ends the life of
 * references taken from it.
 */
#include "export/options/ExportOptionsScreen.h"

#include "design/controls/ActionButton.h"
#include "design/controls/SegmentedControl.h"
#include "design/playback/SeekTransportBar.h"
#include "export/options/ExportDetailsColumn.h"
#include "media/HardwareProfile.h"
#include "support/FakePlayer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vorn {
namespace {

// A card session whose state the test sets, recording what the screen asks of it.
class FakeCardSource : public ExportCardPreviewSource {
 public:
  // The state queries read plain fields, and writing a field announces nothing by itself; a test
  // changes the fields first and then calls change().
  bool hasPlayer() const override { return player; }
  double currentTime() const override { return time; }
  double duration() const override { return length; }
  bool isPlaying() const override { return playing; }
  // Only the requested time is stored and the fake's own time stays put, so two skips in a row
  // both start from the same position.
  void seek(double seconds) override { seeks.push_back(seconds); }
  void togglePlayback(const CanvasCard&) override { ++toggles; }
  void pause() override { ++pauses; }
  // An empty optional stands for a card without a picture, the case in which the preview may fall
  // back to a symbol.
  std::optional<QImage> displayImage(const CanvasCard&) const override { return still; }
  // A bare widget is enough here because nothing is drawn into it; the Qt parent owns and deletes
  // it.
  QWidget* makePlayerView(QWidget* parent) override { return new QWidget(parent); }
  // The callback belongs to the base class and may be unset, for instance before a screen is
  // attached, so it is tested before the call.
  void change() {
    if (onChange) onChange();
  }

  bool player = false;
  double time = 0;
  double length = 0;
  bool playing = false;
  std::optional<QImage> still;
  std::vector<double> seeks;
  int toggles = 0;
  int pauses = 0;
};

// The screen shown as its own window, recording what it hands back.
class ExportOptionsScreenTest : public ::testing::Test {
 protected:
  // The profile is shared across the process, so this level holds for the whole test, including
  // the construction of the screen, until TearDown puts nominal back.
  void SetUp() override { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical); }
  void TearDown() override {
    // The screen goes first, so its destructor still runs under the level it was built with and
    // while the fixture's members are alive.
    m_screen.reset();
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
  }

  // The type is the one thing that varies; 1920x1080 at 24 frames per second is the common base,
  // and a test overrides single fields on the returned copy.
  static ExportOptions defaults(ExportOutputType type = ExportOutputType::video) {
    ExportOptions options(ProjectResolution{1920, 1080}, ExportRange{});
    options.outputType = type;
    options.projectFrameRate = 24;
    return options;
  }

  static CanvasCard card(CardKind kind) {
    CanvasCard card;
    // The id is fixed because tests call this helper twice, once for the scope and once for the
    // preview card; a fresh id per call would make the two disagree.
    card.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-000000000077"));
    card.kind = kind;
    card.label = QStringLiteral("Card");
    return card;
  }

  // Neither a player nor a preview card is set, so a test that needs one adds it before show().
  // The 10 second duration is what the transport tests measure their end against.
  ExportOptionsScreenInputs inputs(ExportScope scope = ExportScope::project()) {
    ExportOptionsScreenInputs in;
    in.projectResolution = ProjectResolution{1920, 1080};
    in.duration = 10;
    in.scope = scope;
    // Both callbacks capture the fixture and write to its members, so the screen must not outlive
    // it.
    in.onCancel = [this] { ++cancels; };
    in.onConfirm = [this](const ExportOptions& options) { confirmed.push_back(options); };
    return in;
  }

  ExportOptionsScreen& show(ExportOptionsScreenInputs in, ExportOptions options, QSize size = {1440, 900}) {
    // The new screen is fully built before the assignment deletes the old one, so two exist for a
    // moment. Anything found in the earlier screen is dangling afterwards and has to be looked up
    // again.
    m_screen = std::make_unique<ExportOptionsScreen>(std::move(in), std::move(options));
    m_screen->resize(size);
    m_screen->show();
    // This is EXPECT because the ASSERT macros return without a value, which does not compile in a
    // function that returns a reference. A window that never appears is recorded as a failure and
    // the test goes on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_screen.get()));
    return *m_screen;
  }

  // The button is looked up on every call, and the result is null when no child has that name.
  QWidget* confirmButton() const { return m_screen->findChild<QWidget*>(QStringLiteral("editor.export.confirm")); }
  // Qt maps ControlModifier to the Command key on macOS. The key goes to the screen and not to the
  // button, so this covers the shortcut as a path of its own.
  void pressCommandReturn() { QTest::keyClick(m_screen.get(), Qt::Key_Return, Qt::ControlModifier); }
  // The search is recursive and takes hidden buttons too, so a list that was merely hidden would
  // still be counted.
  int recipeRows() const {
    int rows = 0;
    for (QAbstractButton* button : m_screen->findChildren<QAbstractButton*>()) {
      if (button->objectName().startsWith(QStringLiteral("editor.export.recipe."))) ++rows;
    }
    return rows;
  }

  // Members are destroyed in reverse order, so without the reset in TearDown the counter and the
  // vector below would go before the screen whose callbacks write to them.
  std::unique_ptr<ExportOptionsScreen> m_screen;
  int cancels = 0;
  std::vector<ExportOptions> confirmed;
};

TEST_F(ExportOptionsScreenTest, AnAudioCardLocksTheTypeAndListsTheAudioRecipes) {
  ExportOptionsScreenInputs in = inputs(ExportScope::canvasCard(card(CardKind::audio).id));
  in.previewCard = card(CardKind::audio);
  // The options ask for video, so an audio result can only come from the card's kind.
  ExportOptionsScreen& screen = show(std::move(in), defaults(ExportOutputType::video));

  EXPECT_EQ(screen.options().outputType, ExportOutputType::audio);
  EXPECT_EQ(screen.lockedOutputType(), ExportOutputType::audio);
  EXPECT_NE(screen.findChild<QWidget*>(QStringLiteral("editor.export.sourceLocked")), nullptr);
  // The locked note takes the place of the type picker: one is present and the other absent.
  EXPECT_EQ(screen.findChild<QWidget*>(QStringLiteral("editor.export.outputType")), nullptr);
  EXPECT_EQ(recipeRows(), 4);
  EXPECT_EQ(screen.findChild<ExportDetailsColumn*>()->effectiveOutputType(), ExportOutputType::audio);

  // A record written with another type still hands on the card's.
  ExportOptions video = screen.options();
  video.outputType = ExportOutputType::video;
  screen.setOptions(video);
  screen.confirm();
  // The size is asserted before the element is read, since indexing an empty vector is undefined.
  ASSERT_EQ(confirmed.size(), 1u);
  EXPECT_EQ(confirmed[0].outputType, ExportOutputType::audio);
}

// The two columns' scroll bars are named for a screen reader and drawn in the dark look, not the system's light one.
TEST_F(ExportOptionsScreenTest, TheColumnScrollBarsAreNamedAndDark) {
  ExportOptionsScreen& screen = show(inputs(ExportScope::project()), defaults(ExportOutputType::video));
  const std::pair<const char*, const char*> columns[] = {{"editor.export.preview", "Preview column"},
                                                        {"editor.export.settings", "Export settings column"}};
  for (const auto& [identifier, name] : columns) {
    auto* scroll = screen.findChild<QScrollArea*>(QString::fromLatin1(identifier));
    ASSERT_NE(scroll, nullptr) << identifier;
    // The name is read through the accessibility interface, which is what a screen reader gets,
    // and not from a widget property.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(scroll->verticalScrollBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(QAccessible::Name), QString::fromLatin1(name));
    // styleSheet() returns only what was set on the bar itself, so a rule inherited from a parent
    // would not satisfy this.
    EXPECT_TRUE(scroll->verticalScrollBar()->styleSheet().contains(QStringLiteral("QScrollBar::handle:vertical")));
  }
}

TEST_F(ExportOptionsScreenTest, NotesLockNothingAndACardTurningIntoVideoSwitchesTheType) {
  ExportOptionsScreenInputs in = inputs(ExportScope::canvasCard(card(CardKind::text).id));
  in.previewCard = card(CardKind::text);
  // Audio differs from the fixture's usual video, so its survival shows that a text card leaves
  // the caller's choice alone.
  ExportOptionsScreen& screen = show(std::move(in), defaults(ExportOutputType::audio));
  EXPECT_EQ(screen.options().outputType, ExportOutputType::audio);
  EXPECT_FALSE(screen.lockedOutputType());

  screen.setPreviewCard(card(CardKind::image));
  EXPECT_EQ(screen.options().outputType, ExportOutputType::image);
  // Going from image to video checks that the type follows the current card and does not stay with
  // the first one that set it.
  screen.setPreviewCard(card(CardKind::video));
  EXPECT_EQ(screen.options().outputType, ExportOutputType::video);
  EXPECT_NE(screen.findChild<QWidget*>(QStringLiteral("editor.export.sourceLocked")), nullptr);
}

TEST_F(ExportOptionsScreenTest, ChoosingImagePausesThePreviewAndNormalises) {
  test::FakePlayer player;
  ExportOptionsScreenInputs in = inputs();
  in.playerController = &player;
  ExportOptions options = defaults(ExportOutputType::video);
  // JPEG cannot store alpha, so this pair gives normalisation something to clear.
  options.image.format = ExportImageFormat::jpeg;
  options.image.includeAlpha = true;
  ExportOptionsScreen& screen = show(std::move(in), options);
  EXPECT_EQ(recipeRows(), 0) << "a video export lists no audio or image recipe";

  auto* picker = screen.findChild<VornFoundation::SegmentedControl*>(QStringLiteral("editor.export.outputType"));
  ASSERT_NE(picker, nullptr);
  // Segments are found by position: 2 is image and 1 is audio, so reordering the picker breaks
  // this test. value() gives null for an index out of range, which the assertion below then
  // reports.
  QAbstractButton* image = picker->segmentButtons().value(2);
  ASSERT_NE(image, nullptr);
  QTest::mouseClick(image, Qt::LeftButton);
  EXPECT_EQ(screen.options().outputType, ExportOutputType::image);
  EXPECT_FALSE(screen.options().image.includeAlpha) << "JPEG has no alpha once normalised";
  EXPECT_EQ(player.pauses, 1);
  // The count was 0 for video, so the rows were built in response to the click.
  EXPECT_EQ(recipeRows(), 4);
  EXPECT_EQ(screen.title(), QStringLiteral("Export Image"));

  QTest::mouseClick(picker->segmentButtons().value(1), Qt::LeftButton);
  EXPECT_EQ(screen.options().outputType, ExportOutputType::audio);
  EXPECT_EQ(player.pauses, 1) << "only a still pauses the preview";
}

TEST_F(ExportOptionsScreenTest, ExportConfirmsOnlyCompatibleSettingsAndKeepsFlac) {
  // AAC at 96 kHz is the combination the screen refuses to export.
  ExportOptions aac96 = defaults(ExportOutputType::audio);
  aac96.audio.codec = ExportAudioCodec::aac;
  aac96.audio.sampleRate = ExportAudioSampleRate::k96;
  ExportOptionsScreen& screen = show(inputs(), aac96);
  ASSERT_NE(confirmButton(), nullptr);
  EXPECT_FALSE(confirmButton()->isEnabled());
  // The shortcut does not pass through the button, so a disabled button alone would not stop it;
  // both ways are tried before checking that nothing was confirmed.
  pressCommandReturn();
  QTest::mouseClick(confirmButton(), Qt::LeftButton);
  EXPECT_TRUE(confirmed.empty());

  // The rate stays at 96 kHz and only the codec changes, which shows that the pair was refused and
  // not the rate.
  ExportOptions flac = aac96;
  flac.audio.codec = ExportAudioCodec::flac;
  screen.setOptions(flac);
  EXPECT_TRUE(confirmButton()->isEnabled());
  pressCommandReturn();
  // Exactly one entry also proves that the two refused attempts were not kept and delivered later.
  ASSERT_EQ(confirmed.size(), 1u);
  EXPECT_EQ(confirmed[0].audio.codec, ExportAudioCodec::flac);
  EXPECT_EQ(confirmed[0].outputType, ExportOutputType::audio) << "a project export keeps the type it asks for";
  EXPECT_EQ(screen.destinationFileName(), QStringLiteral("Project Export.flac"));

  QTest::mouseClick(screen.findChild<QWidget*>(QStringLiteral("editor.export.cancel")), Qt::LeftButton);
  QTest::mouseClick(screen.findChild<QWidget*>(QStringLiteral("editor.export.close")), Qt::LeftButton);
  // Cancel and close both end in the same callback, and neither click may destroy the screen,
  // since the fixture still owns it.
  EXPECT_EQ(cancels, 2);
}

TEST_F(ExportOptionsScreenTest, TheChannelHintAndRecipesWriteTheOptions) {
  ExportOptionsScreenInputs in = inputs();
  in.externalChannelCountHint = 6;
  ExportOptions options = defaults(ExportOutputType::audio);
  options.projectAudioChannelCount = 6;
  ExportOptionsScreen& screen = show(std::move(in), options);

  // An absent hint clears the count of 6 that the options brought along; it does not leave the old
  // value standing.
  screen.setExternalChannelCountHint(std::nullopt);
  EXPECT_FALSE(screen.options().projectAudioChannelCount);
  screen.setExternalChannelCountHint(2);
  EXPECT_EQ(screen.options().projectAudioChannelCount, 2);

  auto* lossless = screen.findChild<QAbstractButton*>(QStringLiteral("editor.export.recipe.losslessMaster"));
  ASSERT_NE(lossless, nullptr);
  // The same pointer is read again after the click, so applying a recipe must update this button
  // in place and not replace it.
  QTest::mouseClick(lossless, Qt::LeftButton);
  EXPECT_EQ(screen.options().audio.codec, ExportAudioCodec::alac);
  EXPECT_EQ(lossless->accessibleDescription(), QStringLiteral("Selected"));
  EXPECT_EQ(screen.findChild<ExportDetailsColumn*>()->options().audio.codec, ExportAudioCodec::alac)
      << "the settings column shows what the recipe wrote";
  // The list counts from 0 and the object names from 1, so value(2) and item3 are the same entry.
  EXPECT_EQ(screen.summaryItems().value(2), QStringLiteral("ALAC"));
  auto* chipCodec = screen.findChild<QLabel*>(QStringLiteral("editor.export.summary.item3"));
  ASSERT_NE(chipCodec, nullptr);
  EXPECT_EQ(chipCodec->text(), QStringLiteral("ALAC"));
}

TEST_F(ExportOptionsScreenTest, PresetCardsApplyTheirPresetAndLoseTheMarkOnAHandChange) {
  ExportOptionsScreen& screen = show(inputs(), defaults());
  // The title is part of the object name, so renaming a card changes the lookup. A card that is
  // not there gives null, which the last check of this test relies on.
  const auto card = [&](const QString& title) {
    return screen.findChild<QAbstractButton*>(QStringLiteral("editor.export.preset.") + title);
  };
  // Whether a reader hears the card as the chosen one, and then the words painted under its name.
  const auto chosen = [&](const QString& title) {
    // The part before the first comma is the state: "Not selected, Fast encode..." gives "Not
    // selected", and a description without a comma is returned whole.
    return card(title)->accessibleDescription().section(QStringLiteral(", "), 0, 0);
  };
  ASSERT_NE(card(QStringLiteral("Review Copy")), nullptr);
  EXPECT_EQ(chosen(QStringLiteral("Match Project")), QStringLiteral("Selected"));
  EXPECT_EQ(card(QStringLiteral("Review Copy"))->accessibleDescription(),
            QStringLiteral("Not selected, Fast encode \u00B7 smaller file \u00B7 optional watermark"));

  QTest::mouseClick(card(QStringLiteral("Cinematic Master")), Qt::LeftButton);
  EXPECT_EQ(screen.options().preset, ExportPreset::cinematicMaster);
  EXPECT_EQ(chosen(QStringLiteral("Cinematic Master")), QStringLiteral("Selected"));
  EXPECT_EQ(chosen(QStringLiteral("Match Project")), QStringLiteral("Not selected"));

  // The change is made in the settings column and read from the screen, so it also checks that
  // edits there travel back to the screen's options.
  screen.findChild<ExportDetailsColumn*>()->setEncoding(ExportEncoding::hevc);
  EXPECT_EQ(screen.options().preset, ExportPreset::custom);
  for (const char* title : {"Match Project", "Review Copy", "Cinematic Master"}) {
    EXPECT_EQ(chosen(QString::fromUtf8(title)), QStringLiteral("Not selected")) << title;
  }

  // Other scopes and output types have no preset cards.
  screen.setOutputType(ExportOutputType::audio);
  EXPECT_EQ(card(QStringLiteral("Match Project")), nullptr);
}

TEST_F(ExportOptionsScreenTest, PlatformPresetsStayHighlightedThroughRecipesAndOtherScopesShowSourceSettings) {
  ExportOptionsScreen& screen = show(inputs(), defaults());
  auto* platforms = screen.findChild<QWidget*>(QStringLiteral("editor.export.platformPresets"));
  ASSERT_NE(platforms, nullptr);
  // The group has no description until one of its presets is in use, when it becomes "Active".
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
  // The second recipe starts from options that are already custom. It must leave sourcePreset at
  // YouTube and not overwrite it with custom, or the way back to video would lose the highlight.
  screen.applyRecipe(ExportDeliveryRecipe::thumbnail);
  EXPECT_EQ(screen.options().preset, ExportPreset::custom);
  EXPECT_EQ(screen.options().sourcePreset, ExportPreset::youtube);
  screen.setOutputType(ExportOutputType::video);
  // The group was absent while the type was image, so the earlier pointer is no longer valid and
  // the lookup is repeated.
  platforms = screen.findChild<QWidget*>(QStringLiteral("editor.export.platformPresets"));
  ASSERT_NE(platforms, nullptr);
  EXPECT_EQ(platforms->accessibleDescription(), QStringLiteral("Active"));

  // A text card locks nothing and its video export takes the source's settings.
  ExportOptionsScreenInputs text = inputs(ExportScope::canvasCard(card(CardKind::text).id));
  text.previewCard = card(CardKind::text);
  // This replaces the first screen, so screen, youtube and platforms must not be used from here
  // on.
  ExportOptionsScreen& cardScreen = show(std::move(text), defaults());
  EXPECT_NE(cardScreen.findChild<QWidget*>(QStringLiteral("editor.export.outputType")), nullptr);
  EXPECT_NE(cardScreen.findChild<QWidget*>(QStringLiteral("editor.export.recipe.sourceSettings")), nullptr);
  EXPECT_EQ(cardScreen.findChild<QWidget*>(QStringLiteral("editor.export.platformPresets")), nullptr);
  cardScreen.setOutputType(ExportOutputType::audio);
  EXPECT_EQ(cardScreen.findChild<QWidget*>(QStringLiteral("editor.export.recipe.sourceSettings")), nullptr);
  EXPECT_EQ(recipeRows(), 4);
}

TEST_F(ExportOptionsScreenTest, TheTimelineTransportPlaysSeeksAndSkipsWithinTheExport) {
  enum class Press { play, skipBack, skipForward };
  struct Case {
    const char* name;
    double time;
    bool ready;
    Press press;
    std::vector<double> seeks;
    // The rates play was started with: the fake's rate is 1.5, so starting at normal speed would
    // fail. That value is exact in binary, so plain equality works.
    std::vector<float> plays;
    // The time the bar shows after the press. A skip shows its target at once, while the restart
    // case still shows 9.97 although a seek to 0 was requested.
    double shown;
  };
  const Case cases[] = {
      {"Play at 9.97 s of 10 s restarts", 9.97, true, Press::play, {0}, {1.5f}, 9.97},
      {"Play within the export plays on", 5, true, Press::play, {}, {1.5f}, 5},
      {"Play before the player is ready does nothing", 9.97, false, Press::play, {}, {}, 9.97},
      {"skip back stops at the start", 2, true, Press::skipBack, {0}, {}, 0},
      {"skip forward stops at the end", 8, true, Press::skipForward, {10}, {}, 10},
  };
  for (const Case& c : cases) {
    test::FakePlayer player;
    player.time = c.time;
    player.ready = c.ready;
    player.rate = 1.5f;
    ExportOptionsScreenInputs in = inputs();
    in.playerController = &player;
    ExportOptionsScreen& screen = show(std::move(in), defaults(), {1200, 800});
    auto* bar =
        screen.findChild<VornFoundation::Playback::SeekTransportBar*>(QStringLiteral("editor.export.preview.bar"));
    ASSERT_NE(bar, nullptr) << c.name;
    const char* button = c.press == Press::play       ? "editor.export.preview.playPause"
                         : c.press == Press::skipBack ? "editor.export.preview.skipBack"
                                                      : "editor.export.preview.skipForward";
    auto* target = bar->findChild<QWidget*>(QString::fromUtf8(button));
    ASSERT_NE(target, nullptr) << c.name;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    EXPECT_EQ(player.seeks, c.seeks) << c.name;
    EXPECT_EQ(player.playRates, c.plays) << c.name;
    EXPECT_DOUBLE_EQ(bar->options().currentTime, c.shown) << c.name;
    // The 10 seconds come from inputs(), the same end that the skip from 8 s stops at.
    EXPECT_DOUBLE_EQ(bar->options().duration, 10) << c.name;
  }

  // A seek pauses first and is shown until the player reports again.
  test::FakePlayer player;
  player.time = 1;
  ExportOptionsScreenInputs in = inputs();
  in.playerController = &player;
  ExportOptionsScreen& screen = show(std::move(in), defaults(), {1200, 800});
  auto* bar =
      screen.findChild<VornFoundation::Playback::SeekTransportBar*>(QStringLiteral("editor.export.preview.bar"));
  // The bar's callback is called directly, which gives an exact 3.5 that a mouse drag could not
  // promise.
  bar->options().onSeek(3.5);
  EXPECT_EQ(player.pauses, 1);
  EXPECT_EQ(player.seeks, std::vector<double>{3.5});
  EXPECT_DOUBLE_EQ(bar->options().currentTime, 3.5);
  // The player's time is still the 1 set above, so the two times differ and the check can tell a
  // fresh report from the remembered seek.
  screen.timelinePlaybackStatusChanged(true);
  EXPECT_TRUE(bar->options().isPlaying);
  EXPECT_DOUBLE_EQ(bar->options().currentTime, 1) << "a report shows the player's own time again";
}

TEST_F(ExportOptionsScreenTest, OnlyAPlayingSourceGetsATransportBar) {
  const auto bars = [this] {
    // The names are joined, so a screen showing both bars would give "timelinecard" and fail
    // either comparison.
    return QStringList{m_screen->findChild<QWidget*>(QStringLiteral("editor.export.preview.bar")) ? "timeline" : "",
                       m_screen->findChild<QWidget*>(QStringLiteral("editor.export.cardPreview.bar")) ? "card" : ""}
        .join(QString());
  };
  // No player of either kind: nothing to play.
  show(inputs(), defaults());
  EXPECT_EQ(bars(), QString());

  // A card session without a player shows no bar, even for video.
  FakeCardSource session;
  ExportOptionsScreenInputs in = inputs(ExportScope::canvasCard(card(CardKind::video).id));
  in.previewCard = card(CardKind::video);
  in.cardPreviewSession = &session;
  test::FakePlayer timeline;
  // A timeline player is supplied as well, to show that a card export does not fall back to the
  // timeline's bar.
  in.playerController = &timeline;
  ExportOptionsScreen& screen = show(std::move(in), defaults());
  EXPECT_EQ(bars(), QString());
  EXPECT_EQ(screen.findChild<ExportCardPreview*>()->placeholderSymbol(), QStringLiteral("play.fill"));

  // Once the session has a player, the card's bar drives it and its picture replaces the symbol.
  session.player = true;
  session.time = 7;
  session.length = 9;
  // Without this call the screen has no notice that a player arrived.
  session.change();
  EXPECT_EQ(bars(), QStringLiteral("card"));
  EXPECT_EQ(screen.findChild<ExportCardPreview*>()->placeholderSymbol(), QString());
  auto* bar =
      screen.findChild<VornFoundation::Playback::SeekTransportBar*>(QStringLiteral("editor.export.cardPreview.bar"));
  bar->options().onSkipBack();
  bar->options().onSkipForward();
  bar->options().onPlayPause();
  // Skips are five seconds from the session's time of 7: 7 - 5 = 2 and 7 + 5 = 12. The second lies
  // past the length of 9, so the screen passes the request on without limiting it to the end.
  EXPECT_EQ(session.seeks, (std::vector<double>{2, 12}));
  EXPECT_EQ(session.toggles, 1);
  m_screen.reset();  // before the session it points to
}

TEST_F(ExportOptionsScreenTest, ThePreviewNamesItsFrameWarnsOfHdrAndShowsTheCardByKind) {
  ExportOptions options = defaults();
  options.aspectRatio = ExportAspectRatio::portrait9x16;
  options.colorSpace = ExportColorSpace::rec2020PQ;
  ExportOptionsScreen& screen = show(inputs(), options);
  EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("editor.export.preview.subtitle"))->text(),
            QStringLiteral("9:16 Portrait, full timeline"));
  EXPECT_TRUE(screen.findChild<QWidget*>(QStringLiteral("editor.export.preview.hdrHint"))->isVisible());
  auto* stage = screen.findChild<ExportPreviewStage*>();
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(stage->content(), ExportPreviewStage::Content::placeholder) << "no player";
  // 9:16 is 0.5625; the tolerance leaves room for rounding to the stage's size.
  EXPECT_NEAR(stage->frameRect().width() / stage->frameRect().height(), 9.0 / 16.0, 0.01);
  screen.setOutputType(ExportOutputType::audio);
  // The hint is hidden and not removed, since the lookup is dereferenced. The colour space has not
  // changed, so the output type alone turned it off.
  EXPECT_FALSE(screen.findChild<QWidget*>(QStringLiteral("editor.export.preview.hdrHint"))->isVisible());

  struct Case {
    CardKind kind;
    bool hasStill;
    const char* symbol;
  };
  QImage still(16, 9, QImage::Format_ARGB32);
  // A QImage made from a size holds uninitialised pixels until it is filled.
  still.fill(Qt::red);
  // An empty symbol does not always mean that a picture is shown: the music card has no still and
  // expects none either.
  for (const Case& c : {Case{CardKind::image, false, "photo"}, Case{CardKind::image, true, ""},
                        Case{CardKind::stickyNote, false, "doc.text"}, Case{CardKind::music, false, ""}}) {
    FakeCardSource session;
    if (c.hasStill) session.still = still;
    ExportOptionsScreenInputs in = inputs(ExportScope::canvasCard(card(c.kind).id));
    in.previewCard = card(c.kind);
    in.cardPreviewSession = &session;
    ExportOptionsScreen& cardScreen = show(std::move(in), defaults());
    auto* preview = cardScreen.findChild<ExportCardPreview*>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->placeholderSymbol(), QString::fromUtf8(c.symbol)) << toStoredText(c.kind).toStdString();
    if (c.kind == CardKind::image) {
      // An image card exports a still: nothing to play.
      EXPECT_EQ(cardScreen.findChild<QWidget*>(QStringLiteral("editor.export.cardPreview.bar")), nullptr);
    }
    m_screen.reset();  // before the session it points to
  }

  // Choosing Image stops a playing card as it stops the timeline.
  FakeCardSource session;
  // The playing flag stays false, so the expected pause depends on the session having a player and
  // not on it reporting playback.
  session.player = true;
  ExportOptionsScreenInputs in = inputs(ExportScope::canvasCard(card(CardKind::text).id));
  in.previewCard = card(CardKind::text);
  in.cardPreviewSession = &session;
  show(std::move(in), defaults()).setOutputType(ExportOutputType::image);
  EXPECT_EQ(session.pauses, 1);
  // The session is a local and would be destroyed before TearDown runs, so the screen that points
  // to it has to go here.
  m_screen.reset();
}

TEST_F(ExportOptionsScreenTest, SideColumnsTakeTheirShareOfTheWindow) {
  struct Case {
    int width, recipes, settings;
  };
  // Doubling the window from 1000 to 2000 widens the columns by only 44 and 46 pixels, so neither
  // width is a fixed fraction of the window.
  for (const Case& c : {Case{1000, 248, 344}, Case{2000, 292, 390}}) {
    ExportOptionsScreen& screen = show(inputs(), defaults(), QSize(c.width, 800));
    EXPECT_EQ(screen.findChild<QWidget*>(QStringLiteral("editor.export.recipes"))->width(), c.recipes);
    EXPECT_EQ(screen.findChild<QWidget*>(QStringLiteral("editor.export.settings"))->width(), c.settings);
  }
}

TEST_F(ExportOptionsScreenTest, EverySettingStaysWholeInsideTheDetailsColumnAtALaptopWindow) {
  ExportOptions hdr = defaults();
  hdr.colorSpace = ExportColorSpace::rec2020PQ;
  hdr.writeHDRMetadata = true;
  ExportOptions audio = defaults(ExportOutputType::audio);
  audio.audio.codec = ExportAudioCodec::aac;
  audio.audio.sampleRate = ExportAudioSampleRate::k96;
  const struct {
    const char* name;
    ExportOptions options;
  } cases[] = {{"video", defaults()},
               {"hdr video with a warning", hdr},
               {"aac at 96 kHz", audio},
               {"image", defaults(ExportOutputType::image)}};
  for (const auto& c : cases) {
    // The case name is added to every failure below, including those whose own message names just
    // a widget or a text.
    SCOPED_TRACE(c.name);
    ExportOptionsScreen& screen = show(inputs(), c.options);
    // Pending layout events are handled first, so the geometry measured below is settled.
    QCoreApplication::processEvents();
    auto* settings = screen.findChild<QScrollArea*>(QStringLiteral("editor.export.settings"));
    ASSERT_NE(settings, nullptr);
    QWidget* viewport = settings->viewport();
    EXPECT_FALSE(settings->horizontalScrollBar()->isVisible());
    EXPECT_LE(settings->widget()->width(), viewport->width());
    for (QWidget* widget : settings->widget()->findChildren<QWidget*>()) {
      // isVisibleTo ignores scrolling, so settings below the visible part are checked too. Widgets
      // without an object name, such as Qt's internal helpers, are skipped.
      if (!widget->isVisibleTo(settings->widget()) || widget->objectName().isEmpty()) continue;
      // Left and right edges inside the visible column: nothing is clipped or pushed out of sight.
      const QRect inViewport(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
      EXPECT_GE(inViewport.left(), 0) << widget->objectName().toStdString();
      // QRect::right() is left + width - 1, so a widget filling a 300 pixel viewport ends at 299.
      // Vertical edges are not compared because the column scrolls that way.
      EXPECT_LE(inViewport.right(), viewport->width() - 1) << widget->objectName().toStdString();
    }
    // Wrapped texts get the height their lines need.
    for (QLabel* label : settings->widget()->findChildren<QLabel*>()) {
      if (!label->isVisibleTo(settings->widget()) || !label->wordWrap() || label->text().isEmpty()) continue;
      // A wrapped label needs more height the narrower it gets; one shorter than heightForWidth()
      // at its real width would cut off its last line.
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }
  }
}

}  // namespace
}  // namespace vorn
