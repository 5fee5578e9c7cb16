// The exported entry points of libromwriter.
#include <string>

#include "loader/flash_sequence.h"
#include "loader/image_reader.h"
#include "loader/loader_ports.h"
#include "loader/romwriter.h"
#include "loader/sha256.h"
#include "loader/window_entry.h"

namespace {

// A null C string becomes an empty string. The receiving code then sees an empty name instead of a
// null pointer.
std::string text(const char* s) {
    return s ? std::string(s) : std::string();
}

// Memo and progress to the caller's callbacks.
class CallbackSink : public cs::loader::LoaderSink {
  public:
    // Each callback may be null, and a call to a null callback is dropped. user goes back to the
    // caller unchanged with every call.
    CallbackSink(romwriter_memo_fn onMemo, romwriter_progress_fn onProgress, void* user)
        : memo_(onMemo), progress_(onProgress), user_(user) {}
    void memoAdd(const std::string& line) override {
        if (memo_) memo_(user_, line.c_str(), 0);
    }
    void memoReplaceLast(const std::string& line) override {
        // 1 marks the line as replacing the previous one, as romwriter_memo_fn describes.
        if (memo_) memo_(user_, line.c_str(), 1);
    }
    void progress(int position, int maximum) override {
        if (progress_) progress_(user_, position, maximum);
    }

  private:
    romwriter_memo_fn memo_;
    romwriter_progress_fn progress_;
    void* user_;
};

}  // namespace

extern "C" {

// Exported only so that the symbol exists; nothing here assigns it.
void* _LoaderDlg = nullptr;

int ROMWRITER_CALL _DealerTool(const char* imageFile, const char* portName,
                               const char* languageFile, const char* languageSection) {
    return cs::loader::runDealerTool(text(imageFile), text(portName), text(languageFile),
                                     text(languageSection));
}

int ROMWRITER_CALL _CalibrationTool(void) {
    return cs::loader::runCalibrationTool();
}

int romwriter_flash_headless(const char* imageFile, const char* portName, unsigned char ecuAddress,
                             const char* languageFile, const char* languageSection,
                             romwriter_memo_fn memo, romwriter_progress_fn progress, void* user) {
    // Nothing may unwind into a C caller.
    try {
        cs::loader::LoaderTexts texts;
        // Texts are read only when both names are given. The load result is ignored, so a missing
        // file keeps the English defaults.
        if (languageFile && languageSection) texts.loadLanguage(languageFile, languageSection);
        CallbackSink sink(memo, progress, user);
        cs::loader::RealSleeper sleeper;
        // openLoaderPort is the opener, so COM names are mapped through the main settings file.
        // The sink and sleeper are locals that outlive run(), which returns before they go.
        cs::loader::FlashSequence sequence({text(imageFile), text(portName), ecuAddress}, texts,
                                           sink, cs::loader::openLoaderPort, sleeper);
        return sequence.run();
    } catch (...) {
        // Every exception, whatever its type, becomes this one code.
        return ROMWRITER_INTERNAL_ERROR;
    }
}

int romwriter_read_image(const char* imageFile, romwriter_block_fn block,
                         romwriter_bad_line_fn badLine, void* user) {
    try {
        cs::loader::LoaderTexts texts;
        // The reader's memo output is discarded here.
        auto read = cs::loader::readImageFile(text(imageFile), texts, [](const std::string&) {});
        // A failed read returns its own code without calling either callback.
        if (read.result != 0) return read.result;
        // All bad lines are reported before any block.
        if (badLine)
            for (long line : read.badLines) badLine(user, line);
        if (block)
            for (const auto* b : read.tree->blocks())
                block(user, b->start, b->end,
                      cs::loader::sha256Hex(b->data.data(), b->data.size()).c_str());
        return 0;
    } catch (...) {
        return ROMWRITER_INTERNAL_ERROR;
    }
}

const char* romwriter_version(void) {
    return CALSTATION_VERSION;
}

}  // extern "C"
