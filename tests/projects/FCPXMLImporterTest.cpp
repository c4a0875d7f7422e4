/*
 * Exercises the import of FCPXML documents into project bundles, from single steps to whole runs.
 * The naming and frame rate rules are called directly with small inputs. The fixture writes XML
 * into a temporary folder, parses it, imports it into the "out" subfolder and reads the saved
 * bundle back, so expectations cover what survives saving and not just what the importer held in
 * memory. The media tests call the asset step alone, with a document file whose folder is the base
 * for relative sources.
 */
#include "projects/fcpxml/FCPXMLImporter.h"
#include "projects/fcpxml/FCPXMLParser.h"

#include "mediasupport/TestAudio.h"
#include "mediasupport/TestClip.h"
#include "model/Project.h"
#include "storage/ProjectDocumentIO.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace vorn {
namespace {

// Counts hidden entries as well, so leftovers with a leading dot would also be seen after a failed
// import.
QStringList fcpxmlEntriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// QUuid writes lower-case digits, while the media copies in a bundle are named with upper-case
// ones.
QString fcpxmlUpperID(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// An FCPXML file in a temporary folder, imported into that folder's "out" subfolder.
class FCPXMLImportTest : public ::testing::Test {
 protected:
  // Serves the tests that build an asset by hand: they need a document on disk mainly for its
  // location, against which a relative source is resolved.
  QString writeFCPXML(const QByteArray& body) {
    return m_dir.write(QStringLiteral("in.fcpxml"), "<fcpxml><resources>" + body + "</resources></fcpxml>");
  }
  // Uses one file name for each import, so a repeated call stands for importing the same file
  // again. The path is passed along with the parsed document because relative media lie beside
  // that file.
  QString importFile(const QByteArray& xml) {
    const QString path = m_dir.write(QStringLiteral("in.fcpxml"), xml);
    return FCPXMLImporter::importProjectNow(FCPXMLParser::parse(path), path, out());
  }
  // A project "P" over the given resources and spine.
  Project importSpine(const QByteArray& resources, const QByteArray& spine) {
    // The sequence always refers to format "f". A test that declares no such format in its
    // resources therefore gets the default size and rate.
    const QString bundle =
        importFile("<fcpxml><resources>" + resources + "</resources><project name=\"P\">" +
                   "<sequence format=\"f\"><spine>" + spine + "</spine></sequence></project></fcpxml>");
    return savedProject(bundle);
  }
  // Reads from disk, so values that saving drops or changes are seen in their final form.
  static Project savedProject(const QString& bundle) { return ProjectDocumentIO::readProject(bundle); }
  QString out() const { return m_dir.path(QStringLiteral("out")); }

  // GoogleTest makes a new fixture object for each test, so no test sees another's files or
  // bundles.
  test::TempDir m_dir;
};

// Keeps the order in which the track stores its clips, which lets callers check sorting.
QStringList importedClipNames(const Track& track) {
  QStringList names;
  for (const Clip& clip : track.clips) names.append(clip.name);
  return names;
}

TEST(FCPXMLImporterNaming, CleansTheBundleNameButNotTheProjectName) {
  // Each character that file systems commonly refuse becomes one hyphen, and white space around
  // the name is cut, line breaks and tabs included. A name with nothing left, blank or null, gets
  // the fixed default.
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("Trip/Day 1"), QStringLiteral("Trip-Day 1")},
      {QStringLiteral("a\\b:c*d?e\"f<g>h|i"), QStringLiteral("a-b-c-d-e-f-g-h-i")},
      {QStringLiteral("  \n Trip \t"), QStringLiteral("Trip")},
      {QStringLiteral("   "), QStringLiteral("Imported FCPXML")},
      {QString(), QStringLiteral("Imported FCPXML")},
  };
  for (const auto& [name, base] : cases) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(FCPXMLImporter::bundleBaseName(name), base);
  }
}

TEST(FCPXMLImporterNaming, NumbersTakenNamesFromTwoAndGivesUpAfter998) {
  test::TempDir dir;
  const QString folder = dir.path(QStringLiteral("new/projects"));
  const QString first = FCPXMLImporter::uniqueBundlePath(QStringLiteral("Trip"), folder);
  EXPECT_EQ(first, QDir(folder).filePath(QStringLiteral("Trip.vornproj")));
  EXPECT_TRUE(QFileInfo(folder).isDir()) << "the folder is made when missing";
  // Asking for a path makes the parent folder but not the bundle, so the test has to take the name
  // itself before the next call can find it in use.
  ASSERT_TRUE(QDir().mkpath(first));
  EXPECT_EQ(FCPXMLImporter::uniqueBundlePath(QStringLiteral("Trip"), folder),
            QDir(folder).filePath(QStringLiteral("Trip 2.vornproj")));
  // Together with the plain "Trip" this takes 998 names. Making "Trip 2" also shows that the call
  // above only proposed it, since mkdir fails on a folder that exists.
  for (int n = 2; n <= 998; ++n) {
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Trip %1.vornproj").arg(n)));
  }
  try {
    FCPXMLImporter::uniqueBundlePath(QStringLiteral("Trip"), folder);
    FAIL() << "a name was found among 998 taken ones";
  } catch (const FCPXMLImportError& error) {
    EXPECT_EQ(error.kind(), FCPXMLImportError::Kind::destinationUnavailable);
  }
}

TEST(FCPXMLImporterFormat, MapsTheFrameDurationToTheNearestSupportedRate) {
  struct Case {
    std::optional<double> frameDuration;
    FrameRate rate;
  };
  // Rates written over 1001 go to their whole neighbour: 30000/1001 is about 29.97 and gives
  // fps30. Absent, zero and negative durations give fps24, and so do 50 and 120 frames a second,
  // which are not moved to 48 or 60.
  const Case cases[] = {
      {std::nullopt, FrameRate::fps24}, {0.0, FrameRate::fps24},
      {-1.0, FrameRate::fps24},         {1001.0 / 24000, FrameRate::fps24},
      {1.0 / 25, FrameRate::fps25},     {1001.0 / 30000, FrameRate::fps30},
      {1.0 / 48, FrameRate::fps48},     {1001.0 / 60000, FrameRate::fps60},
      {1.0 / 50, FrameRate::fps24},     {1.0 / 120, FrameRate::fps24},
  };
  for (const Case& c : cases) {
    // Stands for an absent duration in the trace and differs from the tested -1.
    SCOPED_TRACE(c.frameDuration.value_or(-99));
    FCPXMLFormat format;
    format.id = QStringLiteral("f");
    format.frameDurationSeconds = c.frameDuration;
    EXPECT_EQ(FCPXMLImporter::frameRate(format), c.rate);
  }
  // A sequence without any format is treated like a format without a duration.
  EXPECT_EQ(FCPXMLImporter::frameRate(std::nullopt), FrameRate::fps24);
}

// The file's frame is the project's only within what a project can have: a larger one is fitted to it, keeping its
// shape, and a side of no pixels is the default side (a project written with it would never open again).
TEST_F(FCPXMLImportTest, TheSequenceFrameIsFittedToTheLargestAProjectCanHave) {
  struct Case {
    const char* size;
    ProjectResolution expected;
  };
  // The longer side is brought down to 8192 and the other follows: 100000 by 50000 gives 8192 by
  // 4096, and 1080 by 100000 gives 1080 * 8192 / 100000, about 88.5, stored as 88. Sides of zero
  // or less are replaced one by one with 1920 and 1080.
  const Case cases[] = {
      {R"(width="7680" height="4320")", {7680, 4320}},
      {R"(width="100000" height="50000")", {8192, 4096}},
      {R"(width="1080" height="100000")", {88, 8192}},
      {R"(width="0" height="-5")", {1920, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const Project project = importSpine(QStringLiteral(R"(<format id="f" frameDuration="1001/30000s" %1/>
                          <asset id="v" name="Video" duration="4s" hasVideo="1"/>)")
                                            .arg(QString::fromLatin1(c.size))
                                            .toUtf8(),
                                        R"(<asset-clip ref="v" offset="0s" duration="1s"/>)");
    EXPECT_EQ(project.resolution, c.expected);
    // The size is stored both in the project and in its timeline settings, and the two have to
    // agree.
    EXPECT_EQ(project.timeline.settings.resolution.width, c.expected.width);
    EXPECT_EQ(project.timeline.settings.resolution.height, c.expected.height);
  }
}

TEST_F(FCPXMLImportTest, BuildsThreeTracksAndTheFormatOfTheSequence) {
  // The spine is out of order on purpose. With its length taken from the asset, "zero on 4 s" runs
  // from 1 to 5 and touches the unnamed clip at 5 without overlapping it. The gap makes no clip,
  // and the clip whose reference is declared nowhere is dropped without failing the import.
  const Project project = importSpine(
      R"(<format id="f" frameDuration="1001/30000s" width="3840"/>
         <asset id="v" name="Video" duration="4s" hasVideo="1"/>
         <asset id="a" name="Sound" duration="9s" hasAudio="1"/>
         <asset id="n" name="Flagless" duration="3s"/>
         <asset id="u" name="Unused" duration="3s"/>)",
      R"(<asset-clip ref="v" name="late" offset="8s" duration="1s"/>
         <asset-clip ref="v" name="zero on 4 s" offset="1s" duration="0s"/>
         <asset-clip ref="v" offset="5s" duration="1s"/>
         <asset-clip ref="v" name="negative" offset="-1s" duration="1s" start="-2s"/>
         <gap duration="10s"/>
         <asset-clip ref="a" name="audio" offset="0s" duration="2s" start="3s"/>
         <asset-clip ref="n" name="flagless" offset="6s" duration="1s"/>
         <asset-clip ref="missing" name="undeclared" offset="0s" duration="1s"/>)");
  EXPECT_EQ(project.name, QStringLiteral("P"));
  // The format gives only a width, so the height is filled in on its own with the default 1080.
  EXPECT_EQ(project.resolution, (ProjectResolution{3840, 1080}));
  EXPECT_EQ(project.timeline.settings.frameRate, FrameRate::fps30);
  EXPECT_EQ(project.timeline.settings.colorSpace, QStringLiteral("Rec. 709"));
  EXPECT_EQ(project.timeline.settings.bitDepth, 10);
  EXPECT_EQ(project.tone, Project::ProjectTone::vorn);
  EXPECT_EQ(project.schemaVersion, 4);
  EXPECT_EQ(project.assets.size(), 3) << "the unused asset is never made";
  QStringList assetNames;
  for (const Asset& asset : project.assets) assetNames.append(asset.name);
  EXPECT_EQ(assetNames, (QStringList{QStringLiteral("Video"), QStringLiteral("Sound"), QStringLiteral("Flagless")}))
      << "listed in the order of their first reference";

  // Stops the test here if the count is off, because the lines below index all three tracks.
  ASSERT_EQ(project.timeline.tracks.size(), 3);
  const Track& video = project.timeline.tracks[0];
  // The second video track is made even though no clip goes onto it.
  const Track& spare = project.timeline.tracks[1];
  const Track& audio = project.timeline.tracks[2];
  EXPECT_EQ(video.name, QStringLiteral("VIDEO 1"));
  EXPECT_EQ(video.type, Track::TrackType::video);
  EXPECT_EQ(spare.name, QStringLiteral("VIDEO 2"));
  EXPECT_TRUE(spare.clips.isEmpty());
  EXPECT_EQ(audio.name, QStringLiteral("AUDIO 1"));
  EXPECT_EQ(audio.type, Track::TrackType::audio);

  // Sorted by start (the saved document keeps no overlaps, so the clips here lie apart); a clip without a
  // name takes the asset's.
  EXPECT_EQ(importedClipNames(video),
            (QStringList{QStringLiteral("negative"), QStringLiteral("zero on 4 s"), QStringLiteral("Video"),
                         QStringLiteral("flagless"), QStringLiteral("late")}));
  // Negative times are raised to zero: the offset of -1 s and the source start of -2 s both become
  // 0.
  const Clip& negative = video.clips[0];
  EXPECT_EQ(negative.startTime, 0);
  EXPECT_EQ(negative.sourceStartTime, 0);
  // A clip length of zero means the whole asset here, so both lengths become the 4 s of "Video".
  const Clip& zero = video.clips[1];
  EXPECT_EQ(zero.duration, 4);
  EXPECT_EQ(zero.sourceDuration, 4);
  // The audio clip starts at 0 s like the negative one, which is no overlap because it lies on a
  // track of its own.
  ASSERT_EQ(audio.clips.size(), 1);
  EXPECT_EQ(audio.clips[0].name, QStringLiteral("audio"));
  EXPECT_EQ(audio.clips[0].sourceStartTime, 3);
  EXPECT_EQ(audio.clips[0].duration, 2);
  EXPECT_TRUE(audio.clips[0].modifiers.isEmpty());
}

TEST_F(FCPXMLImportTest, LeavesOutClipsWithoutAnyDuration) {
  // The asset declares no length either, so the zero clip has nothing to take its length from and
  // is left out. The other clip brings its own 2 s and stays.
  const Project project =
      importSpine(R"(<asset id="v" hasVideo="1"/>)",
                  R"(<asset-clip ref="v" name="zero" duration="0s"/><asset-clip ref="v" name="kept" duration="2s"/>)");
  EXPECT_EQ(importedClipNames(project.timeline.tracks[0]), QStringList{QStringLiteral("kept")});
  ASSERT_EQ(project.assets.size(), 1);
  EXPECT_EQ(project.assets[0].name, QStringLiteral("zero")) << "named after its first clip, even one left out";
  EXPECT_EQ(project.resolution, (ProjectResolution{1920, 1080})) << "no format: the default size";
  EXPECT_EQ(project.timeline.settings.frameRate, FrameRate::fps24);
}

TEST_F(FCPXMLImportTest, ASecondImportOfOneFileGetsANumberedBundle) {
  // The project has no sequence and no resources, which is still enough for an import.
  const QByteArray xml = R"(<fcpxml><project name="Trip/Day 1"/></fcpxml>)";
  const QString first = importFile(xml);
  const QString second = importFile(xml);
  EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("Trip-Day 1.vornproj"));
  // The number is added after the cleaned name, so the 1 that belongs to the name is kept and not
  // counted up.
  EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("Trip-Day 1 2.vornproj"));
  EXPECT_EQ(ProjectDocumentIO::readProject(first).name, QStringLiteral("Trip/Day 1"));
  // The media folder is part of the bundle even when there is nothing to copy.
  EXPECT_TRUE(QFileInfo(QDir(first).filePath(QStringLiteral("assets"))).isDir());
}

TEST_F(FCPXMLImportTest, FailuresLeaveNoBundleBehindAndKeepWhatExisted) {
  // A bundle from before the import shows whether cleaning up removes just the new bundle or more
  // of the folder.
  ASSERT_TRUE(QDir().mkpath(QDir(out()).filePath(QStringLiteral("Existing.vornproj"))));
  try {
    importFile(R"(<fcpxml><resources/></fcpxml>)");
    FAIL() << "a document without a project imported";
  } catch (const FCPXMLImportError& error) {
    EXPECT_EQ(error.kind(), FCPXMLImportError::Kind::missingProject);
  }
  // An infinite clip length cannot be saved: the write fails after the bundle and a media copy were made.
  const QString media = m_dir.write(QStringLiteral("media/still"), QByteArray("bytes"));
  Q_UNUSED(media);
  EXPECT_ANY_THROW(importFile(R"(<fcpxml><resources><asset id="v" src="media/still" hasVideo="1"/></resources>
    <project name="P"><sequence><spine><asset-clip ref="v" duration="infs"/></spine></sequence></project></fcpxml>)"));
  // Holds for both failures above: the one without a project and the one during saving.
  EXPECT_EQ(fcpxmlEntriesOf(out()), QStringList{QStringLiteral("Existing.vornproj")});
  // The source must still be there, so media are copied and not moved, and cleaning up removes
  // only the copy.
  EXPECT_TRUE(QFileInfo::exists(m_dir.path(QStringLiteral("media/still"))));
}

TEST_F(FCPXMLImportTest, CopiesARelativeVideoIntoTheBundleAndMeasuresIt) {
  ASSERT_TRUE(QDir().mkpath(m_dir.path(QStringLiteral("media"))));
  test::TestClipRecipe clip;
  // 25 frames at 25 a second make a clip of one second, the length expected below.
  clip.framesPerSecond = 25;
  clip.frameCount = 25;
  ASSERT_EQ(test::writeTestClip(m_dir.path(QStringLiteral("media/a b.mov")), clip), QString());
  FCPXMLAsset fcpxmlAsset;
  fcpxmlAsset.id = QStringLiteral("r1");
  // The source needs its dot segments resolved and %20 turned into a space before it names the
  // file on disk.
  fcpxmlAsset.src = QUrl(QStringLiteral("./media/../media/a%20b.mov"));
  fcpxmlAsset.hasVideo = true;
  // Width 1 and length 99 are deliberately wrong, so the checks below can tell measured values
  // from declared ones.
  fcpxmlAsset.width = 1;
  fcpxmlAsset.durationSeconds = 99;
  const QString fcpxml = writeFCPXML({});
  const QString assets = m_dir.path(QStringLiteral("bundle/assets"));
  // The assets folder does not exist yet; building the asset has to create it before copying.
  const Asset asset = FCPXMLImporter::makeAsset(fcpxmlAsset, QStringLiteral("Intro"), fcpxml, assets);

  EXPECT_EQ(asset.name, QStringLiteral("Intro"));
  EXPECT_EQ(asset.type, Asset::AssetType::video);
  ASSERT_TRUE(asset.url.has_value());
  // The copy is named after the asset's id and keeps only the extension of the source, so sources
  // with equal names cannot collide in the folder.
  EXPECT_EQ(asset.url->toLocalFile(), QDir(assets).filePath(fcpxmlUpperID(asset.id) + QStringLiteral(".mov")));
  EXPECT_TRUE(QFileInfo(asset.url->toLocalFile()).isFile());
  EXPECT_EQ(asset.fileSize, QFileInfo(m_dir.path(QStringLiteral("media/a b.mov"))).size());
  EXPECT_EQ(asset.width, 64);
  EXPECT_EQ(asset.height, 48);
  ASSERT_TRUE(asset.duration.has_value());
  // The tolerance of 0.05 s is a little more than one frame, which lasts 0.04 s here.
  EXPECT_NEAR(*asset.duration, 1.0, 0.05);
  EXPECT_EQ(asset.metadata.value(QStringLiteral("fps")), QStringLiteral("25.0"));
  EXPECT_EQ(asset.thumbnailURL, std::nullopt);
}

TEST_F(FCPXMLImportTest, AnAudioOnlyAssetIsProbedForItsDurationOnly) {
  // 48000 frames of two samples each, at 48000 frames a second, make one second of silence.
  std::vector<float> samples(48000 * 2, 0.0f);
  ASSERT_EQ(test::writeTestAudio(m_dir.path(QStringLiteral("tone.wav")), samples, 2, 48000), QString());
  FCPXMLAsset fcpxmlAsset;
  fcpxmlAsset.id = QStringLiteral("r1");
  fcpxmlAsset.src = QUrl::fromLocalFile(m_dir.path(QStringLiteral("tone.wav")));
  fcpxmlAsset.hasAudio = true;
  // An audio asset has no use for a picture size. It is declared to show that a file that can be
  // read clears it.
  fcpxmlAsset.width = 640;
  fcpxmlAsset.height = 480;
  const Asset present =
      FCPXMLImporter::makeAsset(fcpxmlAsset, {}, writeFCPXML({}), m_dir.path(QStringLiteral("bundle/assets")));
  EXPECT_EQ(present.type, Asset::AssetType::audio);
  // Neither the asset nor the clip has a name, which leaves the fixed one.
  EXPECT_EQ(present.name, QStringLiteral("Clip"));
  ASSERT_TRUE(present.duration.has_value());
  EXPECT_NEAR(*present.duration, 1.0, 0.01);
  EXPECT_EQ(present.width, std::nullopt);
  EXPECT_EQ(present.height, std::nullopt);
  EXPECT_TRUE(present.metadata.isEmpty());

  // Only the source changes. With no file to probe, the declared size is kept, where the readable
  // file above lost it.
  fcpxmlAsset.src = QUrl::fromLocalFile(m_dir.path(QStringLiteral("gone.wav")));
  const Asset missing =
      FCPXMLImporter::makeAsset(fcpxmlAsset, {}, writeFCPXML({}), m_dir.path(QStringLiteral("bundle/assets")));
  EXPECT_EQ(missing.type, Asset::AssetType::audio);
  EXPECT_EQ(missing.url, std::nullopt);
  EXPECT_EQ(missing.width, 640);
  EXPECT_EQ(missing.height, 480);
}

TEST_F(FCPXMLImportTest, MissingOrRemoteMediaKeepsTheFactsOfTheFile) {
  FCPXMLAsset fcpxmlAsset;
  fcpxmlAsset.id = QStringLiteral("r1");
  fcpxmlAsset.name = QStringLiteral("Web");
  fcpxmlAsset.durationSeconds = 7;
  fcpxmlAsset.width = 1280;
  fcpxmlAsset.height = 720;
  const QString assets = m_dir.path(QStringLiteral("bundle/assets"));
  // A web address and no source at all must end the same way: nothing is fetched or copied, and no
  // file location or size is set.
  for (const std::optional<QUrl>& src :
       {std::optional<QUrl>(QUrl(QStringLiteral("https://example.com/a.mov"))), std::optional<QUrl>()}) {
    SCOPED_TRACE(src.value_or(QUrl(QStringLiteral("absent"))).toString().toStdString());
    fcpxmlAsset.src = src;
    const Asset asset = FCPXMLImporter::makeAsset(fcpxmlAsset, QStringLiteral("Intro"), writeFCPXML({}), assets);
    EXPECT_EQ(asset.name, QStringLiteral("Web")) << "the asset's own name comes before the clip's";
    // The asset declares neither video nor audio, and video is what it then becomes.
    EXPECT_EQ(asset.type, Asset::AssetType::video);
    EXPECT_EQ(asset.url, std::nullopt);
    EXPECT_EQ(asset.fileSize, std::nullopt);
    EXPECT_EQ(asset.duration, 7);
    EXPECT_EQ(asset.width, 1280);
    EXPECT_EQ(asset.height, 720);
  }
}

TEST_F(FCPXMLImportTest, CopiesAFileWithoutExtensionUnderALoneDotOrRefersToItWhenTheCopyFails) {
  // Nine bytes that no media reader accepts: they can be copied and counted but not measured.
  const QString source = m_dir.write(QStringLiteral("media/noext"), QByteArray("not media"));
  FCPXMLAsset fcpxmlAsset;
  fcpxmlAsset.id = QStringLiteral("r1");
  fcpxmlAsset.src = QUrl::fromLocalFile(source);
  fcpxmlAsset.durationSeconds = 3;
  fcpxmlAsset.width = 320;
  const QString assets = m_dir.path(QStringLiteral("bundle/assets"));
  const Asset copied = FCPXMLImporter::makeAsset(fcpxmlAsset, {}, writeFCPXML({}), assets);
  ASSERT_TRUE(copied.url.has_value());
  // The dot is added even when there is no extension to follow it.
  EXPECT_EQ(QFileInfo(copied.url->toLocalFile()).fileName(), fcpxmlUpperID(copied.id) + QStringLiteral("."));
  EXPECT_EQ(copied.fileSize, 9);
  EXPECT_EQ(copied.duration, 3) << "nothing measured: the file's facts stand";
  EXPECT_EQ(copied.width, 320);
  EXPECT_TRUE(copied.metadata.isEmpty());

  // An "assets" folder that cannot take files (here a plain file in its place) leaves the media where it is.
  const QString blocked = m_dir.write(QStringLiteral("blocked/assets"), QByteArray());
  const Asset referred = FCPXMLImporter::makeAsset(fcpxmlAsset, {}, writeFCPXML({}), blocked);
  // A failed copy does not fail the asset. It points at the original file, whose nine bytes are
  // still counted.
  EXPECT_EQ(referred.url, QUrl::fromLocalFile(source));
  EXPECT_EQ(referred.fileSize, 9);
}

}  // namespace
}  // namespace vorn
