/*
 * Keeps one table from kind identifier to descriptor and answers which kinds an inspector may
 * offer. registerBuiltIns() fills the table from the fixed built-in list, and until then lookups
 * and lists come back empty. The list queries filter the table through applies() and order it with
 * sortsBefore(); the surface and category variants start from that sorted result. The table stores
 * plain pointers to shared descriptors and owns none of them.
 */
#include "modifiers/ModifierRegistry.h"

#include "modifiers/audio/AudioEQModifier.h"
#include "modifiers/audio/AudioEnvironmentModifier.h"
#include "modifiers/audio/AudioGainModifier.h"
#include "modifiers/audio/AudioSpeedModifier.h"
#include "modifiers/audio/AudioVolumeModifier.h"
#include "modifiers/clip/ChromaKeyModifier.h"
#include "modifiers/clip/FPSChangeModifier.h"
#include "modifiers/clip/FadeInOutModifier.h"
#include "modifiers/clip/HandheldModifier.h"
#include "modifiers/clip/LUTModifier.h"
#include "modifiers/clip/OpacityModifier.h"
#include "modifiers/clip/SpeedChangeModifier.h"
#include "modifiers/text/CaptionStyleModifier.h"
#include "modifiers/text/TextStyleModifier.h"
#include "modifiers/visual/BlurModifier.h"
#include "modifiers/visual/ColorAdjustModifier.h"
#include "modifiers/visual/CropRotateModifier.h"
#include "modifiers/visual/CurvesModifier.h"
#include "modifiers/visual/FilmGrainModifier.h"
#include "modifiers/visual/SpatialConformModifier.h"
#include "modifiers/visual/TransformModifier.h"
#include "platform/MainThread.h"

#include <algorithm>

namespace vorn {
namespace {

// Created on first use, so it does not depend on the order in which static objects are
// initialized. Registration, lookup and clearing all go through this one reference.
QHash<QString, const ModifierDescriptor*>& table() {
  static QHash<QString, const ModifierDescriptor*> descriptorsByKindID;
  return descriptorsByKindID;
}

}  // namespace

const ModifierRegistry::DescriptorList& ModifierRegistry::builtInKinds() {
  static const DescriptorList kinds = {
      &ColorAdjustModifier::shared(),   &CurvesModifier::shared(),         &BlurModifier::shared(),
      &FilmGrainModifier::shared(),     &CropRotateModifier::shared(),     &LUTModifier::shared(),
      &ChromaKeyModifier::shared(),     &OpacityModifier::shared(),        &FadeInOutModifier::shared(),
      &HandheldModifier::shared(),      &SpeedChangeModifier::shared(),    &FPSChangeModifier::shared(),
      &AudioVolumeModifier::shared(),   &AudioGainModifier::shared(),      &AudioSpeedModifier::shared(),
      &AudioEQModifier::shared(),       &AudioEnvironmentModifier::shared(), &SpatialConformModifier::shared(),
      &TransformModifier::shared(),     &TextStyleModifier::shared(),      &CaptionStyleModifier::shared(),
  };
  return kinds;
}

void ModifierRegistry::registerBuiltIns() {
  assertMainThread();
  // Inserting under an existing identifier replaces its entry, so a repeated call leaves the same
  // table. Two kinds with one identifier would leave only the later one.
  for (const ModifierDescriptor* descriptor : builtInKinds()) table().insert(descriptor->kindID(), descriptor);
}

const ModifierDescriptor* ModifierRegistry::descriptor(const QString& kindID) {
  assertMainThread();
  // Null for an unknown identifier and for every identifier before registration, so callers must
  // check.
  return table().value(kindID, nullptr);
}

QStringList ModifierRegistry::kindIDs() {
  assertMainThread();
  return table().keys();
}

ModifierRegistry::DescriptorList ModifierRegistry::descriptors(InspectorKind kind) {
  assertMainThread();
  DescriptorList result;
  // std::as_const keeps the loop from detaching the implicitly shared hash. Its iteration order is
  // arbitrary, hence the sort below.
  for (const ModifierDescriptor* descriptor : std::as_const(table()))
    if (applies(*descriptor, kind)) result.append(descriptor);
  std::stable_sort(result.begin(), result.end(),
                   [](const ModifierDescriptor* a, const ModifierDescriptor* b) { return sortsBefore(*a, *b); });
  return result;
}

ModifierRegistry::DescriptorList ModifierRegistry::descriptors(InspectorKind kind, ModifierSurface surface) {
  DescriptorList result = descriptors(kind);
  if (surface == ModifierSurface::canvas) {
    // Runs after the kind filter, so it can only remove entries, and the sorted order survives.
    result.removeIf([](const ModifierDescriptor* d) { return timelineOnlyKindIDs().contains(d->kindID()); });
  }
  return result;
}

QList<ModifierRegistry::CategoryGroup> ModifierRegistry::groupedDescriptors(InspectorKind kind) {
  // Members are picked from the sorted list, so each group stays ordered by display name. No
  // surface is considered here, so timeline-only kinds are included.
  const DescriptorList sorted = descriptors(kind);
  QList<CategoryGroup> groups;
  for (ModifierCategory category : allModifierCategories()) {
    DescriptorList members;
    for (const ModifierDescriptor* descriptor : sorted)
      if (descriptor->category() == category) members.append(descriptor);
    if (!members.isEmpty()) groups.append({category, members});
  }
  return groups;
}

bool ModifierRegistry::applies(const ModifierDescriptor& descriptor, InspectorKind kind) {
  assertMainThread();
  // Tested before the supported kinds, so an excluded kind stays out even if it declares
  // adjustment itself.
  if (kind == InspectorKind::adjustment && adjustmentExcludedKindIDs().contains(descriptor.kindID())) return false;
  if (descriptor.supportedKinds().contains(kind)) return true;
  // An adjustment also takes whatever supports video, without each such kind having to declare it.
  if (kind == InspectorKind::adjustment) return descriptor.supportedKinds().contains(InspectorKind::video);
  // Supporting audio is not enough here: a kind must declare audioAdjustment or be in the fixed
  // set.
  if (kind == InspectorKind::audioAdjustment) return audioAdjustmentKindIDs().contains(descriptor.kindID());
  return false;
}

bool ModifierRegistry::sortsBefore(const ModifierDescriptor& a, const ModifierDescriptor& b) {
  assertMainThread();
  // Stored texts sort alphabetically, so audio comes before color here, while groupedDescriptors()
  // puts color first by declaration order.
  const QString categoryA = toString(a.category());
  const QString categoryB = toString(b.category());
  // QString's operator< compares UTF-16 code units: upper case before lower case, as wanted.
  if (categoryA != categoryB) return categoryA < categoryB;
  return a.displayName() < b.displayName();
}

const QSet<QString>& ModifierRegistry::adjustmentExcludedKindIDs() {
  static const QSet<QString> ids = {QStringLiteral("audio.volume"), QStringLiteral("video.spatialConform")};
  return ids;
}

const QSet<QString>& ModifierRegistry::audioAdjustmentKindIDs() {
  static const QSet<QString> ids = {QStringLiteral("audio.gain"), QStringLiteral("audio.eq"),
                                    QStringLiteral("audio.environment")};
  return ids;
}

// Applied only by the descriptors() overload that takes a surface; applies() knows nothing of it.
const QSet<QString>& ModifierRegistry::timelineOnlyKindIDs() {
  static const QSet<QString> ids = {QStringLiteral("audio.volume"), QStringLiteral("transition.fade"),
                                    QStringLiteral("video.spatialConform")};
  return ids;
}

qsizetype ModifierRegistry::count() { return table().size(); }

// Drops only the pointers; the descriptors live on and registerBuiltIns() can fill the table
// again.
void ModifierRegistry::clearForTesting() { table().clear(); }

}  // namespace vorn
