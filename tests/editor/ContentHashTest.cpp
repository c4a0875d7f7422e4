/*
 * Pins down which card changes make two ContentHash values differ and which leave them equal. Each
 * case edits a copy of one base card and compares its hash with the original's, through both
 * operator== and qHash. Equal values must also give equal qHash results, or lookups in a hashed
 * container would miss them.
 */
#include "editor/ContentHash.h"

#include "CanvasTestCards.h"

#include <gtest/gtest.h>

#include <functional>

namespace vorn {
namespace {

using canvastest::makeCard;

// Every call makes a new random id, so two calls with the same arguments give modifiers that
// differ in id.
Modifier modifier(const QString& kind, std::initializer_list<std::pair<QString, double>> values) {
  Modifier m;
  m.id = QUuid::createUuid();
  m.kindID = kind;
  for (const auto& [name, value] : values) m.parameters.setValue(name, ModifierValue::makeDouble(value));
  return m;
}

TEST(ContentHashTest, PlaceSizeAndTagsDoNotCountWhatTheCardShowsDoes) {
  CanvasCard base = makeCard(0, 0, 100, 80, CardKind::stickyNote);
  // Two different modifiers are needed here: one case disables the first, another swaps the pair
  // to show that order counts.
  base.modifiers = {modifier(QStringLiteral("video.blur"), {{QStringLiteral("radius"), 4}}),
                    modifier(QStringLiteral("video.grain"), {{QStringLiteral("amount"), 1}})};
  const ContentHash original(base);
  using Change = std::function<void(CanvasCard&)>;
  // The flag says whether the changed card must still compare equal to the original.
  const std::pair<Change, bool> cases[] = {
      {[](CanvasCard& c) {
         c.worldPosition = WorldPoint{500, 500};
       },
       true},
      {[](CanvasCard& c) {
         c.worldSize = WorldSize{10, 10};
       },
       true},
      {[](CanvasCard& c) { c.tagIDs = {QUuid::createUuid()}; }, true},
      {[](CanvasCard& c) { c.metadata.stickyNoteFontStyle = CanvasCardMetadata::StickyNoteFontStyle::normal; }, true},
      {[](CanvasCard& c) { c.label = QStringLiteral("Renamed"); }, false},
      {[](CanvasCard& c) { c.metadata.scriptText = QStringLiteral("Hi"); }, false},
      {[](CanvasCard& c) { c.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::generating(0.1); }, false},
      {[](CanvasCard& c) { c.metadata.estimatedGenerationCredits = 3; }, false},
      {[](CanvasCard& c) { c.modifiers[0].isEnabled = false; }, false},
      {[](CanvasCard& c) { std::swap(c.modifiers[0], c.modifiers[1]); }, false},
      {[](CanvasCard& c) { c.metadata.stickyNoteFontSize = 18; }, false},
      {[](CanvasCard& c) { c.kind = CardKind::text; }, false},
  };
  for (const auto& [change, same] : cases) {
    CanvasCard changed = base;
    change(changed);
    const ContentHash other(changed);
    EXPECT_EQ(other == original, same);
    // qHash is compared only for equal values, since different ones may collide by chance.
    if (same) {
      EXPECT_EQ(qHash(other), qHash(original));
    }
  }
}

TEST(ContentHashTest, ParameterInsertionOrderDoesNotMatter) {
  CanvasCard a = makeCard(0, 0);
  a.modifiers = {modifier(QStringLiteral("video.color"), {{QStringLiteral("x"), 1}, {QStringLiteral("y"), 2}})};
  // Copying the card keeps its id and the modifier's id, leaving the order of insertion as the one
  // difference: x then y in the first card, y then x in this one.
  CanvasCard b = a;
  b.modifiers[0].parameters = ModifierParameterBag{};
  b.modifiers[0].parameters.setValue(QStringLiteral("y"), ModifierValue::makeDouble(2));
  b.modifiers[0].parameters.setValue(QStringLiteral("x"), ModifierValue::makeDouble(1));
  EXPECT_TRUE(ContentHash(a) == ContentHash(b));
  EXPECT_EQ(qHash(ContentHash(a)), qHash(ContentHash(b)));
  // Zeros of either sign count alike.
  CanvasCard z = a;
  z.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::generating(0.0);
  CanvasCard nz = a;
  // 0.0 == -0.0 holds although their bits differ, so hashing the raw bits would give equal phases
  // different hashes.
  nz.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::generating(-0.0);
  EXPECT_EQ(qHash(ContentHash(z)), qHash(ContentHash(nz)));
}

}  // namespace
}  // namespace vorn
