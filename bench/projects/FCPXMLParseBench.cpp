// Reading a generated FCPXML file of about 5 MB with 20,000 asset clips (and 2,000 assets) into a document,
// next to its floor: a bare QXmlStreamReader token loop over the same file that only touches each start
// element's name and attributes. The goal is at most 1.5 times the floor. Run: bench_projects
#include "projects/fcpxml/FCPXMLParser.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

constexpr int kClips = 20000;
constexpr int kAssets = 2000;

QByteArray benchFCPXML() {
  QByteArray xml;
  xml.reserve(6 << 20);
  xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.10\">\n<resources>\n";
  xml +=
      "  <format id=\"r0\" name=\"FFVideoFormat1080p2997\" frameDuration=\"1001/30000s\" width=\"1920\" "
      "height=\"1080\" colorSpace=\"1-1-1 (Rec. 709)\"/>\n";
  for (int a = 0; a < kAssets; ++a) {
    xml += QStringLiteral(
               "  <asset id=\"a%1\" name=\"Shot %1\" uid=\"%2\" start=\"0s\" duration=\"%3/30000s\" "
               "hasVideo=\"1\" format=\"r0\" hasAudio=\"1\" audioSources=\"1\" audioChannels=\"2\" "
               "audioRate=\"48000\">\n    <media-rep kind=\"original-media\" "
               "src=\"file:///Volumes/Media/Day%4/Shot%20%1.mov\"/>\n  </asset>\n")
               .arg(a)
               .arg(QStringLiteral("%1").arg(a * 2654435761u, 32, 16, QLatin1Char('0')))
               .arg(1001 * (300 + a % 900))
               .arg(a % 12)
               .toUtf8();
  }
  xml +=
      "</resources>\n<library>\n<event name=\"Day 1\">\n<project name=\"Long Cut\">\n"
      "<sequence format=\"r0\" duration=\"600600/30000s\" tcStart=\"0s\" tcFormat=\"NDF\" audioLayout=\"stereo\" "
      "audioRate=\"48k\">\n<spine>\n";
  for (int c = 0; c < kClips; ++c) {
    xml += QStringLiteral(
               "  <asset-clip ref=\"a%1\" offset=\"%2/30000s\" name=\"Shot %1 take %3\" start=\"%4/30000s\" "
               "duration=\"%5/30000s\" format=\"r0\" tcFormat=\"NDF\" audioRole=\"dialogue\">"
               "<adjust-volume amount=\"-3dB\"/></asset-clip>\n")
               .arg(c % kAssets)
               .arg(qint64(c) * 30030)
               .arg(c % 7)
               .arg(1001 * (c % 90))
               .arg(30030)
               .toUtf8();
    if (c % 500 == 499) xml += "  <gap name=\"Gap\" offset=\"0s\" duration=\"1001/30000s\"/>\n";
  }
  xml += "</spine>\n</sequence>\n</project>\n</event>\n</library>\n</fcpxml>\n";
  return xml;
}

void ensureFCPXMLBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_projects";
  static char* argv[] = {name, nullptr};
  // The same program also benchmarks widgets, which need a full application whichever runs first.
  if (QCoreApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: fixtures kept in function statics outlive main, and destroying the application
  // after Qt's own statics are gone crashes the exit.
  new QApplication(argc, argv);
}

const QString& benchFile() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString file = dir.filePath(QStringLiteral("long.fcpxml"));
    QFile out(file);
    if (out.open(QIODevice::WriteOnly)) out.write(benchFCPXML());
    return file;
  }();
  return path;
}

void FCPXMLParse(benchmark::State& state) {
  ensureFCPXMLBenchApplication();
  const QString& path = benchFile();
  for (auto _ : state) {
    const FCPXMLDocument document = FCPXMLParser::parse(path);
    benchmark::DoNotOptimize(document.project->sequence.spineItems.constData());
  }
  state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
BENCHMARK(FCPXMLParse)->Unit(benchmark::kMillisecond);

void FCPXMLParseFloor(benchmark::State& state) {
  ensureFCPXMLBenchApplication();
  const QString& path = benchFile();
  for (auto _ : state) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&file);
    reader.setNamespaceProcessing(false);
    qsizetype seen = 0;
    while (!reader.atEnd()) {
      if (reader.readNext() == QXmlStreamReader::StartElement) {
        seen += reader.qualifiedName().size() + reader.attributes().size();
      }
    }
    benchmark::DoNotOptimize(seen);
  }
  state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
BENCHMARK(FCPXMLParseFloor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
