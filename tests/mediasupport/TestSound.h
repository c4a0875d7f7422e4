#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Sounds made on the fly for the caption and audio tests: speech from flite, noise at a chosen level, and music
// without words (a drum beat, sustained chords, a plucked melody). Mono samples in -1...1 at the rate asked for.
namespace vorn::test {

// Speech spoken by one of flite's 16 kHz voices ("slt" a woman's, "rms" a man's), with the end time of every phone
// it spoke (pauses excluded).
struct Speech {
  QString path;
  std::vector<float> samples;
  std::vector<double> phoneEnds;
  double firstPhoneStart = 0;  // the end of the pause flite begins with
  double lastPhoneEnd() const { return phoneEnds.empty() ? 0 : phoneEnds.back(); }
};
constexpr int kSpeechRate = 16000;

// Speaks `text` into the WAV file at `path`; nothing when flite is not installed or fails.
std::optional<Speech> speak(const QString& text, const QString& path, const QString& voice = QStringLiteral("slt"));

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

// A beat of pitched drum hits, as a tom's: a tone that falls as it dies away, with a tick of noise on each beat.
std::vector<float> tomBeat(double seconds, double bpm, int rate = kSpeechRate);
// A voice singing "aah" without words: a glottal source through the formants of an open vowel, on a slow tune of
// held notes sung legato with a vibrato of `vibratoCents` at 5.5 Hz, a breath between phrases of four notes.
std::vector<float> sungVowel(double seconds, double noteSeconds, double vibratoCents, int rate = kSpeechRate);
// Piano chords: notes of slightly stretched partials that strike and decay, a chord and a melody note each beat.
std::vector<float> pianoChords(double seconds, double bpm, int rate = kSpeechRate);
// Mains hum: 50 Hz and its harmonics, the buzz of a ground loop, under a little hiss.
std::vector<float> mainsHum(double seconds, int rate = kSpeechRate);
// A band playing on a small radio: chords, a bass line and drums, kept to the telephone band (300 Hz to 3.4 kHz) and
// squashed as a station's limiter leaves music.
std::vector<float> radioMix(double seconds, int rate = kSpeechRate);

// `samples` scaled so that their largest magnitude is `peak`.
std::vector<float> withPeak(std::vector<float> samples, double peak);

}  // namespace vorn::test
