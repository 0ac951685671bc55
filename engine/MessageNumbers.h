#pragma once
// The numbered messages of the language files ("Messages" section), named once for every
// layer. The texts live only in the language files; a number missing there reads as "".

namespace vemra::msg {

inline constexpr int LanguageName = 0;           // the language's own name, e.g. "ENG"
inline constexpr int VersionLabel = 2;           // "%s": the program version
inline constexpr int ExportDone = 3;             // currency definitions exported
inline constexpr int ExportFailed = 16;
inline constexpr int FavoritesButton = 7;
inline constexpr int GroupOwnRate = 10;          // group captions of the currency lists
inline constexpr int GroupLinked = 11;
inline constexpr int GroupFavorites = 12;
inline constexpr int AnotherInstance = 14;       // question at start-up
inline constexpr int StartupFailed9 = 15;
inline constexpr int FavoriteSameSymbol = 19;
inline constexpr int ConverterOn = 20;
inline constexpr int ConverterOff = 21;
inline constexpr int EmptyCell = 22;             // upper-cased: the empty-cell placeholder
inline constexpr int CurrencyEdit23 = 23;        // currency editing captions 23-25, 27
inline constexpr int CurrencyEdit24 = 24;
inline constexpr int CurrencyEdit25 = 25;
inline constexpr int OkCaption = 26;             // the single button of a message box
inline constexpr int CurrencyEdit27 = 27;
inline constexpr int DeleteCurrency = 32;
inline constexpr int DeleteCurrencyLinked = 69;
inline constexpr int EditCurrency33 = 33;        // editing checks 33-36
inline constexpr int EditCurrency34 = 34;
inline constexpr int EditCurrency35 = 35;
inline constexpr int EditCurrency36 = 36;
inline constexpr int CurrencyCodeCheck = 37;
inline constexpr int RateFile38 = 38;            // day rate file texts 38-40, 67, 95
inline constexpr int RateFile39 = 39;
inline constexpr int RateFile40 = 40;
inline constexpr int RateFile67 = 67;
inline constexpr int RateFile95 = 95;
inline constexpr int UpdateRunning = 42;
inline constexpr int RatesNotLoaded = 43;
inline constexpr int NoCurrencies = 44;          // start-up result 4
inline constexpr int StartupFailed2 = 45;
inline constexpr int ImportResult = 48;          // "%s", replaced, added
inline constexpr int CurrencyCount = 51;
inline constexpr int OptionsButton54 = 54;
inline constexpr int OptionsButton55 = 55;
inline constexpr int RateAgeHint56 = 56;         // rate-age hints 56-60
inline constexpr int RateAgeHint57 = 57;
inline constexpr int RateAgeHint58 = 58;
inline constexpr int RateAgeHint59 = 59;
inline constexpr int RateAgeHint60 = 60;
inline constexpr int ExtractMonthQuestion = 61;
inline constexpr int HistoryUpdated = 70;
inline constexpr int HistoryFailed = 71;         // also while loading the rate sources
inline constexpr int NotificationTitle = 73;
inline constexpr int OptionList79 = 79;          // option lists 79, 82, 83, 104, 105
inline constexpr int OptionList82 = 82;
inline constexpr int OptionList83 = 83;
inline constexpr int OptionList104 = 104;
inline constexpr int OptionList105 = 105;
inline constexpr int DecimalChoiceList = 84;     // main window lists
inline constexpr int DateOrderList = 85;
inline constexpr int OutputFormatList = 86;
inline constexpr int OnDemandDayFetched = 87;
inline constexpr int OnDemandDayFailed = 88;     // also a date row without a rate file
inline constexpr int OnDemandSummary = 89;
inline constexpr int OnDemandFetching = 101;
inline constexpr int SourceMissing = 94;         // "%s": the source or its library
inline constexpr int CurrentRatesDate = 96;
inline constexpr int HistoryExtraction = 97;
inline constexpr int WarnProviderCode = 98;
inline constexpr int WarnUnknownCurrency = 99;
inline constexpr int WarnNoRate = 100;
inline constexpr int StateMenu102 = 102;
inline constexpr int StateMenu103 = 103;
inline constexpr int TableSourceNoFile = 107;
inline constexpr int WarningCount = 108;
inline constexpr int HotKeyFailed = 109;
inline constexpr int HistoryFile110 = 110;
inline constexpr int HistoryFile113 = 113;
inline constexpr int WeekdayNames = 111;         // comma text, Monday first
inline constexpr int DayLag = 112;
inline constexpr int NewVersion = 114;           // "%s": the version
inline constexpr int RatesApplied = 115;
inline constexpr int ClipMethodBase = 116;       // 116 + the method's position
inline constexpr int SplitProgress = 119;
inline constexpr int RecognitionProgress = 120;
inline constexpr int ProgressText = 121;         // the progress window's default text
inline constexpr int SourceProperties122 = 122;
inline constexpr int SourceProperties123 = 123;
inline constexpr int InputLineCount = 124;
// A download asked for while another runs, by the one that runs:
inline constexpr int RateUpdateRuns = 125;        // a rate update (a round or one source's)
inline constexpr int HistoryDownloadRuns = 126;   // a history file
inline constexpr int OnDemandDownloadRuns = 127;  // the missing days of a month, one by one

// Names by role for numbers that the group names above leave open.
inline constexpr int DeleteCaption = CurrencyEdit23;   // currency list: delete / cancel / edit / save
inline constexpr int SaveCaption = CurrencyEdit24;     // also the rate sources page's value editor
inline constexpr int EditCaption = CurrencyEdit25;
inline constexpr int CancelCaption = CurrencyEdit27;
inline constexpr int InvalidFactor = EditCurrency33;   // the checks of a saved currency
inline constexpr int SymbolMissing = EditCurrency34;
inline constexpr int NameTooShort = EditCurrency35;
inline constexpr int CodeLength = EditCurrency36;
inline constexpr int RateFileAgeDays = RateFile38;     // "%d": the age of a day rate file in days
inline constexpr int RateFileToday = RateFile39;
inline constexpr int RateFileTomorrow = RateFile40;
inline constexpr int RateFileDateUnreadable = RateFile67;
inline constexpr int RateFileValueCount = RateFile95;  // "%d": the number of values listed
inline constexpr int OptionsPageButton = OptionsButton54;
inline constexpr int ConverterPageButton = OptionsButton55;
inline constexpr int RateAgeHint = RateAgeHint56;      // followed by one of the four below
inline constexpr int RateAgeFresh = RateAgeHint57;     // green
inline constexpr int RateAgeOneDay = RateAgeHint58;    // orange
inline constexpr int RateAgeOld = RateAgeHint59;       // red
inline constexpr int RateAgeFixed = RateAgeHint60;     // blue: a fixed factor
inline constexpr int LabelingList = OptionList79;      // option lists, one entry per line
inline constexpr int SourcePropertyList = OptionList82;
inline constexpr int CurrencyFilterList = OptionList83;
inline constexpr int BadDateMethodList = OptionList104;
inline constexpr int CrossTableList = OptionList105;
inline constexpr int StateOn = StateMenu102;
inline constexpr int StateOff = StateMenu103;
inline constexpr int HistoryDownloadQuestion = HistoryFile110;
inline constexpr int HistoryCoversMonth = HistoryFile113;
inline constexpr int HistoryDaily = SourceProperties122;  // history kind "D"
inline constexpr int HistoryNone = SourceProperties123;   // no history file

inline constexpr int SettingsFileEmpty = 134;       // "%s": the settings file; 136 or 137 follows
inline constexpr int SettingsFileUnreadable = 135;  // "%s": the settings file, no hive at all
inline constexpr int SettingsFileMoved = 136;       // "%s": where the damaged settings file went
inline constexpr int SettingsFileNotMoved = 137;    // "%s": why it could not be moved

inline constexpr int LibraryRefused = 140;       // "%s": a library others can change, not loaded
inline constexpr int PackageUntrusted = 141;     // a package others can change, not installed
inline constexpr int PackageRefused = 142;       // a package its extraction refused
inline constexpr int PackageSetAside = 143;      // "%s": where the refused package was moved
// A download the user started that failed: what could not be downloaded (144-146), then on the
// next line what happened (147-151).
inline constexpr int RatesNotDownloaded = 144;   // "%s": the rate source's publisher
inline constexpr int HistoryNotDownloaded = 145;
inline constexpr int DaysNotDownloaded = 146;    // "%d": the days whose download failed
inline constexpr int NoConnection = 147;
inline constexpr int ServerError = 148;          // "%s": the error, as the download tells it
inline constexpr int DownloadTooLarge = 149;
inline constexpr int DownloadTooSlow = 150;
inline constexpr int FolderNotWritable = 151;    // "%s %s": the folder, the system's reason
// A file the shell did not open, after the shell's own text: its path.
inline constexpr int FileNamed = 152;            // "%s": a file that is missing
inline constexpr int FileLocation = 153;         // "%s": a file that is there but was not opened
// The start could not make the command socket and runs without it.
inline constexpr int CommandSocketFailed = 154;  // "%s %s": the socket's path, the system's reason

}  // namespace vemra::msg
