#pragma once
// Qt's own texts (the file and colour dialogs, the edit menus of text fields) in the program's
// language, from the Qt translations that the system installs beside Qt.

#include <QLocale>

namespace vemra::ui {

// Installs Qt's translation for the first of the locale's languages that the system has one
// for, in place of the one installed before. False, with Qt's own English, when there is none
// (also for the C locale: no language).
bool UseQtTranslation(const QLocale& locale);

}  // namespace vemra::ui
