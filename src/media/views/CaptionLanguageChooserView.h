#pragma once

#include "media/CaptionTranscription.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QSettings;

namespace vorn {

namespace VornFoundation {
class ActionButton;
class PopupPicker;
}  // namespace VornFoundation

// The small panel in which the user says what language the clips speak before captions are made. It lists the
// on-device speech languages, installed ones first, pre-selects the likeliest one and hands the choice to its
// presenter; it transcribes nothing and writes no settings. Each time it is shown it loads the languages again.
class CaptionLanguageChooserView : public QWidget {
  Q_OBJECT

 public:
  // Where the languages come from. `load` answers once, on the main thread, with the supported and the installed
  // locales (BCP-47 identifiers).
  struct LocaleProvider {
    using Answer = std::function<void(QStringList supported, QStringList installed)>;
    std::function<void(Answer)> load;
    // The last language chosen for captions, read from the presenter's settings; none or empty when never chosen.
    std::function<std::optional<QString>()> lastUsed;
    // The user interface's locale.
    QString currentLocale;

    // The on-device recogniser's models, the application's settings and the system locale.
    static LocaleProvider standard();
  };

  static inline const QString kLastUsedKey = QStringLiteral("CaptionLanguage.lastUsed.v1");
  static constexpr int kWidth = 268;

  CaptionLanguageChooserView(std::function<void(const QString& locale)> onGenerate, std::function<void()> onCancel,
                             LocaleProvider provider = LocaleProvider::standard(), QWidget* parent = nullptr);
  ~CaptionLanguageChooserView() override;

  // The default choice among `supported`: the last used language, else the interface's, else the first installed,
  // else the first supported; each matched to a supported locale.
  static std::optional<QString> preselection(const QStringList& supported, const QStringList& installed,
                                             const std::optional<QString>& lastUsed, const QString& currentLocale);

  bool isLoading() const { return m_isLoading; }
  const QList<CaptionLocaleCatalog::Entry>& entries() const { return m_entries; }
  const std::optional<QString>& selection() const { return m_selection; }
  void select(const QString& locale);

  QWidget* loadingRow() const { return m_loadingRow; }
  QLabel* emptyMessage() const { return m_emptyMessage; }
  VornFoundation::PopupPicker* picker() const { return m_picker; }
  VornFoundation::ActionButton* cancelButton() const { return m_cancel; }
  VornFoundation::ActionButton* generateButton() const { return m_generate; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void startLoad();
  void loaded(const QStringList& supported, const QStringList& installed);
  void refresh();

  std::function<void(const QString&)> m_onGenerate;
  std::function<void()> m_onCancel;
  LocaleProvider m_provider;
  QList<CaptionLocaleCatalog::Entry> m_entries;
  std::optional<QString> m_selection;
  bool m_isLoading = true;
  // Tells the load under way from a later one, and from one whose panel has gone.
  std::shared_ptr<int> m_loadToken;

  QWidget* m_loadingRow = nullptr;
  QLabel* m_emptyMessage = nullptr;
  VornFoundation::PopupPicker* m_picker = nullptr;
  VornFoundation::ActionButton* m_cancel = nullptr;
  VornFoundation::ActionButton* m_generate = nullptr;
};

}  // namespace vorn
