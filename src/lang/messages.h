#pragma once
// The message table by name. Every message box and status message of the program is one of
// these; the number is its language key ("S" and the number) and its index in the table, so
// the numbers are fixed by the language files in the field and must never change.
//
//   dialogs.error(lang.message(Msg::NoConnection));
//   thread.showStatusMessage(Msg::SearchingOn, port);
namespace cs {

enum class Msg : int {
    SettingsNotOk = 0,           // "Settings are not OK\nCheck the settings"
    StillNotReadable = 1,        // "Still not able to read file"
    FileNotFound = 2,            // "File not found: "
    InstallNow = 3,              // "Do you want to install this file now?"
    SelectFile = 4,              // "Select a file"
    Uploading = 5,               // "Uploading calibration to ECU...."
    GiveIdentification = 6,      // "Give a correct identification"
    GiveDisplacement = 7,        // "Give a correct displacement"
    SelectInjector = 8,          // "Please, select an injectortype from the list"
    SelectMapSensor = 9,         // "Please, select a Map sensor from the list"
    SelectGasSensor = 10,        // "Please, select a Gaspressure sensor from the list"
    SelectEctSensor = 11,        // "Please, select a ECT sensor from the list"
    OnlyLpg = 12,                // "Other fuels than LPG are not available yet"
    NoSoftware = 13,             // "No software loaded. ..."
    CalibrationUnreadable = 14,  // "Could not load a calibration file. ..."
    NoConnection = 15,           // "No connection. Please wait for a connection"
    UploadError = 16,            // "Error uploading calibration to ECU. Please try again"
    CouldNotContinue = 17,       // "Could not continue"
    ErrorCreatingResult = 18,    // "Error creating result"
    ErrorSavingInEcu = 19,       // "Error saving in ECU"
    UndefinedEcuType = 20,       // "Undefined ECUType: don't know how to save..."
    CalibrationInvalid = 21,     // "Error in the created calibration. Uploading not possible"
    VersionMismatch = 22,        // "Calibration and Softwareversion do not match. ..."
    Unused23 = 23,               // no text
    SelectCalibration = 24,      // "Please, select a calibration first"
    IdentificationExists = 25,   // "Identification already exists"
    ConfirmDelete = 26,          // "Are you sure to delete the calibration"
    EmptyEcu = 27,               // "Empty ECU found. Reflash ECU?"
    OldSoftware = 28,            // "Old version VKB software found. Reflash ECU?"
    FewTransients = 29,          // "There are very few useful dynamic situations recognized."
    ConfirmOverwrite = 30,       // "File already exists! Overwrite?"
    SwitchedToGas = 31,          // "Switched to GAS mode"
    SwitchedToPetrol = 32,       // "Switched to petrol mode"
    RecordsRecorded = 33,        // "Datarecords recorded: "
    Disconnected = 34,           // "Disconnected"
    SearchingOn = 35,            // "Searching on"
    FoundOn = 36,                // "found on"
    UnknownEcu = 37,             // "Unknown ECU"
    UsableEcu = 38,              // "Usable calculator"
    CurrentEcu = 39,             // "KaloZIz calculator"
    Unused40 = 40,               // no text
    CalibrationLoaded = 41,      // "Calibration loaded into ECU"
    ConvertCalibration = 42,     // "Calibration and Software version do not match. Convert ...?"
    KeepIgnitionOn = 43,         // "Do not turn of ignition"
    NotReadyForUpload = 44,      // "Not ready for uploading"
    MakeSure = 45,               // "Make sure that:"
    CheckCable = 46,             // "The communcation cable is connected properly"
    EngineOnPetrol = 47,         // "The engine is running on petrol"
    Manual = 48,                 // "Manual"
    NotFound = 49,               // "not found"
    SoftwareTooOld = 50,         // empty unless a language says more: software too old for this

    // Status-bar numbers outside the table: panel 0 shows nothing for them. The thread empties
    // the panel with StatusBlank when it leaves an ECU it found.
    StatusBlank = 90,
};

inline constexpr int kMessageCount = 51;  // S0 .. S50

constexpr int number(Msg m) {
    return static_cast<int>(m);
}
constexpr bool inTable(Msg m) {
    return number(m) >= 0 && number(m) < kMessageCount;
}

}  // namespace cs
