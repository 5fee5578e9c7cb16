// srec dump and flash: the loader library's image reader and programming sequence, run from
// the command line. The library is loaded from the running program's own folder only, so a
// library planted on the search path is never run.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_checks.h"
#include "cli/cli_context.h"
#include "common/ini_file.h"
#include "common/loader_library.h"
#include "common/paths.h"
#include "loader/romwriter.h"

namespace cs::cli {
namespace {

// Default for --ecu-address; the option's help gives 0x79 as VKB310.
constexpr unsigned kDefaultEcuAddress = 0x79;
constexpr int kImageWithoutData = 5;  // the library's result for a file without data lines

// --- srec dump ---------------------------------------------------------------------------

struct DumpState {
    // Blocks are collected by onBlock in the order the library reports them.
    nlohmann::json blocks = nlohmann::json::array();
    nlohmann::json badLines = nlohmann::json::array();
    // Sum of all block lengths; start and end are inclusive, so 0x1000 to 0x1FFF adds 4096.
    unsigned long long total = 0;
};

void onBlock(void* user, unsigned int start, unsigned int end, const char* sha256) {
    auto* s = static_cast<DumpState*>(user);
    s->blocks.push_back({{"start", start}, {"end", end}, {"sha256", sha256}});
    // Widened before subtracting, so start 0 and end 0xFFFFFFFF add 4294967296 without wrapping.
    s->total += static_cast<unsigned long long>(end) - start + 1;
}

void onBadLine(void* user, long line) {
    static_cast<DumpState*>(user)->badLines.push_back(line);
}

// Always eight uppercase hex digits, so 0x1000 gives "0x00001000"; the 16-byte buffer holds those
// ten characters and the terminator.
std::string hex32(unsigned long value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", value);
    return text;
}

int runSrecDump(CliContext& ctx, const std::string& image) {
    // An empty text means the file is of the right kind; anything else is reported with result -1.
    if (std::string wrong = wrongKindText(image, FileKind::Image); !wrong.empty()) {
        failWith(ctx, -1, wrong);
        return kExitFailed;
    }
    LoaderLibrary library;
    // Looks up the symbol typed as romwriter_read_image's pointer type; a null result means the
    // library or the symbol is missing.
    auto read = library.entry<decltype(&romwriter_read_image)>("romwriter_read_image");
    if (!read) {
        failWith(ctx, -1, library.error() + " - reinstall the program with its loader library");
        return kExitFailed;
    }
    DumpState state;
    // The callbacks write into state during this call only, so state on the stack lives long
    // enough.
    const int result = read(image.c_str(), onBlock, onBadLine, &state);
    // The collected blocks and bad lines go into the result before the code is checked, so even a
    // failed read leaves whatever was gathered.
    ctx.result["result"] = result;
    ctx.result["blocks"] = state.blocks;
    ctx.result["total"] = state.total;
    ctx.result["checksum_errors"] = state.badLines;
    if (result != 0) {
        ctx.error("Could not open " + image + " - check the name and the folder");
        return kExitFailed;
    }
    if (state.blocks.empty()) {
        // Same code as the flash gives for such a file, which it refuses before the port.
        ctx.result["result"] = kImageWithoutData;
        ctx.error(image + " does not contain data: no S1, S2 or S3 record");
        return kExitFailed;
    }
    for (const auto& b : state.blocks)
        ctx.say(hex32(b["start"].get<unsigned long>()) + "-" +
                hex32(b["end"].get<unsigned long>()) + "  " + b["sha256"].get<std::string>());
    ctx.say("total " + std::to_string(state.total) + " bytes");
    for (const auto& line : state.badLines)
        ctx.say("Checksum error at line " + std::to_string(line.get<long>()));
    // Checksum errors make the run fail even though the blocks were listed.
    return state.badLines.empty() ? kExitOk : kExitFailed;
}

void setupSrec(CLI::App& app, CommandRunner& runner) {
    auto* srec = app.add_subcommand("srec", "software image files");
    // srec on its own, without dump, is rejected by the parser.
    srec->require_subcommand(1);
    auto* dump =
        srec->add_subcommand("dump", "the code blocks of an image, as the loader reads it");
    auto image = std::make_shared<std::string>();
    dump->add_option("IMAGE", *image, "software image (.ULP)")->required();
    describeCommand(dump, "calstation-cli srec dump 930413.ULP",
                    {"blocks", "total", "checksum_errors"});
    dump->callback([&runner, image] {
        runner = [image](CliContext& ctx) { return runSrecDump(ctx, *image); };
    });
}

// --- flash --------------------------------------------------------------------------------

struct FlashState {
    const CliContext* ctx;
    nlohmann::json memo = nlohmann::json::array();
    // True while a progress line is open; the next memo line closes it first so text and progress
    // do not run together.
    bool progressShown = false;
};

void onMemo(void* user, const char* line, int replacesLast) {
    auto* s = static_cast<FlashState*>(user);
    // A memo line flagged as replacing drops the previous one; on an empty memo it is simply
    // appended.
    if (replacesLast && !s->memo.empty()) s->memo.erase(s->memo.size() - 1);
    s->memo.push_back(line);
    if (s->progressShown) {
        s->ctx->progressDone();
        s->progressShown = false;
    }
    s->ctx->say(line);
}

void onProgress(void* user, int position, int maximum) {
    auto* s = static_cast<FlashState*>(user);
    s->ctx->progress("progress", position, maximum);
    s->progressShown = true;
}

// The section of the chosen language, as the main program would pass it; empty when none.
std::string languageSection(const CliContext& ctx, std::string& languageFile) {
    // The language index comes from Settings/Language in calstation.ini, 0 when the file or key is
    // missing.
    IniFile settings;
    if (auto path = findNoCase(ctx.programDir, "calstation.ini")) settings.load(*path);
    const long index = settings.getInt("Settings", "Language", 0);
    auto file = findNoCase(ctx.programDir, "language.ini");
    // An empty result means no language; languageFile is set only when a section is returned.
    if (!file) return {};
    IniFile language;
    language.load(*file);
    const auto names = language.keys("Languages");
    if (names.empty()) return {};
    languageFile = *file;
    // Negative indices clamp to 0 and too-large ones to the last name: index 5 with three names
    // gives names[2].
    const size_t at = index < 0 ? 0 : std::min(static_cast<size_t>(index), names.size() - 1);
    return names[at];
}

int runFlash(CliContext& ctx, const std::string& port, const std::string& image,
             unsigned ecuAddress) {
    LoaderLibrary library;
    auto flash = library.entry<decltype(&romwriter_flash_headless)>("romwriter_flash_headless");
    if (!flash) {
        failWith(ctx, -1, library.error() + " - reinstall the program with its loader library");
        return kExitFailed;
    }
    std::string languageFile;
    const std::string section = languageSection(ctx, languageFile);
    FlashState state{&ctx};
    const std::string device = resolvePortArgument(ctx, port);
    // When no section was found, both language arguments are passed as null.
    const int result =
        flash(image.c_str(), device.c_str(), static_cast<unsigned char>(ecuAddress),
              section.empty() ? nullptr : languageFile.c_str(),
              section.empty() ? nullptr : section.c_str(), onMemo, onProgress, &state);
    // Closes a progress line left open when progress was the last callback.
    if (state.progressShown) ctx.progressDone();
    ctx.result["result"] = result;
    ctx.result["memo"] = state.memo;
    if (result != 0) {
        // The memo's last line is the loader's own account of what went wrong.
        const std::string last = state.memo.empty() ? "" : state.memo.back().get<std::string>();
        failWith(ctx, result,
                 "Flash failed (" + std::to_string(result) + ")" +
                     (last.empty() ? "" : ": " + last) +
                     " - check the image and the cable, then flash again");
    }
    return result == 0 ? kExitOk : kExitFailed;
}

struct FlashOptions {
    std::string port;
    std::string image;
    unsigned ecuAddress = kDefaultEcuAddress;
};

void setupFlash(CLI::App& app, CommandRunner& runner) {
    auto* cmd = app.add_subcommand("flash", "program a software image into the ECU");
    auto o = std::make_shared<FlashOptions>();
    cmd->add_option("--port", o->port, kPortHelp);
    cmd->add_option("IMAGE", o->image, "software image (.ULP)")->required();
    // The range check keeps the value within what the cast to unsigned char in runFlash can hold.
    cmd->add_option("--ecu-address", o->ecuAddress, "ECU address (0x79 VKB310, 0x10 V8200)")
        ->check(CLI::Range(0u, 255u));
    describeCommand(cmd, "calstation-cli flash --port COM1 930413.ULP", {"memo"});
    cmd->callback([&runner, o] {
        runner = [o](CliContext& ctx) {
            if (!usePort(ctx, o->port)) return kExitUsage;
            // A missing or wrong image fails before the port is touched, with result -1.
            if (!checkInputFile(ctx, o->image, FileKind::Image)) {
                ctx.result["result"] = -1;
                return kExitFailed;
            }
            return runFlash(ctx, o->port, o->image, o->ecuAddress);
        };
    });
}

CommandRegistrar regSrec{"srec", setupSrec};
CommandRegistrar regFlash{"flash", setupFlash};

}  // namespace
}  // namespace cs::cli
