/*
 * Pins down the registry's contents and the order in which it lists kinds to each inspector. The
 * registry is static state shared by all tests in the process, so the tests that need the
 * built-ins register them first instead of relying on an earlier test. Lists are turned into one
 * joined string of display names, so a single comparison covers both membership and order.
 */
#include "modifiers/ModifierRegistry.h"

#include <QStringList>

#include <algorithm>

#include <gtest/gtest.h>

namespace vorn {
namespace {

QStringList names(const ModifierRegistry::DescriptorList& list) {
  QStringList result;
  for (const ModifierDescriptor* descriptor : list) result.append(descriptor->displayName());
  return result;
}

TEST(ModifierRegistry, LookupsFailUntilTheBuiltInsAreRegistered) {
  // Earlier tests may have filled the registry; without this the null lookup below would depend on
  // test order.
  ModifierRegistry::clearForTesting();
  EXPECT_EQ(ModifierRegistry::descriptor(QStringLiteral("audio.eq")), nullptr);
  EXPECT_TRUE(ModifierRegistry::kindIDs().isEmpty());
  ModifierRegistry::registerBuiltIns();
  // Registering twice must not add duplicates: the count stays at 21.
  ModifierRegistry::registerBuiltIns();
  EXPECT_EQ(ModifierRegistry::count(), 21);
  QStringList ids = ModifierRegistry::kindIDs();
  // Both id lists are sorted because only their contents have to agree, not their order.
  std::sort(ids.begin(), ids.end());
  QStringList builtIns;
  for (const ModifierDescriptor* descriptor : ModifierRegistry::builtInKinds()) builtIns.append(descriptor->kindID());
  std::sort(builtIns.begin(), builtIns.end());
  EXPECT_EQ(ids, builtIns);
  // Stops the test here on a failed lookup, since the next line dereferences the result.
  ASSERT_NE(ModifierRegistry::descriptor(QStringLiteral("audio.eq")), nullptr);
  EXPECT_EQ(ModifierRegistry::descriptor(QStringLiteral("audio.eq"))->displayName(), QStringLiteral("Equalizer"));
  EXPECT_EQ(ModifierRegistry::descriptor(QStringLiteral("audio.nothing")), nullptr);
}

TEST(ModifierRegistry, FlatListsPerSubjectFollowCategoryThenName) {
  ModifierRegistry::registerBuiltIns();
  // In the video row the audio kinds come first, then color, filter and transform, with names
  // alphabetical within each category. That differs from the grouped list, which starts with
  // color. A renamed kind can therefore move within its row.
  const QList<std::pair<InspectorKind, QString>> cases = {
      {InspectorKind::video,
       "Environment,Equalizer,Gain,Volume,Adjust,Curves,LUT,Blur,Chroma key,Fade In / Out,Film Grain,Frame Rate,"
       "Handheld,Opacity,Speed,Crop & Rotate,Fit,Transform"},
      {InspectorKind::image, "Adjust,Curves,Blur,Chroma key,Film Grain,Crop & Rotate,Fit,Transform"},
      {InspectorKind::audio, "Audio Speed,Environment,Equalizer,Gain,Volume,Fade In / Out"},
      {InspectorKind::music, "Audio Speed,Environment,Equalizer,Gain,Volume"},
      {InspectorKind::text, "Fade In / Out,Text Style"},
      {InspectorKind::stickyNote, "Text Style"},
      {InspectorKind::caption, "Caption Style,Transform"},
      {InspectorKind::adjustment,
       "Environment,Equalizer,Gain,Adjust,Curves,LUT,Blur,Chroma key,Fade In / Out,Film Grain,Frame Rate,Handheld,"
       "Opacity,Speed,Crop & Rotate,Transform"},
      {InspectorKind::audioAdjustment, "Environment,Equalizer,Gain"},
      {InspectorKind::generic, ""},
  };
  for (const auto& [kind, expected] : cases)
    EXPECT_EQ(names(ModifierRegistry::descriptors(kind)).join(','), expected) << toString(kind).toStdString();
}

TEST(ModifierRegistry, CanvasSurfaceHidesTimelineOnlyKinds) {
  ModifierRegistry::registerBuiltIns();
  // Volume and Fade In / Out drop out on the canvas. The timeline list equals the one that the
  // call without a surface gives for audio above.
  EXPECT_EQ(names(ModifierRegistry::descriptors(InspectorKind::audio, ModifierSurface::canvas)).join(','),
            QStringLiteral("Audio Speed,Environment,Equalizer,Gain"));
  EXPECT_EQ(names(ModifierRegistry::descriptors(InspectorKind::audio, ModifierSurface::timeline)).join(','),
            QStringLiteral("Audio Speed,Environment,Equalizer,Gain,Volume,Fade In / Out"));
}

TEST(ModifierRegistry, GroupedListFollowsCategoryDeclarationOrder) {
  ModifierRegistry::registerBuiltIns();
  QStringList groups;
  for (const auto& [category, members] : ModifierRegistry::groupedDescriptors(InspectorKind::video))
    groups.append(toString(category) + QLatin1Char(':') + names(members).join(','));
  // Here audio comes third, after color and filter, although the flat list puts it first. Names
  // inside a group keep the alphabetical order.
  EXPECT_EQ(groups.join('|'),
            QStringLiteral("color:Adjust,Curves,LUT|filter:Blur,Chroma key,Fade In / Out,Film Grain,Frame Rate,"
                           "Handheld,Opacity,Speed|audio:Environment,Equalizer,Gain,Volume|transform:Crop & Rotate,"
                           "Fit,Transform"));
  // A subject without kinds yields no groups at all, rather than categories with empty member
  // lists.
  EXPECT_TRUE(ModifierRegistry::groupedDescriptors(InspectorKind::generic).isEmpty());
}

TEST(ModifierCategory, OnlyExactStoredTextsAreCategories) {
  EXPECT_EQ(modifierCategoryFromString(u"color"), ModifierCategory::color);
  // The match is case-sensitive, so a stored "Color" is rejected instead of being mapped to color.
  EXPECT_EQ(modifierCategoryFromString(u"Color"), std::nullopt);
  EXPECT_EQ(modifierCategoryFromString(u""), std::nullopt);
  EXPECT_EQ(title(ModifierCategory::generation), QStringLiteral("Generation"));
}

}  // namespace
}  // namespace vorn
