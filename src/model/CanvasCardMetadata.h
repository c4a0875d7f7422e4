#pragma once

#include "model/GenerationRequest.h"
#include "model/Hasher.h"
#include "model/JsonCoding.h"
#include "model/TextCardVersion.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vorn {

// The parts of a canvas card that only some cards have: text, sticky-note style, media facts, the
// frame it was extracted from, and the recipe, cost, timing and state of its AI generation. Every field
// is optional; a card that was imported, typed or pasted leaves most of them absent. Used as
// CanvasCard::CardMetadata.
struct CanvasCardMetadata {
  // The state of a card's generation.
  struct GenerationPhase {
    enum class Kind { generating, failed, complete };

    Kind kind = Kind::complete;
    double progress = 0;  // generating only
    QString message;      // failed only: the user-facing explanation

    static GenerationPhase generating(double progress) { return {Kind::generating, progress, {}}; }
    static GenerationPhase failed(const QString& message) { return {Kind::failed, 0, message}; }
    static GenerationPhase complete() { return {Kind::complete, 0, {}}; }

    static GenerationPhase fromJson(const JsonObjectReader& reader);
    void toJson(JsonObjectWriter& writer) const;
    void hash(Hasher& hasher) const;

    friend bool operator==(const GenerationPhase& a, const GenerationPhase& b) {
      if (a.kind != b.kind) return false;
      if (a.kind == Kind::generating) return a.progress == b.progress;
      if (a.kind == Kind::failed) return a.message == b.message;
      return true;
    }
  };

  // The lettering of a sticky note.
  enum class StickyNoteFontStyle { handwritten, normal };

  std::optional<QString> prompt;
  // "1024 × 1024" (U+00D7 between spaces).
  std::optional<QString> resolution;
  std::optional<QString> scriptText;
  std::optional<QList<TextCardVersion>> textVersions;
  std::optional<double> stickyNoteFontSize;
  std::optional<StickyNoteFontStyle> stickyNoteFontStyle;
  std::optional<QString> resourceName;
  std::optional<QString> resourceExtension;
  std::optional<GenerationPhase> generationPhase;
  std::optional<QString> generationFailureCode;
  std::optional<QString> generationFailureDetail;
  std::optional<QUuid> extractedFromAssetID;
  std::optional<double> extractedFrameSeconds;
  std::optional<GenerationRequest> pendingRequest;
  std::optional<QString> jobID;
  std::optional<qint64> estimatedGenerationCredits;
  std::optional<qint64> settledGenerationCredits;
  std::optional<qint64> generationTokenCount;
  std::optional<QDateTime> generationSubmittedAt;
  std::optional<QDateTime> generationCreatedAt;
  std::optional<QDateTime> generationFinishedAt;
  std::optional<QDateTime> generationInspectorFirstOpenedAt;

  static CanvasCardMetadata fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const CanvasCardMetadata&, const CanvasCardMetadata&) = default;
};

template <>
struct JsonEnumTraits<CanvasCardMetadata::StickyNoteFontStyle> {
  static constexpr const char* typeName = "StickyNoteFontStyle";
  static std::optional<CanvasCardMetadata::StickyNoteFontStyle> fromText(QStringView text);
  static QString toText(CanvasCardMetadata::StickyNoteFontStyle style);
};

}  // namespace vorn
