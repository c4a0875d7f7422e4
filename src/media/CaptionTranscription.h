#pragma once

#include "model/CaptionTranscript.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

namespace vorn {

// Why a transcription produced no transcript. The errors carry no user-facing text of their own:
// the caption command words its messages from the kind and the locale.
struct CaptionTranscriptionError {
  enum class Kind {
    localeUnavailable,   // no supported speech language matches `locale`
    assetsNotInstalled,  // the matched language's speech model is not on the device
    noSpeechFound,       // the whole file yielded no timed word, or hesitations ("ah", "mm") alone
    audioUnreadable,     // the audio file could not be opened or decoded; `detail` says why
    recognizerFailed,    // the recogniser could not be started or failed; `detail` says why
  };
  Kind kind = Kind::noSpeechFound;
  QString locale;  // the locale asked for (the first two kinds)
  QString detail;

  friend bool operator==(const CaptionTranscriptionError& a, const CaptionTranscriptionError& b) {
    return a.kind == b.kind && a.locale == b.locale;
  }
};

using CaptionTranscriptionResult = std::variant<CaptionTranscript, CaptionTranscriptionError>;

// The speech languages offered for captions and how a wanted language maps onto one of them. Locales
// are BCP-47 identifiers ("en-US"); "_" is read as "-".
namespace CaptionLocaleCatalog {

struct Entry {
  QString locale;
  bool isInstalled = false;

  friend bool operator==(const Entry&, const Entry&) = default;
};

// The identifier with any Unicode extension ("-u-…") cut off; locales are matched by key.
QString key(const QString& locale);
// The supported locales, installed ones first, each group sorted by display name (plain code-point
// order). `displayName` names a locale for the user; an empty name falls back to the identifier.
QList<Entry> entries(const QStringList& supported, const QStringList& installed,
                     const std::function<QString(const QString&)>& displayName);
// English display names ("English (United States)"), the names the chooser shows today.
QString englishDisplayName(const QString& locale);
// The first candidate with the same key, else the first with the same language and region (no
// region matching only no region), else the first with the same language; nothing otherwise.
std::optional<QString> bestMatch(const QString& wanted, const QStringList& candidates);

}  // namespace CaptionLocaleCatalog

// Turns the speech of an audio file into a timed transcript. `progress` receives the transcribed
// fraction (0 to 1) of the file on the main thread, in separate queued calls that the transcription
// never waits for. Word times are seconds from the start of the file. Cancelling the future stops
// the work soon after.
class CaptionTranscriber {
 public:
  using Progress = std::function<void(double)>;
  virtual ~CaptionTranscriber() = default;
  virtual QFuture<CaptionTranscriptionResult> transcribe(const QString& audioPath, const QString& locale,
                                                         Progress progress) = 0;
};

// The on-device recogniser. Each speech language is a model folder under the model root, named by
// its locale in lower case ("en-us"); a folder holding an acoustic model folder, a ".lm.bin" language
// model and a ".dict" dictionary is installed, any other folder is supported but not installed.
// Recognition runs on a worker thread and loads the model once per file.
class AppleSpeechTranscriber : public CaptionTranscriber {
 public:
  explicit AppleSpeechTranscriber(QString modelRoot = defaultModelRoot());

  // The folder the recogniser's own packages install their models into.
  static QString defaultModelRoot();

  QStringList supportedLocales() const;
  QStringList installedLocales() const;

  QFuture<CaptionTranscriptionResult> transcribe(const QString& audioPath, const QString& locale,
                                                 Progress progress) override;

  // At most this many words per line in the transcripts made here.
  static constexpr int maxWordsPerLine = 4;

 private:
  QString m_modelRoot;
};

}  // namespace vorn
