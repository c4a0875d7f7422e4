/*
 * Exercises the store of selected audio devices and the preference functions beneath it, over an
 * ini file in a temporary folder and a fake device list. A test sets the fake's lists or the
 * stored keys, makes a store and compares what it reports with what the settings hold. The store
 * reads both when it is created; later changes to the fake reach it through refresh() or through
 * an announced change, which it handles on a later event. Settings and fake are shared with the
 * store, so a test can alter and inspect them while it lives.
 */
#include "media/FakeAudioDevices.h"
#include "media/devices/AudioDevicePreference.h"
#include "media/devices/AudioDeviceStore.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::FakeAudioDeviceList;

// Gives each test a settings file of its own, so a selection stored by one cannot reach another.
class AudioDeviceStoreTest : public ::testing::Test {
 protected:
  AudioDeviceStoreTest()
      : defaults(std::make_shared<QSettings>(dir.path(QStringLiteral("defaults.ini")), QSettings::IniFormat)),
        devices(std::make_shared<FakeAudioDeviceList>()) {}

  // Each call builds a new store over the same settings and devices, much as a restart would.
  // Whatever creation is meant to read has to be set before the call.
  std::unique_ptr<AudioDeviceStore> makeStore() { return std::make_unique<AudioDeviceStore>(defaults, devices); }

  // Has to stay the first member: `defaults` takes its path from it during initialisation, and the
  // folder must outlast the settings, which write pending changes when destroyed.
  test::TempDir dir;
  std::shared_ptr<QSettings> defaults;
  std::shared_ptr<FakeAudioDeviceList> devices;
};

const AudioDeviceInfo kUsbMic{QStringLiteral("usb-mic"), QStringLiteral("USB Mic")};
const AudioDeviceInfo kHeadset{QStringLiteral("headset"), QStringLiteral("Headset")};
const AudioDeviceInfo kSpeakers{QStringLiteral("speakers"), QStringLiteral("Speakers")};

TEST_F(AudioDeviceStoreTest, PreferenceReadsAndWritesByTheRules) {
  using namespace AudioDevicePreference;
  EXPECT_EQ(storedInputUID(*defaults), std::nullopt);
  EXPECT_FALSE(monitorInputWhileRecording(*defaults));

  storeUID(QStringLiteral("usb-mic"), kSelectedInputUIDKey, *defaults);
  EXPECT_EQ(storedInputUID(*defaults), QStringLiteral("usb-mic"));
  // The key is spelled out, so changing the constant fails here. A changed key would no longer
  // find selections that are already stored.
  EXPECT_EQ(defaults->value(QStringLiteral("AudioDevices.selectedInputUID.v1")).toString(), QStringLiteral("usb-mic"));

  // An empty id and no id are stored alike: the key is removed rather than written with an empty
  // value.
  storeUID(QString(), kSelectedInputUIDKey, *defaults);
  EXPECT_FALSE(defaults->contains(QStringLiteral("AudioDevices.selectedInputUID.v1")));
  storeUID(QStringLiteral("speakers"), kSelectedOutputUIDKey, *defaults);
  storeUID(std::nullopt, kSelectedOutputUIDKey, *defaults);
  EXPECT_FALSE(defaults->contains(QStringLiteral("AudioDevices.selectedOutputUID.v1")));

  // Puts an empty value in place without storeUID, to show that reading also treats it as no
  // selection.
  defaults->setValue(QStringLiteral("AudioDevices.selectedOutputUID.v1"), QString());
  EXPECT_EQ(storedOutputUID(*defaults), std::nullopt);
  defaults->setValue(QStringLiteral("AudioDevices.monitorInputWhileRecording.v1"), true);
  EXPECT_TRUE(monitorInputWhileRecording(*defaults));
}

TEST_F(AudioDeviceStoreTest, CreationReadsTheSelectionsListsDevicesAndDropsAStoredEmptyID) {
  defaults->setValue(QStringLiteral("AudioDevices.selectedInputUID.v1"), QString());
  defaults->setValue(QStringLiteral("AudioDevices.selectedOutputUID.v1"), QStringLiteral("speakers"));
  devices->inputs = {kUsbMic, kHeadset};
  devices->outputs = {kHeadset, kSpeakers};
  // Creation does more than read: the empty input id is reported as no selection and its key is
  // removed, while the output's valid id is kept.
  const auto store = makeStore();
  EXPECT_EQ(store->selectedInputUID(), std::nullopt);
  EXPECT_FALSE(defaults->contains(QStringLiteral("AudioDevices.selectedInputUID.v1")));
  EXPECT_EQ(store->selectedOutputUID(), QStringLiteral("speakers"));
  // A device with both directions is in both lists.
  EXPECT_EQ(store->inputDevices(), (std::vector<AudioDeviceInfo>{kUsbMic, kHeadset}));
  EXPECT_EQ(store->outputDevices(), (std::vector<AudioDeviceInfo>{kHeadset, kSpeakers}));
}

TEST_F(AudioDeviceStoreTest, SelectionsPersistAndNotifyOnlyOnChange) {
  const auto store = makeStore();
  QSignalSpy inputChanged(store.get(), &AudioDeviceStore::selectedInputUIDChanged);
  store->setSelectedInputUID(QStringLiteral("usb-mic"));
  // Setting the same id again is no change, so the signal count stays at 1.
  store->setSelectedInputUID(QStringLiteral("usb-mic"));
  EXPECT_EQ(inputChanged.count(), 1);
  EXPECT_EQ(AudioDevicePreference::storedInputUID(*defaults), QStringLiteral("usb-mic"));

  // An empty id stays in memory but leaves no key, and resolves to the system default.
  devices->outputs = {kSpeakers};
  store->refresh();
  // Before this the selection was empty in the sense of nullopt. An empty string is kept in memory
  // as a value of its own, although the settings treat the two alike.
  store->setSelectedOutputUID(QString());
  EXPECT_EQ(store->selectedOutputUID(), QString());
  EXPECT_FALSE(defaults->contains(QStringLiteral("AudioDevices.selectedOutputUID.v1")));
  // Speakers are listed at this point, so the missing result comes from the empty id and not from
  // an empty device list.
  EXPECT_EQ(store->resolvedOutputUID(), std::nullopt);

  store->setMonitorInputWhileRecording(true);
  EXPECT_TRUE(defaults->value(QStringLiteral("AudioDevices.monitorInputWhileRecording.v1")).toBool());
  EXPECT_TRUE(store->monitorInputWhileRecording());
}

TEST_F(AudioDeviceStoreTest, AnUnpluggedOutputStaysSelectedAndResolvesAgainWhenBack) {
  devices->outputs = {kSpeakers, kHeadset};
  const auto store = makeStore();
  store->setSelectedOutputUID(QStringLiteral("headset"));
  EXPECT_EQ(store->resolvedOutputUID(), QStringLiteral("headset"));

  devices->outputs = {kSpeakers};
  store->refresh();
  // Losing the device changes only what the selection resolves to. The choice and its stored key
  // stay, so that plugging the headset in again needs no new selection.
  EXPECT_EQ(store->selectedOutputUID(), QStringLiteral("headset"));
  EXPECT_EQ(AudioDevicePreference::storedOutputUID(*defaults), QStringLiteral("headset"));
  EXPECT_EQ(store->resolvedOutputUID(), std::nullopt);

  devices->outputs = {kSpeakers, kHeadset};
  store->refresh();
  EXPECT_EQ(store->resolvedOutputUID(), QStringLiteral("headset"));
}

TEST_F(AudioDeviceStoreTest, SystemDefaultDevicesMatchByName) {
  struct Case {
    const char* name;
    std::vector<AudioDeviceInfo> listed;
    std::optional<AudioDeviceInfo> systemDefault;
    std::optional<AudioDeviceInfo> expected;
  };
  const AudioDeviceInfo twinA{QStringLiteral("twin-a"), QStringLiteral("Twin")};
  const AudioDeviceInfo twinB{QStringLiteral("twin-b"), QStringLiteral("Twin")};
  // The default is matched to the listed devices by name and its id is ignored: id "x" named
  // "Headset" gives the listed headset. A named default that is not listed comes back with an
  // empty id. Without a usable name the first listed device is taken, and of two devices with the
  // same name the first wins, even if the default's id is the second's.
  const std::vector<Case> cases = {
      {"listed by name under another id",
       {kUsbMic, kHeadset},
       AudioDeviceInfo{QStringLiteral("x"), kHeadset.name},
       kHeadset},
      {"unlisted default gives an entry without id", {kUsbMic}, kSpeakers, AudioDeviceInfo{QString(), kSpeakers.name}},
      {"no default and no devices", {}, std::nullopt, std::nullopt},
      {"no default takes the first listed", {kHeadset, kUsbMic}, std::nullopt, kHeadset},
      {"a default without a readable name takes the first listed", {kHeadset}, AudioDeviceInfo{}, kHeadset},
      {"two devices of one name: the first", {twinA, twinB}, twinB, twinA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both directions get the same list and default, so one expected value serves for input and
    // output.
    devices->inputs = c.listed;
    devices->outputs = c.listed;
    devices->defaultInput = c.systemDefault;
    devices->defaultOutput = c.systemDefault;
    const auto store = makeStore();
    EXPECT_EQ(store->systemDefaultInputDevice(), c.expected);
    EXPECT_EQ(store->systemDefaultOutputDevice(), c.expected);
  }
}

TEST_F(AudioDeviceStoreTest, ADeviceListChangeRefreshesAfterTheNotification) {
  devices->inputs = {kUsbMic};
  const auto store = makeStore();
  QSignalSpy inputsChanged(store.get(), &AudioDeviceStore::inputDevicesChanged);
  QSignalSpy outputsChanged(store.get(), &AudioDeviceStore::outputDevicesChanged);

  devices->inputs = {kUsbMic, kHeadset};
  devices->announceChange();
  // Never inside the device layer's own call.
  EXPECT_EQ(store->inputDevices().size(), 1u);
  // Delivers the posted events of this store alone, and with them the refresh that the
  // announcement left waiting. Until then the store still reports one input.
  QCoreApplication::sendPostedEvents(store.get());
  EXPECT_EQ(store->inputDevices(), (std::vector<AudioDeviceInfo>{kUsbMic, kHeadset}));
  EXPECT_EQ(inputsChanged.count(), 1);
  // The announcement does not say which list changed. The outputs are the same as before, so their
  // signal must stay silent.
  EXPECT_EQ(outputsChanged.count(), 0);

  // An unchanged list tells nobody.
  devices->announceChange();
  QCoreApplication::sendPostedEvents(store.get());
  EXPECT_EQ(inputsChanged.count(), 1);
}

TEST_F(AudioDeviceStoreTest, DestructionEndsTheObservationAndAFailedOneIsHarmless) {
  {
    const auto store = makeStore();
    EXPECT_EQ(devices->observerCount(), 1u);
  }
  EXPECT_EQ(devices->observerCount(), 0u);

  devices->observationFails = true;
  // A store whose observation could not be started must still be built, and its destruction must
  // cope with having none to end.
  auto store = makeStore();
  EXPECT_EQ(devices->observerCount(), 0u);
  store.reset();
}

}  // namespace
}  // namespace vorn
