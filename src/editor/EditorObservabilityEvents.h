#pragma once

#include "media/VornObservability.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace vorn {

// The editor and its autosaver report failures as a name and attributes (the storage layer knows
// nothing of the observability vocabulary); this turns them into the vocabulary's events. Names
// outside it give none.
std::optional<VornObservabilityEvent> editorObservabilityEvent(const QString& name, const QVariantMap& attributes);

// The editor's event sink in the running application: every event goes to the observability facade.
void captureEditorEvent(const QString& name, const QVariantMap& attributes);

}  // namespace vorn
