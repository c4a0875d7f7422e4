#pragma once

#include "modifiers/InspectorKind.h"
#include "modifiers/ModifierCategory.h"
#include "modifiers/ModifierDescriptor.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

namespace vorn {

// The process-wide table of the built-in modifier kinds. Empty until registerBuiltIns() runs
// (the editor does that when a project opens; the agent catalog before it lists kinds), after which
// lookups by kind identifier succeed. Every list it returns is sorted, never in table order.
// Main thread only.
class ModifierRegistry {
 public:
  using DescriptorList = QList<const ModifierDescriptor*>;
  using CategoryGroup = QPair<ModifierCategory, DescriptorList>;

  // Registers the twenty-one built-in kinds under their identifiers; calling it again changes nothing.
  static void registerBuiltIns();
  // The built-in kinds in registration order, whether or not they are registered yet.
  static const DescriptorList& builtInKinds();

  static const ModifierDescriptor* descriptor(const QString& kindID);
  // The identifiers of every registered kind, in no particular order.
  static QStringList kindIDs();
  static DescriptorList descriptors(InspectorKind kind);
  // As descriptors(kind), without the timeline-only kinds on the canvas surface.
  static DescriptorList descriptors(InspectorKind kind, ModifierSurface surface);
  // descriptors(kind) distributed over the categories in declaration order; empty groups left out.
  static QList<CategoryGroup> groupedDescriptors(InspectorKind kind);

  static bool applies(const ModifierDescriptor& descriptor, InspectorKind kind);
  // Category stored text first, then display name, both in plain code-point order.
  static bool sortsBefore(const ModifierDescriptor& a, const ModifierDescriptor& b);

  static const QSet<QString>& adjustmentExcludedKindIDs();
  static const QSet<QString>& audioAdjustmentKindIDs();
  static const QSet<QString>& timelineOnlyKindIDs();

  // Number of registered kinds.
  static qsizetype count();
  // Empties the table again, so tests can observe lookups made before registration.
  static void clearForTesting();
};

}  // namespace vorn
