/*
 * Checks that a registry finds tags by name or id, and that a new tag gets the colour used least
 * so far. Ties between colours are broken at random, so the palette tests use seeded generators
 * and mostly set up a single winner.
 */
#include "model/TagPalette.h"
#include "model/TagRegistry.h"

#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

namespace vorn {
namespace {

Tag makeTag(const QString& name, const QString& color) { return {QUuid::createUuid(), name, color}; }

// A match returns the stored tag and leaves the registry alone; without one the new tag is
// appended under its trimmed name.
TEST(TagRegistryTest, FindsByTrimmedCaseInsensitiveNameOrAppendsANewTag) {
  TagRegistry registry;
  registry.tags = {makeTag("Interview", "#E07A7A")};
  const TagRegistry before = registry;

  EXPECT_EQ(registry.findOrCreateTag("  interview \n"), before.tags.front());
  EXPECT_EQ(registry, before);

  const Tag made = registry.findOrCreateTag(" Interviews ");
  EXPECT_EQ(made.name, "Interviews");
  ASSERT_EQ(registry.tags.size(), 2);
  EXPECT_EQ(registry.tags.back(), made);
}

// Only the name searched for is trimmed: "broll" does not equal the stored "broll ", so a second
// tag is made.
TEST(TagRegistryTest, StoredNamesAreComparedUntrimmed) {
  TagRegistry registry;
  registry.tags = {makeTag("broll ", "#E07A7A")};
  registry.findOrCreateTag("broll");
  EXPECT_EQ(registry.tags.size(), 2);
}

// A known id that is asked for twice is returned twice.
TEST(TagRegistryTest, ResolvesIdsInOrderSkippingUnknownOnes) {
  TagRegistry registry;
  registry.tags = {makeTag("a", "#E07A7A"), makeTag("b", "#E0A060")};
  const QUuid a = registry.tags[0].id;
  const QList<Tag> resolved = registry.tagsWithIDs({a, QUuid::createUuid(), a});
  ASSERT_EQ(resolved.size(), 2);
  EXPECT_EQ(resolved[0], registry.tags[0]);
  EXPECT_EQ(resolved[1], registry.tags[0]);
  EXPECT_TRUE(registry.tagsWithIDs({}).isEmpty());
}

// Eleven of the twelve colours are used once, which leaves one at zero; without a tie the
// generator cannot change the answer.
TEST(TagPaletteTest, NewTagTakesTheLeastUsedColour) {
  QList<Tag> tags;
  for (int i = 0; i < 11; ++i) tags.append(makeTag(QString::number(i), TagPalette::colors().at(i)));
  QRandomGenerator random(7);
  for (int round = 0; round < 20; ++round) EXPECT_EQ(TagPalette::nextColorHex(tags, &random), "#A89078");

  // A colour outside the palette is a candidate of its own; unused palette colours still win over it.
  tags.append(makeTag("x", "#000000"));
  EXPECT_EQ(TagPalette::nextColorHex(tags, &random), "#A89078");
}

// 400 draws over twelve colours are very unlikely to miss one, and the fixed seed makes the run
// repeatable.
TEST(TagPaletteTest, EmptyRegistryCanGetAnyOfTheTwelveColours) {
  QRandomGenerator random(42);
  QSet<QString> seen;
  for (int i = 0; i < 400; ++i) seen.insert(TagPalette::nextColorHex({}, &random));
  EXPECT_EQ(seen.size(), 12);
  for (const QString& color : seen) EXPECT_TRUE(TagPalette::colors().contains(color));

  TagRegistry registry;
  const Tag made = registry.findOrCreateTag("first", &random);
  EXPECT_TRUE(TagPalette::colors().contains(made.colorHex));
}

// Each palette colour is used twice and #123456 once, so the lowest count belongs to the foreign
// colour.
TEST(TagPaletteTest, ForeignColourCompetesWhenEveryPaletteColourIsUsed) {
  QList<Tag> tags;
  for (const QString& color : TagPalette::colors()) {
    tags.append(makeTag(color, color));
    tags.append(makeTag(color, color));
  }
  tags.append(makeTag("odd", "#123456"));
  QRandomGenerator random(1);
  EXPECT_EQ(TagPalette::nextColorHex(tags, &random), "#123456");
}

}  // namespace
}  // namespace vorn
