/*
 * Reads an FCPXML file as a stream of XML events and reduces it to an FCPXMLDocument. parse passes
 * start and end tags to a builder, which stores formats and assets directly and assembles the
 * project from the inside out: spine items go into the open sequence, the sequence into its
 * project when it closes, and the first closed project into the document. Attribute values go
 * through converters that return nothing for text they cannot read, so a bad number costs one
 * field and not the import. Failing to open the file or broken XML throws FCPXMLImportError, whose
 * members are also defined here.
 */
#include "projects/fcpxml/FCPXMLParser.h"

#include <QByteArray>
#include <QFile>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <system_error>

namespace vorn {

// description() reads m_kind and m_detail, so both must be declared ahead of m_what, as members
// are initialised in declaration order. Keeping the UTF-8 bytes in a member lets what() return a
// pointer that lasts as long as the error.
FCPXMLImportError::FCPXMLImportError(Kind kind, QString detail)
    : m_kind(kind), m_detail(std::move(detail)), m_what(description().toUtf8()) {}

FCPXMLImportError FCPXMLImportError::unreadable(const QString& path) { return {Kind::unreadable, path}; }
FCPXMLImportError FCPXMLImportError::malformedXML(const QString& message) { return {Kind::malformedXML, message}; }
FCPXMLImportError FCPXMLImportError::missingProject() { return {Kind::missingProject, {}}; }
FCPXMLImportError FCPXMLImportError::destinationUnavailable() { return {Kind::destinationUnavailable, {}}; }

QString FCPXMLImportError::description() const {
  switch (m_kind) {
    case Kind::unreadable:
      return QStringLiteral("Could not read FCPXML at ") + m_detail + QLatin1Char('.');
    case Kind::malformedXML:
      return QStringLiteral("FCPXML parse error: ") + m_detail;
    case Kind::missingProject:
      return QStringLiteral("FCPXML did not contain a <project>.");
    case Kind::destinationUnavailable:
      return QStringLiteral("Could not create the destination project bundle.");
  }
  return {};
}

namespace {

// The process locale follows the user's (Qt sets it at start-up), so numbers are read in a "C" locale of
// their own: "1.5" must not depend on the user's decimal separator.
locale_t fcpxmlNumberLocale() {
  // Created on the first call and shared by all later ones, so it is never freed.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  return locale;
}

// An absent attribute gives nothing while an empty one gives an empty string; callers that need a
// value, such as an id, test for both.
std::optional<QString> fcpxmlAttributeText(const QXmlStreamAttributes& attributes, QLatin1StringView name) {
  for (const QXmlStreamAttribute& attribute : attributes) {
    if (attribute.qualifiedName() == name) return attribute.value().toString();
  }
  return std::nullopt;
}

bool isFCPXMLFlagSet(const QXmlStreamAttributes& attributes, QLatin1StringView name) {
  for (const QXmlStreamAttribute& attribute : attributes) {
    // Only the exact text "1" sets a flag; "true" counts as not set.
    if (attribute.qualifiedName() == name) return attribute.value() == QLatin1StringView("1");
  }
  return false;
}

std::optional<QUrl> fcpxmlSourceURL(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  // Strict mode refuses malformed text, such as a stray percent sign, instead of repairing it. The
  // asset is then kept without a src.
  const QUrl url(*text, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

// The event handler of one parse: builds the document from start and end events, keeping only the
// open project, the open sequence and whether a spine is open (a flag, not a depth).
class FCPXMLDocumentBuilder {
 public:
  // Elements are matched by name wherever they stand; only asset-clip and gap also ask for an open
  // spine. An early return drops just the element at hand, and parsing goes on.
  void start(QStringView element, const QXmlStreamAttributes& attributes) {
    if (element == QLatin1StringView("fcpxml")) {
      m_document.version = fcpxmlAttributeText(attributes, QLatin1StringView("version"));
    } else if (element == QLatin1StringView("format")) {
      const std::optional<QString> id = fcpxmlAttributeText(attributes, QLatin1StringView("id"));
      if (!id || id->isEmpty()) return;
      FCPXMLFormat format;
      format.id = *id;
      format.name = fcpxmlAttributeText(attributes, QLatin1StringView("name"));
      format.frameDurationSeconds =
          FCPXMLParser::parseTime(fcpxmlAttributeText(attributes, QLatin1StringView("frameDuration")));
      format.width = FCPXMLParser::parseInteger(fcpxmlAttributeText(attributes, QLatin1StringView("width")));
      format.height = FCPXMLParser::parseInteger(fcpxmlAttributeText(attributes, QLatin1StringView("height")));
      // A later format with the same id replaces the earlier one; assets behave the same way.
      m_document.formats.insert(*id, format);
    } else if (element == QLatin1StringView("asset")) {
      const std::optional<QString> id = fcpxmlAttributeText(attributes, QLatin1StringView("id"));
      if (!id || id->isEmpty()) return;
      FCPXMLAsset asset;
      asset.id = *id;
      asset.name = fcpxmlAttributeText(attributes, QLatin1StringView("name"));
      asset.src = fcpxmlSourceURL(fcpxmlAttributeText(attributes, QLatin1StringView("src")));
      asset.durationSeconds = FCPXMLParser::parseTime(fcpxmlAttributeText(attributes, QLatin1StringView("duration")));
      asset.hasVideo = isFCPXMLFlagSet(attributes, QLatin1StringView("hasVideo"));
      asset.hasAudio = isFCPXMLFlagSet(attributes, QLatin1StringView("hasAudio"));
      asset.width = FCPXMLParser::parseInteger(fcpxmlAttributeText(attributes, QLatin1StringView("width")));
      asset.height = FCPXMLParser::parseInteger(fcpxmlAttributeText(attributes, QLatin1StringView("height")));
      m_document.assets.insert(*id, asset);
    } else if (element == QLatin1StringView("project")) {
      FCPXMLProject project;
      project.name =
          fcpxmlAttributeText(attributes, QLatin1StringView("name")).value_or(QStringLiteral("FCPXML Project"));
      m_inProject = project;
    } else if (element == QLatin1StringView("sequence")) {
      FCPXMLSequence sequence;
      sequence.formatID = fcpxmlAttributeText(attributes, QLatin1StringView("format"));
      sequence.durationSeconds =
          FCPXMLParser::parseTime(fcpxmlAttributeText(attributes, QLatin1StringView("duration")));
      m_inSequence = sequence;
    } else if (element == QLatin1StringView("spine")) {
      m_inSpine = true;
    } else if (element == QLatin1StringView("asset-clip")) {
      if (!m_inSpine) return;
      const std::optional<QString> ref = fcpxmlAttributeText(attributes, QLatin1StringView("ref"));
      if (!ref || ref->isEmpty()) return;
      FCPXMLAssetClip clip;
      clip.assetRefID = *ref;
      clip.name = fcpxmlAttributeText(attributes, QLatin1StringView("name"));
      // A missing or unreadable time becomes 0. For the duration, the importer takes 0 as a sign
      // to use the asset's own length.
      clip.offsetSeconds = timeOrZero(attributes, QLatin1StringView("offset"));
      clip.durationSeconds = timeOrZero(attributes, QLatin1StringView("duration"));
      clip.sourceStartSeconds = timeOrZero(attributes, QLatin1StringView("start"));
      if (m_inSequence) m_inSequence->spineItems.append(clip);
    } else if (element == QLatin1StringView("gap")) {
      if (!m_inSpine) return;
      if (m_inSequence)
        m_inSequence->spineItems.append(FCPXMLGap{timeOrZero(attributes, QLatin1StringView("duration"))});
    }
  }

  void end(QStringView element) {
    if (element == QLatin1StringView("spine")) {
      m_inSpine = false;
    } else if (element == QLatin1StringView("sequence")) {
      // A sequence that closes outside a project is dropped. If a project holds several, each one
      // that closes replaces the one before.
      if (m_inSequence && m_inProject) m_inProject->sequence = std::move(*m_inSequence);
      // The reset is needed even after the move: a moved-from optional still counts as filled, and
      // later items would be added to it. The same holds for m_inProject below.
      m_inSequence.reset();
    } else if (element == QLatin1StringView("project")) {
      if (!m_document.project && m_inProject) m_document.project = std::move(*m_inProject);
      m_inProject.reset();
    }
  }

  // Moves the document out, so it is to be called once, after the last event.
  FCPXMLDocument takeDocument() { return std::move(m_document); }

 private:
  static double timeOrZero(const QXmlStreamAttributes& attributes, QLatin1StringView name) {
    return FCPXMLParser::parseTime(fcpxmlAttributeText(attributes, name)).value_or(0);
  }

  FCPXMLDocument m_document;
  std::optional<FCPXMLProject> m_inProject;
  std::optional<FCPXMLSequence> m_inSequence;
  bool m_inSpine = false;
};

}  // namespace

FCPXMLDocument FCPXMLParser::parse(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw FCPXMLImportError::unreadable(path);
  // The reader keeps a pointer to the file, so the file has to be declared first and outlive it.
  QXmlStreamReader reader(&file);
  // Element names arrive exactly as written, prefixes included.
  reader.setNamespaceProcessing(false);
  FCPXMLDocumentBuilder builder;
  // atEnd() also turns true after an error, so the loop stops on broken XML as well. The
  // hasError() check that follows tells the two apart, and whatever the builder had gathered is
  // then discarded.
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement:
        builder.start(reader.qualifiedName(), reader.attributes());
        break;
      case QXmlStreamReader::EndElement:
        builder.end(reader.qualifiedName());
        break;
      default:
        break;
    }
  }
  if (reader.hasError()) {
    const QString message = reader.errorString();
    throw FCPXMLImportError::malformedXML(message.isEmpty() ? QStringLiteral("unknown") : message);
  }
  return builder.takeDocument();
}

std::optional<double> FCPXMLParser::parseDouble(QStringView text) {
  if (text.isEmpty()) return std::nullopt;
  // strtod skips leading white space; the text must be the number alone.
  if (text.front().isSpace()) return std::nullopt;
  const QByteArray bytes = text.toUtf8();
  if (bytes.contains('\0')) return std::nullopt;
  char* end = nullptr;
  const double value = strtod_l(bytes.constData(), &end, fcpxmlNumberLocale());
  // The number must use up the whole text: "12px" stops after 12 and gives nothing.
  if (end != bytes.constData() + bytes.size()) return std::nullopt;
  return value;
}

std::optional<double> FCPXMLParser::parseTime(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  QStringView rest(*text);
  // The unit is optional, so "5s" and "5" both give 5. "1001/30000s" loses its s, splits at the
  // slash and gives about 0.0334.
  if (rest.endsWith(QLatin1Char('s'))) rest.chop(1);
  const qsizetype slash = rest.indexOf(QLatin1Char('/'));
  if (slash < 0) return parseDouble(rest);
  const std::optional<double> numerator = parseDouble(rest.left(slash));
  const std::optional<double> denominator = parseDouble(rest.mid(slash + 1));
  // An empty side as in "/30", a second slash as in "1/2/3" and a zero denominator all give
  // nothing, so no division by zero takes place.
  if (!numerator || !denominator || *denominator == 0) return std::nullopt;
  return *numerator / *denominator;
}

std::optional<qint64> FCPXMLParser::parseInteger(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  // Characters outside Latin-1 turn into "?", which the digit check below refuses.
  const QByteArray bytes = text->toLatin1();
  qsizetype start = 0;
  if (bytes.front() == '+' || bytes.front() == '-') start = 1;
  if (start == bytes.size()) return std::nullopt;
  // Checking the digits up front refuses "12px", and also "+-5", which would otherwise reach
  // from_chars as "-5" once the plus sign is skipped.
  for (qsizetype i = start; i < bytes.size(); ++i) {
    if (bytes[i] < '0' || bytes[i] > '9') return std::nullopt;
  }
  // from_chars takes a minus sign but no plus sign.
  const char* first = bytes.constData() + (bytes.front() == '+' ? 1 : 0);
  const char* last = bytes.constData() + bytes.size();
  long long value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  // A number too large for 64 bits passes the digit check but sets an error here, so it gives
  // nothing instead of a wrapped value.
  if (error != std::errc() || end != last) return std::nullopt;
  return qint64(value);
}

}  // namespace vorn
