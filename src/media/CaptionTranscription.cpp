#include "media/CaptionTranscription.h"

#include "media/SpeechDenoiser.h"
#include "media/SpeechJudge.h"
#include "platform/WorkPools.h"
#include "platform/media/AudioDecoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QPromise>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#ifndef VORN_POCKETSPHINX_MODELDIR
#define VORN_POCKETSPHINX_MODELDIR "/usr/share/pocketsphinx/model"
#endif

namespace vorn {

namespace {

struct LocaleParts {
  QString language;
  QString region;
};

bool isAlpha(const QString& tag) {
  return std::all_of(tag.begin(), tag.end(), [](QChar c) { return c.isLetter() && c.unicode() < 128; });
}

bool isDigits(const QString& tag) {
  return std::all_of(tag.begin(), tag.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
}

LocaleParts localeParts(const QString& locale) {
  const QStringList tags = CaptionLocaleCatalog::key(locale).split(QLatin1Char('-'));
  LocaleParts parts;
  if (tags.isEmpty() || tags.front().size() < 2 || tags.front().size() > 3 || !isAlpha(tags.front())) return parts;
  parts.language = tags.front().toLower();
  for (qsizetype i = 1; i < tags.size(); ++i) {
    const QString& tag = tags.at(i);
    if (tag.size() == 4 && isAlpha(tag)) continue;  // a script such as Hant
    if ((tag.size() == 2 && isAlpha(tag)) || (tag.size() == 3 && isDigits(tag))) parts.region = tag.toUpper();
    break;
  }
  return parts;
}

// "en-us" names the en-US model folder.
QString localeOfModelFolder(const QString& folder) {
  const LocaleParts parts = localeParts(folder);
  if (parts.language.isEmpty()) return folder;
  return parts.region.isEmpty() ? parts.language : parts.language + QLatin1Char('-') + parts.region;
}

struct ModelFiles {
  QString acousticModel;
  QString languageModel;
  QString dictionary;
  bool complete() const { return !acousticModel.isEmpty() && !languageModel.isEmpty() && !dictionary.isEmpty(); }
};

ModelFiles modelFilesIn(const QString& folder) {
  ModelFiles files;
  const QDir dir(folder);
  for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
    if (entry.isDir() && QFileInfo::exists(entry.filePath() + QStringLiteral("/mdef"))) {
      if (files.acousticModel.isEmpty()) files.acousticModel = entry.filePath();
    } else if (entry.isFile() && entry.fileName().endsWith(QLatin1String(".lm.bin"))) {
      // A phone-loop model beside the word model recognises no words.
      if (files.languageModel.isEmpty() && !entry.fileName().endsWith(QLatin1String("-phone.lm.bin")))
        files.languageModel = entry.filePath();
    } else if (entry.isFile() && entry.fileName().endsWith(QLatin1String(".dict"))) {
      if (files.dictionary.isEmpty()) files.dictionary = entry.filePath();
    }
  }
  return files;
}

void reportProgress(const CaptionTranscriber::Progress& progress, double fraction) {
  if (!progress) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(
      app, [progress, fraction] { progress(fraction); }, Qt::QueuedConnection);
}

constexpr int kSampleRate = 16000;
constexpr int kFramesPerSecond = 100;
constexpr int kSamplesPerFrame = kSampleRate / kFramesPerSecond;
// Seconds; a word said slowly lasts well under this.
constexpr double kLongestSpokenWord = 2.0;

// Cuts long audio into utterances at quiet stretches, so the recogniser's search stays small. Each
// utterance is a [begin, end) range of samples; together they cover the whole audio.
std::vector<std::pair<std::size_t, std::size_t>> utteranceRanges(const std::vector<std::int16_t>& samples) {
  const std::size_t frameCount = (samples.size() + kSamplesPerFrame - 1) / kSamplesPerFrame;
  std::vector<double> energy(frameCount, 0.0);
  double loudest = 0;
  for (std::size_t f = 0; f < frameCount; ++f) {
    const std::size_t begin = f * kSamplesPerFrame;
    const std::size_t end = std::min(samples.size(), begin + kSamplesPerFrame);
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i) sum += double(samples[i]) * double(samples[i]);
    energy[f] = std::sqrt(sum / double(end - begin));
    loudest = std::max(loudest, energy[f]);
  }
  const double quiet = std::max(loudest * 0.03, 30.0);
  constexpr std::size_t kShortest = 8 * kFramesPerSecond;  // cut only after this much speech
  constexpr std::size_t kLongest = 30 * kFramesPerSecond;  // cut here even without a quiet stretch
  constexpr std::size_t kQuietRun = 25;                    // 0.25 s of quiet is a pause

  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  std::size_t start = 0;
  std::size_t quietRun = 0;
  for (std::size_t f = 0; f < frameCount; ++f) {
    quietRun = energy[f] < quiet ? quietRun + 1 : 0;
    const std::size_t length = f + 1 - start;
    std::size_t cut = 0;
    if (length >= kShortest && quietRun >= kQuietRun)
      cut = f + 1 - quietRun / 2;  // the middle of the quiet
    else if (length >= kLongest)
      cut = f + 1;
    if (cut > start) {
      ranges.emplace_back(start * kSamplesPerFrame, std::min(samples.size(), cut * kSamplesPerFrame));
      start = cut;
      quietRun = 0;
    }
  }
  if (start < frameCount || ranges.empty())
    ranges.emplace_back(std::min(samples.size(), start * kSamplesPerFrame), samples.size());
  return ranges;
}

// Drops the recogniser's fillers and keeps the spelling of a pronunciation variant ("read(2)").
std::optional<QString> spokenWord(const char* raw) {
  if (!raw) return std::nullopt;
  QString word = QString::fromUtf8(raw);
  if (word.isEmpty() || word.startsWith(QLatin1Char('<')) || word.startsWith(QLatin1Char('[')) ||
      word.startsWith(QLatin1String("++")))
    return std::nullopt;
  if (word.endsWith(QLatin1Char(')'))) {
    const qsizetype open = word.lastIndexOf(QLatin1Char('('));
    if (open > 0) word.truncate(open);
  }
  return word;
}

// A steady tone or hum comes out of the recogniser as a hesitation ("ah", "mm") and nothing else, often with a high
// confidence (a 660 Hz tone gives "ah" at a posterior of 0.9, a long 220 Hz one through AAC "mm" at 1), and music
// without words as exclamations ("oh oh" from chords, one of them at 0.94), so the word alone decides: a transcript
// of nothing but hesitations holds no speech worth a caption. Hesitations beside real words stay, as they were said.
bool isHesitation(const QString& word) {
  static const QSet<QString> kHesitations{
      QStringLiteral("ah"),  QStringLiteral("ahh"), QStringLiteral("uh"),  QStringLiteral("uhh"),
      QStringLiteral("um"),  QStringLiteral("umm"), QStringLiteral("er"),  QStringLiteral("erm"),
      QStringLiteral("eh"),  QStringLiteral("hm"),  QStringLiteral("hmm"), QStringLiteral("mm"),
      QStringLiteral("mmm"), QStringLiteral("mhm"), QStringLiteral("oh"),  QStringLiteral("huh")};
  return kHesitations.contains(word.toLower());
}

bool holdsOnlyHesitations(const QList<CaptionWord>& words) {
  return std::all_of(words.begin(), words.end(), [](const CaptionWord& word) { return isHesitation(word.text); });
}

struct DecoderDeleter {
  void operator()(ps_decoder_t* decoder) const { ps_free(decoder); }
};

CaptionTranscriptionResult transcribeFile(const QString& modelRoot, const QString& audioPath, const QString& locale,
                                          const CaptionTranscriber::Progress& progress,
                                          const std::function<bool()>& cancelled) {
  using Kind = CaptionTranscriptionError::Kind;
  AppleSpeechTranscriber catalog(modelRoot);
  const std::optional<QString> matched = CaptionLocaleCatalog::bestMatch(locale, catalog.supportedLocales());
  if (!matched) return CaptionTranscriptionError{Kind::localeUnavailable, locale, {}};
  const QString folder = modelRoot + QLatin1Char('/') + matched->toLower();
  const ModelFiles model = modelFilesIn(folder);
  if (!model.complete()) return CaptionTranscriptionError{Kind::assetsNotInstalled, locale, folder};

  auto decoder = AudioDecoder::open(audioPath, AudioDecoder::Options{kSampleRate, 1, -1});
  if (!decoder.ok()) return CaptionTranscriptionError{Kind::audioUnreadable, {}, decoder.error().description};
  std::vector<std::int16_t> samples;
  std::vector<float> buffer(kSampleRate);
  for (;;) {
    auto read = decoder.value()->read(buffer.data(), int(buffer.size()));
    if (!read.ok()) return CaptionTranscriptionError{Kind::audioUnreadable, {}, read.error().description};
    if (read.value() == 0) break;
    for (int i = 0; i < read.value(); ++i)
      samples.push_back(std::int16_t(std::lround(std::clamp(buffer[std::size_t(i)], -1.0f, 1.0f) * 32767.0f)));
  }
  const double duration = double(samples.size()) / kSampleRate;
  if (cancelled()) return CaptionTranscriptionError{Kind::recognizerFailed, {}, QStringLiteral("cancelled")};

  // The recogniser logs every setting and every utterance; none of it is ours to show.
  err_set_logfp(nullptr);
  const QByteArray hmm = QFile::encodeName(model.acousticModel);
  const QByteArray lm = QFile::encodeName(model.languageModel);
  const QByteArray dict = QFile::encodeName(model.dictionary);
  // Judged on the clip as it is, whichever audio the words were heard in: the noise taken down leaves the voice's
  // pitch where it was. Made once the words are heard: its look at the whole clip takes long and cannot be stopped, so
  // a cancelled run (the application quitting) need not wait for it.
  std::optional<SpeechJudge> judge;
  // The words the recogniser hears in `audio` (as long as the file, `denoised` when its noise was taken down) and
  // judges spoken, or why it failed; its progress through the audio is reported as the share `span` of the whole
  // work, from `done` on.
  const auto recognise = [&](const std::vector<std::int16_t>& audio, bool denoised, double done,
                             double span) -> std::variant<QList<CaptionWord>, QString> {
    // Loading the recogniser's model takes a while and cannot be stopped once begun.
    if (cancelled()) return QStringLiteral("cancelled");
    // Silence removal would drop the frames it deems quiet and shift the times of the words after them.
    // Its own noise removal is for audio as recorded; over audio already cleaned it takes away more of the voice.
    cmd_ln_t* config =
        cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict", dict.constData(),
                    "-remove_silence", "no", "-remove_noise", denoised ? "no" : "yes", "-logfn", "/dev/null", nullptr);
    if (!config) return QStringLiteral("bad recogniser settings");
    std::unique_ptr<ps_decoder_t, DecoderDeleter> recognizer(ps_init(config));
    cmd_ln_free_r(config);
    if (!recognizer) return QStringLiteral("model did not load");
    QStringList texts;
    std::vector<SpeechJudge::Heard> heard;
    // How far through the audio the recogniser has listened, said as it goes (at most every hundredth of the work):
    // the words of an utterance come only at its end, up to half a minute of sound in, which on a busy machine left
    // the run at nothing done for a long while, and a clip without words at nothing until its end.
    double reported = done;
    for (const auto& [begin, end] : utteranceRanges(audio)) {
      if (end <= begin) continue;
      if (ps_start_utt(recognizer.get()) < 0) return QStringLiteral("utterance did not start");
      constexpr std::size_t kChunk = 4096;
      for (std::size_t at = begin; at < end; at += kChunk) {
        // A cancelled run (the application quitting) stops within a chunk instead of at the end of the file.
        if (cancelled()) return QStringLiteral("cancelled");
        const std::size_t count = std::min(kChunk, end - at);
        if (ps_process_raw(recognizer.get(), audio.data() + at, count, FALSE, FALSE) < 0)
          return QStringLiteral("recognition failed");
        const double listened = done + span * double(at + count) / double(audio.size());
        if (listened - reported >= 0.01) {
          reportProgress(progress, listened);
          reported = listened;
        }
      }
      ps_end_utt(recognizer.get());
      for (ps_seg_t* seg = ps_seg_iter(recognizer.get()); seg; seg = ps_seg_next(seg)) {
        const std::optional<QString> text = spokenWord(ps_seg_word(seg));
        if (!text) continue;
        // The recogniser keeps counting frames across utterances, so its frame numbers are already times from
        // the start of the file. The last frame belongs to the word.
        int first = 0;
        int last = 0;
        ps_seg_frames(seg, &first, &last);
        // Noise comes out as one "word" held for seconds ("if" over 8 s of pink noise, "huh" over white noise,
        // both at a posterior of 1, so the recogniser's confidence cannot tell): no spoken word lasts that long.
        if (double(last + 1 - first) / kFramesPerSecond > kLongestSpokenWord) continue;
        texts.append(*text);
        heard.push_back({first, last});
      }
    }
    if (cancelled()) return QStringLiteral("cancelled");
    if (!judge) judge.emplace(samples);
    const std::vector<bool> spoken = judge->spoken(heard);
    QList<CaptionWord> words;
    for (std::size_t i = 0; i < heard.size(); ++i) {
      if (!spoken[i]) continue;
      // No word outlasts the audio.
      const double wordEnd = std::min(double(heard[i].last + 1) / kFramesPerSecond, duration);
      CaptionWord word{texts[qsizetype(i)], std::min(double(heard[i].first) / kFramesPerSecond, wordEnd), wordEnd,
                       false};
      // A word's range begins where the previous one ended, so the pause before a word is part of it.
      if (!words.isEmpty()) word.start = words.last().end;
      words.append(word);
    }
    return words;
  };
  const auto holdsSpeech = [](const QList<CaptionWord>& words) {
    return !words.isEmpty() && !holdsOnlyHesitations(words);
  };

  // Speech under steady noise: the recogniser, made for clean speech, mishears most words (at 20 dB over pink or
  // white noise it keeps at most two of a sentence's seven longer words), so it hears a noisy clip again with the
  // noise taken down and keeps that if it holds speech. Only where it heard speech the first time: noise alone,
  // once thinned, can sound to it like words ("all all all for" from chords). A clean clip is heard once, as it is.
  const SpeechDenoiser denoiser(samples);
  if (cancelled()) return CaptionTranscriptionError{Kind::recognizerFailed, {}, QStringLiteral("cancelled")};
  const bool noisy = denoiser.isNoisy();
  auto heard = recognise(samples, false, 0, noisy ? 0.5 : 1);
  if (const auto* failure = std::get_if<QString>(&heard))
    return CaptionTranscriptionError{Kind::recognizerFailed, {}, *failure};
  QList<CaptionWord> words = std::get<QList<CaptionWord>>(std::move(heard));
  if (noisy && holdsSpeech(words)) {
    auto clearer = recognise(denoiser.denoised(), true, 0.5, 0.5);
    if (const auto* failure = std::get_if<QString>(&clearer))
      return CaptionTranscriptionError{Kind::recognizerFailed, {}, *failure};
    QList<CaptionWord> clearerWords = std::get<QList<CaptionWord>>(std::move(clearer));
    if (holdsSpeech(clearerWords)) words = std::move(clearerWords);
  }
  if (!holdsSpeech(words)) return CaptionTranscriptionError{Kind::noSpeechFound, {}, {}};
  reportProgress(progress, 1.0);
  return CaptionTranscript{*matched, CaptionLine::lines(words, AppleSpeechTranscriber::maxWordsPerLine), {}};
}

}  // namespace

namespace CaptionLocaleCatalog {

QString key(const QString& locale) {
  QString normalized = locale;
  normalized.replace(QLatin1Char('_'), QLatin1Char('-'));
  const qsizetype extension = normalized.indexOf(QLatin1String("-u-"));
  return extension >= 0 ? normalized.left(extension) : normalized;
}

QList<Entry> entries(const QStringList& supported, const QStringList& installed,
                     const std::function<QString(const QString&)>& displayName) {
  QSet<QString> installedKeys;
  for (const QString& locale : installed) installedKeys.insert(key(locale));
  struct Named {
    Entry entry;
    QString name;
  };
  QList<Named> named;
  for (const QString& locale : supported) {
    QString name = displayName ? displayName(locale) : QString();
    if (name.isEmpty()) name = locale;
    named.append(
        Named{Entry{locale, installedKeys.contains(key(locale))}, name.normalized(QString::NormalizationForm_C)});
  }
  std::stable_sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
    if (a.entry.isInstalled != b.entry.isInstalled) return a.entry.isInstalled;
    return a.name < b.name;
  });
  QList<Entry> result;
  for (const Named& item : named) result.append(item.entry);
  return result;
}

QString englishDisplayName(const QString& locale) {
  const LocaleParts parts = localeParts(locale);
  if (parts.language.isEmpty()) return {};
  const QLocale qlocale(parts.region.isEmpty() ? parts.language : parts.language + QLatin1Char('_') + parts.region);
  if (qlocale.language() == QLocale::C) return {};
  const QString language = QLocale::languageToString(qlocale.language());
  if (parts.region.isEmpty()) return language;
  return language + QStringLiteral(" (") + QLocale::territoryToString(qlocale.territory()) + QLatin1Char(')');
}

std::optional<QString> bestMatch(const QString& wanted, const QStringList& candidates) {
  const QString wantedKey = key(wanted);
  for (const QString& candidate : candidates)
    if (key(candidate).compare(wantedKey, Qt::CaseInsensitive) == 0) return candidate;
  const LocaleParts want = localeParts(wanted);
  if (want.language.isEmpty()) return std::nullopt;
  for (const QString& candidate : candidates) {
    const LocaleParts parts = localeParts(candidate);
    if (parts.language == want.language && parts.region == want.region) return candidate;
  }
  for (const QString& candidate : candidates)
    if (localeParts(candidate).language == want.language) return candidate;
  return std::nullopt;
}

}  // namespace CaptionLocaleCatalog

AppleSpeechTranscriber::AppleSpeechTranscriber(QString modelRoot) : m_modelRoot(std::move(modelRoot)) {}

QString AppleSpeechTranscriber::defaultModelRoot() { return QStringLiteral(VORN_POCKETSPHINX_MODELDIR); }

QStringList AppleSpeechTranscriber::supportedLocales() const {
  QStringList locales;
  for (const QString& folder : QDir(m_modelRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    locales.append(localeOfModelFolder(folder));
  return locales;
}

QStringList AppleSpeechTranscriber::installedLocales() const {
  QStringList locales;
  for (const QString& folder : QDir(m_modelRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    if (modelFilesIn(m_modelRoot + QLatin1Char('/') + folder).complete()) locales.append(localeOfModelFolder(folder));
  return locales;
}

QFuture<CaptionTranscriptionResult> AppleSpeechTranscriber::transcribe(const QString& audioPath, const QString& locale,
                                                                       Progress progress) {
  // The future's cancel() stops the recognition.
  return QtConcurrent::run(&workpools::captionRuns(), [root = m_modelRoot, audioPath, locale,
                                                       progress = std::move(progress)](
                                                          QPromise<CaptionTranscriptionResult>& promise) {
    promise.addResult(transcribeFile(root, audioPath, locale, progress, [&promise] { return promise.isCanceled(); }));
  });
}

}  // namespace vorn
