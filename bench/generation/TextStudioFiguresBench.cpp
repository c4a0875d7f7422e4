// What Text Studio's header and footer compute on every refresh of a 200,000-character text card with 24 versions:
// the statistics line (words, user-perceived characters, versions, model) and the version badge (the current
// version found among the 24), beside one QTextBoundaryFinder grapheme pass over the same text. Two cases: the text
// is the newest version, and the text was edited after the last version (no version is current, the slowest case).
// Reports the mean time of each per refresh and their ratio. Goal: at most 2 times the grapheme pass and under 3 ms.
// Run: bench_text_studio

#include "editor/CanvasState.h"
#include "generation/views/textstudio/TextStudioFigures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextBoundaryFinder>

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

constexpr int kCharacters = 200000;
constexpr int kVersions = 24;
constexpr int kRefreshes = 50;

// Prose with accents, a few emoji and line breaks, cut to the length.
QString benchText(int seed) {
  const QStringList words{QStringLiteral("harbour"), QStringLiteral("café"), QStringLiteral("the"),
                          QStringLiteral("sunrise\n"), QStringLiteral("gulls"), QStringLiteral("🌊"),
                          QStringLiteral("naïve"), QStringLiteral("ferry,")};
  QString text;
  text.reserve(kCharacters + 16);
  for (int i = 0; text.size() < kCharacters; ++i) text += words[(i * 7 + seed) % words.size()] + u' ';
  text.truncate(kCharacters);
  return text;
}

qsizetype graphemePass(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

template <typename Work>
double meanMilliseconds(Work work) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < kRefreshes; ++i) benchmark::DoNotOptimize(work());
  return timer.nsecsElapsed() / 1e6 / kRefreshes;
}

void BM_TextStudioFigures(benchmark::State& state, bool edited) {
  int argc = 1;
  char name[] = "bench_text_studio";
  char* argv[] = {name};
  QCoreApplication application(argc, argv);
  CanvasState canvas;
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = CardKind::text;
  QList<TextCardVersion> versions;
  for (int i = 0; i < kVersions; ++i) {
    versions.append({QUuid::createUuid(), benchText(i), QDateTime::currentDateTimeUtc(),
                     TextCardVersion::Origin::rewrite, QStringLiteral("Rewrite"), QStringLiteral("openai:writer"), 2});
  }
  card.metadata.textVersions = versions;
  card.metadata.scriptText = edited ? versions.last().text + QStringLiteral("!") : versions.last().text;
  GenerationRequest request;
  request.kind = GenerationRequest::Kind::text;
  request.model = QStringLiteral("openai:writer");
  card.metadata.pendingRequest = request;
  canvas.setCards({card});
  for (auto _ : state) {
    const double passMs = meanMilliseconds([&] { return graphemePass(*card.metadata.scriptText); });
    const double figuresMs = meanMilliseconds([&] {
      const std::optional<CanvasCard> shown = canvas.card(card.id);
      const QString line = TextStudioFigures::statisticsLine(*shown->metadata.scriptText,
                                                             shown->metadata.textVersions->size(),
                                                             shown->metadata.pendingRequest->model);
      return line + TextStudioFigures::versionBadge(*shown->metadata.textVersions,
                                                    canvas.currentTextVersionID(card.id));
    });
    state.counters["pass_ms"] = passMs;
    state.counters["figures_ms"] = figuresMs;
    state.counters["ratio"] = passMs > 0 ? figuresMs / passMs : 0;
  }
}

BENCHMARK_CAPTURE(BM_TextStudioFigures, current_is_newest, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextStudioFigures, edited_after_last, true)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
