#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

namespace quorvel {

// The per-user key-value store of the application, read and written synchronously on the UI
// thread. Objects over the same file in one process see each other's writes at once.
class PreferencesStore {
public:
    // The user's standard store for the application identifier.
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

    [[nodiscard]] QString fileName() const;

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace quorvel
