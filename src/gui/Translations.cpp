/*
 * Installs Qt's and the program's translators for a locale while the object lives, picks the
 * session locale from the environment, and translates core texts.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include "shared/Translatable.h"

namespace tessaly {

Translations::Translations(const QLocale& locale) {
    m_qtLoaded = m_qt.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (m_qtLoaded) QCoreApplication::installTranslator(&m_qt);
    m_ownLoaded = m_own.load(locale, QStringLiteral("tessaly"), QStringLiteral("_"), QStringLiteral(":/i18n"));
    if (m_ownLoaded) QCoreApplication::installTranslator(&m_own);
}

QLocale Translations::sessionLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(name);
        if (value.isEmpty()) continue;
        // The first variable that is set decides. A C or POSIX value, C.UTF-8 for instance, gives
        // the C locale; any other value stops the search and Qt reads the session.
        if (value == "C" || value.startsWith("C.") || value == "POSIX") return QLocale::c();
        break;
    }
    return QLocale::system();
}

Translations::~Translations() {
    // Removed in the reverse order of installation.
    if (m_ownLoaded) QCoreApplication::removeTranslator(&m_own);
    if (m_qtLoaded) QCoreApplication::removeTranslator(&m_qt);
}

QString trMessage(const std::string& text) {
    if (text.empty()) return {};
    return QCoreApplication::translate(kMessagesContext, text.c_str());
}

}  // namespace tessaly
