/*
 * Checks how the save panel of an export gets its title, suggested name, file extension and
 * opening folder from the pending scope, the project and the options. The first two tests run
 * tables of cases over the sample project, extended with an unnamed asset and a card and a clip
 * that use it. The scope is set on the export state first, and the functions under test read it
 * from there. The last test carries out whole exports in a temporary home folder, because the
 * folder an earlier export went to decides where the next panel opens.
 */
#include "DialogsFixture.h"
#include "editor/EditorExport.h"
#include "editor/dialogs/ExportSavePanel.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TestUuid.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>

namespace vorn {
namespace {

using test::uuid;

class ExportSavePanelTest : public test::DialogsFixture {
 protected:
  // Numbers for uuid. They must differ from the ids in the sample project and from 99, which the
  // cases use for a card or clip that does not exist.
  static constexpr int kUnnamedAssetID = 41;
  static constexpr int kStickyNoteID = 12;
  static constexpr int kUnnamedClipID = 22;

  // The sample project with the card's label, the clip's name and the asset's name set, a second, unnamed asset
  // and a note card and clip that use it.
  Project projectWith(const QString& cardLabel, const QString& clipName, const QString& assetName) const {
    Project project = sampleProject();
    project.canvas.cards[0].label = cardLabel;
    project.timeline.tracks[0].clips[0].name = clipName;
    project.assets[0].name = assetName;
    // The additions are copies of the first asset, card and clip, so they stay valid when the
    // sample project changes. They are taken by value, since appending to a list can move its
    // elements.
    Asset unnamed = project.assets[0];
    unnamed.id = uuid(kUnnamedAssetID);
    unnamed.name.clear();
    project.assets.append(unnamed);
    CanvasCard note = project.canvas.cards[0];
    note.id = uuid(kStickyNoteID);
    note.kind = CardKind::stickyNote;
    note.label.clear();
    // Leads to an asset without a name, so the search for a subject has to go on to the name of
    // the card's kind.
    note.assetID = unnamed.id;
    note.worldPosition = {500, 0};
    project.canvas.cards.append(note);
    Clip clip = project.timeline.tracks[0].clips[0];
    clip.id = uuid(kUnnamedClipID);
    // A single space rather than an empty string: the name counts as missing only if it is trimmed
    // first. The search then goes from the blank name to the unnamed asset and ends at "Clip".
    clip.name = QStringLiteral(" ");
    clip.assetID = unnamed.id;
    clip.startTime = 4;
    project.timeline.tracks[0].clips.append(clip);
    return project;
  }
};

TEST_F(ExportSavePanelTest, TheSubjectIsTheTrimmedLabelThenTheAssetNameThenTheKindsName) {
  const struct {
    const char* name;
    QString cardLabel;
    QString clipName;
    QString assetName;
    std::optional<ExportScope> scope;
    // Null means that the scope has no subject at all, which is not the same as an empty name. The
    // panel then picks a name by other rules, which the next test covers.
    std::optional<QString> subject;
  } cases[] = {
      {"a blank label falls to the asset", QStringLiteral("   "), QStringLiteral("Clip"),
       QStringLiteral("interview.mov"), ExportScope::canvasCard(uuid(kCardID)), QStringLiteral("interview.mov")},
      {"a label is trimmed", QStringLiteral("\n Sunset \t"), QStringLiteral("Clip"), QStringLiteral("a.mov"),
       ExportScope::canvasCard(uuid(kCardID)), QStringLiteral("Sunset")},
      {"an unnamed asset falls to the kind", QStringLiteral(" "), QStringLiteral("Clip"), QString(),
       ExportScope::canvasCard(uuid(kCardID)), QStringLiteral("Video Card")},
      {"a note without a label", QStringLiteral("x"), QStringLiteral("Clip"), QString(),
       ExportScope::canvasCard(uuid(kStickyNoteID)), QStringLiteral("Sticky Note")},
      {"a clip name loses tabs and newlines", QStringLiteral("x"), QStringLiteral("\tIntro \n"), QString(),
       ExportScope::timelineClip(uuid(kClipID)), QStringLiteral("Intro")},
      {"a blank clip name falls to its asset", QStringLiteral("x"), QStringLiteral("\t"),
       QStringLiteral("interview.mov"), ExportScope::timelineClip(uuid(kClipID)), QStringLiteral("interview.mov")},
      {"a clip without any name", QStringLiteral("x"), QStringLiteral("x"), QString(),
       ExportScope::timelineClip(uuid(kUnnamedClipID)), QStringLiteral("Clip")},
      {"a still has none", QStringLiteral("x"), QStringLiteral("x"), QString(),
       ExportScope::frameAtPlayhead(MediaTime(1, 1)), std::nullopt},
      {"the project has none", QStringLiteral("x"), QStringLiteral("x"), QString(), ExportScope::project(),
       std::nullopt},
      {"no pending scope", QStringLiteral("x"), QStringLiteral("x"), QString(), std::nullopt, std::nullopt},
      {"a card that is gone", QStringLiteral("x"), QStringLiteral("x"), QString(), ExportScope::canvasCard(uuid(99)),
       std::nullopt},
      {"a clip that is gone", QStringLiteral("x"), QStringLiteral("x"), QString(), ExportScope::timelineClip(uuid(99)),
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The names are part of the project, so each case opens an editor of its own.
    EditorState& state = openWithExporter(projectWith(c.cardLabel, c.clipName, c.assetName));
    state.exports().setPendingExportScope(c.scope);
    EXPECT_EQ(exportSubjectName(state.exports(), exportProjectSource(state)), c.subject);
    // A card that exists always has a subject here, if only its kind's name, so the subject tells
    // whether the card was found. For card 99 the scope is a card but the subject is null, and
    // exportCard must be empty too.
    const bool cardScope = c.scope && c.scope->kind == ExportScope::Kind::canvasCard && c.subject;
    EXPECT_EQ(exportCard(state.exports(), exportProjectSource(state)).has_value(), cardScope);
    // The editor goes before the bundle it has open, and both go before the next case opens its
    // own project.
    editor.reset();
    QDir(bundlePath).removeRecursively();
  }
}

TEST_F(ExportSavePanelTest, ThePanelOffersTheNormalisedExtensionAndNamesTheSubjectOrTheProject) {
  EditorState& state = openWithExporter(projectWith(QStringLiteral("Sunset"), QStringLiteral("Intro"), QString()));
  ExportOptions movie = videoOptions();
  movie.container = ExportContainer::mov;
  ExportOptions still = videoOptions();
  still.outputType = ExportOutputType::image;
  // The extension comes from the format and is not its name: jpeg gives jpg here, and lpcm below
  // gives wav.
  still.image.format = ExportImageFormat::jpeg;
  // The same moment as the still's scope, 3/2 seconds. The suggested name writes it as 00-01-12:
  // one whole second, then 12 for the half second left.
  still.playheadTime = 1.5;
  ExportOptions audio = videoOptions();
  audio.outputType = ExportOutputType::audio;
  audio.audio.codec = ExportAudioCodec::lpcm;

  const struct {
    const char* name;
    std::optional<ExportScope> scope;
    ExportOptions options;
    QString title;
    QString initialName;
  } cases[] = {
      {"a card", ExportScope::canvasCard(uuid(kCardID)), movie, QStringLiteral("Export Video"),
       QStringLiteral("Sunset.mov")},
      {"a clip", ExportScope::timelineClip(uuid(kClipID)), audio, QStringLiteral("Export Audio"),
       QStringLiteral("Intro.wav")},
      {"a gone clip falls back to the project's name", ExportScope::timelineClip(uuid(99)), movie,
       QStringLiteral("Export Video"), QStringLiteral("Sample.mov")},
      {"a still", ExportScope::frameAtPlayhead(MediaTime(3, 2)), still, QStringLiteral("Export Image"),
       QStringLiteral("Frame 00-01-12.jpg")},
      {"no scope is the whole project", std::nullopt, movie, QStringLiteral("Export Video"),
       QStringLiteral("Project Export.mov")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one editor, so the scope is set every time, null included; otherwise the
    // last case would still see the still's scope.
    state.exports().setPendingExportScope(c.scope);
    const ExportSavePanelRequest request =
        exportSavePanelRequest(state.exports(), exportProjectSource(state), c.options);
    EXPECT_EQ(request.title, c.title);
    EXPECT_EQ(request.prompt, QStringLiteral("Export"));
    // Having no subject leads to different names: no scope at all gives "Project Export", while a
    // clip that cannot be found gives the project's own name, "Sample".
    EXPECT_EQ(request.initialName, c.initialName);
    // Compared with the normalised options, because the still and the audio start from video
    // options and carry settings that do not apply to them.
    EXPECT_EQ(request.fileExtension, c.options.normalized().fileExtension());
    // Whichever filter the user picks, the file keeps the one extension: for a movie in a mov
    // container each filter ends in "(*.mov)".
    for (const QString& filter : request.nameFilters) {
      EXPECT_TRUE(filter.endsWith(QStringLiteral("(*.") + request.fileExtension + QStringLiteral(")")))
          << filter.toStdString();
    }
  }
  // A movie is always offered as its container's type.
  EXPECT_EQ(exportSavePanelRequest(state.exports(), exportProjectSource(state), movie).nameFilters.size(), 1);
}

TEST_F(ExportSavePanelTest, ThePanelOpensInTheVideosFolderThenWhereTheLastExportWentNeverTheWorkingFolder) {
  const QString home = dir.path(QStringLiteral("home"));
  QDir().mkpath(home + QStringLiteral("/Videos"));
  // Set before the editor opens, so that the Videos folder and the home folder are the ones made
  // here and not those of the user who runs the tests.
  test::ScopedEnvironmentVariable homeVariable("HOME", home);
  // Points to a folder that holds nothing, so no setting of that user, such as a moved Videos
  // folder, takes part.
  test::ScopedEnvironmentVariable configVariable("XDG_CONFIG_HOME", dir.path(QStringLiteral("config")));
  EditorState& state = openWithExporter(sampleProject());
  const ExportOptions options = videoOptions();
  // The panel the application runs, closed as soon as it has shown where it opened.
  const auto shownFolder = [&] {
    QString shown;
    // Queued before the panel opens, because the runner blocks until the panel closes. The timer
    // fires inside the panel's own event loop, notes the folder and rejects the panel, which makes
    // the runner return null. If no file dialog is up, the noted folder stays empty and the
    // comparison fails.
    QTimer::singleShot(0, [&] {
      if (auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        shown = panel->directory().absolutePath();
        panel->reject();
      }
    });
    EXPECT_EQ(fileDialogSavePanelRunner()(exportSavePanelRequest(state.exports(), exportProjectSource(state), options),
                                          nullptr),
              std::nullopt);
    return shown;
  };

  const QString exports = dir.path(QStringLiteral("exports"));
  QDir().mkpath(exports);
  // Carries one export through to its end with a runner that answers at once with a file in the
  // folder, so no dialog appears. Clearing jobs and dismissing the export leave the next call a
  // fresh start.
  const auto exportTo = [&](const QString& folder) {
    const ExportStartOutcome outcome = runExportSavePanel(
        state.exports(), exportProjectSource(state), options,
        [&](const ExportSavePanelRequest&, QWidget*) {
          return std::optional<QUrl>(QUrl::fromLocalFile(folder + QStringLiteral("/cut.mp4")));
        },
        nullptr);
    EXPECT_TRUE(outcome.started);
    scheduler->settle();
    // Leaves only this lambda when it fails, not the whole test.
    ASSERT_FALSE(jobs.empty());
    finishJob(jobs.back());
    jobs.clear();
    state.exports().dismissExport();
  };
  // A folder remembered from an earlier export that is gone since does not count.
  const QString gone = dir.path(QStringLiteral("gone"));
  QDir().mkpath(gone);
  exportTo(gone);
  // Removed only after the export has gone there, so the remembered folder is one that no longer
  // exists.
  QDir(gone).removeRecursively();
  EXPECT_EQ(exportSavePanelRequest(state.exports(), exportProjectSource(state), options).startDirectory,
            home + QStringLiteral("/Videos"));
  EXPECT_EQ(shownFolder(), home + QStringLiteral("/Videos"));
  QDir(home + QStringLiteral("/Videos")).removeRecursively();
  // With the remembered folder and Videos both gone, home is the last resort. A QFileDialog given
  // no folder would open in the working folder instead.
  EXPECT_EQ(shownFolder(), home);

  // A new export replaces the remembered folder that was lost, and from then on it comes before
  // Videos and home.
  exportTo(exports);
  EXPECT_EQ(exportSavePanelRequest(state.exports(), exportProjectSource(state), options).startDirectory, exports);
  EXPECT_EQ(shownFolder(), exports);
}

}  // namespace
}  // namespace vorn
