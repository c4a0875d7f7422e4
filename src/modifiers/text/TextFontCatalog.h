#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace vorn {

// What a stored font name means, and which names the font pickers offer. Text styles, caption
// styles and text cards store a plain name; this is the one place that turns it into a face.
class TextFontCatalog {
 public:
  enum class Design { standard, monospaced, serif, rounded };

  // A system font of a design, or a font looked up by family or face name.
  struct Face {
    std::variant<Design, QString> value;

    static Face system(Design design) { return {design}; }
    static Face named(QString name) { return {std::move(name)}; }
    bool isSystem() const { return std::holds_alternative<Design>(value); }
    Design design() const { return std::get<Design>(value); }
    const QString& name() const { return std::get<QString>(value); }

    friend bool operator==(const Face&, const Face&) = default;
  };

  // One entry of a font picker.
  struct PickerOption {
    QString value;
    QString label;
    std::optional<QString> detail;
    bool isDisabled = false;
    std::optional<QString> sectionTitle;

    friend bool operator==(const PickerOption&, const PickerOption&) = default;
  };

  // "System", "Mono", "Serif", "Rounded", "Handwritten".
  static const QStringList& builtInFaceNames();
  // Exact, case-sensitive: the built-in names map to system designs (Handwritten to the bundled
  // "Caveat-Regular"), the empty name to the default system face, anything else to a named face.
  static Face face(const QString& name);

  // A font for the face at a pixel-independent point size and weight; named faces that aren't
  // installed fall back to the family, then to the system font.
  static QFont font(const Face& face, double pointSize, QFont::Weight weight, bool italic = false);
  // The 12.5 pt regular font a picker draws a name in.
  static QFont previewFont(const QString& name);

  // Installed families, sorted case-insensitively and locale-aware, without hidden ones (a leading
  // "."). Cached until the application's font set changes.
  static QStringList availableFamilies();
  // Built-ins ("Vorn"), a "Not installed on this computer" entry for an unknown current name, then the
  // installed families ("Installed Fonts").
  static QList<PickerOption> pickerOptions(const QString& current);
  // As pickerOptions(current) over a given family list; the sorting and filtering above excluded.
  static QList<PickerOption> pickerOptions(const QString& current, const QStringList& families);
  // Sorts and filters a raw family list the way availableFamilies() does.
  static QStringList visibleSortedFamilies(const QStringList& families);
};

}  // namespace vorn
