// The built-in English texts of the main window and the message table.
#include <cctype>
#include <map>

#include "lang/language.h"

namespace cs {

namespace {

// The message table in key order: entry n is the built-in English text of key "Sn", so the index
// is the message number. Line breaks are written as real newline characters rather than bars. Some
// numbers hold an empty text, which text() returns unless the chosen language translates that key.
constexpr std::string_view kMessages[kMessageCount] = {
    "Settings are not OK\nCheck the settings",                             // S0
    "Still not able to read file",                                         // S1
    "File not found: ",                                                    // S2
    "Do you want to install this file now?",                               // S3
    "Select a file",                                                       // S4
    "Uploading calibration to ECU....",                                    // S5
    "Give a correct identification",                                       // S6
    "Give a correct displacement",                                         // S7
    "Please, select an injectortype from the list",                        // S8
    "Please, select a Map sensor from the list",                           // S9
    "Please, select a Gaspressure sensor from the list",                   // S10
    "Please, select a ECT sensor from the list",                           // S11
    "Other fuels than LPG are not available yet",                          // S12
    "No software loaded. Please check if the\nsoftwarefile is available",  // S13
    "Could not load a calibration file. Please install the needed files.\nContinueing without this "
    "file will create invalid Kalo ZIZ calibrations!",                      // S14
    "No connection. Please wait for a connection",                          // S15
    "Error uploading calibration to ECU. Please try again",                 // S16
    "Could not continue",                                                   // S17
    "Error creating result",                                                // S18
    "Error saving in ECU",                                                  // S19
    "Undefined ECUType: don't know how to save...",                         // S20
    "Error in the created calibration. Uploading not possible",             // S21
    "Calibration and Softwareversion do not match. Upload not allowed.",    // S22
    "",                                                                     // S23
    "Please, select a calibration first",                                   // S24
    "Identification already exists",                                        // S25
    "Are you sure to delete the calibration",                               // S26
    "Empty ECU found. Reflash ECU?",                                        // S27
    "Old version VKB software found. Reflash ECU?",                         // S28
    "There are very few useful dynamic situations recognized.",             // S29
    "File already exists! Overwrite?",                                      // S30
    "Switched to GAS mode",                                                 // S31
    "Switched to petrol mode",                                              // S32
    "Datarecords recorded: ",                                               // S33
    "Disconnected",                                                         // S34
    "Searching on",                                                         // S35
    "found on",                                                             // S36
    "Unknown ECU",                                                          // S37
    "Usable calculator",                                                    // S38
    "KaloZIz calculator",                                                   // S39
    "",                                                                     // S40
    "Calibration loaded into ECU",                                          // S41
    "Calibration and Software version do not match. Convert calibration?",  // S42
    "Do not turn of ignition",                                              // S43
    "Not ready for uploading",                                              // S44
    "Make sure that:",                                                      // S45
    "The communcation cable is connected properly",                         // S46
    "The engine is running on petrol",                                      // S47
    "Manual",                                                               // S48
    "not found",                                                            // S49
    "",                                                                     // S50
};

// Orders keys without regard to letter case, so the default map treats "TSS" and "tss" as one key.
// is_transparent lets find take a string_view directly, so defaultText looks a key up without
// first building a std::string.
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        // Compares character by character up to the shorter length, and the first pair that
        // differs after lowering decides the order. This gives std::map the strict weak ordering
        // it needs.
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative
            // values, for which its behaviour is undefined.
            int ca = std::tolower(static_cast<unsigned char>(a[i]));
            int cb = std::tolower(static_cast<unsigned char>(b[i]));
            if (ca != cb) return ca < cb;
        }
        // When one key is a prefix of the other, the shorter sorts first: "ab" comes before "abc".
        // "ab" against "AB" gives false both ways, so the two count as equal.
        return a.size() < b.size();
    }
};

using DefaultMap = std::map<std::string, std::string_view, NoCaseLess>;

// Collects every default in one case-insensitive map, caption rows first and then the message
// keys. emplace never replaces an entry, so for a key that appears more than once, or in two
// different cases, the first row read keeps its fallback.
DefaultMap buildDefaults() {
    DefaultMap map;
    // Repeated caption keys such as "yes", "con" or "ret" are inserted once; emplace ignores the
    // later rows.
    for (const auto& row : captionTable()) map.emplace(std::string(row.key), row.fallback);
    // messageKey spells these keys, so they take the same "S" plus number form that messageNumber
    // accepts.
    for (int n = 0; n < kMessageCount; ++n) map.emplace(messageKey(n), kMessages[n]);
    return map;
}

}  // namespace

// The table lives in a function-local static that is built on the first call and shared by every
// later caller, buildDefaults included. Rows are listed in reading order, and a key repeats when
// several controls show the same text, such as "ret" for three buttons.
const std::vector<CaptionEntry>& captionTable() {
    // Each row holds the key, the English fallback, the target kind, the control name, an index
    // and a suffix; index is -1 where the kind needs none. The suffix goes after the text, so in
    // English row "methane" gives grid row 1 "Methane (CH4):" and row "conv" gives "Convert to
    // ECU". AddedItem rows fill an emptied list in table order, so the composition list reads
    // L-gas, M-gas, H-gas, User Definied.
    static const std::vector<CaptionEntry> table = {
        {"mif", "File", CaptionTarget::Caption, "MIFile", -1, ""},
        {"miv", "View", CaptionTarget::Caption, "MIView", -1, ""},
        {"mih", "Help", CaptionTarget::Caption, "MIHelp", -1, ""},
        {"mie", "Exit", CaptionTarget::Caption, "MIExit", -1, ""},
        {"mia", "About", CaptionTarget::Caption, "MIAbout", -1, ""},
        {"mil", "Language", CaptionTarget::Caption, "MILanguage", -1, ""},
        {"mim", "Mode", CaptionTarget::Caption, "MIMode", -1, ""},
        {"mis", "Strict", CaptionTarget::Caption, "MIStrict", -1, ""},
        {"mio", "Loose", CaptionTarget::Caption, "MILoose", -1, ""},
        {"tss", "Settings", CaptionTarget::Caption, "TSSettings", -1, ""},
        {"tsd", "Aquisition", CaptionTarget::Caption, "TSDatalog", -1, ""},
        {"tsa", "Analize", CaptionTarget::Caption, "TSAnalize", -1, ""},
        {"tst", "Static", CaptionTarget::Caption, "TSStatical", -1, ""},
        {"tsf", "Finish", CaptionTarget::Caption, "TSFinish", -1, ""},
        {"ide", "Identification", CaptionTarget::Caption, "GBIdentification", -1, ""},
        {"sid", "Software Identification", CaptionTarget::Caption, "LSoftwareId", -1, ""},
        {"eid", "ECU Identification", CaptionTarget::Caption, "LECUId", -1, ""},
        {"cid", "Calibration Identification", CaptionTarget::Caption, "LCalibId", -1, ""},
        {"set", "Settings", CaptionTarget::Caption, "GBSettings", -1, ""},
        {"dis", "Displacement [cc]", CaptionTarget::Caption, "LDisplacement", -1, ""},
        {"inj", "Injectortype", CaptionTarget::Caption, "LInjectors", -1, ""},
        {"map", "MAP Sensortype", CaptionTarget::Caption, "LMapsensor", -1, ""},
        {"gap", "GAP Sensortype", CaptionTarget::Caption, "LGassensor", -1, ""},
        {"ect", "ECT Sensortype", CaptionTarget::Caption, "LEctsensor", -1, ""},
        {"o2", "O2 Sensortype", CaptionTarget::Caption, "L02sensor", -1, ""},
        {"fue", "Alternative Fuel", CaptionTarget::Caption, "RGFuel", -1, ""},
        {"lpg", "LPG", CaptionTarget::Item, "RGFuel", 0, ""},
        {"cng", "CNG", CaptionTarget::Item, "RGFuel", 1, ""},
        {"ppc", "Petrol System Vacuum Referenced", CaptionTarget::Caption, "RGPpc", -1, ""},
        {"yes", "Yes", CaptionTarget::Item, "RGPpc", 0, ""},
        {"no", "No", CaptionTarget::Item, "RGPpc", 1, ""},
        {"egr", "Exhaust Gas Recirculation", CaptionTarget::Caption, "RGEgr", -1, ""},
        {"yes", "Yes", CaptionTarget::Item, "RGEgr", 0, ""},
        {"no", "No", CaptionTarget::Item, "RGEgr", 1, ""},
        {"seq", "Petrol System", CaptionTarget::Caption, "RGSeq", -1, ""},
        {"sqs", "Sequential", CaptionTarget::Item, "RGSeq", 0, ""},
        {"sem", "Semi Sequential", CaptionTarget::Item, "RGSeq", 1, ""},
        {"sf", "Split Fuel", CaptionTarget::Caption, "RGSplitFuel", -1, ""},
        {"yes", "Yes", CaptionTarget::Item, "RGSplitFuel", 0, ""},
        {"no", "No", CaptionTarget::Item, "RGSplitFuel", 1, ""},
        {"pga", "Petrol Gain Estimate Adjust", CaptionTarget::Caption, "RGPetrolGainAdjust", -1,
         ""},
        {"uac", "&Upload and Continue", CaptionTarget::Caption, "BContinue", -1, ""},
        {"con", "&Continue", CaptionTarget::Caption, "BDataCon", -1, ""},
        {"bld", "&Load Data", CaptionTarget::Caption, "BLoadData", -1, ""},
        {"bsd", "&Save Data", CaptionTarget::Caption, "BSaveData", -1, ""},
        {"con", "&Continue", CaptionTarget::Caption, "BAnaCon", -1, ""},
        {"uac", "&Upload and Continue", CaptionTarget::Caption, "BStatCon", -1, ""},
        {"ret", "&Main Menu", CaptionTarget::Caption, "BReturn1", -1, ""},
        {"ret", "&Main Menu", CaptionTarget::Caption, "BReturn2", -1, ""},
        {"ret", "&Main Menu", CaptionTarget::Caption, "BReturn3", -1, ""},
        {"pre", "Preparing", CaptionTarget::Caption, "LPrepare", -1, ""},
        {"dyn", "Dynamic", CaptionTarget::Caption, "LDynamic", -1, ""},
        {"sta", "Statical", CaptionTarget::Caption, "LStatic", -1, ""},
        {"fac", "All Calibrations", CaptionTarget::RootNode, "TVSoftware", -1, ""},
        {"fca", "Calibration", CaptionTarget::Column, "LVCalibs", 0, ""},
        {"fda", "Date", CaptionTarget::Column, "LVCalibs", 1, ""},
        {"fso", "Software", CaptionTarget::Column, "LVCalibs", 2, ""},
        {"ffn", "Filename", CaptionTarget::Column, "LVCalibs", 3, ""},
        {"tsj", "Adjust", CaptionTarget::Caption, "TSAdjust", -1, ""},
        {"tsu", "Upload", CaptionTarget::Caption, "TSUpload", -1, ""},
        {"fbu", "&Upload", CaptionTarget::Caption, "BUploadCal", -1, ""},
        {"fbs", "&Delete", CaptionTarget::Caption, "BDeleteCal", -1, ""},
        {"fba", "&Adjust", CaptionTarget::Caption, "BAdjustCal", -1, ""},
        {"fbc", "&Create", CaptionTarget::Caption, "BFinCon", -1, ""},
        {"gma", "MAP", CaptionTarget::Caption, "GMap", -1, ""},
        {"gec", "ECT", CaptionTarget::Caption, "GEct", -1, ""},
        {"grp", "RPM", CaptionTarget::Caption, "GRpm", -1, ""},
        {"tar", "Target", CaptionTarget::Caption, "GBTarget", -1, ""},
        {"cor", "Correction", CaptionTarget::Caption, "GBCor", -1, ""},
        {"bst", "Start", CaptionTarget::Word, "BValStat.start", -1, " (F2)"},
        {"brt", "Retry", CaptionTarget::Word, "BValStat.retry", -1, " (F2)"},
        {"brp", "Repeat", CaptionTarget::Word, "BValStat.repeat", -1, " (F2)"},
        {"rdy", "Ready!", CaptionTarget::Word, "ready", -1, ""},
        {"lpg", "LPG", CaptionTarget::Word, "fuel.lpg", -1, ""},
        {"cng", "CNG", CaptionTarget::Word, "fuel.cng", -1, ""},
        {"gain", "Gain", CaptionTarget::Word, "gain", -1, ""},
        {"offset", "Offset", CaptionTarget::Word, "offset", -1, ""},
        {"tib", "Ti Petrol:", CaptionTarget::Caption, "LBTiPetrol", -1, ""},
        {"conv", "Convert to ", CaptionTarget::Caption, "MIConvert", -1, "ECU"},
        {"conv2", "&Convert", CaptionTarget::Caption, "BConvCal", -1, ""},
        {"gcomp", "Gas Composition", CaptionTarget::Caption, "RGCNGComposition", -1, ""},
        {"edit", "&Edit", CaptionTarget::Caption, "BEdit", -1, ""},
        {"lgas", "L-gas", CaptionTarget::AddedItem, "CBCNGComposition", -1, ""},
        {"mgas", "M-gas", CaptionTarget::AddedItem, "CBCNGComposition", -1, ""},
        {"hgas", "H-gas", CaptionTarget::AddedItem, "CBCNGComposition", -1, ""},
        {"userdefinied", "User Definied", CaptionTarget::AddedItem, "CBCNGComposition", -1, ""},
        {"cc", "Cubic Centimeters", CaptionTarget::AddedItem, "CBDisplacementUnit", -1, ""},
        {"ci", "Cubic Inches", CaptionTarget::AddedItem, "CBDisplacementUnit", -1, ""},
        {"pk", "PK", CaptionTarget::AddedItem, "CBEnginePowerUnit", -1, ""},
        {"kw", "kW", CaptionTarget::AddedItem, "CBEnginePowerUnit", -1, ""},
        {"methane", "Methane", CaptionTarget::GridRow, "SGGasComposition", 1, " (CH4):"},
        {"ethane", "Ethane", CaptionTarget::GridRow, "SGGasComposition", 2, " (C2H6):"},
        {"propane", "Propane", CaptionTarget::GridRow, "SGGasComposition", 3, " (C3H8):"},
        {"butane", "Butane", CaptionTarget::GridRow, "SGGasComposition", 4, " (C4H10):"},
        {"nitrogen", "Nitrogen", CaptionTarget::GridRow, "SGGasComposition", 5, " (N2):"},
        {"carbondioxide", "Carbondioxide", CaptionTarget::GridRow, "SGGasComposition", 6,
         " (CO2):"},
        {"oxygen", "Oxygen", CaptionTarget::GridRow, "SGGasComposition", 7, " (O2):"},
        {"maf", "Air Mass Sensor present?", CaptionTarget::Caption, "RGMAFUsed", -1, ""},
        {"yes", "Yes", CaptionTarget::Item, "RGMAFUsed", 0, ""},
        {"no", "No", CaptionTarget::Item, "RGMAFUsed", 1, ""},
        {"noc", "Number of Cylinders", CaptionTarget::Caption, "LNrOfCyls", -1, ""},
        {"switch", "Switch", CaptionTarget::Caption, "LSwitch", -1, ""},
        {"regulator", "Regulator", CaptionTarget::Caption, "LRegulator", -1, ""},
        {"iat", "IAT Sensortype", CaptionTarget::Caption, "LAirTempsensor", -1, ""},
        {"power", "Engine Power", CaptionTarget::Caption, "LEnginePower", -1, ""},
        {"gen", "General", CaptionTarget::Caption, "GBGeneral", -1, ""},
        {"next", "&Next", CaptionTarget::Caption, "BNext", -1, ""},
        {"previous", "&Previous", CaptionTarget::Caption, "BPrevious", -1, ""},
        {"create", "&Create New Calibration", CaptionTarget::Caption, "BTCreateNew", -1, ""},
        {"adjust", "&Adjust Existing Calibration", CaptionTarget::Caption, "BTAdjust", -1, ""},
        {"upload", "&Upload Existing Calibration", CaptionTarget::Caption, "BTUploadExisting", -1,
         ""},
        {"ins", "&Instruction", CaptionTarget::Caption, "BInstruction", -1, ""},
    };
    // The returned reference stays valid for the rest of the program, because the vector has
    // static storage duration.
    return table;
}

// The views refer to string literals, so they stay valid after the call. A message outside the
// table gives an empty view rather than an out-of-range read.
std::string_view defaultMessage(Msg m) {
    return inTable(m) ? kMessages[number(m)] : std::string_view();
}

// Goes through the message's number, so both overloads spell a key the same way.
std::string messageKey(Msg m) {
    return messageKey(number(m));
}

// No leading zeros: 7 gives "S7", the form messageNumber accepts, never "S07".
std::string messageKey(int n) {
    return "S" + std::to_string(n);
}

// The lookup ignores case, so defaultText("TST") finds "tst" and returns "Static". An unknown key
// gives an empty view, which text(key) turns into "" when the language does not define that key
// either.
std::string_view defaultText(std::string_view key) {
    // The map is built on the first call only. It copies the keys but keeps views of the
    // fallbacks, which point at literals with static lifetime.
    static const DefaultMap defaults = buildDefaults();
    auto it = defaults.find(key);
    return it == defaults.end() ? std::string_view() : it->second;
}

}  // namespace cs
