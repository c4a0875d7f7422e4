#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vorn {

// Tells which of the words the caption recogniser heard in a clip were spoken. The recogniser, made to find
// words, finds them in any sound: a drum beat comes out as one word per beat, a plucked tune as one per note, a
// sung vowel as a word held for seconds, and noise around a sentence as words nobody said, some of them with its
// full confidence, so neither its posterior nor its acoustic score can tell. What a voice has and those sounds
// lack is measured over the clip in the recogniser's own frames of 10 ms: speech is voiced, periodic at a pitch a
// voice speaks at in the band of its formants (a kick drum's low thump is not, nor are noise and the hiss of
// cymbals); its pitch glides from frame to frame, where a played note holds its pitch; its loudness rises and
// falls with its syllables, where a struck or plucked note only dies away; and its formants move, where a sung
// vowel holds them. Works on 16 kHz mono 16-bit samples. Used by the caption transcription on every word it heard.
class SpeechJudge {
 public:
  explicit SpeechJudge(const std::vector<std::int16_t>& samples);

  // A recognised word's frames, first and last included (10 ms each, counted from the start of the clip).
  struct Heard {
    int first = 0;
    int last = 0;
  };
  // Which of `heard`, a clip's words in order, were spoken. Words are judged in their run of speech (the words
  // heard without a pause between them): a run sounds like a voice or like played music as a whole, and in a run
  // that sounds like a voice a word is spoken when enough of its frames are voiced, or when it is short and sits
  // between voiced words, or begins or ends the run beside one (an unstressed "the", "a" or "to", a sentence's
  // first "she" or its last "dog", which the recogniser places a little off their voiced frames).
  std::vector<bool> spoken(const std::vector<Heard>& heard) const;

  static constexpr int kFrameStep = 160;  // samples of a 10 ms frame at 16 kHz

 private:
  // The bands of the formant range over which the spectral envelope's change is measured.
  static constexpr int kEnvelopeBands = 6;
  struct Frame {
    bool voiced = false;
    double pitch = 0;                               // Hz, of a voiced frame
    std::array<double, kEnvelopeBands> envelope{};  // dB in each band
    double level = 0;                               // dB over all the bands
  };
  int voicedFrames(const Heard& word) const;
  // The median change of pitch, in octaves, from each voiced frame of `words` to a voiced frame just before
  // it, and how many such steps there are.
  std::pair<double, int> medianPitchStep(const std::vector<Heard>& words) const;
  // Whether the frames from `first` to `last` sound like played music rather than a voice: notes held at one
  // pitch, struck or plucked notes dying away, or a vowel sung on held formants.
  bool soundsPlayed(int first, int last) const;

  std::vector<Frame> m_frames;
};

}  // namespace vorn
