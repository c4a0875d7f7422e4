/*
 * Checks a draft's parameter values against a model's fields and replaces those the fields don't
 * accept. sync() settles the model first, then passes the values to repairProperties(), which asks
 * repairedValue() about each field that has a value. When the draft's model is not among the
 * offered ones, defaultProperties() gives the starting values and the draft's own are laid over
 * them before the repair, so carried values are checked too. The two error helpers stand apart
 * from this path: one takes a code out of an exception, the other judges a code.
 */
#include "generation/GenerationDraftModelSync.h"

#include "backend/VornError.h"
#include "generation/records/DynamicParamsBuilder.h"

#include <algorithm>
#include <cmath>

namespace vorn::GenerationDraftModelSync {
namespace {

// A value that holds no string is never an option, so a number or bool in an enum field with
// options gets replaced. The match is exact, letter case included.
bool isOption(const GenerationPropertyValue& value, const QList<QString>& options) {
  const QString* text = std::get_if<QString>(&value.value);
  return text && options.contains(*text);
}

std::optional<GenerationPropertyValue> repairedNumber(const GenerationPropertyValue& value,
                                                      const CanonicalField& field) {
  double number = 0;
  bool wasInteger = false;
  if (const double* d = std::get_if<double>(&value.value)) {
    number = *d;
  } else if (const qint64* i = std::get_if<qint64>(&value.value)) {
    number = static_cast<double>(*i);
    wasInteger = true;
  } else {
    // A string or bool can't be clamped, so it gives way to the default, else to the lower bound,
    // else to 0.
    if (field.defaultValue) return field.defaultValue;
    return GenerationPropertyValue::number(field.min.value_or(0));
  }
  double clamped = number;
  if (field.min && clamped < *field.min) clamped = *field.min;
  if (field.max && clamped > *field.max) clamped = *field.max;
  // Neither bound moved the number, so the value stands and its key is not reported as repaired.
  if (clamped == number) return std::nullopt;
  // An integer 12 with max 10 becomes the integer 10; with max 10.5 it becomes the double 10.5.
  if (wasInteger && std::trunc(clamped) == clamped) {
    if (const std::optional<qint64> whole = truncatedInt64(clamped)) return GenerationPropertyValue::integer(*whole);
  }
  return GenerationPropertyValue::number(clamped);
}

}  // namespace

std::optional<GenerationPropertyValue> repairedValue(const GenerationPropertyValue& value,
                                                     const CanonicalField& field) {
  switch (field.type) {
    case CanonicalFieldType::text:
      if (std::holds_alternative<QString>(value.value)) return std::nullopt;
      return field.defaultValue.value_or(GenerationPropertyValue::string(QString()));
    case CanonicalFieldType::boolean:
      if (std::holds_alternative<bool>(value.value)) return std::nullopt;
      return field.defaultValue.value_or(GenerationPropertyValue::boolean(false));
    case CanonicalFieldType::enum_: {
      // Without options there is nothing to judge by, so whatever the value holds is accepted.
      // This test also guarantees that first() below has an element.
      if (!field.options || field.options->isEmpty() || isOption(value, *field.options)) return std::nullopt;
      // The default is used only when it is itself an option; otherwise the replacement would be
      // rejected again on the next sync.
      if (field.defaultValue && isOption(*field.defaultValue, *field.options)) return field.defaultValue;
      return GenerationPropertyValue::string(field.options->first());
    }
    case CanonicalFieldType::number:
      return repairedNumber(value, field);
  }
  return std::nullopt;
}

std::pair<QMap<QString, GenerationPropertyValue>, QStringList> repairProperties(
    QMap<QString, GenerationPropertyValue> properties, const ModelDescriptor& descriptor) {
  QStringList repaired;
  for (const CanonicalField& field : descriptor.fields) {
    const auto it = properties.find(field.key);
    // A field without a value is left absent; repairing never fills in defaults.
    if (it == properties.end()) continue;
    if (std::optional<GenerationPropertyValue> replacement = repairedValue(*it, field)) {
      *it = std::move(*replacement);
      // Fields that share a key can each repair the value, but the key is listed once.
      if (!repaired.contains(field.key)) repaired.append(field.key);
    }
  }
  std::sort(repaired.begin(), repaired.end());
  return {std::move(properties), std::move(repaired)};
}

QMap<QString, GenerationPropertyValue> defaultProperties(const ModelDescriptor& descriptor) {
  QMap<QString, GenerationPropertyValue> values;
  if (!descriptor.defaultParams) return values;
  const BackendJSONValue::Object* schema = descriptor.paramSchema.object();
  if (!schema) return values;
  const auto properties = schema->find(QStringLiteral("properties"));
  // Defaults count only when the schema names them, so a schema without a "properties" object
  // yields no values at all.
  if (properties == schema->end() || !properties->object()) return values;
  for (auto it = descriptor.defaultParams->begin(); it != descriptor.defaultParams->end(); ++it) {
    const QString& key = it.key();
    if (!properties->object()->contains(key)) continue;
    if (key.endsWith(QLatin1StringView("FileId")) || key.endsWith(QLatin1StringView("FileIds"))) continue;
    if (const QString* text = it->string()) {
      values.insert(key, GenerationPropertyValue::string(*text));
    } else if (const bool* flag = it->boolean()) {
      values.insert(key, GenerationPropertyValue::boolean(*flag));
    } else if (const double* number = it->number()) {
      // A default of 8.0 becomes the integer 8 and 0.5 stays a double, as does a whole number for
      // which truncatedInt64 gives nothing.
      const std::optional<qint64> whole =
          std::trunc(*number) == *number ? truncatedInt64(*number) : std::optional<qint64>();
      values.insert(key, whole ? GenerationPropertyValue::integer(*whole) : GenerationPropertyValue::number(*number));
    }
  }
  return values;
}

Result sync(const std::optional<QString>& model, const QMap<QString, GenerationPropertyValue>& properties,
            const QList<ModelDescriptor>& models) {
  // Must come before models.first() below, which needs a non-empty list.
  if (models.isEmpty()) return Result{model, properties, std::nullopt, {}, false};
  if (model) {
    for (const ModelDescriptor& descriptor : models) {
      if (descriptor.publicId != *model) continue;
      auto [repaired, keys] = repairProperties(properties, descriptor);
      // Read before `keys` is moved into the result.
      const bool changed = !keys.isEmpty();
      return Result{model, std::move(repaired), std::nullopt, std::move(keys), changed};
    }
  }
  const ModelDescriptor& next = models.first();
  QMap<QString, GenerationPropertyValue> start = defaultProperties(next);
  QMap<QString, QList<QString>> optionTable;
  for (const CanonicalField& field : next.fields) {
    if (field.options) optionTable.insert(field.key, *field.options);
  }
  // Carried values overwrite the defaults, including values under keys the new model has no field
  // for. A number out of the new bounds passes here and is clamped by the repair below: 12 against
  // a max of 10 ends as 10, with its key reported.
  for (auto it = properties.begin(); it != properties.end(); ++it) {
    const auto options = optionTable.find(it.key());
    const QString* text = std::get_if<QString>(&it->value);
    // An option text the new model does not offer gives way to its default.
    if (options != optionTable.end() && text && !options->contains(*text)) continue;
    start.insert(it.key(), *it);
  }
  auto [repaired, keys] = repairProperties(std::move(start), next);
  // The change flag is true even with no repaired keys, because the model itself moved. A draft
  // that had no model gets no retired model.
  return Result{next.publicId, std::move(repaired), model, std::move(keys), true};
}

bool isModelUnavailableCode(const std::optional<QString>& code) {
  if (!code) return false;
  QString normalized = code->trimmed();
  if (normalized.isEmpty()) return false;
  // " model-unavailable " ends as "MODEL_UNAVAILABLE". Each inner space becomes its own
  // underscore, so two spaces in a row don't match.
  normalized.replace(QLatin1Char('-'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
  normalized = normalized.toUpper();
  return normalized == QLatin1StringView("MODEL_UNAVAILABLE") || normalized == QLatin1StringView("INVALID_INPUT");
}

std::optional<QString> backendErrorCode(const std::exception_ptr& error) {
  // rethrow_exception must not be given a null pointer. Rethrowing is how the stored exception's
  // type is found; the catch-all below keeps other exceptions from leaving this function.
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const VornError& failure) {
    if ((failure.kind() == VornError::Kind::http || failure.kind() == VornError::Kind::rateLimited) && failure.body()) {
      return failure.body()->error.code;
    }
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace vorn::GenerationDraftModelSync
