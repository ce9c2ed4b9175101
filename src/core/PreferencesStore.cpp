#include "core/PreferencesStore.h"

#include "QuorvelConfig.h"
#include "base/EscapedText.h"

#include <QFile>
#include <QStandardPaths>
#include <QVariant>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quorvel {

namespace {

QString errorText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

// Where the store may keep its values: the regular file to read and to write next to, or, when
// the file cannot be used, what is wrong with it.
struct StoreFile {
    QString path;
    QString problem;
};

StoreFile checkedStoreFile(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status { };
    if (::lstat(encoded.constData(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT) {
            // Made by the first write.
            return {path, {}};
        }
        return {{}, QStringLiteral("cannot be looked at (%1)").arg(errorText(error))};
    }
    QByteArray target = encoded;
    const bool isLink = S_ISLNK(status.st_mode);
    if (isLink) {
        // A link to the real file (in a folder of dotfiles, say) is followed on purpose: the
        // file is then replaced next to the target, and the link stays a link.
        char* resolved = ::realpath(encoded.constData(), nullptr);
        if (resolved == nullptr) {
            const int error = errno;
            return {{},
                error == ENOENT ? QStringLiteral("is a link to a file that does not exist")
                                : QStringLiteral("is a link that cannot be followed (%1)").arg(errorText(error))};
        }
        target = resolved;
        std::free(resolved);
    }
    // O_NONBLOCK: a FIFO or a device must not keep the program waiting for its other end; the
    // descriptor is only looked at. O_NOFOLLOW: a link put there since is not followed blindly.
    const int descriptor = ::open(target.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
        const int error = errno;
        return {{}, QStringLiteral("cannot be opened (%1)").arg(errorText(error))};
    }
    const int statusResult = ::fstat(descriptor, &status);
    const int statusError = errno;
    ::close(descriptor);
    if (statusResult != 0) {
        return {{}, QStringLiteral("cannot be looked at (%1)").arg(errorText(statusError))};
    }
    if (!S_ISREG(status.st_mode)) {
        return {{},
            isLink ? QStringLiteral("is a link to something that is not a regular file")
                   : QStringLiteral("is not a regular file")};
    }
    return {QFile::decodeName(target), {}};
}

QString standardFilePath()
{
    // Where QSettings keeps the user's native store of an organisation without an application.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + QString::fromUtf8(config::appIdentifier) + QStringLiteral(".conf");
}

} // namespace

PreferencesStore::PreferencesStore() : PreferencesStore(standardFilePath()) { }

PreferencesStore::PreferencesStore(const QString& filePath) : fileName_(filePath)
{
    const StoreFile file = checkedStoreFile(filePath);
    if (file.problem.isEmpty()) {
        settings_ = std::make_unique<QSettings>(file.path, QSettings::IniFormat);
        return;
    }
    const QByteArray message = QStringLiteral("Quorvel: the preferences file \"%1\" %2; the settings are kept in "
                                              "memory for this run only.\n")
                                   .arg(escapedControlCharacters(filePath), file.problem)
                                   .toLocal8Bit();
    std::fwrite(message.constData(), 1, static_cast<std::size_t>(message.size()), stderr);
}

PreferencesStore::~PreferencesStore() = default;

QVariant PreferencesStore::value(const QString& key) const
{
    return settings_ ? settings_->value(key) : memory_.value(key);
}

void PreferencesStore::setValue(const QString& key, const QVariant& value)
{
    if (settings_) {
        settings_->setValue(key, value);
    } else {
        memory_.insert(key, value);
    }
}

bool PreferencesStore::contains(const QString& key) const
{
    return settings_ ? settings_->contains(key) : memory_.contains(key);
}

std::optional<QByteArray> PreferencesStore::data(const QString& key) const
{
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    return stored.toByteArray();
}

void PreferencesStore::setData(const QString& key, const QByteArray& value)
{
    setValue(key, value);
}

std::optional<bool> PreferencesStore::boolValue(const QString& key) const
{
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::Bool) {
        return stored.toBool();
    }
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString();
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
    setValue(key, value);
}

std::optional<QString> PreferencesStore::text(const QString& key) const
{
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return stored.toString();
}

void PreferencesStore::setText(const QString& key, const QString& value)
{
    setValue(key, value);
}

void PreferencesStore::remove(const QString& key)
{
    if (settings_) {
        settings_->remove(key);
    } else {
        memory_.remove(key);
    }
}

void PreferencesStore::sync()
{
    if (settings_) {
        settings_->sync();
    }
}

QString PreferencesStore::fileName() const
{
    return fileName_;
}

} // namespace quorvel
