#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace vemra::ui {

namespace {

// The one the last call installed; the application owns it, so it never outlives Qt.
QPointer<QTranslator> installed;

}  // namespace

bool UseQtTranslation(const QLocale& locale) {
    // The old language goes first: a language Qt has no texts for shows Qt's English, never
    // the texts of the language before.
    if (installed != nullptr) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    if (locale.language() == QLocale::C) return false;
    // "qtbase" holds the texts of Qt's widgets; the "qt_" catalogue would also load those of
    // modules that the programs do not use.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

}  // namespace vemra::ui
