#pragma once

#include "core/PreferencesStore.h"
#include "values/FailedUpload.h"
#include "values/JobFile.h"
#include "values/Machine.h"
#include "values/UploadRecord.h"

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <chrono>
#include <optional>

namespace quorvel {

// What the application remembers between launches, each as one compact UTF-8 JSON blob under a
// fixed key. Content that does not read counts as absent; the next write replaces it. The lists
// are stored whole, exactly as given: the model applies their limits.
class AppPersistence {
public:
    static constexpr const char* selectedMachineKey = "selectedMachine";
    static constexpr const char* recentFilesKey = "recentFiles";
    static constexpr const char* uploadsKey = "uploads";
    static constexpr const char* notifyWhenUploadsEndKey = "notifyWhenUploadsEnd";
    static constexpr const char* watchedFolderKey = "watchedFolder";
    static constexpr const char* watchFolderKey = "watchFolder";
    static constexpr const char* failedUploadsKey = "failedUploads";
    static constexpr const char* machineNamesKey = "machineNames";
    static constexpr const char* watchedFolderMachineKey = "watchedFolderMachine";
    static constexpr const char* watchSettleSecondsKey = "watchSettleSeconds";
    static constexpr const char* watchRetryMinutesKey = "watchRetryMinutes";
    static constexpr const char* rapidRateKey = "rapidRate";
    // The rapid rates, in mm/min, that count: a stored rate beyond them is taken for damage.
    static constexpr double leastRapidRate = 1;
    static constexpr double mostRapidRate = 100000;

    // The store must outlive this object.
    explicit AppPersistence(PreferencesStore& defaults);
    AppPersistence(const AppPersistence&) = delete;
    AppPersistence& operator=(const AppPersistence&) = delete;

    [[nodiscard]] std::optional<Machine> selectedMachine() const;
    // Nothing removes the key.
    void setSelectedMachine(const std::optional<Machine>& machine);

    // Newest first. One unreadable entry makes the whole list read as absent; entries whose
    // location no longer holds a regular job file (gone, a FIFO or device now, renamed beyond
    // what JobFile accepts) are left out.
    [[nodiscard]] std::optional<QList<JobFile>> recentFiles() const;
    void setRecentFiles(const std::optional<QList<JobFile>>& files);

    // Newest first. One unreadable entry makes the whole list read as absent.
    [[nodiscard]] std::optional<QList<UploadRecord>> uploads() const;
    void setUploads(const std::optional<QList<UploadRecord>>& records);

    // The uploads that failed, newest first; one unreadable entry makes the list read as absent.
    [[nodiscard]] std::optional<QList<FailedUpload>> failedUploads() const;
    void setFailedUploads(const std::optional<QList<FailedUpload>>& failures);

    // The names given to machines entered by hand, by machine id. Entries that are no text are
    // left out.
    [[nodiscard]] QMap<QString, QString> machineNames() const;
    void setMachineNames(const QMap<QString, QString>& names);

    // Desktop notifications at an upload's end: on unless turned off.
    [[nodiscard]] bool notifyWhenUploadsEnd() const;
    void setNotifyWhenUploadsEnd(bool on);

    // The folder whose new job files are uploaded (kept while the switch is off) and the switch,
    // off unless turned on.
    [[nodiscard]] std::optional<QString> watchedFolder() const;
    void setWatchedFolder(const QString& folder);
    [[nodiscard]] bool watchFolder() const;
    void setWatchFolder(bool on);

    // The machine the watched folder's files go to, whatever is selected; remembered by address
    // and port (its id), with the name it had.
    [[nodiscard]] std::optional<Machine> watchedFolderMachine() const;
    void setWatchedFolderMachine(const std::optional<Machine>& machine);
    // How long a watched file must stay unchanged after its writer closed it (nothing unless a
    // whole number of seconds in range is stored: the watch's own then holds), and how long it
    // waits for a machine that does not answer (the default unless one is stored).
    [[nodiscard]] std::optional<std::chrono::seconds> watchSettleTime() const;
    void setWatchSettleTime(std::chrono::seconds time);
    [[nodiscard]] std::chrono::minutes watchRetryLimit() const;
    void setWatchRetryLimit(std::chrono::minutes limit);

    // The rapid rate of the job summaries' time estimates, in mm/min: the summary's default unless
    // a number from leastRapidRate to mostRapidRate is stored.
    [[nodiscard]] double rapidMillimetresPerMinute() const;
    void setRapidMillimetresPerMinute(double rate);

    [[nodiscard]] PreferencesStore& defaults() const { return defaults_; }

private:
    [[nodiscard]] std::optional<Machine> machineAt(const char* key) const;
    void setMachineAt(const char* key, const std::optional<Machine>& machine);
    // Stores the JSON document under the key; nothing, or a document that cannot be written as
    // JSON (a number that is not finite), removes the key instead.
    void encode(const std::optional<QJsonValue>& json, const QString& key);
    // The JSON document stored under the key, or nothing when it is absent or not JSON.
    [[nodiscard]] std::optional<QJsonValue> decode(const QString& key) const;

    PreferencesStore& defaults_;
};

} // namespace quorvel
