#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>
#include <string>

namespace tessaly {

// The program's texts in the person's language: installs Qt's own translations (buttons of the
// standard dialogs, the file dialog) from Qt's translation folder and Tessaly's from :/i18n, for
// the first language of `locale` that has them. A language without translations, and the C
// locale, keep the English texts. The translations stay installed while the object lives.
class Translations {
public:
    explicit Translations(const QLocale& locale = sessionLocale());
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    // The session's language as the C library reads it: the C locale when LC_ALL, else
    // LC_MESSAGES, else LANG is C or POSIX (a LANGUAGE list does not count then), else Qt's
    // reading of the session (LANGUAGE first).
    static QLocale sessionLocale();

    bool qtLoaded() const { return m_qtLoaded; }
    bool ownLoaded() const { return m_ownLoaded; }

private:
    QTranslator m_qt;
    QTranslator m_own;
    bool m_qtLoaded = false;
    bool m_ownLoaded = false;
};

// A text that core made (a message, a caption, a prompt) in the person's language: its
// translation by exact wording, or the text itself when it has none.
QString trMessage(const std::string& text);

}  // namespace tessaly
