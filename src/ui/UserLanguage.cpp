#include "ui/UserLanguage.h"

#include "base/TranslatedText.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace quorvel {

namespace {

const QString quorvelCatalogue = QStringLiteral("quorvel_");

} // namespace

UserLanguage::UserLanguage(const QLocale& locale)
{
    // The errors and notices of the layers below the model follow the installed catalogues too.
    setTextLookup(&QCoreApplication::translate);
    const QString folder = QString::fromLatin1(catalogueFolder);
    // QTranslator::load tries "quorvel_de_DE", then "quorvel_de": a name with a catalogue for its
    // language loads even when no catalogue names its country.
    language_ = choose(locale.uiLanguages(),
        [this, &folder](const QString& name) { return quorvel_.load(quorvelCatalogue + name, folder); });
    if (!language_) {
        return;
    }
    QCoreApplication::installTranslator(&quorvel_);
    // Qt's own texts in the same language; a system without Qt's catalogues shows them in English.
    if (qt_.load(QStringLiteral("qtbase_") + *language_, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&qt_);
        qtInstalled_ = true;
    }
}

UserLanguage::~UserLanguage()
{
    if (qtInstalled_) {
        QCoreApplication::removeTranslator(&qt_);
    }
    if (language_) {
        QCoreApplication::removeTranslator(&quorvel_);
    }
}

std::optional<QString> UserLanguage::choose(
    const QStringList& uiLanguages, const std::function<bool(const QString& localeName)>& hasCatalogue)
{
    for (const QString& uiLanguage : uiLanguages) {
        const QLocale candidate(uiLanguage);
        if (candidate.language() == QLocale::English) {
            return std::nullopt;
        }
        const QString name = candidate.name();
        if (hasCatalogue(name)) {
            return name;
        }
    }
    return std::nullopt;
}

} // namespace quorvel
