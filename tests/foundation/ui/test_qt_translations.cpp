// Qt's own texts in the language asked for, from the system's Qt translations and, where those
// have none, from the program's own words.
#include <gtest/gtest.h>

#include <QAbstractFileIconProvider>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>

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

// The program's own words answer only where Qt's catalogue has no text, also for a language Qt
// has no catalogue for, and leave with the language they came with.
TEST(QtTranslation, OwnTextsAnswerOnlyWhereQtsCatalogueHasNone) {
    const QStringList own = {
        QStringLiteral("QFileSystemModel:Name=Nombre propio"),  // the catalogue has it
        QStringLiteral("QAbstractFileIconProvider:Folder=Carpeta"),
        QStringLiteral("QAbstractFileIconProvider:Folder=Directorio"),  // a repeat: the first wins
        QStringLiteral("QAbstractFileIconProvider:Shortcut=Acceso_directo||al_archivo"),
        QStringLiteral("QAbstractFileIconProvider:Unknown="),  // empty: no text
        QStringLiteral("Drive=Unidad"),                        // no context
    };
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Qt's own question, with the note that tells the platforms apart.
    auto folderType = [&folder] { return QAbstractFileIconProvider().type(QFileInfo(folder.path())).toStdString(); };
    auto iconText = [](const char* text) {
        return QCoreApplication::translate("QAbstractFileIconProvider", text).toStdString();
    };
    struct Step {
        const char* name;
        QLocale locale;
        QStringList own;
        bool catalogue;
        const char* nameColumn;
        const char* folder;
    };
    const Step steps[] = {
        {"Spanish", QLocale(QLocale::Spanish), own, true, "Nombre", "Carpeta"},
        {"IcelandicHasNoQtTexts", QLocale(QLocale::Icelandic), own, false, "Nombre propio", "Carpeta"},
        {"SpanishWithoutOwnTexts", QLocale(QLocale::Spanish), {}, true, "Nombre", "Folder"},
        {"NoLanguage", QLocale::c(), {}, false, "Name", "Folder"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(ui::UseQtTranslation(step.locale, step.own), step.catalogue);
        EXPECT_EQ(NameColumn(), step.nameColumn);
        EXPECT_EQ(folderType(), step.folder);
        EXPECT_EQ(iconText("Shortcut"), step.own.isEmpty() ? "Shortcut" : "Acceso directo\nal archivo");
        EXPECT_EQ(iconText("Unknown"), "Unknown");
        EXPECT_EQ(iconText("Drive"), "Drive");
    }
}

}  // namespace
}  // namespace vemra::test
