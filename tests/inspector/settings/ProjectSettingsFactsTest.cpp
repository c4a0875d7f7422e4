/*
 * Checks the functions that turn project data into the texts, symbols and sizes of the settings
 * page, without any widget or editor. Most tests walk a table of inputs and expected results. The
 * later ones use a fixture that builds canvas cards with chosen dates and phases, runs them
 * through aiContext() with a made-up model name lookup and the C locale, and compares the summary
 * and the most recent output.
 */
#include "inspector/editors/ProjectSettingsFacts.h"

#include "design/tokens/Palette.h"
#include "model/GenerationRequest.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace vorn::inspector {
namespace {

namespace Facts = ProjectSettingsFacts;
using Phase = EditorState::ProjectLoadPhase;

// An error wins over loading, and loading wins over ready. The phase matters only while loading
// without an error: Phase::finalizing gives "Finalizing" when loading is true, but the ready text
// when it is false.
TEST(ProjectSettingsFactsTest, StatusFollowsErrorThenLoadingThenReady) {
  struct Case {
    std::optional<QString> error;
    bool loading;
    Phase phase;
    QString value;
    QString detail;
    QString symbol;
  };
  const Case cases[] = {
      {QStringLiteral("Damaged file"), true, Phase::readingFile, "Load issue", "Damaged file",
       "exclamationmark.triangle"},
      {QStringLiteral("Damaged file"), false, Phase::finalizing, "Load issue", "Damaged file",
       "exclamationmark.triangle"},
      {std::nullopt, true, Phase::preparing, "Opening", "Preparing workspace", "clock"},
      {std::nullopt, true, Phase::readingFile, "Opening", "Reading project file", "clock"},
      {std::nullopt, true, Phase::restoringState, "Opening", "Restoring canvas and timeline", "clock"},
      {std::nullopt, true, Phase::finalizing, "Opening", "Finalizing", "clock"},
      {std::nullopt, false, Phase::finalizing, "Ready", "Local editor features available", "checkmark.circle"},
  };
  // The detail is added to the message for the value because several rows share "Opening" or "Load
  // issue" and could not be told apart otherwise.
  for (const Case& c : cases) {
    const Facts::StatusFacts status = Facts::loadStatus(c.error, c.loading, c.phase);
    EXPECT_EQ(status.value, c.value) << c.detail.toStdString();
    EXPECT_EQ(status.detail, c.detail);
    EXPECT_EQ(status.systemImage, c.symbol);
  }
}

TEST(ProjectSettingsFactsTest, RevisionAndSchemaTexts) {
  // The revision text is the first block of the UUID, its first eight hex digits, in upper case.
  EXPECT_EQ(Facts::revisionText(QUuid::fromString(QStringLiteral("a1b2c3d4-0000-4000-8000-00000000abcd"))), "A1B2C3D4");
  EXPECT_EQ(Facts::schemaText(3), "Schema v3");
  EXPECT_EQ(Facts::schemaText(12), "Schema v12");
}

TEST(ProjectSettingsFactsTest, ToneNamesAndColours) {
  EXPECT_EQ(Facts::toneAppearance(Project::ProjectTone::grove).name, "Grove");
  EXPECT_EQ(Facts::toneAppearance(Project::ProjectTone::amber).color, Palette::srgb(0.831, 0.529, 0.227));
  EXPECT_EQ(Facts::toneAppearance(Project::ProjectTone::vorn).name, "Vorn");
}

// The three columns come from separate functions and may disagree. The aspect label names a
// preset, the tier follows the nearest resolution, and the output text reduces the actual numbers:
// 3440 and 1440 share the factor 80, which gives 43:18, while the preset shown is 21:9.
TEST(ProjectSettingsFactsTest, SizesMapToAspectTierAndOrientation) {
  struct Case {
    qint64 width, height;
    QString aspect, tier, output;
  };
  // The tier goes by the shorter side, so 1080 x 1350 and 1920 x 1080 are both 1080p, and 1440 x
  // 2560 is 2K like its landscape twin.
  const Case cases[] = {
      {1920, 1080, "16:9", "1080p", "16:9 Landscape"},
      {1080, 1920, "9:16", "1080p", "9:16 Portrait"},
      {1080, 1080, "1:1", "1080p", "1:1 Square"},
      {2560, 1440, "16:9", "2K", "16:9 Landscape"},
      {1440, 2560, "9:16", "2K", "9:16 Portrait"},
      // Not in the known sizes: 16:9, landscape because it is not narrower than high.
      {1000, 1000, "16:9", "1080p", "1:1 Square"},
      {1080, 1350, "4:5", "1080p", "4:5 Portrait"},
      {3440, 1440, "21:9", "2K", "43:18 Landscape"},
      {640, 360, "16:9", "360p", "16:9 Landscape"},
  };
  for (const Case& c : cases) {
    // Used as the failure message, so a failing row is known by its size.
    const QString name = QStringLiteral("%1x%2").arg(c.width).arg(c.height);
    EXPECT_EQ(Facts::optionLabel(Facts::presetOf(Facts::aspectChoiceFor(c.width, c.height))), c.aspect)
        << name.toStdString();
    EXPECT_EQ(Facts::segmentLabel(nearestResolutionTier(c.width, c.height)), c.tier) << name.toStdString();
    EXPECT_EQ(Facts::ratioAndOrientation(c.width, c.height), c.output) << name.toStdString();
  }
  // The separator is the multiplication sign with a space on each side, not the letter x.
  EXPECT_EQ(Facts::sizeText(1920, 1080), QStringLiteral("1920 \u00D7 1080"));
}

// Choosing an aspect keeps the shorter side, and choosing a tier keeps the shape. From 1920 x
// 1080, the classic 4:3 preset keeps 1080 and gives 1080 * 4 / 3 = 1440 for the width. From 1080 x
// 1350, the 1440 tier scales both sides by 4 / 3 and gives 1440 x 1800.
TEST(ProjectSettingsFactsTest, ChoicesKeepTheOtherAxis) {
  // Each row sets exactly one of preset and tier. The loop reads tier without a check when preset
  // is empty, so a row with neither would be undefined behaviour.
  struct Case {
    ProjectResolution current;
    std::optional<AspectRatioPreset> preset;
    std::optional<ResolutionTier> tier;
    ProjectResolution expected;
  };
  const Case cases[] = {
      {{1920, 1080}, AspectRatioPreset::classic, std::nullopt, {1440, 1080}},
      {{1920, 1080}, AspectRatioPreset::portrait, std::nullopt, {1080, 1920}},
      {{3840, 2160}, AspectRatioPreset::square, std::nullopt, {2160, 2160}},
      {{1080, 1350}, std::nullopt, ResolutionTier::p1440, {1440, 1800}},
      {{1920, 1080}, std::nullopt, ResolutionTier::p720, {1280, 720}},
      {{1080, 1920}, std::nullopt, ResolutionTier::p2160, {2160, 3840}},
  };
  for (const Case& c : cases) {
    const ProjectResolution size =
        c.preset ? Facts::sizeForAspect(*c.preset, c.current) : Facts::sizeForTier(*c.tier, c.current);
    EXPECT_EQ(size, c.expected) << size.width << "x" << size.height;
  }
}

TEST(ProjectSettingsFactsTest, PresetsRoundTripThroughFamilyAndOrientation) {
  // Going to a choice and back must return the same preset, which also means that no two presets
  // in the list may share a choice.
  for (AspectRatioPreset preset : kAllAspectRatioPresets) {
    EXPECT_EQ(Facts::presetOf(Facts::choiceOf(preset)), preset) << Facts::optionLabel(preset).toStdString();
  }
  // Families without an orientation ignore the flag.
  EXPECT_EQ(Facts::presetOf({RatioFamily::square, false}), AspectRatioPreset::square);
  EXPECT_EQ(Facts::presetOf({RatioFamily::cinematic, false}), AspectRatioPreset::cinematic);
}

// ---- AI context ----------------------------------------------------------------------------------------------------

class ProjectSettingsAIContextTest : public ::testing::Test {
 protected:
  // A moment on one fixed day in UTC, so cards are ordered by the hour alone and the machine's
  // time zone plays no part. The hour must be from 0 to 23.
  static QDateTime at(int hour) { return QDateTime(QDate(2025, 4, 2), QTime(hour, 0), QTimeZone::utc()); }

  // Builds a card with a fresh ID. Empty dates and an omitted phase stay unset, which lets a test
  // choose exactly which traces of generation a card carries.
  static CanvasCard card(CardKind kind, const QString& label, std::optional<QDateTime> created,
                         std::optional<QDateTime> finished,
                         std::optional<CanvasCardMetadata::GenerationPhase> phase = std::nullopt) {
    CanvasCard made;
    made.id = QUuid::createUuid();
    made.kind = kind;
    made.label = label;
    made.metadata.generationCreatedAt = std::move(created);
    made.metadata.generationFinishedAt = std::move(finished);
    made.metadata.generationPhase = std::move(phase);
    return made;
  }

  // The lookup puts "Model " before the ID, so an expected text shows whether the name went
  // through the lookup or the raw ID was used.
  Facts::AIContextFacts facts(const QList<CanvasCard>& cards) const {
    return Facts::aiContext(
        cards, [](const QString& model) { return QStringLiteral("Model ") + model; }, QLocale::c());
  }
  // Formats expected dates with the function under test, so these tests check which date is
  // picked, not how it is written.
  static QString dated(const QDateTime& when) { return Facts::dateTimeText(when, QLocale::c()); }
};

// A card without dates, phase or pending request does not count as generated, so it gives the same
// texts as an empty canvas. The summary is then a bare "0", without "total".
TEST_F(ProjectSettingsAIContextTest, EmptyCanvasAndPlainCardsShowNothing) {
  for (const QList<CanvasCard>& cards :
       {QList<CanvasCard>{}, QList<CanvasCard>{card(CardKind::image, "Plain", {}, {})}}) {
    const Facts::AIContextFacts shown = facts(cards);
    EXPECT_EQ(shown.countSummary, "0");
    EXPECT_EQ(shown.outputTitle, "None");
    EXPECT_EQ(shown.outputDetail, "No generated canvas cards found");
  }
}

TEST_F(ProjectSettingsAIContextTest, CountsOnlyPhasesThatOccur) {
  CanvasCard pending = card(CardKind::video, "Pending", {}, {});
  // A pending request alone, even a default one, makes the card count as generated.
  pending.metadata.pendingRequest = GenerationRequest{};
  const QList<CanvasCard> three = {
      card(CardKind::image, "Done", at(9), at(10), CanvasCardMetadata::GenerationPhase::complete()),
      card(CardKind::image, "Running", at(9), {}, CanvasCardMetadata::GenerationPhase::generating(0.4)),
      pending,
  };
  // The pending card has no phase, so it adds to the total but to no other part: 3 total against 1
  // done and 1 running. The failed part is left out while its count is zero.
  EXPECT_EQ(facts(three).countSummary, QStringLiteral("3 total \u00B7 1 done \u00B7 1 running"));
  QList<CanvasCard> withFailure = three;
  withFailure.append(card(CardKind::music, "Broken", {}, {}, CanvasCardMetadata::GenerationPhase::failed("No")));
  EXPECT_EQ(facts(withFailure).countSummary, QStringLiteral("4 total \u00B7 1 done \u00B7 1 running \u00B7 1 failed"));
}

// A card's activity date is its finish date, else its creation date, else a date in the distant
// past. The latest one wins.
TEST_F(ProjectSettingsAIContextTest, RecentOutputByActivityDateWithCanvasOrderBreakingTies) {
  struct Case {
    const char* name;
    QList<CanvasCard> cards;
    QString title;
    QString detail;
  };
  // The date expected for a card with neither date. It lies so far back that a card with an
  // ordinary date sorts after it.
  const QDateTime distantPast(QDate(-4713, 1, 2), QTime(0, 0), QTimeZone::utc());
  // In the first row creation dates alone would pick "Later start", 10 against 9; the finish at 11
  // turns it round. In the second, a creation date ties with a finish date, so the card's position
  // decides. The undated cards carry a complete phase because without it they would not count as
  // generated.
  const Case cases[] = {
      {"the finish date counts before the creation date",
       {card(CardKind::image, "Later start", at(10), {}), card(CardKind::video, "Finished", at(9), at(11))},
       QStringLiteral("Video \u00B7 Finished"),
       dated(at(11))},
      {"equal dates keep the earlier card",
       {card(CardKind::image, "First", at(10), {}), card(CardKind::image, "Second", {}, at(10))},
       QStringLiteral("Image \u00B7 First"),
       dated(at(10))},
      {"a dated card beats one without dates",
       {card(CardKind::text, "Undated", {}, {}, CanvasCardMetadata::GenerationPhase::complete()),
        card(CardKind::audio, "Dated", at(8), {})},
       QStringLiteral("Audio \u00B7 Dated"),
       dated(at(8))},
      {"an undated card alone shows the distant past",
       {card(CardKind::stickyNote, "Idea", {}, {}, CanvasCardMetadata::GenerationPhase::complete())},
       QStringLiteral("Note \u00B7 Idea"),
       dated(distantPast)},
      {"an empty label repeats the kind",
       {card(CardKind::image, QString(), at(9), {})},
       QStringLiteral("Image \u00B7 Image"),
       dated(at(9))},
  };
  for (const Case& c : cases) {
    const Facts::AIContextFacts shown = facts(c.cards);
    EXPECT_EQ(shown.outputTitle, c.title) << c.name;
    EXPECT_EQ(shown.outputDetail, c.detail) << c.name;
  }
}

TEST_F(ProjectSettingsAIContextTest, PendingRequestNamesTheModelBeforeTheDate) {
  CanvasCard pending = card(CardKind::image, "Sky", at(9), {});
  GenerationRequest request;
  request.model = QStringLiteral("studio/flux");
  pending.metadata.pendingRequest = request;
  // The detail joins the looked-up model name and the activity date, here the creation date as the
  // card has not finished.
  EXPECT_EQ(facts({pending}).outputDetail, QStringLiteral("Model studio/flux \u00B7 ") + dated(at(9)));
}

}  // namespace
}  // namespace vorn::inspector
