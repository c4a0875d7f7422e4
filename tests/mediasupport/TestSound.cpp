#include "mediasupport/TestSound.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace vorn::test {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

double frequencyOfNote(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

}  // namespace

std::optional<Speech> speak(const QString& text, const QString& path) {
  const QString flite = QStandardPaths::findExecutable(QStringLiteral("flite"));
  if (flite.isEmpty()) return std::nullopt;
  QProcess process;
  process.start(flite, {QStringLiteral("-voice"), QStringLiteral("slt"), QStringLiteral("-psdur"), QStringLiteral("-t"),
                        text, QStringLiteral("-o"), path});
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return std::nullopt;
  Speech speech;
  speech.path = path;
  for (const QString& item :
       QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QStringList parts = item.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 2) continue;
    if (parts[0] != QLatin1String("pau"))
      speech.phoneEnds.push_back(parts[1].toDouble());
    else if (speech.phoneEnds.empty())
      speech.firstPhoneStart = parts[1].toDouble();
  }
  speech.samples = samplesOfWav(path);
  if (speech.samples.empty()) return std::nullopt;
  return speech;
}

std::vector<float> samplesOfWav(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll().mid(44);
  std::vector<float> samples(std::size_t(bytes.size() / 2));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = float(qFromLittleEndian<qint16>(bytes.constData() + 2 * i)) / 32768.0f;
  return samples;
}

double rmsOf(const std::vector<float>& samples) {
  double sum = 0;
  for (const float s : samples) sum += double(s) * s;
  return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

std::vector<float> whiteNoise(double seconds, double rms, std::uint32_t seed, int rate) {
  std::mt19937 random(seed);
  std::normal_distribution<double> normal(0, rms);
  std::vector<float> samples(std::size_t(rate * seconds));
  for (float& sample : samples) sample = float(std::clamp(normal(random), -1.0, 1.0));
  return samples;
}

std::vector<float> pinkNoise(double seconds, double rms, std::uint32_t seed, int rate) {
  std::vector<float> white = whiteNoise(seconds, 1, seed, rate);
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, energy = 0;
  std::vector<double> pink(white.size());
  for (std::size_t i = 0; i < white.size(); ++i) {
    const double w = white[i];
    b0 = 0.99886 * b0 + w * 0.0555179;
    b1 = 0.99332 * b1 + w * 0.0750759;
    b2 = 0.96900 * b2 + w * 0.1538520;
    b3 = 0.86650 * b3 + w * 0.3104856;
    b4 = 0.55000 * b4 + w * 0.5329522;
    b5 = -0.7616 * b5 - w * 0.0168980;
    pink[i] = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
    b6 = w * 0.115926;
    energy += pink[i] * pink[i];
  }
  const double gain = pink.empty() ? 0 : rms / std::sqrt(energy / double(pink.size()));
  std::vector<float> samples(pink.size());
  for (std::size_t i = 0; i < pink.size(); ++i) samples[i] = float(std::clamp(pink[i] * gain, -1.0, 1.0));
  return samples;
}

std::vector<float> drumBeat(double seconds, double bpm, int rate) {
  std::vector<float> samples(std::size_t(rate * seconds), 0.0f);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> uniform(-1, 1);
  const double beat = 60.0 / bpm;
  const auto hit = [&](double at, double length, auto&& sound) {
    const auto first = std::size_t(at * rate);
    for (std::size_t i = first; i < samples.size() && i < first + std::size_t(length * rate); ++i)
      samples[i] += float(sound(double(i - first) / rate));
  };
  double highPassed = 0;
  double previous = 0;
  for (int n = 0; n * beat < seconds; ++n) {
    // The kick: a sine falling from 120 to 45 Hz under a quick decay.
    hit(n * beat, 0.35, [&](double t) {
      const double phase = kTwoPi * (45 * t + 75 * (1 - std::exp(-t * 30)) / 30);
      return 0.8 * std::sin(phase) * std::exp(-t * 9);
    });
    if (n % 2 == 1) {
      // The snare: a tone at 190 Hz and a burst of noise.
      hit(n * beat, 0.25, [&](double t) {
        return (0.3 * std::sin(kTwoPi * 190 * t) * std::exp(-t * 25) + 0.4 * uniform(random) * std::exp(-t * 18));
      });
    }
    // The hi-hat: high-passed noise, short.
    hit((n + 0.5) * beat, 0.06, [&](double t) {
      const double white = uniform(random);
      highPassed = 0.9 * (highPassed + white - previous);
      previous = white;
      return 0.25 * highPassed * std::exp(-t * 60);
    });
  }
  return samples;
}

std::vector<float> sustainedChords(double seconds, double chordSeconds, int rate) {
  // C major, A minor, F major, G major, as MIDI notes.
  const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
  std::vector<float> samples(std::size_t(rate * seconds), 0.0f);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = double(i) / rate;
    const int index = int(t / chordSeconds);
    const double since = t - index * chordSeconds;
    const double envelope = std::min({1.0, since / 0.15, (chordSeconds - since) / 0.15});
    double value = 0;
    for (const int note : chords[index % 4]) {
      const double f = frequencyOfNote(note);
      for (int harmonic = 1; harmonic <= 5; ++harmonic) value += std::sin(kTwoPi * f * harmonic * t) / harmonic;
    }
    samples[i] = float(0.12 * envelope * value);
  }
  return samples;
}

std::vector<float> pluckedMelody(double seconds, double noteSeconds, int rate) {
  const int tune[] = {64, 62, 60, 62, 64, 64, 64, 62, 62, 62, 64, 67, 67, 64, 62, 60};
  std::vector<float> samples(std::size_t(rate * seconds), 0.0f);
  std::mt19937 random(11);
  std::uniform_real_distribution<double> uniform(-1, 1);
  for (int n = 0; n * noteSeconds < seconds; ++n) {
    // A delay line as long as the string's period, filled with noise and averaged as it goes round.
    const auto period = std::size_t(std::lround(rate / frequencyOfNote(tune[n % 16])));
    std::vector<double> line(period);
    for (double& value : line) value = uniform(random);
    const auto first = std::size_t(n * noteSeconds * rate);
    const auto length = std::size_t(2 * noteSeconds * rate);  // each note rings into the next
    for (std::size_t k = 0; k < length && first + k < samples.size(); ++k) {
      const std::size_t at = k % period;
      const double next = line[(at + 1) % period];
      const double out = line[at];
      line[at] = 0.996 * 0.5 * (out + next);
      samples[first + k] += float(0.5 * out);
    }
  }
  return samples;
}

std::vector<float> withPeak(std::vector<float> samples, double peak) {
  float largest = 0;
  for (const float s : samples) largest = std::max(largest, std::abs(s));
  if (largest > 0)
    for (float& s : samples) s = float(s * peak / largest);
  return samples;
}

}  // namespace vorn::test
