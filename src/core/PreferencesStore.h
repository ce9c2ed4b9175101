#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariantHash>

#include <memory>
#include <optional>

namespace quorvel {

// The per-user key-value store of the application, read and written synchronously on the UI
// thread. Objects over the same file in one process see each other's writes at once.
//
// The store uses its file only when that is a regular file, or a symbolic link to one (the file
// is then written next to the link's target, which stays where it is). A file that is anything
// else (a FIFO, a device, a folder, a socket, a link to one of these or to nothing) or that
// cannot be opened is neither waited for nor written: the store says so once on stderr and keeps
// its values in memory until it goes away.
class PreferencesStore {
public:
    // The user's standard store for the application identifier: an INI file named after it in
    // the user's configuration folder.
    PreferencesStore();
    // A store in the given file (INI format), e.g. under a temporary folder in tests.
    explicit PreferencesStore(const QString& filePath);
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;
    ~PreferencesStore();

    [[nodiscard]] bool contains(const QString& key) const;

    // Nothing when the key is absent or holds something that is not a data blob.
    [[nodiscard]] std::optional<QByteArray> data(const QString& key) const;
    void setData(const QString& key, const QByteArray& value);

    // Nothing when the key is absent or holds neither a Boolean nor the text "true" or "false"
    // (the file backend gives a Boolean back as that text once the program has restarted).
    [[nodiscard]] std::optional<bool> boolValue(const QString& key) const;
    void setBool(const QString& key, bool value);

    // Nothing when the key is absent or holds something that is not a text.
    [[nodiscard]] std::optional<QString> text(const QString& key) const;
    void setText(const QString& key, const QString& value);

    void remove(const QString& key);

    // Writes pending changes to disk (QSettings also does this by itself, later).
    void sync();

    // The file as given (or the standard one), also when the store keeps its values in memory.
    [[nodiscard]] QString fileName() const;
    // True when the file could not be used, so that nothing outlives the store.
    [[nodiscard]] bool keepsValuesInMemory() const { return !settings_; }

private:
    [[nodiscard]] QVariant value(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);

    QString fileName_;
    // Over the regular file (a link's target, for a link); null when the values stay in memory.
    std::unique_ptr<QSettings> settings_;
    QVariantHash memory_;
};

} // namespace quorvel
