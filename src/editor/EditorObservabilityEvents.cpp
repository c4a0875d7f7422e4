/*
 * Maps an event name and its loose attributes to a typed observability event and captures it. An
 * optional attribute that is absent stays none, while an absent required one becomes an empty
 * string or zero, so an incomplete report still goes out.
 */
#include "editor/EditorObservabilityEvents.h"

namespace vorn {

namespace {

std::optional<QString> attributeText(const QVariantMap& attributes, const char* key) {
  const auto found = attributes.constFind(QLatin1String(key));
  if (found == attributes.constEnd()) return std::nullopt;
  // Only a missing key gives none. A key whose value has no text form gives an empty string.
  return found->toString();
}

QString requiredAttributeText(const QVariantMap& attributes, const char* key) {
  // value() returns an invalid QVariant for a missing key, and its toString() is empty.
  return attributes.value(QLatin1String(key)).toString();
}

}  // namespace

std::optional<VornObservabilityEvent> editorObservabilityEvent(const QString& name, const QVariantMap& attributes) {
  if (name == QLatin1String("project_open_failed")) {
    return observability::ProjectOpenFailed{attributeText(attributes, "project_id"),
                                            attributeText(attributes, "file_extension")};
  }
  if (name == QLatin1String("project_autosave_failed")) {
    return observability::ProjectAutosaveFailed{requiredAttributeText(attributes, "project_id"),
                                                requiredAttributeText(attributes, "save_kind"),
                                                attributeText(attributes, "file_name")};
  }
  if (name == QLatin1String("project_asset_integrity_failed")) {
    // A count that is missing or cannot be converted is reported as 0.
    return observability::ProjectAssetIntegrityFailed{requiredAttributeText(attributes, "project_id"),
                                                      attributes.value(QStringLiteral("missing_count")).toLongLong()};
  }
  if (name == QLatin1String("export_failed")) {
    observability::ExportFailed event;
    event.outputType = requiredAttributeText(attributes, "output_type");
    event.codec = attributeText(attributes, "codec");
    event.container = attributeText(attributes, "container");
    event.resolution = attributeText(attributes, "resolution");
    event.backend = attributeText(attributes, "backend");
    if (attributes.contains(QStringLiteral("duration_sec"))) {
      bool ok = false;
      const double seconds = attributes.value(QStringLiteral("duration_sec")).toDouble(&ok);
      // A duration is taken over only if it converts: 12.5, as a number or as text, is stored,
      // while "n/a" leaves the field untouched instead of reporting a length of 0.
      if (ok) event.durationSeconds = seconds;
    }
    return event;
  }
  return std::nullopt;
}

void captureEditorEvent(const QString& name, const QVariantMap& attributes) {
  // A name outside the vocabulary is dropped here without a message.
  if (const std::optional<VornObservabilityEvent> event = editorObservabilityEvent(name, attributes)) {
    VornObservability::capture(*event);
  }
}

}  // namespace vorn
