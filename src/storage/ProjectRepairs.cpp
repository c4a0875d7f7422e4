/*
 * Brings a decoded project into the form the rest of the program expects, by recomputing card
 * sizes and replacing retired modifiers. Both passes edit the given project in place and can be
 * repeated without further change.
 */
#include "storage/ProjectRepairs.h"

#include <QHash>

namespace vorn {

namespace {

// A parameter's number when it is stored as a double; anything else (an int included) counts 0.
double numberOf(const ModifierParameterBag& bag, const QString& name) {
  const std::optional<ModifierValue> value = bag.value(name);
  return value ? value->doubleValue().value_or(0.0) : 0.0;
}

}  // namespace

void resetCardWorldSizes(Project& project) {
  // First asset wins when ids repeat, as everywhere else an asset is looked up by id.
  QHash<QUuid, const Asset*> assets;
  // The map holds pointers into `project.assets`, so that list must not be changed until the cards
  // are done.
  for (const Asset& asset : project.assets) {
    if (!assets.contains(asset.id)) assets.insert(asset.id, &asset);
  }
  for (CanvasCard& card : project.canvas.cards) {
    std::optional<WorldSize> mediaSize;
    const Asset* asset = assets.value(card.assetID, nullptr);
    // Both dimensions are needed: a 1920 by 1080 asset passes that size on, while a card with no
    // matching asset, or one lacking a width or height, gets the default for its kind alone.
    if (asset && asset->width && asset->height) {
      mediaSize = WorldSize{static_cast<double>(*asset->width), static_cast<double>(*asset->height)};
    }
    card.worldSize = CanvasCard::defaultWorldSize(card.kind, mediaSize);
  }
}

void migrateLegacyModifiers(Project& project) {
  const auto migrateAll = [](QList<Modifier>& modifiers) {
    for (Modifier& modifier : modifiers) modifier = migratingLegacyKind(modifier);
  };
  for (Track& track : project.timeline.tracks) {
    for (Clip& clip : track.clips) migrateAll(clip.modifiers);
  }
  for (CanvasCard& card : project.canvas.cards) migrateAll(card.modifiers);
}

Modifier migratingLegacyKind(const Modifier& modifier) {
  if (modifier.kindID != QLatin1String("image.hsl")) return modifier;
  const ModifierParameterBag& old = modifier.parameters;
  Modifier migrated;
  migrated.id = modifier.id;
  migrated.isEnabled = modifier.isEnabled;
  migrated.kindID = QStringLiteral("image.brightnessContrast");
  const std::pair<const char*, double> values[] = {
      {"brightness", numberOf(old, QStringLiteral("lightness")) * 0.5},
      {"contrast", 1.0},
      {"saturation", numberOf(old, QStringLiteral("saturation"))},
      {"hue", numberOf(old, QStringLiteral("hue"))},
      {"temperature", 0.0},
      {"tint", 0.0},
      {"shadows", 0.0},
      {"midtones", 0.0},
      {"highlights", 0.0},
  };
  for (const auto& [name, value] : values) {
    migrated.parameters.setValue(QString::fromLatin1(name), ModifierValue::makeDouble(value));
  }
  return migrated;
}

}  // namespace vorn
