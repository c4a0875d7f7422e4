#pragma once

#include "model/GenerationPropertyValue.h"
#include "model/GenerationRequest.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {

// What a Text Studio rewrite sends besides the passage and the instruction: reference images and texts, named
// generation values and a start and an end video frame. The studio's state holds one for the rewrite being
// composed; a rewrite starts from the inputs of the card's own generation request and the strip adds to them.
struct TextStudioRewriteInputs {
  struct Reference {
    enum class Kind { image, text };
    // "image:" and the asset's upper-case UUID, or "text:" and the decimal 64-bit hash of the content. The hash is
    // seeded anew in every run; ids are never stored, only compared within the run.
    QString id;
    QString label;
    Kind kind = Kind::image;
    QUuid assetID;    // image
    QString content;  // text
    bool isInherited = false;

    static Reference image(const QUuid& assetID, const QString& label, bool isInherited);
    static Reference text(const QString& content, const QString& label, bool isInherited);
    static QString imageID(const QUuid& assetID);
    static QString textID(const QString& content);
    friend bool operator==(const Reference&, const Reference&) = default;
  };
  struct Property {
    QString key;
    GenerationPropertyValue value;
    bool isInherited = false;
    friend bool operator==(const Property&, const Property&) = default;
  };

  QList<Reference> references;
  QList<Property> properties;
  std::optional<QUuid> videoStartFrameAssetID;
  std::optional<QUuid> videoEndFrameAssetID;

  // The inputs of a card's generation request, all inherited: its images (labelled by `imageLabel`), then its
  // attached texts, then its values sorted by key, and its frames. None gives the empty inputs.
  static TextStudioRewriteInputs inheriting(const std::optional<GenerationRequest>& request,
                                            const std::function<QString(const QUuid&)>& imageLabel);
  // The first non-empty line of a text without list, quote, heading and emphasis marks; "Text" when nothing is
  // left, and 27 characters and "…" beyond 28.
  static QString textReferenceLabel(const QString& content);

  // Appends the reference unless one with its id is staged already.
  void addReference(const Reference& reference);
  // Sets the first property of the key in place (it stays inherited or not), else appends a new one.
  void setProperty(const QString& key, const GenerationPropertyValue& value);

  QList<QUuid> imageAssetIDs() const;
  QList<QString> textContents() const;
  // Later properties of a key overwrite earlier ones.
  QMap<QString, GenerationPropertyValue> propertyValues() const;
  // The change key of what is sent: reference ids in order, properties in sorted order (their order does not
  // matter), then the two frames, joined with "|".
  QString fingerprint() const;

  friend bool operator==(const TextStudioRewriteInputs&, const TextStudioRewriteInputs&) = default;
};

}  // namespace vorn
