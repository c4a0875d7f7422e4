#include "media/CaptionTranscription.h"

#include "mediasupport/TestAudio.h"
#include "mediasupport/TestSound.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <vector>

namespace vorn {
namespace {

using TranscriptionErrorKind = CaptionTranscriptionError::Kind;

// The recognitions of many seconds of sound are suites of their own (CaptionTranscriberNoise, CaptionTranscriberMusic,
// CaptionTranscriberMinute): each suite is one entry of the test run with a bound of its own, and together, one
// recognition after another on one thread, they would take a busy machine past it.
TEST(CaptionLocaleCatalog, BestMatchTriesKeyThenLanguageAndRegionThenLanguage) {
  struct Case {
    const char* wanted;
    QStringList candidates;
    std::optional<QString> match;
  };
  const Case cases[] = {
      {"fr-FR", {"fr-CA", "fr-FR"}, QStringLiteral("fr-FR")},
      {"en-NZ", {"en-AU", "en-US"}, QStringLiteral("en-AU")},
      {"de", {"de-AT", "de-DE"}, QStringLiteral("de-AT")},
      {"de", {"de-AT", "de"}, QStringLiteral("de")},
      {"en-US-u-ca-buddhist", {"en-GB", "en-US"}, QStringLiteral("en-US")},
      {"en_US", {"en-GB", "en-US"}, QStringLiteral("en-US")},
      {"zh-Hant-TW", {"zh-CN", "zh-TW"}, QStringLiteral("zh-TW")},
      {"ja-JP", {"en-US", "de-DE"}, std::nullopt},
      {"", {"en-US"}, std::nullopt},
      {"en-US", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    EXPECT_EQ(CaptionLocaleCatalog::bestMatch(QString::fromLatin1(c.wanted), c.candidates), c.match);
  }
}

TEST(CaptionLocaleCatalog, EntriesListInstalledFirstThenByDisplayName) {
  using Entry = CaptionLocaleCatalog::Entry;
  const QList<Entry> entries = CaptionLocaleCatalog::entries({"en-US", "de-DE", "fr-FR"}, {"fr-FR-u-ca-gregory"},
                                                             &CaptionLocaleCatalog::englishDisplayName);
  EXPECT_EQ(entries, (QList<Entry>{{"fr-FR", true}, {"en-US", false}, {"de-DE", false}}));
  EXPECT_EQ(CaptionLocaleCatalog::englishDisplayName(QStringLiteral("de-DE")), QStringLiteral("German (Germany)"));

  // A locale without a name sorts by its identifier.
  const QList<Entry> unnamed =
      CaptionLocaleCatalog::entries({"zz-ZZ", "de-DE"}, {}, [](const QString&) { return QString(); });
  EXPECT_EQ(unnamed, (QList<Entry>{{"de-DE", false}, {"zz-ZZ", false}}));
}

QString modelRoot() { return AppleSpeechTranscriber::defaultModelRoot(); }

// A model root of our own: the installed en-us model linked in, plus the folders a case needs.
class ModelRoot {
 public:
  ModelRoot() {
    const QString installed = modelRoot() + QStringLiteral("/en-us");
    QFile::link(installed, m_dir.filePath(QStringLiteral("en-us")));
  }
  QString path() const { return m_dir.path(); }
  QString addFolder(const QString& name) {
    QDir(m_dir.path()).mkpath(name);
    return m_dir.filePath(name);
  }

 private:
  QTemporaryDir m_dir;
};

CaptionTranscriptionResult transcribeNow(AppleSpeechTranscriber& transcriber, const QString& path,
                                         const QString& locale, QList<double>* progress = nullptr) {
  QFuture<CaptionTranscriptionResult> future = transcriber.transcribe(path, locale, [progress](double p) {
    if (progress) progress->append(p);
  });
  future.waitForFinished();
  QCoreApplication::processEvents();
  return future.result();
}

TEST(CaptionTranscriber, ModelFoldersDecideWhatIsSupportedAndInstalled) {
  ModelRoot root;
  root.addFolder(QStringLiteral("de-de"));
  // A language model and a dictionary without an acoustic model: supported, not installed.
  for (const char* name : {"/de-de/de-de.lm.bin", "/de-de/de-de.dict"}) {
    QFile file(root.path() + QLatin1String(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  AppleSpeechTranscriber transcriber(root.path());
  EXPECT_EQ(transcriber.supportedLocales(), (QStringList{"de-DE", "en-US"}));
  EXPECT_EQ(transcriber.installedLocales(), (QStringList{"en-US"}));

  const QTemporaryDir dir;
  const QString silence = dir.filePath(QStringLiteral("silence.wav"));
  ASSERT_EQ(test::writeTestAudio(silence, std::vector<float>(16000, 0.0f), 1, 16000), QString());

  struct Case {
    const char* locale;
    CaptionTranscriptionError error;
  };
  const Case cases[] = {
      {"ja-JP", {TranscriptionErrorKind::localeUnavailable, QStringLiteral("ja-JP"), {}}},
      {"de-AT", {TranscriptionErrorKind::assetsNotInstalled, QStringLiteral("de-AT"), {}}},
      {"en-US", {TranscriptionErrorKind::noSpeechFound, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const CaptionTranscriptionResult result = transcribeNow(transcriber, silence, QString::fromLatin1(c.locale));
    ASSERT_TRUE(std::holds_alternative<CaptionTranscriptionError>(result));
    EXPECT_EQ(std::get<CaptionTranscriptionError>(result), c.error);
  }
  const CaptionTranscriptionResult missing =
      transcribeNow(transcriber, dir.filePath(QStringLiteral("missing.wav")), QStringLiteral("en-US"));
  ASSERT_TRUE(std::holds_alternative<CaptionTranscriptionError>(missing));
  EXPECT_EQ(std::get<CaptionTranscriptionError>(missing).kind, TranscriptionErrorKind::audioUnreadable);
}

// Steady tones are heard as a lone hesitation ("ah" for 660 and 880 Hz), the 660 Hz one confidently: no speech.
TEST(CaptionTranscriber, ATonePlaysNoSpeech) {
  const QTemporaryDir dir;
  AppleSpeechTranscriber transcriber(modelRoot());
  const struct {
    double frequency;
    double seconds;
  } tones[] = {{660, 1}, {660, 3}, {880, 1}};
  for (const auto& tone : tones) {
    SCOPED_TRACE(testing::Message() << tone.frequency << " Hz for " << tone.seconds << " s");
    std::vector<float> samples(std::size_t(16000 * tone.seconds));
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = 0.5f * float(std::sin(2 * M_PI * tone.frequency * double(i) / 16000));
    const QString path = dir.filePath(QStringLiteral("tone-%1-%2.wav").arg(tone.frequency).arg(tone.seconds));
    ASSERT_EQ(test::writeTestAudio(path, samples, 1, 16000), QString());
    const CaptionTranscriptionResult result = transcribeNow(transcriber, path, QStringLiteral("en-US"));
    ASSERT_TRUE(std::holds_alternative<CaptionTranscriptionError>(result))
        << std::get<CaptionTranscript>(result).text().toStdString();
    EXPECT_EQ(std::get<CaptionTranscriptionError>(result).kind, TranscriptionErrorKind::noSpeechFound);
  }
}

// The recogniser's words come at the end of each utterance, half a minute of sound in at the most, and the run said
// how far it had got only with them: a busy machine showed a talk's captions at nothing done for a long while, and a
// clip without words (a long silence here) at nothing until its end. It says how far it has listened as it goes.
TEST(CaptionTranscriber, ARecognitionSaysHowFarItHasListenedBeforeItHearsAWord) {
  const QTemporaryDir dir;
  AppleSpeechTranscriber transcriber(modelRoot());
  const QString path = dir.filePath(QStringLiteral("silence.wav"));
  ASSERT_EQ(test::writeTestAudio(path, std::vector<float>(16000 * 16, 0.0f), 1, 16000), QString());
  QList<double> progress;
  const CaptionTranscriptionResult result = transcribeNow(transcriber, path, QStringLiteral("en-US"), &progress);
  ASSERT_TRUE(std::holds_alternative<CaptionTranscriptionError>(result));
  EXPECT_EQ(std::get<CaptionTranscriptionError>(result).kind, TranscriptionErrorKind::noSpeechFound);
  ASSERT_GE(progress.size(), 20);
  EXPECT_LT(progress.front(), 0.05) << "the first of it is said within the first utterance";
  EXPECT_GT(progress.last(), 0.95);
  EXPECT_LE(progress.last(), 1.0);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

using test::speak;
using test::Speech;

QList<CaptionWord> wordsOf(const CaptionTranscript& transcript) {
  QList<CaptionWord> words;
  for (const CaptionLine& line : transcript.lines) words.append(line.words);
  return words;
}

// A sentence, each word with the number of phones flite speaks for it.
std::vector<std::pair<QString, int>> foxSentence() {
  return {{"the", 2},  {"quick", 4}, {"brown", 4}, {"fox", 4}, {"jumps", 5},
          {"over", 3}, {"the", 2},   {"lazy", 4},  {"dog", 3}};
}

QString textOf(const std::vector<std::pair<QString, int>>& sentence) {
  QStringList texts;
  for (const auto& [word, phones] : sentence) texts.append(word);
  return texts.join(QLatin1Char(' '));
}

TEST(CaptionTranscriber, RecognisesSpokenWordsWithTheirEndTimes) {
  const QTemporaryDir dir;
  const std::vector<std::pair<QString, int>> sentence = foxSentence();
  const std::optional<Speech> speech = speak(textOf(sentence), dir.filePath(QStringLiteral("fox.wav")));
  if (!speech) GTEST_SKIP() << "flite is not installed";
  ASSERT_EQ(speech->phoneEnds.size(), 31u);
  std::vector<double> wordEnds;
  std::size_t phone = 0;
  for (const auto& [word, phones] : sentence) {
    phone += std::size_t(phones);
    wordEnds.push_back(speech->phoneEnds[phone - 1]);
  }

  AppleSpeechTranscriber transcriber(modelRoot());
  QList<double> progress;
  const CaptionTranscriptionResult result =
      transcribeNow(transcriber, speech->path, QStringLiteral("en-US"), &progress);
  ASSERT_TRUE(std::holds_alternative<CaptionTranscript>(result));
  const CaptionTranscript& transcript = std::get<CaptionTranscript>(result);
  EXPECT_EQ(transcript.locale, QStringLiteral("en-US"));
  EXPECT_TRUE(transcript.sourceClipIDs.isEmpty());
  for (const CaptionLine& line : transcript.lines) EXPECT_LE(line.words.size(), 4);
  const QList<CaptionWord> words = wordsOf(transcript);

  // Match the recognised words to the sentence in order; count the matches that end in time.
  int matched = 0;
  std::size_t next = 0;
  for (const CaptionWord& word : words) {
    for (std::size_t i = next; i < sentence.size(); ++i) {
      if (word.text == sentence[i].first) {
        EXPECT_NEAR(word.end, wordEnds[i], 0.3) << word.text.toStdString();
        ++matched;
        next = i + 1;
        break;
      }
    }
  }
  EXPECT_GE(matched * 10, int(sentence.size()) * 8) << transcript.text().toStdString();
  for (qsizetype i = 1; i < words.size(); ++i) EXPECT_DOUBLE_EQ(words[i].start, words[i - 1].end);
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_DOUBLE_EQ(progress.last(), 1.0);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST(CaptionTranscriber, AWordAfterAPauseSpansThePause) {
  const QTemporaryDir dir;
  const std::optional<Speech> first = speak(QStringLiteral("hello there"), dir.filePath(QStringLiteral("a.wav")));
  const std::optional<Speech> second = speak(QStringLiteral("good morning"), dir.filePath(QStringLiteral("b.wav")));
  if (!first || !second) GTEST_SKIP() << "flite is not installed";

  // Join the two phrases with 3 s of silence between them.
  std::vector<float> joined = first->samples;
  const double secondOffset = double(joined.size()) / 16000 + 3.0;
  joined.resize(joined.size() + 3 * 16000, 0.0f);
  joined.insert(joined.end(), second->samples.begin(), second->samples.end());
  const QString path = dir.filePath(QStringLiteral("joined.wav"));
  ASSERT_EQ(test::writeTestAudio(path, joined, 1, 16000), QString());

  AppleSpeechTranscriber transcriber(modelRoot());
  const CaptionTranscriptionResult result = transcribeNow(transcriber, path, QStringLiteral("en-US"));
  ASSERT_TRUE(std::holds_alternative<CaptionTranscript>(result));
  const QList<CaptionWord> words = wordsOf(std::get<CaptionTranscript>(result));
  const auto good = std::find_if(words.begin(), words.end(), [](const CaptionWord& w) { return w.text == "good"; });
  ASSERT_NE(good, words.end()) << std::get<CaptionTranscript>(result).text().toStdString();
  ASSERT_NE(good, words.begin());
  EXPECT_LT(good->start, secondOffset - 2.5);
  EXPECT_GT(good->end, secondOffset);
  // The pause makes the word start a line of its own.
  const CaptionTranscript& transcript = std::get<CaptionTranscript>(result);
  const bool startsLine = std::any_of(transcript.lines.begin(), transcript.lines.end(),
                                      [](const CaptionLine& line) { return line.words.first().text == "good"; });
  EXPECT_TRUE(startsLine);
}

// Four chords a second of decaying notes with their overtones, as a piano without a singer.
std::vector<float> chords(double seconds) {
  const double roots[] = {220.0, 261.63, 196.0, 174.61};
  std::vector<float> samples(std::size_t(16000 * seconds));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = double(i) / 16000;
    const int beat = int(t * 4);
    const double since = t - beat / 4.0;
    const double root = roots[beat % 4];
    double value = 0;
    for (const double interval : {1.0, 1.26, 1.5}) {
      for (int harmonic = 1; harmonic <= 4; ++harmonic)
        value += std::sin(2 * M_PI * root * interval * harmonic * t) / (harmonic * harmonic);
    }
    samples[i] = float(0.12 * value * std::exp(-3 * since));
  }
  return samples;
}

// Noise, hum and music hold no words: like a tone they make no caption ("No speech was found"), whatever the
// recogniser hears in them (a beat, chords and a plucked tune come out as words, one per beat or note); speech
// over white or pink noise is still recognised, its words where they are spoken, and the noise before and after
// it holds none.
TEST(CaptionTranscriberNoise, NoiseAndMusicHoldNoSpeechAndSpeechUnderNoiseStays) {
  const QTemporaryDir dir;
  AppleSpeechTranscriber transcriber(modelRoot());
  const std::vector<std::pair<QString, int>> sentence = foxSentence();
  const std::optional<Speech> speech = speak(textOf(sentence), dir.filePath(QStringLiteral("fox.wav")));
  if (!speech) GTEST_SKIP() << "flite is not installed";
  ASSERT_EQ(speech->phoneEnds.size(), 31u);
  std::map<QString, double> wordEnds;  // of the longer words, each said once
  std::size_t phone = 0;
  for (const auto& [word, phones] : sentence) {
    phone += std::size_t(phones);
    if (word != QLatin1String("the")) wordEnds[word] = speech->phoneEnds[phone - 1];
  }
  const std::vector<float>& spoken = speech->samples;
  const double speechSeconds = double(spoken.size()) / 16000;
  // The speech's level is taken over the part where it speaks, the noise's over the whole clip. Below 20 dB over
  // pink noise and 30 dB over white this recogniser loses most of the words even with the noise taken down first:
  // of the seven longer ones, over four draws of each noise, it keeps none at 10 dB, zero to five at 15 dB over
  // pink noise and at most one over white, three to four at 20 dB over white.
  const std::vector<float> voiced(spoken.begin() + std::ptrdiff_t(speech->firstPhoneStart * 16000),
                                  spoken.begin() + std::ptrdiff_t(speech->phoneEnds.back() * 16000));
  // The speech `lead` seconds into `noise`.
  const auto under = [&](std::vector<float> noise, double lead = 0) {
    const auto from = std::size_t(lead * 16000);
    for (std::size_t i = 0; from + i < noise.size() && i < spoken.size(); ++i) noise[from + i] += spoken[i];
    return noise;
  };
  const auto noiseAt = [&](double decibels) { return test::rmsOf(voiced) / std::pow(10.0, decibels / 20); };
  // Noise for 2.5 s before the speech and after it: long enough for the recogniser to hear words in it ("what"
  // before the sentence, "it on" before and "on" after it).
  constexpr double kAround = 2.5;
  const double aroundSeconds = speechSeconds + 2 * kAround;
  std::vector<float> tone(16000 * 4);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * float(std::sin(2 * M_PI * 440 * double(i) / 16000));

  const struct {
    const char* what;
    std::vector<float> samples;
    int words;        // how many of the seven longer words are kept at least; none for no speech
    double lead = 0;  // where the speech begins
  } cases[] = {
      {"a tone", tone, 0},
      {"pink noise", test::pinkNoise(8, 0.1, 1), 0},
      {"quiet pink noise", test::pinkNoise(6, 0.01, 2), 0},
      {"white noise", test::whiteNoise(6, 0.1, 3), 0},
      {"music without words", chords(6), 0},
      // Each heard as a word on every other beat, on one chord and on nearly every note.
      {"a drum beat", test::withPeak(test::drumBeat(8.5, 120), 0.3), 0},
      {"sustained chords", test::sustainedChords(8, 2), 0},
      {"a plucked melody", test::pluckedMelody(7.5, 0.5), 0},
      {"speech 30 dB over pink noise", under(test::pinkNoise(speechSeconds, noiseAt(30), 4)), 5},
      {"speech 20 dB over pink noise", under(test::pinkNoise(speechSeconds, noiseAt(20), 42)), 4},
      {"speech 30 dB over white noise", under(test::whiteNoise(speechSeconds, noiseAt(30), 82)), 4},
      {"speech in pink noise 30 dB down", under(test::pinkNoise(aroundSeconds, noiseAt(30), 6), kAround), 4, kAround},
      {"speech in pink noise 20 dB down", under(test::pinkNoise(aroundSeconds, noiseAt(20), 5), kAround), 3, kAround},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.filePath(QStringLiteral("case-%1.wav").arg(++n));
    ASSERT_EQ(test::writeTestAudio(path, c.samples, 1, 16000), QString());
    QList<double> progress;
    const CaptionTranscriptionResult result = transcribeNow(transcriber, path, QStringLiteral("en-US"), &progress);
    if (c.words == 0) {
      if (const auto* error = std::get_if<CaptionTranscriptionError>(&result)) {
        EXPECT_EQ(error->kind, TranscriptionErrorKind::noSpeechFound);
      } else {
        ADD_FAILURE() << "captioned " << std::get<CaptionTranscript>(result).text().toStdString();
      }
      continue;
    }
    if (!std::holds_alternative<CaptionTranscript>(result)) {
      ADD_FAILURE() << "no speech found";
      continue;
    }
    const CaptionTranscript& transcript = std::get<CaptionTranscript>(result);
    std::set<QString> known;
    for (const CaptionWord& word : wordsOf(transcript)) {
      // Every word ends while the sentence is spoken: none is heard in the noise before or after it.
      EXPECT_GT(word.end, c.lead + speech->firstPhoneStart) << word.text.toStdString();
      EXPECT_LT(word.end, c.lead + speech->lastPhoneEnd() + 0.3) << word.text.toStdString();
      const auto spokenEnd = wordEnds.find(word.text);
      if (spokenEnd == wordEnds.end()) continue;
      EXPECT_NEAR(word.end, c.lead + spokenEnd->second, 0.3) << word.text.toStdString();
      known.insert(word.text);
    }
    EXPECT_GE(int(known.size()), c.words) << transcript.text().toStdString();
    // Heard twice, once with the noise taken down, the progress still only goes forward.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  }
}

// Played and sung music without words makes no caption, however the recogniser hears it: a beat of pitched hits,
// each with a tick of noise, came out as a word on every beat ("o o o"), a quick plucked tune as one on every other
// note ("our our our"), and a wordless "aah" sung on held notes with a vibrato, whose pitch glides as speech's does,
// as "of" held over a whole phrase. Piano chords, mains hum and a band on a small radio gave none and still do.
TEST(CaptionTranscriberMusic, PlayedAndSungMusicHoldsNoSpeech) {
  const QTemporaryDir dir;
  AppleSpeechTranscriber transcriber(modelRoot());
  const struct {
    const char* what;
    std::vector<float> samples;
  } cases[] = {
      {"a beat of pitched hits with a tick on each", test::tomBeat(9, 120)},
      {"a quick plucked tune", test::withPeak(test::pluckedMelody(8, 0.25), 0.5)},
      {"a wordless aah sung with a vibrato", test::sungVowel(10, 1.2, 70)},
      {"piano chords", test::pianoChords(8, 90)},
      {"mains hum", test::mainsHum(6)},
      {"a band on a small radio", test::radioMix(9)},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.filePath(QStringLiteral("music-%1.wav").arg(++n));
    ASSERT_EQ(test::writeTestAudio(path, c.samples, 1, 16000), QString());
    const CaptionTranscriptionResult result = transcribeNow(transcriber, path, QStringLiteral("en-US"));
    if (const auto* error = std::get_if<CaptionTranscriptionError>(&result)) {
      EXPECT_EQ(error->kind, TranscriptionErrorKind::noSpeechFound);
    } else {
      ADD_FAILURE() << "captioned " << std::get<CaptionTranscript>(result).text().toStdString();
    }
  }
}

// How many of `spoken`'s words `heard` holds in their order: the longest sequence common to both.
int wordsHeardInOrder(const QStringList& spoken, const QList<CaptionWord>& heard) {
  std::vector<std::vector<int>> longest(std::size_t(spoken.size()) + 1,
                                        std::vector<int>(std::size_t(heard.size()) + 1));
  for (qsizetype i = spoken.size() - 1; i >= 0; --i) {
    for (qsizetype j = heard.size() - 1; j >= 0; --j) {
      const auto a = std::size_t(i), b = std::size_t(j);
      longest[a][b] =
          spoken[i] == heard[j].text ? longest[a + 1][b + 1] + 1 : std::max(longest[a + 1][b], longest[a][b + 1]);
    }
  }
  return longest[0][0];
}

// A minute of clean speech, fifteen sentences of 154 words read by a man's voice with a pause after each: the
// captions keep every word the recogniser hears, 145 of the 154 in their order, the short ones too. Judged each on
// its own voiced frames, the unstressed "the", "a" and "to" and a sentence's first "he" and "she", which the
// recogniser places a little off the voice, were taken out: 141 words were kept, 133 of them in order.
TEST(CaptionTranscriberMinute, CleanSpeechKeepsEveryWordItSays) {
  const QTemporaryDir dir;
  const QStringList sentences = {
      "the weather was cold and the wind came from the north",
      "we walked along the river until the sun went down",
      "my brother bought a small house near the old school",
      "she opened the window and looked at the quiet street",
      "the children played in the garden after dinner",
      "please call me when you get to the station tomorrow",
      "the red car stopped in front of the big hotel",
      "he read the letter twice and then put it away",
      "we have to finish the work before the end of the week",
      "the boy ran across the field to find his dog",
      "they made coffee and talked about the long trip",
      "she waited for a bus to take her to the market",
      "a man sat on the bench and fed the birds for an hour",
      "the teacher asked the class to write a story about a dog",
      "i saw the fox jump over the log",
  };
  const double pauses[] = {0.6, 0.9, 0.5, 1.1};
  QStringList spoken;
  std::vector<float> joined;
  for (qsizetype s = 0; s < sentences.size(); ++s) {
    const std::optional<Speech> sentence =
        speak(sentences[s], dir.filePath(QStringLiteral("sentence-%1.wav").arg(s)), QStringLiteral("rms"));
    if (!sentence) GTEST_SKIP() << "flite is not installed";
    joined.insert(joined.end(), sentence->samples.begin(), sentence->samples.end());
    joined.resize(joined.size() + std::size_t(pauses[s % 4] * 16000), 0.0f);
    spoken.append(sentences[s].split(QLatin1Char(' ')));
  }
  ASSERT_EQ(spoken.size(), 154);
  const double seconds = double(joined.size()) / 16000;
  ASSERT_GT(seconds, 55);
  ASSERT_LT(seconds, 65);
  const QString path = dir.filePath(QStringLiteral("speech.wav"));
  ASSERT_EQ(test::writeTestAudio(path, joined, 1, 16000), QString());

  AppleSpeechTranscriber transcriber(modelRoot());
  const CaptionTranscriptionResult result = transcribeNow(transcriber, path, QStringLiteral("en-US"));
  ASSERT_TRUE(std::holds_alternative<CaptionTranscript>(result));
  const QList<CaptionWord> heard = wordsOf(std::get<CaptionTranscript>(result));
  RecordProperty("words_kept", int(heard.size()));
  const int kept = wordsHeardInOrder(spoken, heard);
  RecordProperty("words_kept_in_order", kept);
  EXPECT_GE(kept, 144) << std::get<CaptionTranscript>(result).text().toStdString();
}

// A minute of speech with pauses between its sentences, every word synthesised on its own so that its
// place in the file is known exactly.
struct TimedSpeech {
  QString path;
  double duration = 0;
  struct Word {
    QString text;
    double start = 0;
    double end = 0;
  };
  std::vector<Word> words;
};

std::optional<TimedSpeech> speakWithPauses(const QStringList& sentences, const std::vector<double>& pauses,
                                           const QString& folder) {
  constexpr int kRate = 16000;
  std::map<QString, std::vector<float>> spoken;
  TimedSpeech speech;
  std::vector<float> joined(std::size_t(kRate / 2), 0.0f);
  for (qsizetype s = 0; s < sentences.size(); ++s) {
    for (const QString& text : sentences[s].split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      auto found = spoken.find(text);
      if (found == spoken.end()) {
        const QString path = folder + QStringLiteral("/word-") + QString::number(spoken.size()) + ".wav";
        const std::optional<Speech> word = speak(text, path);
        if (!word || word->phoneEnds.empty()) return std::nullopt;
        const std::vector<float>& samples = word->samples;
        // Keep the spoken phones: flite's own lead-in and tail are pauses.
        const auto first = std::min(samples.size(), std::size_t(std::lround(word->firstPhoneStart * kRate)));
        const auto last = std::min(samples.size(), std::size_t(std::lround(word->phoneEnds.back() * kRate)));
        if (last <= first) return std::nullopt;
        found = spoken
                    .emplace(text, std::vector<float>(samples.begin() + std::ptrdiff_t(first),
                                                      samples.begin() + std::ptrdiff_t(last)))
                    .first;
      }
      const std::vector<float>& samples = found->second;
      const double start = double(joined.size()) / kRate;
      joined.insert(joined.end(), samples.begin(), samples.end());
      speech.words.push_back({text, start, double(joined.size()) / kRate});
      joined.resize(joined.size() + std::size_t(kRate / 20), 0.0f);
    }
    joined.resize(joined.size() + std::size_t(pauses[std::size_t(s) % pauses.size()] * kRate), 0.0f);
  }
  speech.path = folder + QStringLiteral("/speech.wav");
  speech.duration = double(joined.size()) / kRate;
  if (!test::writeTestAudio(speech.path, joined, 1, kRate).isEmpty()) return std::nullopt;
  return speech;
}

// Long speech is recognised in several utterances; every caption still lands where its words are spoken,
// and none outlasts the audio.
TEST(CaptionTranscriberMinute, CaptionsOfAMinuteOfSpeechWithPausesStayOnTheirWords) {
  const QTemporaryDir dir;
  const QStringList sentences = {
      "the weather was cold and the wind came from the north", "we walked along the river until the sun went down",
      "my brother bought a small house near the old school",   "she opened the window and looked at the quiet street",
      "the children played in the garden after dinner",        "please call me when you get to the station tomorrow",
      "the red car stopped in front of the big hotel",         "he read the letter twice and then put it away",
      "we have to finish the work before the end of the week", "the dog ran across the field to find the ball",
      "they made coffee and talked about the long trip",
  };
  const std::optional<TimedSpeech> speech = speakWithPauses(sentences, {1.6, 2.4, 1.2, 3.0}, dir.path());
  if (!speech) GTEST_SKIP() << "flite is not installed";
  ASSERT_GE(speech->duration, 60.0);

  AppleSpeechTranscriber transcriber(modelRoot());
  const CaptionTranscriptionResult result = transcribeNow(transcriber, speech->path, QStringLiteral("en-US"));
  ASSERT_TRUE(std::holds_alternative<CaptionTranscript>(result));
  const CaptionTranscript& transcript = std::get<CaptionTranscript>(result);

  // Match the recognised words to the spoken ones in order; a matched word is in its cue when the middle of
  // the spoken word lies within its line.
  int matched = 0;
  int inCue = 0;
  std::size_t next = 0;
  for (const CaptionLine& line : transcript.lines) {
    ASSERT_FALSE(line.words.isEmpty());
    const double lineStart = line.words.first().start;
    const double lineEnd = line.words.last().end;
    EXPECT_LE(lineEnd, speech->duration + 1e-9) << line.text().toStdString();
    for (const CaptionWord& word : line.words) {
      for (std::size_t i = next; i < speech->words.size() && i < next + 4; ++i) {
        if (word.text != speech->words[i].text) continue;
        const double middle = (speech->words[i].start + speech->words[i].end) / 2;
        ++matched;
        if (middle >= lineStart && middle <= lineEnd) ++inCue;
        next = i + 1;
        break;
      }
    }
  }
  EXPECT_GE(matched * 2, int(speech->words.size())) << transcript.text().toStdString();
  EXPECT_GE(inCue * 10, matched * 9) << inCue << " of " << matched << " matched words in their cue";
}

}  // namespace
}  // namespace vorn
