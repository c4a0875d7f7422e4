#pragma once

#include "backend/records/ModelCatalogRecords.h"
#include "model/CanonicalField.h"
#include "model/GenerationPropertyValue.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <utility>

namespace vorn {

// Keeps an open generation draft valid against the model catalog: the editor runs sync() after each catalog refresh
// with the catalog's offered models of the draft's kind; the panels fill a new draft from defaultProperties(); the
// inspector and the editor recognise a withdrawn model by its failure code. Pure functions; any thread.
namespace GenerationDraftModelSync {

struct Result {
  std::optional<QString> model;
  QMap<QString, GenerationPropertyValue> properties;
  // The draft's previous model when the sync moved it to another one.
  std::optional<QString> retiredModel;
  // Sorted ascending.
  QStringList repairedKeys;
  bool didChange = false;

  friend bool operator==(const Result&, const Result&) = default;
};

// Keeps the draft's model when `models` still holds it (repairing the values it no longer accepts); otherwise
// moves the draft to the first model, starting from its defaults and carrying over the user's values except
// option texts the new model does not offer. An empty `models` (a catalog not loaded) changes nothing.
Result sync(const std::optional<QString>& model, const QMap<QString, GenerationPropertyValue>& properties,
            const QList<ModelDescriptor>& models);

// The values with each of the descriptor's fields repaired, and the repaired keys sorted. Keys without a field
// stay as they are.
std::pair<QMap<QString, GenerationPropertyValue>, QStringList> repairProperties(
    QMap<QString, GenerationPropertyValue> properties, const ModelDescriptor& descriptor);

// The replacement of a value the field does not accept, or none when it is acceptable. Numbers are clamped to the
// field's bounds, keeping an integer when the clamped number is whole and fits 64 bits.
std::optional<GenerationPropertyValue> repairedValue(const GenerationPropertyValue& value, const CanonicalField& field);

// The model's default parameters that its schema names, as draft values: strings, bools, whole numbers as integers
// and other numbers as doubles; file-id keys ("…FileId", "…FileIds"), lists, objects and nulls are left out.
QMap<QString, GenerationPropertyValue> defaultProperties(const ModelDescriptor& descriptor);

// Whether a failure code says the model can no longer be used ("MODEL_UNAVAILABLE" or "INVALID_INPUT", in any
// letter case, with "-" or spaces for "_", surrounded by white space or not).
bool isModelUnavailableCode(const std::optional<QString>& code);

// The back end's error code carried by an `http` or `rateLimited` VornError with an error body; none otherwise.
std::optional<QString> backendErrorCode(const std::exception_ptr& error);

}  // namespace GenerationDraftModelSync

}  // namespace vorn
