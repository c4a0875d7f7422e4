/*
 * Tests the panel that asks in which language to make captions. The rules for the preselected
 * language are checked first, through a static function and a table. The view tests then use a
 * provider that holds its answer back, so the loading state can be read before the languages
 * arrive, or the panel hidden in between. Results come back through two callbacks, one with the
 * chosen language and one for cancelling, which the fixture records.
 */
#include "RecorderViewsFixture.h"

#include "design/controls/ActionButton.h"
#include "design/overlay/PopupPicker.h"
#include "media/views/CaptionLanguageChooserView.h"

#include <QLabel>

namespace vorn::test {
namespace {

// Languages the test answers with when it chooses to.
struct FakeLocales {
  // Hands out callbacks that point back at this object, so it must stay in place for as long as
  // the view may call them. The last used language is looked up when asked for, while the current
  // locale is copied here and has to be set beforehand.
  CaptionLanguageChooserView::LocaleProvider provider() {
    CaptionLanguageChooserView::LocaleProvider p;
    p.load = [this](CaptionLanguageChooserView::LocaleProvider::Answer answer) {
      ++loads;
      // Keeps one answer at a time: a second load before answer() replaces the first callback.
      pending = std::move(answer);
    };
    p.lastUsed = [this] { return lastUsed; };
    p.currentLocale = currentLocale;
    return p;
  }
  // Answers the open load with the lists as they are now, not as they were when the load began.
  // Fails when no load is open.
  void answer() {
    ASSERT_TRUE(pending);
    // The callback is taken out and the field cleared before the call, so a load started from
    // within the answer can store its own callback without losing it.
    auto a = std::move(pending);
    pending = nullptr;
    a(supported, installed);
  }

  QStringList supported;
  QStringList installed;
  std::optional<QString> lastUsed;
  QString currentLocale = QStringLiteral("en-US");
  CaptionLanguageChooserView::LocaleProvider::Answer pending;
  // Counts the loads asked for, answered or not.
  int loads = 0;
};

TEST(CaptionLanguageChooser, PreselectionTakesTheFirstRuleThatMatches) {
  const QStringList supported = {QStringLiteral("de-DE"), QStringLiteral("en-GB"), QStringLiteral("en-US"),
                                 QStringLiteral("fr-FR"), QStringLiteral("fr-CA")};
  struct Case {
    const char* name;
    QStringList supported;
    QStringList installed;
    std::optional<QString> lastUsed;
    QString current;
    std::optional<QString> expected;
  };
  // Rules run from the last used language to the interface language, then the first installed and
  // at last the first supported. fr-Latn-CA gives fr-CA by language and region, although fr-FR
  // stands earlier in the list. fr-BE has no region to match, so the first French entry, fr-FR, is
  // taken. With nothing supported there is no choice, even when a last used language is known.
  const Case cases[] = {
      {"last used wins over the interface", supported, {"en-US"}, QStringLiteral("fr-FR"), "en-US", "fr-FR"},
      {"a Unicode extension is cut", supported, {}, QStringLiteral("fr-FR-u-ca-gregory"), "en-US", "fr-FR"},
      {"same language and region", supported, {}, QStringLiteral("fr-Latn-CA"), "en-US", "fr-CA"},
      {"empty last used is ignored", supported, {}, QString(), "de-DE", "de-DE"},
      {"unmatched last used falls through", supported, {}, QStringLiteral("ja-JP"), "en-GB", "en-GB"},
      {"interface language in another region", supported, {}, std::nullopt, "fr-BE", "fr-FR"},
      {"first installed", supported, {"en-GB"}, std::nullopt, "ja-JP", "en-GB"},
      {"first supported as reported", supported, {}, std::nullopt, "ja-JP", "de-DE"},
      {"nothing supported", {}, {}, QStringLiteral("fr-FR"), "fr-FR", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CaptionLanguageChooserView::preselection(c.supported, c.installed, c.lastUsed, c.current), c.expected)
        << c.name;
  }
}

// The trailing underscore keeps the fixture from hiding the view class of the same name, which it
// has to create.
class CaptionLanguageChooserView_ : public RecorderViewsFixture {
 protected:
  // Creates the view and shows it in the fixture's window; showing is what starts the load.
  CaptionLanguageChooserView* show() {
    return place(new CaptionLanguageChooserView([this](const QString& l) { generated.append(l); },
                                                [this] { ++cancels; }, locales.provider()));
  }
  FakeLocales locales;
  QStringList generated;
  int cancels = 0;
};

TEST_F(CaptionLanguageChooserView_, LoadsListsInstalledFirstAndGeneratesTheChoice) {
  locales.supported = {QStringLiteral("fr-FR"), QStringLiteral("en-US"), QStringLiteral("de-DE")};
  locales.installed = {QStringLiteral("en-US")};
  auto* chooser = show();
  EXPECT_EQ(chooser->objectName(), QStringLiteral("captions.language.chooser"));
  EXPECT_EQ(chooser->width(), 268);
  // The load must have begun by now, or there would be no answer to give below.
  ASSERT_EQ(locales.loads, 1);
  EXPECT_TRUE(chooser->isLoading());
  EXPECT_TRUE(chooser->loadingRow()->isVisible());
  EXPECT_FALSE(chooser->picker()->isVisible());
  EXPECT_FALSE(chooser->generateButton()->isEnabled());
  // The button is disabled while loading, so the click must not reach the callback.
  click(chooser->generateButton(), chooser->generateButton()->rect().center());
  EXPECT_TRUE(generated.isEmpty());

  locales.answer();
  EXPECT_FALSE(chooser->isLoading());
  EXPECT_FALSE(chooser->loadingRow()->isVisible());
  ASSERT_TRUE(chooser->picker()->isVisible());
  const auto& options = chooser->picker()->options().options;
  ASSERT_EQ(options.size(), 3);
  // The installed en-US moves to the front; fr-FR and de-DE keep the order in which they were
  // reported.
  EXPECT_EQ(options[0].value.toString(), QStringLiteral("en-US"));
  EXPECT_EQ(options[0].sectionTitle, std::optional<QString>(QStringLiteral("Installed")));
  EXPECT_EQ(options[0].detail, std::nullopt);
  EXPECT_EQ(options[1].value.toString(), QStringLiteral("fr-FR"));
  EXPECT_EQ(options[2].value.toString(), QStringLiteral("de-DE"));
  for (int i : {1, 2}) {
    EXPECT_EQ(options[i].sectionTitle, std::optional<QString>(QStringLiteral("Available to Download")));
    EXPECT_EQ(options[i].detail, std::optional<QString>(QStringLiteral("Downloads on first use")));
  }
  // Searching for "download" lists every language that is not installed.
  EXPECT_EQ(VornFoundation::PopupPicker::filteredOptions(options, QStringLiteral("download")).size(), 2);

  // Nothing was used before, so the interface language en-US decides.
  EXPECT_EQ(chooser->selection(), std::optional<QString>(QStringLiteral("en-US")));
  // A choice other than the preselected one shows that the button sends the current selection.
  chooser->picker()->options().selection.set(QStringLiteral("de-DE"));
  ASSERT_TRUE(chooser->generateButton()->isEnabled());
  click(chooser->generateButton(), chooser->generateButton()->rect().center());
  EXPECT_EQ(generated, QStringList{QStringLiteral("de-DE")});
  EXPECT_EQ(cancels, 0);
}

TEST_F(CaptionLanguageChooserView_, WithoutLanguagesShowsTheMessageAndOnlyCancelWorks) {
  auto* chooser = show();
  // Both lists are still empty, so the load succeeds but brings no language.
  locales.answer();
  EXPECT_TRUE(chooser->emptyMessage()->isVisible());
  EXPECT_EQ(chooser->emptyMessage()->text(),
            QStringLiteral("No on-device speech languages are available on this computer."));
  EXPECT_FALSE(chooser->picker()->isVisible());
  EXPECT_FALSE(chooser->generateButton()->isEnabled());
  // Clicked before cancel to show that it does nothing: the list of generated languages stays
  // empty.
  click(chooser->generateButton(), chooser->generateButton()->rect().center());
  click(chooser->cancelButton(), chooser->cancelButton()->rect().center());
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(generated.isEmpty());
  EXPECT_EQ(chooser->cancelButton()->objectName(), QStringLiteral("captions.language.cancel"));
  EXPECT_EQ(chooser->generateButton()->objectName(), QStringLiteral("captions.language.confirm"));
}

TEST_F(CaptionLanguageChooserView_, ShowingAgainLoadsAgainAndALateAnswerAfterHidingIsDropped) {
  locales.supported = {QStringLiteral("en-US")};
  auto* chooser = show();
  locales.answer();
  // Hidden after its load was answered, so the second load counted below comes from showing again.
  chooser->hide();
  chooser->show();
  EXPECT_EQ(locales.loads, 2);
  chooser->hide();
  // Another language than before, so an answer wrongly taken in would show as a changed selection.
  locales.supported = {QStringLiteral("fr-FR")};
  locales.answer();  // the panel was left before it came
  EXPECT_EQ(chooser->selection(), std::optional<QString>(QStringLiteral("en-US")));
}

}  // namespace
}  // namespace vorn::test
