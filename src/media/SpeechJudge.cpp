#include "media/SpeechJudge.h"

#include "media/Biquad.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

constexpr int kRate = 16000;
// The stretch a frame's periodicity is measured over: two periods of the lowest pitch.
constexpr int kWindow = 1024;
constexpr int kShortestLag = kRate / 400;  // the highest pitch a voice speaks at
constexpr int kLongestLag = kRate / 35;    // the lowest
// Periodicity is looked for above 250 Hz, where a voice's formants lie and its harmonics still repeat at its pitch:
// a kick drum's falling sine and a snare's low tone, periodic enough below, have little there (over the band from
// 30 Hz, a snare's 190 Hz tone decaying into the silence between hits came out as "if" on every other beat).
constexpr double kFormantBandFrom = 250;
// A voiced frame: its normalised autocorrelation peaks this high at a voice's pitch, and its power in the band
// stands this far over the clip's floor (the level below which a tenth of its frames lie), so that the floor's
// own noise, now and then periodic by chance, does not count.
constexpr double kLeastPeriodicity = 0.6;
constexpr double kOverFloorDecibels = 6;
constexpr double kFloorShare = 0.1;
// A spoken word is voiced in a good part of its span: the fewest seen were a quarter of the frames of "fox"
// under noise 20 dB down, while a word heard in noise alone, or held over the noise after a sentence, is voiced
// in at most a tenth of its own (the few frames of speech it takes in at its edge).
constexpr double kLeastVoicedShare = 0.15;
constexpr int kLeastVoicedFrames = 3;
// A word with too few voiced frames of its own is still spoken when it lasts no longer than this (0.4 s) and its
// neighbours in its run are voiced: the recogniser places a short unstressed word, or the first or last word of a
// sentence, a few frames off the voice ("the" over the pause before "children", "she" over its hiss), where noise
// heard as a word beside a sentence lasts half a second and more.
constexpr int kLongestCarriedWord = 40;
// Words with less than this between them (0.3 s) make one stretch.
constexpr int kStretchPause = 30;
// A played note holds its pitch within a cent or two from frame to frame (a plucked string's median step is about
// one cent, estimation noise included); speech glides, its median step over a stretch some 5 to 12 cents, and
// over a single slow word never less than 2.8. A stretch is judged by its steps once it has this many.
constexpr double kSteadyPitchStep = 3.0 / 1200;  // octaves
constexpr int kLeastPitchSteps = 10;
// A played note holds its pitch within 2 cents for most of its frames: over a run of plucked notes or piano
// chords four steps in five, where speech's pitch stays that still for a little over a third at most. A run is
// judged by them once it has four, so that a tune of short notes, each heard as a word of a few voiced frames, is
// judged too.
constexpr double kHeldPitchStep = 2.0 / 1200;  // octaves
constexpr double kHeldPitchShare = 0.6;
constexpr int kLeastHeldSteps = 4;
// A struck or plucked note only dies away: its loudness falls from each voiced frame to the next in nine steps in
// ten and more (a tom's hit, pitched and gliding as a voice does, came out as "o" on every beat), where a voice's
// rises and falls with its syllables, falling in at most six steps in ten.
constexpr double kFallingShare = 0.8;
constexpr int kLeastFallingSteps = 8;
// A sung vowel holds its formants while its pitch moves (a vibrato glides as much as speech does): the bands of its
// spectral envelope change by under 3 dB over 50 ms, where speech's move by 4 dB and more, under noise too. The
// bands are two thirds of an octave wide, from 400 Hz to 4 kHz; a run is judged by them once it has twenty such
// comparisons of voiced frames.
constexpr double kEnvelopeCentres[] = {400, 630, 1000, 1600, 2500, 4000};
constexpr double kEnvelopeQuality = 1.4;
constexpr int kEnvelopeLag = 5;
constexpr double kHeldEnvelopeChange = 3.2;  // dB
constexpr int kLeastEnvelopeComparisons = 20;

}  // namespace

SpeechJudge::SpeechJudge(const std::vector<std::int16_t>& samples) {
  std::vector<float> band(samples.size());
  // Two sections make a fourth-order high pass, steep enough to leave a kick's thump and a snare's tone out.
  Biquad first = Biquad::highPass(kFormantBandFrom, M_SQRT1_2, kRate);
  Biquad second = first;
  for (std::size_t i = 0; i < samples.size(); ++i) band[i] = float(second.process(first.process(samples[i] / 32768.0)));

  const std::size_t count = (samples.size() + kFrameStep - 1) / kFrameStep;
  m_frames.resize(count);
  if (count == 0) return;
  static_assert(std::size(kEnvelopeCentres) == kEnvelopeBands);
  std::vector<double> total(count, 0.0);
  for (int b = 0; b < kEnvelopeBands; ++b) {
    Biquad filter = Biquad::bandPass(kEnvelopeCentres[b], kEnvelopeQuality, kRate);
    std::vector<double> power(count, 0.0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const double y = filter.process(samples[i] / 32768.0);
      power[i / kFrameStep] += y * y;
    }
    for (std::size_t f = 0; f < count; ++f) {
      m_frames[f].envelope[std::size_t(b)] = 10 * std::log10(power[f] / kFrameStep + 1e-12);
      total[f] += power[f];
    }
  }
  for (std::size_t f = 0; f < count; ++f) m_frames[f].level = 10 * std::log10(total[f] / kFrameStep + 1e-12);
  const auto windowOf = [&](std::size_t f) {
    const std::size_t begin = f * kFrameStep;
    return std::pair(begin, std::min(band.size(), begin + kWindow));
  };
  std::vector<double> levels(count);
  for (std::size_t f = 0; f < count; ++f) {
    const auto [begin, end] = windowOf(f);
    double power = 0;
    for (std::size_t i = begin; i < end; ++i) power += double(band[i]) * band[i];
    levels[f] = 10 * std::log10(std::max(power / double(end - begin), 1e-12));
  }
  std::vector<double> sorted = levels;
  const auto at = sorted.begin() + std::ptrdiff_t(double(count - 1) * kFloorShare);
  std::nth_element(sorted.begin(), at, sorted.end());
  const double loudEnough = *at + kOverFloorDecibels;

  std::vector<double> r(std::size_t(kLongestLag + 2), 0.0);
  // The running sum of squares over a window, so that the power of the part of it each lag compares comes
  // without a loop.
  std::vector<double> squares(std::size_t(kWindow) + 1, 0.0);
  for (std::size_t f = 0; f < count; ++f) {
    const auto [begin, end] = windowOf(f);
    const int n = int(end - begin);
    if (levels[f] < loudEnough || n < 2 * kLongestLag) continue;
    const float* x = band.data() + begin;
    for (int i = 0; i < n; ++i) squares[std::size_t(i) + 1] = squares[std::size_t(i)] + double(x[i]) * x[i];
    for (int lag = kShortestLag - 1; lag <= kLongestLag + 1; ++lag) {
      float cross = 0;
      for (int i = 0; i + lag < n; ++i) cross += x[i] * x[i + lag];
      const double head = squares[std::size_t(n - lag)];
      const double tail = squares[std::size_t(n)] - squares[std::size_t(lag)];
      r[std::size_t(lag)] = head > 0 && tail > 0 ? cross / std::sqrt(head * tail) : 0;
    }
    double best = 0;
    for (int lag = kShortestLag; lag <= kLongestLag; ++lag) best = std::max(best, r[std::size_t(lag)]);
    if (best < kLeastPeriodicity) continue;
    // The shortest lag at a peak nearly as high as the best: a note's period, not a multiple of it, so that a
    // held note does not seem to jump between its octaves.
    for (int lag = kShortestLag; lag <= kLongestLag; ++lag) {
      const double here = r[std::size_t(lag)];
      const double before = r[std::size_t(lag - 1)];
      const double after = r[std::size_t(lag + 1)];
      if (here < 0.9 * best || here < before || here < after) continue;
      // The peak between the lags, from the parabola through the three.
      const double bend = before - 2 * here + after;
      const double offset = bend < 0 ? std::clamp(0.5 * (before - after) / bend, -0.5, 0.5) : 0.0;
      m_frames[f].voiced = true;
      m_frames[f].pitch = kRate / (lag + offset);
      break;
    }
  }
}

int SpeechJudge::voicedFrames(const Heard& word) const {
  int voiced = 0;
  for (int f = std::max(word.first, 0); f <= word.last && f < int(m_frames.size()); ++f)
    voiced += m_frames[std::size_t(f)].voiced ? 1 : 0;
  return voiced;
}

std::pair<double, int> SpeechJudge::medianPitchStep(const std::vector<Heard>& words) const {
  std::vector<double> steps;
  for (const Heard& word : words) {
    for (int f = std::max(word.first, 1); f <= word.last && f < int(m_frames.size()); ++f) {
      const Frame& here = m_frames[std::size_t(f)];
      const Frame& before = m_frames[std::size_t(f - 1)];
      if (here.voiced && before.voiced) steps.push_back(std::abs(std::log2(here.pitch / before.pitch)));
    }
  }
  if (steps.empty()) return {0, 0};
  const auto middle = steps.begin() + std::ptrdiff_t(steps.size() / 2);
  std::nth_element(steps.begin(), middle, steps.end());
  return {*middle, int(steps.size())};
}

bool SpeechJudge::soundsPlayed(int first, int last) const {
  first = std::max(first, 0);
  last = std::min(last, int(m_frames.size()) - 1);
  int steps = 0;
  int held = 0;
  int falling = 0;
  for (int f = std::max(first, 1); f <= last; ++f) {
    const Frame& here = m_frames[std::size_t(f)];
    const Frame& before = m_frames[std::size_t(f - 1)];
    if (!here.voiced || !before.voiced) continue;
    ++steps;
    if (std::abs(std::log2(here.pitch / before.pitch)) < kHeldPitchStep) ++held;
    if (here.level < before.level) ++falling;
  }
  if (steps >= kLeastHeldSteps && held >= kHeldPitchShare * steps) return true;
  if (steps >= kLeastFallingSteps && falling >= kFallingShare * steps) return true;
  int comparisons = 0;
  double change = 0;
  for (int f = first; f + kEnvelopeLag <= last; ++f) {
    const Frame& here = m_frames[std::size_t(f)];
    const Frame& later = m_frames[std::size_t(f + kEnvelopeLag)];
    if (!here.voiced || !later.voiced) continue;
    ++comparisons;
    for (std::size_t b = 0; b < here.envelope.size(); ++b)
      change += std::abs(later.envelope[b] - here.envelope[b]) / double(here.envelope.size());
  }
  return comparisons >= kLeastEnvelopeComparisons && change < kHeldEnvelopeChange * comparisons;
}

std::vector<bool> SpeechJudge::spoken(const std::vector<Heard>& heard) const {
  std::vector<bool> voiced(heard.size(), false);
  for (std::size_t i = 0; i < heard.size(); ++i) {
    const int frames = heard[i].last - heard[i].first + 1;
    const int count = voicedFrames(heard[i]);
    voiced[i] = count >= kLeastVoicedFrames && count >= kLeastVoicedShare * frames;
  }
  struct Run {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool played = false;
  };
  std::vector<Run> runs;
  int voicedRuns = 0;
  int playedRuns = 0;
  for (std::size_t begin = 0; begin < heard.size();) {
    std::size_t end = begin + 1;
    while (end < heard.size() && heard[end].first - heard[end - 1].last - 1 < kStretchPause) ++end;
    if (std::any_of(voiced.begin() + std::ptrdiff_t(begin), voiced.begin() + std::ptrdiff_t(end),
                    [](bool v) { return v; })) {
      const auto [step, steps] = medianPitchStep(
          std::vector<Heard>(heard.begin() + std::ptrdiff_t(begin), heard.begin() + std::ptrdiff_t(end)));
      const bool steady = steps >= kLeastPitchSteps && step < kSteadyPitchStep;
      const bool played = steady || soundsPlayed(heard[begin].first, heard[end - 1].last);
      runs.push_back({begin, end, played});
      ++voicedRuns;
      playedRuns += played ? 1 : 0;
    }
    begin = end;
  }
  // Where most of a clip sounds played it is music, and a word heard alone among its notes is one more note.
  const bool music = 2 * playedRuns > voicedRuns;
  std::vector<bool> result(heard.size(), false);
  for (const Run& run : runs) {
    if (run.played || (music && run.end - run.begin == 1)) continue;
    for (std::size_t i = run.begin; i < run.end; ++i) {
      const bool carried = run.end - run.begin > 1 && heard[i].last - heard[i].first + 1 <= kLongestCarriedWord &&
                           (i == run.begin || voiced[i - 1]) && (i + 1 == run.end || voiced[i + 1]);
      result[i] = voiced[i] || carried;
    }
  }
  return result;
}

}  // namespace vorn
