#include "model/CaptionTranscript.h"

#include <QStringList>

namespace vorn {

CaptionWord CaptionWord::fromJson(const JsonObjectReader& r) {
  return CaptionWord{r.get<QString>("text"), r.get<double>("start"), r.get<double>("end"), r.get<bool>("isEmphasized")};
}

void CaptionWord::toJson(JsonObjectWriter& w) const {
  w.put("text", text);
  w.put("start", start);
  w.put("end", end);
  w.put("isEmphasized", isEmphasized);
}

void CaptionWord::hash(Hasher& h) const {
  h.addString(text);
  h.addDouble(start);
  h.addDouble(end);
  h.addBool(isEmphasized);
}

QString CaptionLine::text() const {
  QStringList parts;
  parts.reserve(words.size());
  for (const CaptionWord& word : words) parts.append(word.text);
  return parts.join(QLatin1Char(' '));
}

CaptionLine CaptionLine::fromJson(const JsonObjectReader& r) {
  return CaptionLine{r.get<QUuid>("id"), r.getList<CaptionWord>("words")};
}

void CaptionLine::toJson(JsonObjectWriter& w) const {
  w.put("id", id);
  w.put("words", words);
}

void CaptionLine::hash(Hasher& h) const {
  h.addUuid(id);
  h.addCount(words.size());
  for (const CaptionWord& word : words) word.hash(h);
}

QString CaptionTranscript::text() const {
  QStringList parts;
  parts.reserve(lines.size());
  for (const CaptionLine& line : lines) parts.append(line.text());
  return parts.join(QLatin1Char(' '));
}

std::optional<CaptionLine> CaptionTranscript::line(double time) const {
  for (const CaptionLine& candidate : lines) {
    if (candidate.words.isEmpty()) continue;
    // Comparisons with NaN are false, so a NaN time matches no line.
    if (candidate.words.first().start <= time && time < candidate.words.last().end) return candidate;
  }
  return std::nullopt;
}

CaptionTranscript CaptionTranscript::fromJson(const JsonObjectReader& r) {
  return CaptionTranscript{r.get<QString>("locale"), r.getList<CaptionLine>("lines"),
                           r.getList<QUuid>("sourceClipIDs")};
}

void CaptionTranscript::toJson(JsonObjectWriter& w) const {
  w.put("locale", locale);
  w.put("lines", lines);
  w.put("sourceClipIDs", sourceClipIDs);
}

void CaptionTranscript::hash(Hasher& h) const {
  h.addString(locale);
  h.addCount(lines.size());
  for (const CaptionLine& line : lines) line.hash(h);
  h.addCount(sourceClipIDs.size());
  for (const QUuid& id : sourceClipIDs) h.addUuid(id);
}

std::size_t qHash(const CaptionWord& value, std::size_t seed) { return hashOf(value, seed); }
std::size_t qHash(const CaptionLine& value, std::size_t seed) { return hashOf(value, seed); }
std::size_t qHash(const CaptionTranscript& value, std::size_t seed) { return hashOf(value, seed); }

}  // namespace vorn
