/*
 * Makes test sounds in memory as mono float samples, and has flite speak text into a WAV file that
 * is read back beside the times of its phones. Drums, toms, piano and string add their hits into a
 * zeroed buffer and cut what runs past its end; chords, hum and the sung vowel are computed sample
 * by sample from the time. Random parts take a constant seed or the caller's, so a repeated call
 * gives the same samples. Several generators end in withPeak, which sets the level whatever the
 * overlaps summed to.
 */
#include "mediasupport/TestSound.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

namespace vorn::test {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Note 69 is 440 Hz and twelve notes double it: note 60 gives about 261.6 Hz.
double frequencyOfNote(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

}  // namespace

// Gives nullopt when flite is missing, runs over 60 seconds, exits with an error or leaves no
// samples; phoneEnds may still be empty in a Speech that is returned.
std::optional<Speech> speak(const QString& text, const QString& path, const QString& voice) {
  const QString flite = QStandardPaths::findExecutable(QStringLiteral("flite"));
  if (flite.isEmpty()) return std::nullopt;
  QProcess process;
  process.start(flite, {QStringLiteral("-voice"), voice, QStringLiteral("-psdur"), QStringLiteral("-t"), text,
                        QStringLiteral("-o"), path});
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return std::nullopt;
  Speech speech;
  speech.path = path;
  // Tokens are name:end time. From "pau:0.2 hh:0.3 ax:0.4 pau:0.6" firstPhoneStart becomes 0.2 and
  // phoneEnds 0.3 and 0.4; the last pause is dropped, since a phone has come before it.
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

// Skips a plain 44-byte header without reading it, so the caller must know the format. An odd last
// byte is dropped, and -32768 becomes -1 while 32767 stays just under 1.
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

// With a mean of 0 the standard deviation is the RMS. The clamp lowers a loud request: at an rms
// of 1 about a third of the samples are cut.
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
    // One-pole filters of different memory, from hundreds of samples at 0.99886 to one or two at
    // 0.55, add up to the sloping spectrum.
    b0 = 0.99886 * b0 + w * 0.0555179;
    b1 = 0.99332 * b1 + w * 0.0750759;
    b2 = 0.96900 * b2 + w * 0.1538520;
    b3 = 0.86650 * b3 + w * 0.3104856;
    b4 = 0.55000 * b4 + w * 0.5329522;
    b5 = -0.7616 * b5 - w * 0.0168980;
    // b6 still holds the previous sample's share here; setting it before the sum would lose that
    // one-sample delay.
    pink[i] = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
    b6 = w * 0.115926;
    energy += pink[i] * pink[i];
  }
  // Measured over the whole filtered sound, so the level of the white noise drops out and rms is
  // met up to the clamp.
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
  // The hi-hat filter's state outlives a hit, so it runs on from one to the next.
  double highPassed = 0;
  double previous = 0;
  for (int n = 0; n * beat < seconds; ++n) {
    // The kick: a sine falling from 120 to 45 Hz under a quick decay.
    hit(n * beat, 0.35, [&](double t) {
      // The integral of the frequency 45 + 75 exp(-30t): 120 Hz at t = 0, about 48.7 Hz after 0.1
      // s.
      const double phase = kTwoPi * (45 * t + 75 * (1 - std::exp(-t * 30)) / 30);
      return 0.8 * std::sin(phase) * std::exp(-t * 9);
    });
    if (n % 2 == 1) {
      // The snare: a tone at 190 Hz and a burst of noise.
      hit(n * beat, 0.25, [&](double t) {
        // Snare and hi-hat draw from one generator, so a change to either's length or order
        // changes the noise after it.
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
    // Three notes of five harmonics sum to at most 3 × 2.283 = 6.85, so 0.12 keeps the sound below
    // 0.83.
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
    // At 16000 Hz note 64 (329.6 Hz) gets 49 samples; the averaging shortens the loop by half a
    // sample, giving 16000 / 48.5, about 329.9 Hz.
    std::vector<double> line(period);
    for (double& value : line) value = uniform(random);
    const auto first = std::size_t(n * noteSeconds * rate);
    const auto length = std::size_t(2 * noteSeconds * rate);  // each note rings into the next
    for (std::size_t k = 0; k < length && first + k < samples.size(); ++k) {
      const std::size_t at = k % period;
      const double next = line[(at + 1) % period];
      const double out = line[at];
      // Averaging wears away the high partials first, and nothing grows past 1. At most two notes
      // overlap, each at half level, so the sum stays within -1...1.
      line[at] = 0.996 * 0.5 * (out + next);
      samples[first + k] += float(0.5 * out);
    }
  }
  return samples;
}

std::vector<float> tomBeat(double seconds, double bpm, int rate) {
  std::vector<float> samples(std::size_t(rate * seconds), 0.0f);
  std::mt19937 random(21);
  std::uniform_real_distribution<double> uniform(-1, 1);
  const double beat = 60.0 / bpm;
  for (int n = 0; n * beat < seconds; ++n) {
    const auto first = std::size_t(n * beat * rate);
    // Accumulated sample by sample because the frequency moves, from 495 Hz at the strike to about
    // 352 Hz after 0.1 s.
    double phase = 0;
    for (std::size_t k = 0; k < std::size_t(0.3 * rate) && first + k < samples.size(); ++k) {
      const double t = double(k) / rate;
      // The skin's tone starts half as high again and falls to 330 Hz as the hit dies away.
      phase += kTwoPi * 330 * (1 + 0.5 * std::exp(-t * 20)) / rate;
      double value = 0.5 * std::sin(phase) * std::exp(-t * 30) + 0.2 * std::sin(2 * phase) * std::exp(-t * 45);
      if (t < 0.005) value += 0.6 * uniform(random);
      samples[first + k] += float(value);
    }
  }
  return withPeak(samples, 0.6);
}

std::vector<float> sungVowel(double seconds, double noteSeconds, double vibratoCents, int rate) {
  const int tune[] = {64, 67, 69, 71, 71, 69, 67, 66};
  std::vector<float> samples(std::size_t(rate * seconds), 0.0f);
  // Formant resonators of "aah" (Klatt's form), in cascade.
  struct Resonator {
    double a, b, c, y1 = 0, y2 = 0;
    // Bandwidth sets how fast the resonance dies, frequency where it lies; a = 1 - b - c makes the
    // gain 1 at 0 Hz.
    Resonator(double frequency, double bandwidth, int rate) {
      c = -std::exp(-kTwoPi * bandwidth / rate);
      b = 2 * std::exp(-std::numbers::pi * bandwidth / rate) * std::cos(kTwoPi * frequency / rate);
      a = 1 - b - c;
    }
    double process(double x) {
      const double y = a * x + b * y1 + c * y2;
      y2 = y1;
      y1 = y;
      return y;
    }
  };
  Resonator formants[] = {{750, 90, rate}, {1150, 110, rate}, {2600, 160, rate}, {3300, 250, rate}};
  std::mt19937 random(5);
  std::normal_distribution<double> breath(0, 0.02);
  const double phrase = 4 * noteSeconds + 0.6;
  double phase = 0;
  double previous = 0;
  double pitch = frequencyOfNote(tune[0]);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = double(i) / rate;
    const double inPhrase = std::fmod(t, phrase);
    // With notes of 0.5 s a phrase lasts 2.6 s, so t = 2.7 s falls in phrase 1 on note 4. The min
    // keeps the fourth note through the rest, where the division gives 4 or more.
    const int note = int(t / phrase) * 4 + std::min(3, int(inPhrase / noteSeconds));
    // Each note is reached with a glide of some 60 ms, as a singer slides between held notes.
    pitch += (frequencyOfNote(tune[note % 8]) - pitch) * (1 - std::exp(-1.0 / (0.02 * rate)));
    // 1200 cents are an octave: 50 cents swing the pitch by a factor of up to 1.029. The glide's
    // own pitch stays free of the vibrato.
    const double f0 = pitch * std::pow(2.0, vibratoCents * std::sin(kTwoPi * 5.5 * t) / 1200);
    phase += f0 / rate;
    phase -= std::floor(phase);
    // A glottal pulse: a rising open phase and a sharp close, every period.
    constexpr double kOpen = 0.6;
    const double source = phase < kOpen ? 0.5 * (1 - std::cos(std::numbers::pi * phase / kOpen)) : 0.0;
    // In the rest the last term turns negative and max makes it 0, silencing voice and breath
    // while the formants ring out.
    const double sung = std::max(0.0, std::min({1.0, inPhrase / 0.08, (4 * noteSeconds - inPhrase) / 0.08}));
    // The lips radiate the flow's change; a little breath goes with it.
    double value = sung * (source - previous + breath(random));
    previous = source;
    for (Resonator& formant : formants) value = formant.process(value);
    samples[i] = float(value);
  }
  return withPeak(samples, 0.5);
}

std::vector<float> pianoChords(double seconds, double bpm, int rate) {
  const int chords[4][3] = {{48, 55, 64}, {45, 52, 60}, {41, 48, 57}, {43, 50, 59}};
  const int melody[] = {72, 71, 69, 67, 69, 71, 72, 74};
  std::vector<float> samples(std::size_t(rate * seconds), 0.0f);
  const double beat = 60.0 / bpm;
  const auto strike = [&](double at, int note, double level) {
    const double f = frequencyOfNote(note);
    const auto first = std::size_t(at * rate);
    const auto length = std::size_t(2.5 * rate);
    for (std::size_t k = 0; k < length && first + k < samples.size(); ++k) {
      const double t = double(k) / rate;
      double value = 0;
      for (int n = 1; n <= 8; ++n) {
        const double partial = n * f * std::sqrt(1 + 0.0004 * n * n);
        // A partial above half the rate would fold back as a false tone; at 16000 Hz the limit is
        // 7273 Hz. Partials rise with n, so the rest can be skipped.
        if (partial > rate / 2.2) break;
        value += std::sin(kTwoPi * partial * t) * std::exp(-t * (1.5 + 0.6 * n)) / n;
      }
      samples[first + k] += float(level * value * std::min(1.0, t / 0.003));
    }
  };
  for (int n = 0; n * beat < seconds; ++n) {
    for (const int note : chords[(n / 2) % 4]) strike(n * beat, note, 0.08);
    strike(n * beat, melody[n % 8], 0.12);
  }
  return withPeak(samples, 0.5);
}

std::vector<float> mainsHum(double seconds, int rate) {
  std::vector<float> samples = whiteNoise(seconds, 0.003, 19, rate);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = double(i) / rate;
    double value = 0;
    // The sum nears a sawtooth and peaks around 1.85, so the hum reaches about 0.22.
    for (int harmonic = 1; harmonic <= 30; ++harmonic) value += std::sin(kTwoPi * 50 * harmonic * t) / harmonic;
    samples[i] += float(0.12 * value);
  }
  return samples;
}

std::vector<float> radioMix(double seconds, int rate) {
  const std::vector<float> chords = sustainedChords(seconds, 2, rate);
  const std::vector<float> drums = drumBeat(seconds, 100, rate);
  const int bass[] = {36, 36, 33, 33, 29, 29, 31, 31};
  std::vector<float> mixed(chords.size());
  for (std::size_t i = 0; i < mixed.size(); ++i) {
    const double t = double(i) / rate;
    const double f = frequencyOfNote(bass[int(t / 0.6) % 8]);
    // fmod restarts the decay with each bass note; 0.6 s is also the drums' beat at 100 bpm.
    const double line = 0.25 * std::sin(kTwoPi * f * t) * std::exp(-std::fmod(t, 0.6) * 3);
    mixed[i] = float(0.8 * chords[i] + 0.7 * (i < drums.size() ? drums[i] : 0) + line);
  }
  // The telephone band: two high passes at 300 Hz and two low passes at 3.4 kHz, each a second-order section.
  const auto section = [rate](double frequency, bool high) {
    const double w = kTwoPi * frequency / rate;
    const double alpha = std::sin(w) / std::numbers::sqrt2;  // a quality of 1/sqrt(2)
    const double cosine = std::cos(w);
    const double b0 = high ? (1 + cosine) / 2 : (1 - cosine) / 2;
    const double b1 = high ? -(1 + cosine) : 1 - cosine;
    const double a0 = 1 + alpha;
    return std::array<double, 5>{b0 / a0, b1 / a0, b0 / a0, -2 * cosine / a0, (1 - alpha) / a0};
  };
  for (const auto& [frequency, high] :
       {std::pair{300.0, true}, std::pair{300.0, true}, std::pair{3400.0, false}, std::pair{3400.0, false}}) {
    const std::array<double, 5> k = section(frequency, high);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (float& sample : mixed) {
      const double x = sample;
      const double y = k[0] * x + k[1] * x1 + k[2] * x2 - k[3] * y1 - k[4] * y2;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
      sample = float(y);
    }
  }
  // A limiter's squash: loud passages brought down, quiet ones left.
  mixed = withPeak(std::move(mixed), 1.0);
  // The peak of 1 set above fixes how hard the curve bends: 1 becomes 0.59 while 0.1 becomes 0.15.
  for (float& sample : mixed) sample = float(0.6 * std::tanh(2.5 * sample));
  return mixed;
}

// Scales up as well as down: a largest magnitude of 0.25 with a peak of 0.5 doubles the samples.
// Silence is returned as it is, avoiding a division by zero.
std::vector<float> withPeak(std::vector<float> samples, double peak) {
  float largest = 0;
  for (const float s : samples) largest = std::max(largest, std::abs(s));
  if (largest > 0)
    for (float& s : samples) s = float(s * peak / largest);
  return samples;
}

}  // namespace vorn::test
