/*
 * Builds the extra inputs of a rewrite and reduces them to a text key that shows when they change.
 * A set starts empty or is filled from a card's request, then grows through the add and set calls,
 * which match on a reference's id or a property's key. The remaining methods only read that state,
 * splitting it by kind, collapsing it into a map or joining it into the key. Text ids depend on a
 * hash seeded per run, so neither they nor a key containing them can be compared across runs.
 */
#include "generation/textstudio/TextStudioRewriteInputs.h"

#include "model/GraphemeText.h"
#include "model/Hasher.h"
#include "model/JsonCoding.h"

#include <QStringList>

#include <algorithm>

namespace vorn {
namespace {

// Counted in grapheme clusters, not UTF-16 units, and including the ellipsis: a 30-cluster line
// becomes 27 clusters plus "…", 28 in all.
constexpr qsizetype kTextLabelLength = 28;

// The case name and the payload, e.g. string("calm"); deterministic within a run, which is all the key needs.
QString valueFingerprint(const GenerationPropertyValue& value) {
  // The case name keeps equal-looking payloads of different types apart: an integer 1 gives
  // int(1), a double 1 gives double(1).
  switch (value.valueCase()) {
    case GenerationPropertyValue::Case::string:
      return QStringLiteral("string(\"%1\")").arg(std::get<QString>(value.value));
    case GenerationPropertyValue::Case::double_:
      // 17 significant digits are enough to tell any two different finite doubles apart, so a tiny
      // change still alters the key.
      return QStringLiteral("double(%1)").arg(QString::number(std::get<double>(value.value), 'g', 17));
    case GenerationPropertyValue::Case::bool_:
      return std::get<bool>(value.value) ? QStringLiteral("bool(true)") : QStringLiteral("bool(false)");
    case GenerationPropertyValue::Case::int_:
      return QStringLiteral("int(%1)").arg(std::get<qint64>(value.value));
  }
  return {};
}

// Applied only at the two ends of a line, so marks inside it survive: "## My-title" becomes
// "My-title".
bool isLabelMark(QChar c) {
  return c == u' ' || c == u'\t' || c == u'"' || c == u'\'' || c == u'*' || c == u'#' || c == u'>' || c == u'-';
}

}  // namespace

QString TextStudioRewriteInputs::Reference::imageID(const QUuid& assetID) {
  return QStringLiteral("image:") + uuidText(assetID);
}

// Equal content gives an equal id within the run, which is how addReference recognises a text that
// is already staged. The signed cast means the number may be negative.
QString TextStudioRewriteInputs::Reference::textID(const QString& content) {
  Hasher hasher = Hasher::seededForRun();
  hasher.addString(content);
  return QStringLiteral("text:") + QString::number(static_cast<qint64>(hasher.finalize()));
}

TextStudioRewriteInputs::Reference TextStudioRewriteInputs::Reference::image(const QUuid& assetID,
                                                                              const QString& label, bool isInherited) {
  Reference made;
  made.id = imageID(assetID);
  made.label = label;
  made.kind = Kind::image;
  made.assetID = assetID;
  made.isInherited = isInherited;
  return made;
}

TextStudioRewriteInputs::Reference TextStudioRewriteInputs::Reference::text(const QString& content,
                                                                             const QString& label, bool isInherited) {
  Reference made;
  made.id = textID(content);
  made.label = label;
  made.kind = Kind::text;
  made.content = content;
  made.isInherited = isInherited;
  return made;
}

TextStudioRewriteInputs TextStudioRewriteInputs::inheriting(const std::optional<GenerationRequest>& request,
                                                            const std::function<QString(const QUuid&)>& imageLabel) {
  TextStudioRewriteInputs inputs;
  if (!request) return inputs;
  // No duplicate check: the request's own lists are carried over as they are.
  for (const QUuid& assetID : request->referenceImageAssetIDs)
    inputs.references.append(Reference::image(assetID, imageLabel ? imageLabel(assetID) : QString(), true));
  for (const QString& content : request->attachedTextContents)
    inputs.references.append(Reference::text(content, textReferenceLabel(content), true));
  // A QMap walks its keys in ascending order.
  for (auto it = request->skillConfig.cbegin(); it != request->skillConfig.cend(); ++it)
    inputs.properties.append(Property{it.key(), it.value(), true});
  inputs.videoStartFrameAssetID = request->videoStartFrameAssetID;
  inputs.videoEndFrameAssetID = request->videoEndFrameAssetID;
  return inputs;
}

QString TextStudioRewriteInputs::textReferenceLabel(const QString& content) {
  // Only zero-length lines are skipped. A first line made of marks alone, such as "---", is still
  // chosen and ends up as "Text".
  const QStringList lines = content.split(u'\n', Qt::SkipEmptyParts);
  QString line = lines.isEmpty() ? content : lines.first();
  qsizetype start = 0;
  qsizetype end = line.size();
  while (start < end && isLabelMark(line.at(start))) ++start;
  while (end > start && isLabelMark(line.at(end - 1))) --end;
  line = line.mid(start, end - start);
  if (line.isEmpty()) return QStringLiteral("Text");
  // Cutting between clusters keeps an emoji or a letter with combining accents whole.
  const QStringList characters = graphemeClusters(line);
  if (characters.size() <= kTextLabelLength) return line;
  return QStringList(characters.mid(0, kTextLabelLength - 1)).join(QString()) + QStringLiteral("…");
}

void TextStudioRewriteInputs::addReference(const Reference& reference) {
  // Only ids are compared, so adding an inherited image again under another label keeps the first
  // entry, with its label and inherited flag.
  const bool staged = std::any_of(references.cbegin(), references.cend(),
                                  [&reference](const Reference& existing) { return existing.id == reference.id; });
  if (!staged) references.append(reference);
}

void TextStudioRewriteInputs::setProperty(const QString& key, const GenerationPropertyValue& value) {
  for (Property& property : properties) {
    if (property.key == key) {
      property.value = value;
      return;
    }
  }
  properties.append(Property{key, value, false});
}

QList<QUuid> TextStudioRewriteInputs::imageAssetIDs() const {
  QList<QUuid> ids;
  for (const Reference& reference : references) {
    // The kind decides, because a text reference leaves assetID null.
    if (reference.kind == Reference::Kind::image) ids.append(reference.assetID);
  }
  return ids;
}

QList<QString> TextStudioRewriteInputs::textContents() const {
  QList<QString> contents;
  for (const Reference& reference : references) {
    if (reference.kind == Reference::Kind::text) contents.append(reference.content);
  }
  return contents;
}

QMap<QString, GenerationPropertyValue> TextStudioRewriteInputs::propertyValues() const {
  QMap<QString, GenerationPropertyValue> values;
  for (const Property& property : properties) values.insert(property.key, property.value);
  return values;
}

// Labels and inherited flags are left out, so changing only those keeps the key the same.
QString TextStudioRewriteInputs::fingerprint() const {
  QStringList ids;
  for (const Reference& reference : references) ids.append(reference.id);
  QStringList values;
  for (const Property& property : properties)
    values.append(property.key + QLatin1Char('=') + valueFingerprint(property.value));
  values.sort();
  const auto frame = [](const std::optional<QUuid>& id) { return id ? uuidText(*id) : QString(); };
  QStringList parts;
  // Absent parts stay as empty fields, so position tells the frames apart: empty inputs give
  // "|||", a start frame alone "||<uuid>|" and an end frame alone "|||<uuid>".
  parts << ids.join(u',') << values.join(u',') << frame(videoStartFrameAssetID) << frame(videoEndFrameAssetID);
  return parts.join(u'|');
}

}  // namespace vorn
