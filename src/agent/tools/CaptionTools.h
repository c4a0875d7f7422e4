#pragma once

#include "agent/AgentToolProvider.h"

#include <QSettings>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class CaptionTranscriber;

// The tools that make captions from the speech of timeline clips, read a caption clip's transcript,
// correct one line and re-wrap a clip's words into lines.
class CaptionTools : public AgentToolProvider {
 public:
  using TranscriberFactory = std::function<std::shared_ptr<CaptionTranscriber>()>;
  using DefaultsFactory = std::function<std::unique_ptr<QSettings>()>;

  // The application passes nothing: the on-device transcriber and the standard user defaults. Tests
  // pass their own.
  explicit CaptionTools(TranscriberFactory transcriber = {}, DefaultsFactory defaults = {});

  QList<AgentTool> tools() const override;

 private:
  TranscriberFactory m_transcriber;
  DefaultsFactory m_defaults;
};

// The user default that keeps the caption language last chosen.
inline const QString kLastUsedCaptionLocaleKey = QStringLiteral("CaptionLanguage.lastUsed.v1");
// That language, or nothing when none was chosen (missing or empty).
std::optional<QString> lastUsedCaptionLocale(const QSettings& defaults);

}  // namespace vorn
