#pragma once

#include "design/foundation/ControlConventions.h"
#include "inspector/pane/InspectorSelectionPresentation.h"
#include "model/Modifier.h"
#include "modifiers/InspectorKind.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vorn {

class ModifierDescriptor;
class ModifierEditorHost;

namespace VornFoundation {
class GlyphButton;
}

struct InspectorModifiersSectionOptions {
  VornFoundation::Binding<QList<Modifier>> modifiers;
  InspectorKind kind = InspectorKind::video;
  InspectorModifierMutationOwnership mutationOwnership;
  // The frame rate of the subject's source media, when known.
  std::optional<double> assetOriginalFps;
  std::function<void()> onEditingBegan;
  std::function<void()> onEditingEnded;
};

// The applied-modifier list of one subject: a "MODIFIERS" header with an add button that opens the pane's picker
// (from the environment), then one row per modifier. The section owns which row is expanded and writes every
// change through the list binding; a read-only subject can open rows but change nothing. Main thread.
class InspectorModifiersSection : public QWidget {
  Q_OBJECT

 public:
  explicit InspectorModifiersSection(InspectorModifiersSectionOptions options, QWidget* parent = nullptr);

  // A new enabled modifier of the kind with its default parameters. When the source frame rate is known and the
  // kind's defaults track the original rate (the frame-rate change), "originalFps" becomes that rate and "fps"
  // no more than it; other kinds get no frame-rate keys.
  static Modifier newModifier(const ModifierDescriptor& descriptor, std::optional<double> assetOriginalFps);

  bool allowsMutation() const { return !m_options.mutationOwnership.isReadOnly(); }
  QList<ModifierEditorHost*> hosts() const { return m_hosts; }
  QWidget* addButton() const;
  std::optional<QUuid> expandedModifierID() const { return m_expanded; }

  // Opens the pane's picker over the add button; a pick appends the modifier when the stack may take it.
  void requestAdd();
  // Appends a new modifier of the kind, unless the subject is read-only or the kind may not be added again.
  void add(const ModifierDescriptor& descriptor);
  // Re-reads the list, also after a change made elsewhere (an undo, an agent): rows of modifiers that are still
  // listed are kept and refreshed, so an open editor whose modifier did not change keeps its focus and drafts.
  void refresh();

 private:
  void rebuildRows();
  ModifierEditorHost* makeHost(const Modifier& modifier);
  void toggleEnabled(const QUuid& id);

  InspectorModifiersSectionOptions m_options;
  QVBoxLayout* m_rows = nullptr;
  QPointer<VornFoundation::GlyphButton> m_addButton;
  QList<ModifierEditorHost*> m_hosts;
  QList<QPair<QUuid, QString>> m_shownIdentity;
  std::optional<QUuid> m_expanded;
};

}  // namespace vorn
