/*
 * Checks the repairs made to a project's older data: card sizes worked out anew and image.hsl
 * modifiers turned into image.brightnessContrast ones. The first two tests call the repair
 * functions directly on projects built in memory. The last one goes through a project.json on
 * disk, where reading applies the same repairs, and shows that a repaired project, written and
 * read again, no longer changes.
 */
#include "storage/ProjectRepairs.h"

#include "ProjectFixtures.h"
#include "StorageTestSupport.h"
#include "model/JsonCoding.h"
#include "storage/ProjectDocumentIO.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

CanvasCard cardFor(CardKind kind, const QUuid& assetID) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = kind;
  card.assetID = assetID;
  // Matches none of the expected sizes, so a card the repair skipped shows up as a failure.
  card.worldSize = {12, 34};
  return card;
}

// Text, sticky note, audio and music cards have fixed sizes, whatever asset they name. For video
// and image cards the height less 48 gives the media's shape: 1920x1080 yields 533.33 by 348 - 48
// = 300, which is 16:9, and 1080x1920 yields 258.75 by 460, which is 9:16. With a dimension
// missing, or no such asset in the project, the shape falls back to a square of 400.
TEST(ProjectRepairsTest, CardSizesFollowKindAndMedia) {
  Project project = test::sampleProject();
  Asset landscape = test::assetAt(1, std::nullopt);
  landscape.width = 1920;
  landscape.height = 1080;
  Asset portrait = test::assetAt(2, std::nullopt);
  portrait.width = 1080;
  portrait.height = 1920;
  Asset noHeight = test::assetAt(3, std::nullopt);
  noHeight.width = 640;
  project.assets = {landscape, portrait, noHeight};
  struct Case {
    CardKind kind;
    QUuid asset;
    double width;
    double height;
  };
  const Case cases[] = {
      {CardKind::text, QUuid::createUuid(), 440, 450},       {CardKind::stickyNote, QUuid::createUuid(), 306, 268},
      {CardKind::audio, landscape.id, 440, 142},             {CardKind::music, QUuid::createUuid(), 440, 142},
      {CardKind::video, landscape.id, 1600.0 / 3.0, 348},    {CardKind::video, portrait.id, 258.75, 508},
      {CardKind::image, noHeight.id, 400, 448},              {CardKind::video, QUuid::createUuid(), 400, 448},
  };
  for (const Case& c : cases) project.canvas.cards.append(cardFor(c.kind, c.asset));
  resetCardWorldSizes(project);
  // Cards were appended in the order of the cases, so one index serves both.
  for (qsizetype i = 0; i < project.canvas.cards.size(); ++i) {
    EXPECT_NEAR(project.canvas.cards[i].worldSize.width, cases[i].width, 1e-9) << i;
    EXPECT_NEAR(project.canvas.cards[i].worldSize.height, cases[i].height, 1e-9) << i;
  }
}

Modifier modifier(const QString& kind, std::initializer_list<std::pair<QString, ModifierValue>> values) {
  Modifier m;
  m.id = QUuid::createUuid();
  m.kindID = kind;
  // Switched off, so the migration test can see that the flag is carried over.
  m.isEnabled = false;
  for (const auto& [name, value] : values) m.parameters.setValue(name, value);
  return m;
}

TEST(ProjectRepairsTest, HslModifiersBecomeBrightnessContrastInPlace) {
  const Modifier hsl = modifier(QStringLiteral("image.hsl"), {{QStringLiteral("lightness"), ModifierValue::makeDouble(0.4)},
                                                              {QStringLiteral("saturation"), ModifierValue::makeDouble(1.2)},
                                                              {QStringLiteral("hue"), ModifierValue::makeDouble(10)}});
  // Lightness is halved into brightness (0.4 gives 0.2), while saturation and hue pass through
  // unchanged. Halving a double is exact, so the values can be compared with plain equality.
  const Modifier migrated = migratingLegacyKind(hsl);
  EXPECT_EQ(migrated.id, hsl.id);
  EXPECT_FALSE(migrated.isEnabled);
  EXPECT_EQ(migrated.kindID, QStringLiteral("image.brightnessContrast"));
  const std::pair<const char*, double> expected[] = {{"brightness", 0.2}, {"contrast", 1},   {"saturation", 1.2},
                                                     {"hue", 10},         {"temperature", 0}, {"tint", 0},
                                                     {"shadows", 0},      {"midtones", 0},    {"highlights", 0}};
  // Exactly the nine expected names: the old lightness entry must not linger beside them.
  EXPECT_EQ(migrated.parameters.values.size(), 9);
  for (const auto& [name, value] : expected) {
    EXPECT_EQ(migrated.parameters.value(QString::fromLatin1(name)), ModifierValue::makeDouble(value)) << name;
  }
  // An int lightness counts 0, an empty bag gives zeros.
  const Modifier intLightness =
      migratingLegacyKind(modifier(QStringLiteral("image.hsl"), {{QStringLiteral("lightness"), ModifierValue::makeInt(1)}}));
  EXPECT_EQ(intLightness.parameters.value(QStringLiteral("brightness")), ModifierValue::makeDouble(0));

  // Inside a project: the neighbours stay untouched and in place.
  Project project = test::sampleProject();
  const Modifier before = modifier(QStringLiteral("video.opacity"), {});
  const Modifier after = modifier(QStringLiteral("audio.volume"), {});
  Clip clip;
  clip.id = QUuid::createUuid();
  clip.modifiers = {before, hsl, after};
  Track track;
  track.id = QUuid::createUuid();
  track.clips = {clip};
  project.timeline.tracks = {track};
  CanvasCard card = cardFor(CardKind::image, QUuid::createUuid());
  card.modifiers = {hsl};
  project.canvas.cards = {card};
  // Both places that hold modifiers are covered, the clips on the timeline and the cards on the
  // canvas.
  migrateLegacyModifiers(project);
  const QList<Modifier>& clipModifiers = project.timeline.tracks[0].clips[0].modifiers;
  ASSERT_EQ(clipModifiers.size(), 3);
  EXPECT_EQ(clipModifiers[0], before);
  EXPECT_EQ(clipModifiers[1], migrated);
  EXPECT_EQ(clipModifiers[2], after);
  EXPECT_EQ(project.canvas.cards[0].modifiers[0], migrated);
}

TEST(ProjectRepairsTest, ReadingTwiceGivesEqualProjects) {
  test::TempDir dir;
  Project project = test::sampleProject();
  CanvasCard card = cardFor(CardKind::text, QUuid::createUuid());
  card.modifiers = {modifier(QStringLiteral("image.hsl"), {})};
  project.canvas.cards = {card};
  // Encoded straight to JSON rather than through ProjectDocumentIO::write, so the file holds the
  // 12x34 card and the old modifier kind for the read to repair.
  dir.write(QStringLiteral("R.vornproj/project.json"), jsonText(encodeJson(project)));
  const Project first = ProjectDocumentIO::readProject(dir.path(QStringLiteral("R.vornproj")));
  EXPECT_EQ(first.canvas.cards[0].worldSize.width, 440);
  EXPECT_EQ(first.canvas.cards[0].modifiers[0].kindID, QStringLiteral("image.brightnessContrast"));
  ProjectDocumentIO::write(first, dir.path(QStringLiteral("R.vornproj")));
  // The repairs must settle after one pass; if they did not, a project would differ from itself at
  // each opening.
  EXPECT_EQ(ProjectDocumentIO::readProject(dir.path(QStringLiteral("R.vornproj"))), first);
}

}  // namespace
}  // namespace vorn
