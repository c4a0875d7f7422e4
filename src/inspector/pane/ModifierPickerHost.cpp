/*
 * Keeps the picker request as observable state: each value is stored before its signal goes out,
 * so a listener reads the new one. A request is filled in detail by detail and opened last, and a
 * pick runs the stored handler before the request closes.
 */
#include "inspector/pane/ModifierPickerHost.h"

#include "platform/MainThread.h"

namespace vorn {

ModifierPickerHost::ModifierPickerHost(QObject* parent) : QObject(parent) {}

void ModifierPickerHost::setPresented(bool presented) {
  assertMainThread();
  if (m_isPresented == presented) return;
  m_isPresented = presented;
  Q_EMIT isPresentedChanged();
}

void ModifierPickerHost::setAnchor(const QRectF& anchor) {
  assertMainThread();
  // Component-wise and exact: a button that moved by a fraction of a point moves the picker too.
  if (m_anchor.x() == anchor.x() && m_anchor.y() == anchor.y() && m_anchor.width() == anchor.width() &&
      m_anchor.height() == anchor.height()) {
    return;
  }
  m_anchor = anchor;
  Q_EMIT anchorChanged();
}

void ModifierPickerHost::setKind(InspectorKind kind) {
  assertMainThread();
  if (m_kind == kind) return;
  m_kind = kind;
  Q_EMIT kindChanged();
}

void ModifierPickerHost::setExistingModifierKindIDs(const QSet<QString>& kindIDs) {
  assertMainThread();
  if (m_existingModifierKindIDs == kindIDs) return;
  m_existingModifierKindIDs = kindIDs;
  Q_EMIT existingModifierKindIDsChanged();
}

// An empty handler is replaced by one that does nothing, so pick() can call it unchecked. Function
// objects cannot be compared, hence the unconditional signal.
void ModifierPickerHost::setOnSelect(PickHandler handler) {
  assertMainThread();
  m_onSelect = handler ? std::move(handler) : PickHandler([](const ModifierDescriptor&) {});
  Q_EMIT onSelectChanged();
}

// Opening comes last so that listeners of isPresentedChanged find the whole request in place. When
// already open, that signal stays silent and only the signals of the details tell of the
// replacement.
void ModifierPickerHost::present(InspectorKind kind, const QSet<QString>& existingModifierKindIDs, const QRectF& anchor,
                                 PickHandler onSelect) {
  setKind(kind);
  setExistingModifierKindIDs(existingModifierKindIDs);
  setAnchor(anchor);
  setOnSelect(std::move(onSelect));
  setPresented(true);
}

void ModifierPickerHost::pick(const ModifierDescriptor& descriptor) {
  assertMainThread();
  // A copy: the handler may present again and replace itself while it runs.
  const PickHandler handler = m_onSelect;
  handler(descriptor);
  setPresented(false);
}

}  // namespace vorn
