/*
 * Puts typed access over a single QSettings object. The getters look at the type of the stored
 * variant before they convert it, so a value of another kind reads as nothing instead of a
 * converted default. The setters change the settings in memory; the disk follows later, or when
 * sync is called.
 */
#include "core/PreferencesStore.h"

#include "QuorvelConfig.h"

#include <QVariant>

namespace quorvel {

// The identifier is passed as the organization name, with no application name. Changing it selects
// another store and leaves the saved values behind.
PreferencesStore::PreferencesStore()
    : settings_(std::make_unique<QSettings>(
        QSettings::NativeFormat, QSettings::UserScope, QString::fromUtf8(config::appIdentifier)))
{ }

PreferencesStore::PreferencesStore(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{ }

PreferencesStore::~PreferencesStore() = default;

bool PreferencesStore::contains(const QString& key) const
{
    return settings_->contains(key);
}

std::optional<QByteArray> PreferencesStore::data(const QString& key) const
{
    const QVariant value = settings_->value(key);
    // A missing key gives an invalid variant, which fails this test too, so absence needs no check
    // of its own.
    if (value.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    return value.toByteArray();
}

void PreferencesStore::setData(const QString& key, const QByteArray& value)
{
    settings_->setValue(key, value);
}

std::optional<bool> PreferencesStore::boolValue(const QString& key) const
{
    const QVariant value = settings_->value(key);
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        // The match is exact: "True" or "1" gives nothing.
        if (text == QLatin1String("true")) {
            return true;
        }
        if (text == QLatin1String("false")) {
            return false;
        }
    }
    return std::nullopt;
}

void PreferencesStore::setBool(const QString& key, bool value)
{
    settings_->setValue(key, value);
}

std::optional<QString> PreferencesStore::text(const QString& key) const
{
    const QVariant value = settings_->value(key);
    // A value written by setBool gives nothing here at first, but can read as the text "true" once
    // the file backend has reloaded it.
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

void PreferencesStore::setText(const QString& key, const QString& value)
{
    settings_->setValue(key, value);
}

void PreferencesStore::remove(const QString& key)
{
    // QSettings removes the keys below this one as well: "a" takes "a/b" with it, and an empty key
    // clears the whole store.
    settings_->remove(key);
}

void PreferencesStore::sync()
{
    settings_->sync();
}

QString PreferencesStore::fileName() const
{
    return settings_->fileName();
}

} // namespace quorvel
