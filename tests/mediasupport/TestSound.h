#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Sounds made on the fly for the caption and audio tests: speech from flite, noise at a chosen level, and music
// without words (a drum beat, sustained chords, a plucked melody). Mono samples in -1...1 at the rate asked for.
namespace vorn::test {

// Speech spoken by flite's 16 kHz voice "slt", with the end time of every phone it spoke (pauses excluded).
struct Speech {
  QString path;
  std::vector<float> samples;
  std::vector<double> phoneEnds;
  double firstPhoneStart = 0;  // the end of the pause flite begins with
  double lastPhoneEnd() const { return phoneEnds.empty() ? 0 : phoneEnds.back(); }
};
constexpr int kSpeechRate = 16000;

// Speaks `text` into the WAV file at `path`; nothing when flite is not installed or fails.
std::optional<Speech> speak(const QString& text, const QString& path);

// The samples of a 16-bit mono WAV file as flite writes it; empty when it cannot be read.
std::vector<float> samplesOfWav(const QString& path);

double rmsOf(const std::vector<float>& samples);

std::vector<float> whiteNoise(double seconds, double rms, std::uint32_t seed, int rate = kSpeechRate);
// A fall of 3 dB an octave (Paul Kellet's filter over white noise).
std::vector<float> pinkNoise(double seconds, double rms, std::uint32_t seed, int rate = kSpeechRate);

// A drum kit at `bpm`: a kick on every beat, a snare on every other, a closed hi-hat between the beats.
std::vector<float> drumBeat(double seconds, double bpm, int rate = kSpeechRate);
// Organ-like chords of three notes with their overtones, each held for `chordSeconds` and faded in and out.
std::vector<float> sustainedChords(double seconds, double chordSeconds, int rate = kSpeechRate);
// A tune plucked on a string (Karplus-Strong), one note every `noteSeconds`.
std::vector<float> pluckedMelody(double seconds, double noteSeconds, int rate = kSpeechRate);

// `samples` scaled so that their largest magnitude is `peak`.
std::vector<float> withPeak(std::vector<float> samples, double peak);

}  // namespace vorn::test
