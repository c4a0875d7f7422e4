#pragma once

#include "model/Asset.h"
#include "model/Clip.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace vorn {

// The media a selected clip plays, as the inspector names it above the clip's modifiers.
struct InspectorSourceIdentity {
  QString name;
  QString systemImage;
  bool isGenerated = false;

  // Only media clips with an asset that can be named have one. The asset's name wins unless it is blank or
  // identifier-like; a generated source card then lends its label, else "Generated <kind>". `sourceLabel` is
  // present only for a source card with a generation phase (holding its trimmed label, or nothing when blank).
  static std::optional<InspectorSourceIdentity> make(const Clip& clip, const std::optional<Asset>& asset,
                                                     bool sourceIsGenerated,
                                                     const std::optional<std::optional<QString>>& sourceLabel);
  // A hyphenated UUID, or at least 24 hexadecimal digits (half or full width) once hyphens are removed.
  static bool looksLikeIdentifier(const QString& name);

  friend bool operator==(const InspectorSourceIdentity&, const InspectorSourceIdentity&) = default;
};

// The "SOURCE" block: the media kind's symbol, the name and, for a generated source, a "Generated" tag.
class InspectorSourceSection : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)

 public:
  explicit InspectorSourceSection(InspectorSourceIdentity source, QWidget* parent = nullptr);
  const InspectorSourceIdentity& source() const { return m_source; }
  QString accessibilityValue() const;
  // The tag, present only for a generated source.
  QWidget* generatedTag() const { return m_tag; }

 private:
  InspectorSourceIdentity m_source;
  QWidget* m_tag = nullptr;
};

}  // namespace vorn
