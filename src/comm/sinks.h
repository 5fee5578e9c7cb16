#pragma once
// What the communication layer shows, as interfaces the windows implement. Every call arrives
// on the user-interface thread (the thread hands them over through UiBridge::runOnUi).
#include <array>
#include <functional>
#include <string>

#include "lang/messages.h"

namespace cs {
class Language;
}

namespace cs::comm {

// Status bar: panel 0 is the current message, 1 ECU identification, 2 software version,
// 3 port name, 4 line-speed text.
class StatusSink {
  public:
    virtual ~StatusSink() = default;
    virtual void showStatusText(int panel, const std::string& text) = 0;
    // Panel 0 as a message number with two parameters, so it can be rebuilt in another
    // language.
    virtual void showStatusMessage(Msg number, const std::string& param1,
                                   const std::string& param2) = 0;
};

// The upload progress window.
class UploadProgressSink {
  public:
    virtual ~UploadProgressSink() = default;
    virtual void open() = 0;
    virtual void update(long done, long total) = 0;
    virtual void close() = 0;
    // Asked before every block: true ends the upload there (the blocks so far stay written).
    virtual bool stopRequested() const { return false; }
};

// The status bar as data: what the window shows, kept so the CLI and tests can read it and a
// language change can rebuild panel 0.
class StatusBarModel : public StatusSink {
  public:
    static constexpr int kPanels = 5;
    explicit StatusBarModel(const Language& language);
    void showStatusText(int panel, const std::string& text) override;
    void showStatusMessage(Msg number, const std::string& param1,
                           const std::string& param2) override;
    // Composes panel 0 again from the remembered message (after a language change).
    void rebuildMessage();
    const std::string& panel(int i) const { return panels_[static_cast<size_t>(i)]; }
    Msg messageNumber() const { return number_; }
    // Called after every change with the panel that changed.
    std::function<void(int panel)> onChange;

  private:
    const Language& language_;
    std::array<std::string, kPanels> panels_;
    Msg number_ = Msg::StatusBlank;
    std::string param1_, param2_;
};

// Texts of panels 1 to 4 when nothing is known.
extern const std::array<const char*, 5> kPanelResetTexts;

}  // namespace cs::comm
