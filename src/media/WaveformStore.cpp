/*
 * Finds or produces the waveform summary of an audio file and reduces summaries to drawable
 * envelopes. load derives a key from the file's identity and tries the sidecar under that key; on
 * a miss it starts the generator, and a continuation writes the new sidecar before handing over
 * the summary. Problems with a sidecar are not fatal: an unreadable one counts as a miss, and a
 * failed write is logged while the summary is still returned. envelope is independent of all this
 * and works on any summary in memory.
 */
#include "media/WaveformStore.h"

#include "media/WaveformSidecarCodec.h"
#include "platform/FutureHandOff.h"
#include "platform/Logging.h"
#include "platform/Sha256Hasher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSaveFile>

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vorn {

namespace {

QString storeSidecarPath(const QString& folder, const QString& key) {
  return QDir(folder).filePath(key + QStringLiteral(".vwave"));
}

// Size and modification time of a file, with nanoseconds; -1 and -1.0 when they cannot be read.
std::pair<qint64, double> fileIdentity(const QString& path) {
  // stat follows symbolic links, so size and time are those of the target file.
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {-1, -1.0};
  return {static_cast<qint64>(info.st_size),
          static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9};
}

}  // namespace

// The text is hashed into the sidecar key, so a change of format would give existing files new
// keys and leave their sidecars unfound.
QString WaveformStore::keyNumber(double value) {
  // Plain decimals between 1e-4 and 2^53, exponents outside, as the shortest text that reads back
  // exactly; modification times always fall in the plain range.
  const double magnitude = std::abs(value);
  const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
  char text[400];
  const auto written = plain ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                             : std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  QString number = QString::fromLatin1(text, written.ptr - text);
  // A whole number such as 1700000000 comes out without a point and becomes 1700000000.0, and -1
  // becomes -1.0. Text with an exponent, such as 1e+20, stays as it is, as do infinities and NaN.
  if (std::isfinite(value) && !number.contains(QLatin1Char('.')) && !number.contains(QLatin1Char('e'))) {
    number += QStringLiteral(".0");
  }
  return number;
}

// Only an empty path has no key. A file whose identity cannot be read still gets one, built from
// size -1 and time -1.0.
std::optional<QString> WaveformStore::sidecarKey(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  // Makes relative and dotted spellings of a path share a key. Symbolic links are not resolved, so
  // a link and its target have different keys.
  const QString standardised = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const auto [size, modified] = fileIdentity(standardised);
  const QString text = standardised + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + keyNumber(modified);
  const QByteArray digest = Sha256Hasher::digest(text.toUtf8());
  // Half of the 32-byte digest is kept: 16 bytes give the 32 hexadecimal digits.
  return QStringLiteral("f-") + QString::fromLatin1(digest.left(16).toHex());
}

std::optional<WaveformSummary> WaveformStore::readSidecar(const QString& key) {
  const auto audioCache = AudioWaveformGenerator::audioCacheDirectory();
  if (!audioCache) return std::nullopt;
  // The folder must be the one writeSidecar gets from waveformsDirectory(), or written sidecars
  // would not be found again.
  QFile file(storeSidecarPath(QDir(*audioCache).filePath(QStringLiteral("Waveforms")), key));
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  // readAll returns whatever it got before an error. Without this check a partial read could fail
  // to decode and an intact sidecar would be deleted below.
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  file.close();
  auto decoded = WaveformSidecarCodec::decode(bytes);
  if (std::holds_alternative<WaveformSidecarError>(decoded)) {
    // A sidecar that does not decode never will; the next write replaces it.
    file.remove();
    return std::nullopt;
  }
  return std::move(std::get<WaveformSummary>(decoded));
}

void WaveformStore::writeSidecar(const WaveformSummary& summary, const QString& key) {
  QString error;
  if (const auto folder = AudioWaveformGenerator::waveformsDirectory(&error)) {
    QSaveFile file(storeSidecarPath(*folder, key));
    // QSaveFile writes to a temporary file, and commit puts it in place of the old one. If a step
    // fails, the temporary file is dropped and an earlier sidecar stays as it was.
    if (file.open(QIODevice::WriteOnly) && file.write(WaveformSidecarCodec::encode(summary)) >= 0 && file.commit()) {
      return;
    }
    error = file.errorString();
  }
  logNonFatal(logMedia(), QStringLiteral("WaveformStore sidecar write failed"), error);
}

QFuture<std::optional<WaveformSummary>> WaveformStore::load(const QString& path,
                                                            std::shared_ptr<AudioWaveformGenerator> generator,
                                                            QObject* context) {
  const std::optional<QString> key = sidecarKey(path);
  if (key) {
    if (auto kept = readSidecar(*key))
      return QtFuture::makeReadyFuture(std::optional<WaveformSummary>(std::move(kept)));
  }
  // These numbers are not part of the key, so after a change here sidecars kept earlier are still
  // returned with their old levels.
  const AudioWaveformGenerator::Config config{256, 6, 48000, 2};
  auto generated = generator->generate(path, config);
  // The generator must outlive its decode, which goes on when the context has gone (an editor closed meanwhile).
  whenFinished(generated, QCoreApplication::instance(), [generator](const auto&) {});
  // The key and path are captured by value because the continuation runs after this function has
  // returned.
  return thenOnMainThread(
      generated, context, [key, path](const AudioWaveformGenerator::Outcome<WaveformSummary>& outcome) {
        // No sidecar is written for a failure, so the next load of the same file tries the
        // generator again.
        if (const auto* error = std::get_if<AudioWaveformGenerator::GenerateError>(&outcome)) {
          logNonFatal(logMedia(), QStringLiteral("WaveformStore decode failed url=%1").arg(QFileInfo(path).fileName()),
                      error->description());
          return std::optional<WaveformSummary>();
        }
        const auto& summary = std::get<WaveformSummary>(outcome);
        if (key) writeSidecar(summary, *key);
        return std::optional<WaveformSummary>(summary);
      });
}

WaveformEnvelope WaveformStore::envelope(const WaveformSummary& summary, int targetCount) {
  const std::size_t target = static_cast<std::size_t>(std::max(targetCount, 1));
  WaveformEnvelope envelope;
  envelope.duration = summary.durationSeconds;
  if (summary.levels.empty()) return envelope;
  const WaveformSummary::Level* chosen = &summary.levels.front();
  // The last match wins, which is the coarsest one because levels are ordered finest first. With
  // 4000, 1000 and 250 buckets and a target of 300, the level of 1000 is chosen; with a target of
  // 5000 none matches and the finest stays.
  for (const auto& level : summary.levels) {
    if (!level.channels.empty() && !level.channels.front().empty() && level.bucketCount() >= target) chosen = &level;
  }
  if (chosen->channels.empty() || chosen->channels.front().size() < 2) return envelope;
  const std::size_t buckets = chosen->bucketCount();
  const std::size_t columns = std::min(target, buckets);
  envelope.maxPeaks.reserve(static_cast<qsizetype>(columns));
  envelope.minPeaks.reserve(static_cast<qsizetype>(columns));
  for (std::size_t i = 0; i < columns; ++i) {
    // Integer division spreads the buckets without gaps or overlaps: 10 buckets in 4 columns give
    // the ranges 0-2, 2-5, 5-7 and 7-10, ends excluded.
    const std::size_t first = i * buckets / columns;
    const std::size_t end = std::max((i + 1) * buckets / columns, first + 1);
    // Starting from 0 puts the zero line inside every column, so a column whose samples are all
    // positive gets a minimum of 0. The channels are merged by extremes and not averaged: minimums
    // of -0.4 and -0.6 give a magnitude of 0.6.
    float high = 0;
    float low = 0;
    for (const auto& channel : chosen->channels) {
      // Channels shorter than the first (a hand-made summary) are read as far as they go.
      const std::size_t channelEnd = std::min(end, channel.size() / 2);
      for (std::size_t bucket = first; bucket < channelEnd; ++bucket) {
        low = std::min(low, static_cast<float>(channel[bucket * 2]));
        high = std::max(high, static_cast<float>(channel[bucket * 2 + 1]));
      }
    }
    envelope.maxPeaks.push_back(std::max(high, 0.0f));
    envelope.minPeaks.push_back(low < 0 ? -low : 0.0f);
  }
  return envelope;
}

}  // namespace vorn
