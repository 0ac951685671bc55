// Qt's own texts in the language asked for, from the system's Qt translations.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>

#include <string>

#include "QtTranslations.h"

namespace vemra::test {
namespace {

std::string NameColumn() { return QCoreApplication::translate("QFileSystemModel", "Name").toStdString(); }

// Each language replaces the one before; one that Qt has no texts for, and no language at all,
// give Qt's English rather than the texts left over from before.
TEST(QtTranslation, EachLanguageReplacesTheOneBefore) {
    struct Step {
        const char* name;
        QLocale locale;
        bool installed;
        const char* nameColumn;
    };
    const Step steps[] = {
        {"SpanishOfSpain", QLocale(QStringLiteral("es_ES")), true, "Nombre"},
        {"French", QLocale(QLocale::French), true, "Nom"},
        {"IcelandicHasNoQtTexts", QLocale(QLocale::Icelandic), false, "Name"},
        {"SpanishAgain", QLocale(QLocale::Spanish), true, "Nombre"},
        {"NoLanguage", QLocale::c(), false, "Name"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(ui::UseQtTranslation(step.locale), step.installed);
        EXPECT_EQ(NameColumn(), step.nameColumn);
    }
}

}  // namespace
}  // namespace vemra::test
