/*
 * Builds the strings that go to the model for a rewrite and tidies the one that comes back. The
 * prompt wraps the passage and its surrounding context in tagged blocks, and the system prompt
 * demands the bare passage. Because a model may still add a fence or quotes, the cleaning step
 * strips those before the text is used.
 */
#include "generation/textstudio/TextStudioText.h"

#include "model/GraphemeText.h"

#include <QRegularExpression>
#include <QStringList>

namespace vorn::TextStudioText {
namespace {

constexpr qsizetype kSummaryLength = 64;

// Both placeholders are filled in a single pass, so a "%1" inside the document text stays as
// written.
QString block(const QString& tag, const QString& body) {
  return QStringLiteral("<%1>\n%2\n</%1>").arg(tag, body);
}

QString trimmedSpacesAndTabs(const QString& line) {
  qsizetype start = 0;
  qsizetype end = line.size();
  while (start < end && (line.at(start) == u' ' || line.at(start) == u'\t')) ++start;
  while (end > start && (line.at(end - 1) == u' ' || line.at(end - 1) == u'\t')) --end;
  return line.mid(start, end - start);
}

}  // namespace

const QString& rewriteSystemPrompt() {
  // Built on the first call and kept, so the returned reference stays valid for later callers.
  static const QString prompt = QStringLiteral(
      "You are rewriting one passage inside a longer document.\n\n"
      "Return ONLY the rewritten passage. No preamble, no sign-off, no commentary, no surrounding quotation marks, "
      "and no markdown code fences. Your entire response is spliced directly into the document in place of the "
      "original passage.\n\n"
      "Match the document's voice, tense, person, and formatting conventions unless the instruction explicitly asks "
      "you to change them. Preserve any markdown formatting the passage already uses. Do not add or remove leading "
      "or trailing blank lines.");
  return prompt;
}

QString rewritePrompt(const TextStudioScope& scope, const QString& instruction) {
  QStringList blocks;
  if (!scope.contextBefore.isEmpty()) blocks.append(block(QStringLiteral("document_before"), scope.contextBefore));
  blocks.append(block(QStringLiteral("passage_to_rewrite"), scope.text));
  if (!scope.contextAfter.isEmpty()) blocks.append(block(QStringLiteral("document_after"), scope.contextAfter));
  blocks.append(QStringLiteral("Instruction: ") + instruction);
  return blocks.join(QStringLiteral("\n\n"));
}

QString rewriteSummary(const QString& instruction) {
  QString text = instruction.trimmed();
  if (text.isEmpty()) text = QStringLiteral("rewrite");
  // Counting grapheme clusters keeps an emoji or accented letter from being cut in half. With 64
  // clusters the text stays whole; with 65 it becomes the first 63 plus the ellipsis, 64 again.
  // The prefix is not counted.
  const QStringList characters = graphemeClusters(text);
  if (characters.size() > kSummaryLength)
    text = QStringList(characters.mid(0, kSummaryLength - 1)).join(QString()) + QStringLiteral("…");
  return QStringLiteral("Rewrite — ") + text;
}

QString cleanRewriteOutput(const QString& output, const QString& passage) {
  QString t = output.trimmed();
  if (t.startsWith(QStringLiteral("```"))) {
    // "\r\n" comes first in the alternation so that it counts as one line break, not two.
    static const QRegularExpression newline(QStringLiteral("\r\n|[\n\r\u000B\u000C\u0085\u2028\u2029]"));
    QStringList lines = t.split(newline);
    lines.removeFirst();  // the fence and its language tag
    if (!lines.isEmpty() && trimmedSpacesAndTabs(lines.last()).endsWith(QStringLiteral("```"))) lines.removeLast();
    t = lines.join(u'\n').trimmed();
  }
  // A passage that itself opens with a quote keeps the model's quotes: they are the text's own.
  if (passage.trimmed().startsWith(u'"')) return t;
  // The length test keeps a lone quote mark, which both starts and ends the text, from being
  // stripped to nothing. "Hello" in quotes loses them, but "Yes," she said, "now" keeps its
  // quotes, since removing the outer two would leave unbalanced ones inside.
  if (userPerceivedCharacterCount(t) < 2 || !t.startsWith(u'"') || !t.endsWith(u'"')) return t;
  const QString inner = t.mid(1, t.size() - 2);
  return inner.contains(u'"') ? t : inner;
}

QString modelShortName(const QString& modelID) {
  // Empty parts are skipped, so "a:b:" gives "b" and ":" falls back to the whole id.
  const QStringList parts = modelID.split(u':', Qt::SkipEmptyParts);
  return parts.isEmpty() ? modelID : parts.last();
}

}  // namespace vorn::TextStudioText
