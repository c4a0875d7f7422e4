#pragma once

#include "editor/PromptDraft.h"
#include "generation/records/GenerationFileRecords.h"
#include "generation/views/GenerationDraftValues.h"

#include <QList>
#include <QString>

#include <optional>

namespace vorn {

// The voice of an audio draft and its speakers, as plain functions over the draft's parameters: the voice list the
// panel offers, which voice a chip shows, and the edits the audio delivery row and the speaker rows make. Every
// value lives in the draft's extraProperties as a string ("voice", "speakerMode", "speaker<i>name",
// "speaker<i>voice"); a value of another case reads as absent.
namespace GenerationVoices {

inline const QString kDefaultVoiceID = QStringLiteral("Kore");

// The service's last voices answer, its "google" list in order; empty without one.
QList<VoiceOption> voiceList(const std::optional<VoicesResponse>& response);
// The first voice with the id.
std::optional<VoiceOption> matchingVoice(const QList<VoiceOption>& voices, const QString& id);
// The string under `key`, none for an absent key or another case.
std::optional<QString> stringValue(const QMap<QString, GenerationPropertyValue>& values, const QString& key);

// The selected model speaks with several voices.
bool allowsMultiSpeaker(const GenerationDraftSources& sources);
// The model allows it and the draft's "speakerMode" is "multi".
bool isMultiSpeakerMode(const GenerationDraftSources& sources);
// The draft's "voice", else "Kore".
QString currentAudioVoiceID(const std::optional<PromptDraft>& draft);

QString speakerNameKey(int index);
QString speakerVoiceKey(int index);
// Keys that begin with "speaker" and end with "name", whatever their value.
int speakerNameKeyCount(const QMap<QString, GenerationPropertyValue>& values);
// The rows shown: the name-key count, at least 1.
int speakerCount(const QMap<QString, GenerationPropertyValue>& values);
// A row's voice: its stored string, else the first listed voice, else "Kore".
QString speakerVoiceID(const QMap<QString, GenerationPropertyValue>& values, int index,
                       const QList<VoiceOption>& voices);

// The edits, on a copy of the draft.
PromptDraft withAudioVoice(PromptDraft draft, const QString& voiceID);
PromptDraft withSingleSpeakerMode(PromptDraft draft);
// "multi", and speaker 0 seeded (empty name, the first voice or "Kore") unless "speaker0name" exists.
PromptDraft withMultiSpeakerMode(PromptDraft draft, const QList<VoiceOption>& voices);
// Writes of the speakers block. Each first seeds speaker 0 when the draft has no name key at all (a draft put in
// multi mode some other way shows a row 0 that is not stored).
PromptDraft withSpeakerName(PromptDraft draft, int index, const QString& name, const QList<VoiceOption>& voices);
PromptDraft withSpeakerVoice(PromptDraft draft, int index, const QString& voiceID, const QList<VoiceOption>& voices);
PromptDraft withAddedSpeaker(PromptDraft draft, const QList<VoiceOption>& voices);
// Removes the speaker and moves every higher one down an index, so the indices run from 0 without a gap.
PromptDraft withoutSpeaker(PromptDraft draft, int index, const QList<VoiceOption>& voices);

}  // namespace GenerationVoices

}  // namespace vorn
