#pragma once

#include "modifiers/InspectorKind.h"

#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>

namespace vorn {

class ModifierDescriptor;

// The one add-modifier picker of an inspector pane, as a request that views inside the pane write: which kind's
// modifiers to list, the kinds the subject already carries, where the add button sits (in pane coordinates) and
// what to do with the pick. The pane owns one for its whole life, shows the picker while it is presented and
// closes it after a pick, on a close request and when the subject or the edited transition changes. A write of an
// equal value does not notify; a new pick handler always does. Main thread.
class ModifierPickerHost : public QObject {
  Q_OBJECT

 public:
  using PickHandler = std::function<void(const ModifierDescriptor&)>;

  explicit ModifierPickerHost(QObject* parent = nullptr);

  bool isPresented() const { return m_isPresented; }
  const QRectF& anchor() const { return m_anchor; }
  InspectorKind kind() const { return m_kind; }
  const QSet<QString>& existingModifierKindIDs() const { return m_existingModifierKindIDs; }
  const PickHandler& onSelect() const { return m_onSelect; }

  void setPresented(bool presented);
  void setAnchor(const QRectF& anchor);
  void setKind(InspectorKind kind);
  void setExistingModifierKindIDs(const QSet<QString>& kindIDs);
  void setOnSelect(PickHandler handler);

  // Opens the picker for a presenter (replacing an open request): kind, identifiers, anchor, handler, then open.
  void present(InspectorKind kind, const QSet<QString>& existingModifierKindIDs, const QRectF& anchor,
               PickHandler onSelect);
  // Runs the handler with the picked kind, then closes. The handler stays stored.
  void pick(const ModifierDescriptor& descriptor);

 Q_SIGNALS:
  void isPresentedChanged();
  void anchorChanged();
  void kindChanged();
  void existingModifierKindIDsChanged();
  void onSelectChanged();

 private:
  bool m_isPresented = false;
  QRectF m_anchor;
  InspectorKind m_kind = InspectorKind::video;
  QSet<QString> m_existingModifierKindIDs;
  PickHandler m_onSelect = [](const ModifierDescriptor&) {};
};

}  // namespace vorn
