/*
 * Shows a list of modifiers as rows and turns each change into a read, edit and write-back of the
 * whole list through the options' binding. Adding runs from requestAdd() through the picker to
 * add(), while edits in a row arrive through the bindings that makeHost() gives it. refresh() then
 * compares the listed ids and kinds with those on show and either rebuilds the rows or only
 * refreshes them. m_hosts and m_shownIdentity are parallel lists, so they must change together.
 * The paths that write the list check allowsMutation() first.
 */
#include "inspector/sections/InspectorModifiersSection.h"

#include "design/controls/GlyphButton.h"
#include "design/surfaces/PropSectionViews.h"
#include "inspector/InspectorEnvironment.h"
#include "inspector/pane/InspectorPaneView.h"
#include "inspector/pane/ModifierPickerHost.h"
#include "inspector/sections/ModifierEditorHost.h"
#include "modifiers/ModifierDescriptor.h"
#include "modifiers/ModifierRegistry.h"

#include <QHBoxLayout>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace vorn {

namespace {
const QString kOriginalFpsKey = QStringLiteral("originalFps");
const QString kFpsKey = QStringLiteral("fps");
}  // namespace

InspectorModifiersSection::InspectorModifiersSection(InspectorModifiersSectionOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  setObjectName(QStringLiteral("inspector-modifiers-section"));
  // Each callback is put in the environment only when given, so no empty function is stored under
  // its key.
  if (m_options.onEditingBegan) {
    VornFoundation::ViewEnvironment::set(this, VornFoundation::Environment::valueEditingBegan,
                                         m_options.onEditingBegan);
  }
  if (m_options.onEditingEnded) {
    VornFoundation::ViewEnvironment::set(this, VornFoundation::Environment::valueEditingEnded,
                                         m_options.onEditingEnded);
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(4);
  header->addWidget(new PropSectionHeader(QStringLiteral("MODIFIERS"), this), 1);
  VornFoundation::GlyphButtonOptions add;
  add.systemImage = QStringLiteral("plus");
  add.size = 22;
  add.glyphSize = 11;
  // This governs the button alone; requestAdd() and add() check for themselves, since both can be
  // called directly.
  add.isEnabled = allowsMutation();
  add.accessibilityLabel = QStringLiteral("Add modifier");
  add.accessibilityIdentifier = QStringLiteral("inspector-modifiers-add");
  add.action = [this] { requestAdd(); };
  m_addButton = new VornFoundation::GlyphButton(std::move(add), this);
  header->addWidget(m_addButton);
  column->addLayout(header);

  m_rows = new QVBoxLayout;
  m_rows->setContentsMargins(0, 0, 0, 0);
  m_rows->setSpacing(0);
  column->addLayout(m_rows);
  rebuildRows();
}

// Starts from the kind's defaults and adjusts the two rates only where those defaults hold an
// original rate. With a default "fps" of 30, a 60 fps source gives originalFps 60 and fps 30,
// while a 24 fps source gives 24 for both.
Modifier InspectorModifiersSection::newModifier(const ModifierDescriptor& descriptor,
                                                std::optional<double> assetOriginalFps) {
  Modifier modifier = descriptor.makeModifier();
  // Only kinds whose defaults carry the original rate care about it; writing it into any other kind would leave
  // stray frame-rate keys in, say, a blur's parameters.
  if (!assetOriginalFps || !modifier.parameters.value(kOriginalFpsKey)) return modifier;
  const double rate = *assetOriginalFps;
  const auto original = modifier.parameters.value(kOriginalFpsKey);
  if (original && original->doubleValue() == rate) return modifier;
  const auto stored = modifier.parameters.value(kFpsKey);
  // With no usable default "fps", the source rate itself is taken below.
  const std::optional<double> fps = stored ? stored->doubleValue() : std::nullopt;
  modifier.parameters.setValue(kOriginalFpsKey, ModifierValue::makeDouble(rate));
  modifier.parameters.setValue(kFpsKey, ModifierValue::makeDouble(fps ? std::min(rate, *fps) : rate));
  return modifier;
}

QWidget* InspectorModifiersSection::addButton() const { return m_addButton; }

void InspectorModifiersSection::requestAdd() {
  if (!allowsMutation()) return;
  // Without a picker host in the environment the request does nothing.
  const QPointer<ModifierPickerHost> host =
      VornFoundation::ViewEnvironment::value(this, inspector::InspectorEnvironment::modifierPickerHost);
  if (!host) return;
  QSet<QString> existing;
  for (const Modifier& modifier : m_options.modifiers.get()) existing.insert(modifier.kindID);
  // The picker may still be open when this section is destroyed; the guarded pointer makes a later
  // pick do nothing.
  QPointer<InspectorModifiersSection> self(this);
  host->present(m_options.kind, existing, InspectorPaneView::paneRect(m_addButton),
                [self](const ModifierDescriptor& descriptor) {
                  if (self) self->add(descriptor);
                });
}

void InspectorModifiersSection::add(const ModifierDescriptor& descriptor) {
  if (!allowsMutation()) return;
  QList<Modifier> modifiers = m_options.modifiers.get();
  // Checked against the list as it is now, because it may have changed while the picker was open.
  if (!descriptor.canAdd(modifiers)) return;
  modifiers << newModifier(descriptor, m_options.assetOriginalFps);
  m_options.modifiers.set(modifiers);
  refresh();
}

void InspectorModifiersSection::toggleEnabled(const QUuid& id) {
  if (!allowsMutation()) return;
  QList<Modifier> modifiers = m_options.modifiers.get();
  for (Modifier& modifier : modifiers) {
    if (modifier.id == id) modifier.isEnabled = !modifier.isEnabled;
  }
  m_options.modifiers.set(modifiers);
  refresh();
}

void InspectorModifiersSection::refresh() {
  QList<QPair<QUuid, QString>> identity;
  for (const Modifier& modifier : m_options.modifiers.get()) identity << qMakePair(modifier.id, modifier.kindID);
  // Order counts in this comparison, so adding, removing, moving or changing the kind of a
  // modifier rebuilds, while a changed parameter or enabled flag only refreshes the existing rows.
  if (identity != m_shownIdentity) {
    rebuildRows();
    return;
  }
  for (ModifierEditorHost* host : m_hosts) host->refresh();
}

// The row's callbacks find their modifier by id on each call, never by position, so they stay
// right when the list is reordered.
ModifierEditorHost* InspectorModifiersSection::makeHost(const Modifier& modifier) {
  const QUuid id = modifier.id;
  ModifierEditorHostOptions options;
  options.descriptor = ModifierRegistry::descriptor(modifier.kindID);
  options.modifier = VornFoundation::Binding<Modifier>(
      [this, id, fallback = modifier] {
        for (const Modifier& current : m_options.modifiers.get()) {
          if (current.id == id) return current;
        }
        // The copy taken when the row was made still gives the row a value if its modifier has
        // left the list before the row is removed.
        return fallback;
      },
      [this, id](const Modifier& next) {
        if (!allowsMutation()) return;
        QList<Modifier> current = m_options.modifiers.get();
        for (Modifier& entry : current) {
          // An id that is no longer listed matches nothing, so a late write from a row cannot
          // bring a removed modifier back.
          if (entry.id == id) entry = next;
        }
        m_options.modifiers.set(current);
      });
  // One optional id holds the expansion, so at most one row is open. Collapsing clears it only if
  // this row is the open one; otherwise it would close another row.
  options.isExpanded = VornFoundation::Binding<bool>([this, id] { return m_expanded == id; },
                                                     [this, id](bool expanded) {
                                                       if (expanded) {
                                                         m_expanded = id;
                                                       } else if (m_expanded == id) {
                                                         m_expanded.reset();
                                                       }
                                                     });
  options.onToggle = [this, id] { toggleEnabled(id); };
  options.allowsMutation = allowsMutation();
  // A kind the registry does not know still gets a row, marked as a fallback.
  options.isFallback = options.descriptor == nullptr;
  auto* host = new ModifierEditorHost(std::move(options), this);
  // Opening one row closes the others.
  if (QAbstractButton* expand = host->expandButton()) {
    connect(expand, &QAbstractButton::clicked, this, [this] {
      for (ModifierEditorHost* each : m_hosts) each->refresh();
    });
  }
  return host;
}

void InspectorModifiersSection::rebuildRows() {
  // Rows are keyed by modifier id and kind: a row whose modifier is still listed stays (with its open editor, its
  // focus and its drafts) and only moves to its new place; rows of removed modifiers go, new modifiers get rows.
  const QList<Modifier> modifiers = m_options.modifiers.get();
  // Otherwise expandedModifierID() would go on naming a modifier that has been removed.
  if (m_expanded && std::none_of(modifiers.begin(), modifiers.end(),
                                 [this](const Modifier& modifier) { return modifier.id == *m_expanded; })) {
    m_expanded.reset();
  }
  QList<ModifierEditorHost*> kept;
  QList<QPair<QUuid, QString>> identity;
  // Marks the old rows already reused, so two entries with the same id and kind never share one
  // widget. Going from A, B, C to C, A, D reuses rows 2 and 0, makes a row for D and deletes B's.
  QList<bool> claimed(m_hosts.size(), false);
  for (const Modifier& modifier : modifiers) {
    const QPair<QUuid, QString> key = qMakePair(modifier.id, modifier.kindID);
    identity << key;
    qsizetype shown = -1;
    for (qsizetype i = 0; i < m_shownIdentity.size() && shown < 0; ++i) {
      if (!claimed[i] && m_shownIdentity[i] == key) shown = i;
    }
    if (shown >= 0) claimed[shown] = true;
    kept << (shown >= 0 ? m_hosts.at(shown) : makeHost(modifier));
  }
  for (ModifierEditorHost* host : m_hosts) {
    if (!kept.contains(host)) delete host;
  }
  // Places before i are already final, so taking each row out and inserting it at i yields the
  // list's order. removeWidget() only detaches the row from the layout; the widget lives on.
  for (qsizetype i = 0; i < kept.size(); ++i) {
    m_rows->removeWidget(kept.at(i));
    m_rows->insertWidget(static_cast<int>(i), kept.at(i));
  }
  m_hosts = kept;
  m_shownIdentity = identity;
  // refresh() returns right after a rebuild, so reused rows pick up changed values here.
  for (ModifierEditorHost* host : m_hosts) host->refresh();
}

}  // namespace vorn
