/*
 * Keeps the application's settings in a key-value store and reads them back without caching, so a
 * getter reports what the store holds at that moment. Machines, lists and machine names pass
 * through encode() and decode() as JSON documents, the switches are stored as booleans, and the
 * watched folder, the watch times and the rapid rate as plain text. Checking happens mostly on
 * reading: a damaged or out-of-range value yields nothing or a default, and stays in the store
 * until the next write.
 */
#include "core/AppPersistence.h"

#include "gcode/JobSummary.h"
#include "values/FolderWatchTimings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// Qt's writer would silently turn such a number into null.
bool writableAsJson(const QJsonValue& value)
{
    if (value.isDouble()) {
        return std::isfinite(value.toDouble());
    }
    // Containers are searched to any depth, so one NaN or infinity in a nested member rules out
    // the whole document. An empty container passes.
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::all_of(
            array.begin(), array.end(), [](const QJsonValue& element) { return writableAsJson(element); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        return std::all_of(
            object.begin(), object.end(), [](const QJsonValue& member) { return writableAsJson(member); });
    }
    return true;
}

template <typename T> QJsonArray arrayOf(const QList<T>& values)
{
    QJsonArray array;
    for (const T& value : values) {
        array.append(value.toJson());
    }
    return array;
}

// The whole list, or nothing when the value is no array or one element does not read.
template <typename T> std::optional<QList<T>> listFrom(const std::optional<QJsonValue>& json)
{
    // An absent key and a JSON object take the same way out here; an empty array goes on and gives
    // an empty list.
    if (!json || !json->isArray()) {
        return std::nullopt;
    }
    const QJsonArray array = json->toArray();
    QList<T> values;
    values.reserve(array.size());
    for (const QJsonValue element : array) {
        std::optional<T> value = T::fromJson(element);
        if (!value) {
            return std::nullopt;
        }
        values.append(std::move(*value));
    }
    return values;
}

// Keeps "no list" apart from "empty list": without a value encode() removes the key, while an
// empty list is stored as [] and reads back as an empty list.
template <typename T> std::optional<QJsonValue> arrayOrNothing(const std::optional<QList<T>>& values)
{
    if (!values) {
        return std::nullopt;
    }
    return QJsonValue(arrayOf(*values));
}

} // namespace

AppPersistence::AppPersistence(PreferencesStore& defaults) : defaults_(defaults) { }

// decode() vouches only for well-formed JSON; whether it describes a machine is for
// Machine::fromJson() to decide.
std::optional<Machine> AppPersistence::machineAt(const char* key) const
{
    const std::optional<QJsonValue> json = decode(QString::fromLatin1(key));
    if (!json) {
        return std::nullopt;
    }
    return Machine::fromJson(*json);
}

void AppPersistence::setMachineAt(const char* key, const std::optional<Machine>& machine)
{
    encode(machine ? std::optional<QJsonValue>(machine->toJson()) : std::nullopt, QString::fromLatin1(key));
}

std::optional<Machine> AppPersistence::selectedMachine() const
{
    return machineAt(selectedMachineKey);
}

void AppPersistence::setSelectedMachine(const std::optional<Machine>& machine)
{
    setMachineAt(selectedMachineKey, machine);
}

std::optional<QList<JobFile>> AppPersistence::recentFiles() const
{
    std::optional<QList<JobFile>> files = listFrom<JobFile>(decode(QString::fromLatin1(recentFilesKey)));
    // Filters only the copy handed out: the stored list keeps its entries until setRecentFiles()
    // replaces it. When every entry is dropped the result is an empty list, not an absent one.
    if (files) {
        // A path that became a FIFO or a link to a device would hang or flood the upload.
        files->removeIf([](const JobFile& file) { return !file.isStillAJobFile(); });
    }
    return files;
}

void AppPersistence::setRecentFiles(const std::optional<QList<JobFile>>& files)
{
    encode(arrayOrNothing(files), QString::fromLatin1(recentFilesKey));
}

std::optional<QList<UploadRecord>> AppPersistence::uploads() const
{
    return listFrom<UploadRecord>(decode(QString::fromLatin1(uploadsKey)));
}

void AppPersistence::setUploads(const std::optional<QList<UploadRecord>>& records)
{
    encode(arrayOrNothing(records), QString::fromLatin1(uploadsKey));
}

std::optional<QList<FailedUpload>> AppPersistence::failedUploads() const
{
    return listFrom<FailedUpload>(decode(QString::fromLatin1(failedUploadsKey)));
}

void AppPersistence::setFailedUploads(const std::optional<QList<FailedUpload>>& failures)
{
    encode(arrayOrNothing(failures), QString::fromLatin1(failedUploadsKey));
}

QMap<QString, QString> AppPersistence::machineNames() const
{
    QMap<QString, QString> names;
    const std::optional<QJsonValue> json = decode(QString::fromLatin1(machineNamesKey));
    // An absent key, damaged JSON and a JSON array all end as an empty map, so callers cannot tell
    // them apart.
    if (!json || !json->isObject()) {
        return names;
    }
    const QJsonObject object = json->toObject();
    for (auto member = object.begin(); member != object.end(); ++member) {
        // Unlike in the lists, a bad member costs only itself: {"a":"Mill","b":3} gives the one
        // name "Mill".
        if (member.value().isString()) {
            names.insert(member.key(), member.value().toString());
        }
    }
    return names;
}

// Replaces the whole map, so a caller changing one name must read the others first and pass them
// along. An empty map is written as {} and the key stays.
void AppPersistence::setMachineNames(const QMap<QString, QString>& names)
{
    QJsonObject object;
    for (auto name = names.begin(); name != names.end(); ++name) {
        object.insert(name.key(), name.value());
    }
    encode(QJsonValue(object), QString::fromLatin1(machineNamesKey));
}

bool AppPersistence::notifyWhenUploadsEnd() const
{
    // The default steps in only when the store has no boolean to give; a stored false stays false.
    return defaults_.boolValue(QString::fromLatin1(notifyWhenUploadsEndKey)).value_or(true);
}

void AppPersistence::setNotifyWhenUploadsEnd(bool on)
{
    defaults_.setBool(QString::fromLatin1(notifyWhenUploadsEndKey), on);
}

std::optional<QString> AppPersistence::watchedFolder() const
{
    std::optional<QString> folder = defaults_.text(QString::fromLatin1(watchedFolderKey));
    // Empty text means no folder, so storing an empty string is how setWatchedFolder() clears the
    // setting.
    if (folder && folder->isEmpty()) {
        return std::nullopt;
    }
    return folder;
}

void AppPersistence::setWatchedFolder(const QString& folder)
{
    defaults_.setText(QString::fromLatin1(watchedFolderKey), folder);
}

bool AppPersistence::watchFolder() const
{
    return defaults_.boolValue(QString::fromLatin1(watchFolderKey)).value_or(false);
}

void AppPersistence::setWatchFolder(bool on)
{
    defaults_.setBool(QString::fromLatin1(watchFolderKey), on);
}

std::optional<Machine> AppPersistence::watchedFolderMachine() const
{
    return machineAt(watchedFolderMachineKey);
}

void AppPersistence::setWatchedFolderMachine(const std::optional<Machine>& machine)
{
    setMachineAt(watchedFolderMachineKey, machine);
}

namespace {

// A whole number from `least` to `most` stored as text; nothing otherwise.
std::optional<int> storedCount(const PreferencesStore& store, const char* key, int least, int most)
{
    bool ok = false;
    // A missing key fails the same way as text that is no number: the conversion leaves ok false.
    // The limits themselves are accepted.
    const int count = store.text(QString::fromLatin1(key)).value_or(QString()).toInt(&ok);
    return ok && count >= least && count <= most ? std::optional<int>(count) : std::nullopt;
}

} // namespace

std::optional<std::chrono::seconds> AppPersistence::watchSettleTime() const
{
    // One second to one hour: "3600" is accepted, while "0", "3601" and "1.5" all give nothing.
    const std::optional<int> seconds = storedCount(defaults_, watchSettleSecondsKey, 1, 3600);
    return seconds ? std::optional<std::chrono::seconds>(*seconds) : std::nullopt;
}

void AppPersistence::setWatchSettleTime(std::chrono::seconds time)
{
    defaults_.setText(QString::fromLatin1(watchSettleSecondsKey), QString::number(time.count()));
}

std::chrono::minutes AppPersistence::watchRetryLimit() const
{
    // The upper limit is a week, 7 * 24 * 60 = 10080 minutes; "10081" falls back to the default.
    // The cast cuts a default that is no whole number of minutes down to the minute.
    const std::optional<int> minutes = storedCount(defaults_, watchRetryMinutesKey, 1, 7 * 24 * 60);
    return minutes ? std::chrono::minutes(*minutes)
                   : std::chrono::duration_cast<std::chrono::minutes>(FolderWatchTimings{}.retryLimit);
}

void AppPersistence::setWatchRetryLimit(std::chrono::minutes limit)
{
    defaults_.setText(QString::fromLatin1(watchRetryMinutesKey), QString::number(limit.count()));
}

double AppPersistence::rapidMillimetresPerMinute() const
{
    bool ok = false;
    // Both limits count as in range: 1 and 100000 are kept, while 0.5 and an infinite rate give
    // the summary's default.
    const double rate = defaults_.text(QString::fromLatin1(rapidRateKey)).value_or(QString()).toDouble(&ok);
    // The comparisons are false for NaN too.
    return ok && rate >= leastRapidRate && rate <= mostRapidRate ? rate : JobSummary::defaultRapidMillimetresPerMinute;
}

// Seventeen significant digits tell any two doubles apart. With Qt's usual six, 1234.567 would
// come back as 1234.57.
void AppPersistence::setRapidMillimetresPerMinute(double rate)
{
    // Exact: the same number reads back.
    defaults_.setText(QString::fromLatin1(rapidRateKey), QString::number(rate, 'g', 17));
}

void AppPersistence::encode(const std::optional<QJsonValue>& json, const QString& key)
{
    // A bare string, number or boolean is refused too, since the document built below holds only
    // an object or an array. Removing the key, rather than just returning, keeps an older value
    // from being read back as if it were current.
    if (!json || !writableAsJson(*json) || !(json->isObject() || json->isArray())) {
        defaults_.remove(key);
        return;
    }
    const QJsonDocument document = json->isObject() ? QJsonDocument(json->toObject()) : QJsonDocument(json->toArray());
    defaults_.setData(key, document.toJson(QJsonDocument::Compact));
}

std::optional<QJsonValue> AppPersistence::decode(const QString& key) const
{
    const std::optional<QByteArray> bytes = defaults_.data(key);
    if (!bytes) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    // Text cut off halfway ends here, so no partly read document reaches a getter.
    if (error.error != QJsonParseError::NoError) {
        return std::nullopt;
    }
    if (document.isObject()) {
        return QJsonValue(document.object());
    }
    if (document.isArray()) {
        return QJsonValue(document.array());
    }
    return std::nullopt;
}

} // namespace quorvel
