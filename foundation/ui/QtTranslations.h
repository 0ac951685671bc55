#pragma once
// Qt's own texts (the file and colour dialogs, the edit menus of text fields) in the program's
// language, from the Qt translations that the system installs beside Qt, and for the texts that
// those lack, from the program's own words.

#include <QLocale>
#include <QStringList>

namespace vemra::ui {

// Installs Qt's translation for the first of the locale's languages that the system has one
// for, in place of the one installed before, and behind it ownTexts: lines of the form
// "Context:English text=translation" (a language file's section, "||" a line break and "_" a
// blank in the translation; a repeated text takes its first line; an empty translation is
// none). Qt's translation answers
// where it has a text, ownTexts only where it has none. False when the system has no
// translation for the language (also for the C locale: no language): Qt's own English shows,
// but for ownTexts.
bool UseQtTranslation(const QLocale& locale, const QStringList& ownTexts = {});

}  // namespace vemra::ui
