#include "model/Modifier.h"

namespace vorn {

std::optional<ModifierValue> ModifierParameterBag::value(const QString& name) const {
  const auto it = values.constFind(name);
  if (it == values.constEnd()) return std::nullopt;
  return *it;
}

void ModifierParameterBag::setValue(const QString& name, std::optional<ModifierValue> value) {
  if (value) {
    values.insert(name, std::move(*value));
  } else {
    values.remove(name);
  }
}

std::optional<CurveData> ModifierParameterBag::curve(const QString& name) const {
  const auto it = values.constFind(name);
  if (it == values.constEnd()) return std::nullopt;
  return it->curveValue();
}

ModifierParameterBag ModifierParameterBag::fromJson(const JsonObjectReader& r) {
  return ModifierParameterBag{r.get<QMap<QString, ModifierValue>>("values")};
}

void ModifierParameterBag::toJson(JsonObjectWriter& w) const { w.put("values", values); }

void ModifierParameterBag::hash(Hasher& h) const {
  // Each entry into a copy of the outer hasher, folded by exclusive or, so entry order plays no part.
  std::size_t folded = 0;
  for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
    Hasher entry = h;
    entry.addString(it.key());
    it.value().hash(entry);
    folded ^= entry.finalize();
  }
  h.addWord(folded);
}

Modifier Modifier::fromJson(const JsonObjectReader& r) {
  Modifier m;
  m.id = r.get<QUuid>("id");
  m.kindID = r.get<QString>("kindID");
  m.isEnabled = r.get<bool>("isEnabled");
  m.parameters = r.get<ModifierParameterBag>("parameters");
  return m;
}

// Members are put in key order, the order they are written in, so the text writer has nothing to reorder.
void Modifier::toJson(JsonObjectWriter& w) const {
  w.put("id", id);
  w.put("isEnabled", isEnabled);
  w.put("kindID", kindID);
  w.put("parameters", parameters);
}

void Modifier::hash(Hasher& h) const {
  h.addUuid(id);
  h.addString(kindID);
  h.addBool(isEnabled);
  parameters.hash(h);
}

std::size_t qHash(const ModifierParameterBag& value, std::size_t seed) { return hashOf(value, seed); }
std::size_t qHash(const Modifier& value, std::size_t seed) { return hashOf(value, seed); }

}  // namespace vorn
