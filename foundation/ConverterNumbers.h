#pragma once
// The numbers that cross the converter's edges, named once for every program: the window
// commands that the balloon, the installer, the updater or any other program send it, the
// groups of its settings saves, and the result of its start (also its exit status when the
// start fails). The values are fixed: other programs and older builds send them.

namespace vemra {

// The window that takes the commands: other programs find the converter by this name.
inline constexpr const char* CommandWindowClass = "TVMRConverter";

namespace cmd {
inline constexpr int ShowWindowWhenOn = 1;         // argument 1: release Ctrl first (the balloon)
inline constexpr int ShowWindow = 2;
inline constexpr int SwapPair = 3;                 // argument: the balloon's anchor point
inline constexpr int PasteResult = 4;
inline constexpr int ShowSourceProperties = 5;
inline constexpr int ToggleDigitsOnly = 6;         // anchor point
inline constexpr int SwitchHeaderCurrencyMode = 9; // anchor point
inline constexpr int ConvertClipboard = 10;
inline constexpr int ApplyDateOrder = 12;          // anchor point; the balloon moved the order on
inline constexpr int OpenDetailLog = 14;
inline constexpr int Quit = 99;                    // the orderly end: the tray icon goes first
inline constexpr int ClearSettingsAndQuit = 101;
inline constexpr int TerminateNow = 303;           // no tray removal, no close query
}  // namespace cmd

// Bits of the mask of TVMRConverter::SaveSettings; the window positions go with every save.
namespace savegroup {
inline constexpr int PositionsOnly = 0;
inline constexpr int FormatOptions = 1;            // the main window's format page
inline constexpr int Switches = 2;                 // the options window's Options page
inline constexpr int ConversionsPage = 4;          // conversions, clipboard and hot key
inline constexpr int CurrenciesAndLanguage = 8;    // currencies, favourites, pair, language
inline constexpr int All = 255;
}  // namespace savegroup

// InitResult: 0 started, anything else ends the program with that exit status.
namespace startresult {
inline constexpr int Started = 0;
inline constexpr int NoLanguageFile = 1;
inline constexpr int DataFilesFault = 2;           // checking or extracting the data, the settings
inline constexpr int AnotherRunning = 3;           // and the user chose not to run a second one
inline constexpr int NoCurrencies = 4;
inline constexpr int RatesNotLoaded = 5;
inline constexpr int NoInstallation = 6;
inline constexpr int InstanceUnknown = 7;          // whether another one runs cannot be told
inline constexpr int Fault = 9;                    // an exception while creating or loading
}  // namespace startresult

}  // namespace vemra
