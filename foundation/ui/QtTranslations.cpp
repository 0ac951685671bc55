#include "QtTranslations.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include "Properties.h"

namespace vemra::ui {

namespace {

// Qt's catalogue for a language and, behind it, the program's own words for the texts that the
// catalogue lacks. One translator holds both, so the catalogue comes first whatever else is
// installed around it. Qt asks from any thread (the file dialog learns file types on a thread
// of its own): nothing changes after construction.
class QtTexts final : public QTranslator {
public:
    QtTexts(QObject* parent, const QStringList& ownTexts) : QTranslator(parent) {
        for (const QString& line : ownTexts) {
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (equals < 0 || colon <= 0 || colon > equals) continue;
            const QByteArray key = line.left(equals).toUtf8();
            const QString text = DecodeLanguageValue(line.mid(equals + 1));
            // An empty text would blank Qt's word rather than translate it.
            if (!text.isEmpty() && !own_.contains(key)) own_.insert(key, text);
        }
    }

    bool LoadCatalogue(const QLocale& locale) {
        // "qtbase" holds the texts of Qt's widgets; the "qt_" catalogue would also load those
        // of modules that the programs do not use.
        return catalogue_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    }

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        const QString text = catalogue_.translate(context, sourceText, disambiguation, n);
        if (!text.isEmpty()) return text;
        // Null when neither has the text: Qt shows its English.
        return own_.value(QByteArray(context) + ':' + sourceText);
    }

    bool isEmpty() const override { return catalogue_.isEmpty() && own_.isEmpty(); }

private:
    QTranslator catalogue_;
    QHash<QByteArray, QString> own_;  // "context:English text" -> translation
};

// The one the last call installed; the application owns it, so it never outlives Qt.
QPointer<QTranslator> installed;

}  // namespace

bool UseQtTranslation(const QLocale& locale, const QStringList& ownTexts) {
    // The old language goes first: a language Qt has no texts for shows Qt's English, never
    // the texts of the language before.
    if (installed != nullptr) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    auto* translator = new QtTexts(QCoreApplication::instance(), ownTexts);
    const bool loaded = locale.language() != QLocale::C && translator->LoadCatalogue(locale);
    if (translator->isEmpty()) {
        delete translator;
        return loaded;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return loaded;
}

}  // namespace vemra::ui
