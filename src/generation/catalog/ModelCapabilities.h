#pragma once

#include "backend/BackendJSONValue.h"
#include "backend/records/ModelCatalogRecords.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

namespace vorn {

// What one model can take and offer, condensed from its free-form capabilities, its parameter schema, its kind and
// its input roles. Every field is optional: absent means the model says nothing, which pickers and the shot chain
// treat differently from false. Plain value; derive() is pure.
struct ModelCapabilities {
  std::optional<bool> vision;
  std::optional<bool> aspectRatio;
  std::optional<bool> imageSize;
  std::optional<bool> customImageSize;
  // -1: reference images accepted with no stated limit.
  std::optional<qint64> maxReferenceImages;
  std::optional<bool> startFrame;
  std::optional<bool> endFrame;
  std::optional<bool> cfgScale;
  std::optional<bool> mode;
  std::optional<bool> resolution;
  std::optional<QStringList> supportedResolutions;
  std::optional<QStringList> qualityLevels;
  std::optional<QList<qint64>> supportedDurations;
  std::optional<bool> audio;
  std::optional<bool> multiSpeaker;
  std::optional<bool> audioTags;

  static ModelCapabilities derive(const QMap<QString, BackendJSONValue>& capabilities,
                                  const BackendJSONValue& paramSchema, BackendModelKind kind,
                                  const std::optional<QMap<QString, ModelInputRole>>& inputRoles);
  static ModelCapabilities derive(const ModelDescriptor& descriptor) {
    return derive(descriptor.capabilities, descriptor.paramSchema, descriptor.kind, descriptor.inputRoles);
  }

  // The reference-image limit: the schema's list or single reference key (never for video), capped by the
  // "attachment" role when the model publishes roles, else the capabilities' flags.
  static std::optional<qint64> referenceImageLimit(BackendModelKind kind,
                                                   const QMap<QString, BackendJSONValue>& capabilities,
                                                   const BackendJSONValue::Object& properties,
                                                   const std::optional<QMap<QString, ModelInputRole>>& inputRoles);
  static std::optional<qint64> referenceImageLimitFromSchema(BackendModelKind kind,
                                                             const BackendJSONValue::Object& properties);

  friend bool operator==(const ModelCapabilities&, const ModelCapabilities&) = default;
};

size_t qHash(const ModelCapabilities& capabilities, size_t seed = 0);

// One entry of a model picker; identified by `value`.
struct ModelOption {
  // The model's display name.
  QString label;
  // The model's public id: what a request stores as its model.
  QString value;
  std::optional<ModelCapabilities> capabilities;
  // A short price note; options made from the catalog have none.
  std::optional<QString> pricingTag;
  bool deprecated = false;

  const QString& id() const { return value; }
  // The option the catalog gives for `descriptor`, with its derived capabilities.
  static ModelOption fromDescriptor(const ModelDescriptor& descriptor);

  friend bool operator==(const ModelOption&, const ModelOption&) = default;
};

size_t qHash(const ModelOption& option, size_t seed = 0);

}  // namespace vorn
