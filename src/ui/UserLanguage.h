#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <functional>
#include <optional>

namespace quorvel {

// Installs the catalogues of the user's language for the life of the object: Quorvel's own texts
// (those of the values layer included) and Qt's (the panels and buttons that Qt draws). English
// needs none: the texts are written in it.
// Make it once the QCoreApplication exists, before the first window.
class UserLanguage {
public:
    explicit UserLanguage(const QLocale& locale = QLocale::system());
    UserLanguage(const UserLanguage&) = delete;
    UserLanguage& operator=(const UserLanguage&) = delete;
    ~UserLanguage();

    // The language of the catalogue in use ("de_DE"), or nothing for English.
    [[nodiscard]] const std::optional<QString>& language() const { return language_; }

    // The first of the user's languages (in the order of QLocale::uiLanguages()) that has a
    // catalogue, as a locale name. English ends the search: who puts English before German reads
    // English, not the next language that happens to have a catalogue.
    [[nodiscard]] static std::optional<QString> choose(
        const QStringList& uiLanguages, const std::function<bool(const QString& localeName)>& hasCatalogue);

    // Where the program's own catalogues are: quorvel_<language>.qm, built into the program.
    static constexpr const char* catalogueFolder = ":/i18n";

private:
    QTranslator quorvel_;
    QTranslator qt_;
    std::optional<QString> language_;
    bool qtInstalled_ = false;
};

} // namespace quorvel
