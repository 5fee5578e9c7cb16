#pragma once
// The static gain correction inside the communication thread: the hooks that take one static
// sample and one procedure step per cycle and read the atmospheric pressure after a connection,
// the ECU side of the procedure (single-parameter writes, fuel switches made by the thread
// itself), and the static page's entry and exit.
//
//   comm::StaticMode staticMode(thread, settings, {.display = &page});
//   staticMode.install();                 // before thread.start()
//   staticMode.enterPage(strict);          // the static page is shown
//   page.BValStatClick -> page.apply(staticMode.controller().press());
//   staticMode.leavePage(loose);           // the static page is left
#include <cstdint>
#include <functional>

#include "correction/static_procedure.h"

namespace cs {
class Language;
}

namespace cs::comm {

class TComThread;

struct StaticModeOptions {
    // The static page; its apply() runs on the user-interface thread (through the thread's
    // UiBridge). None: the updates are dropped.
    correction::StaticDisplaySink* display = nullptr;
    // Millisecond tick and sleep of the procedure; empty: the steady clock and a real sleep.
    std::function<int64_t()> clockMs;
    std::function<void(int ms)> sleepMs;
};

// Texts of the static page from the language tables.
correction::StaticTexts staticTexts(const Language& language);

class StaticMode {
  public:
    StaticMode(TComThread& thread, correction::StaticSettings settings,
               StaticModeOptions options = {});
    StaticMode(const StaticMode&) = delete;
    StaticMode& operator=(const StaticMode&) = delete;

    // Sets the thread's staticStep and readAtmosphere hooks. The thread reads them without a
    // lock, so install before the thread is started.
    void install();

    // User-interface thread. Entering the page: stage -1, the ECU switched to petrol, 100 ms,
    // static mode on. Leaving it: static mode off (and in loose mode stage -1 again).
    void enterPage(bool strictMode = true);
    void leavePage(bool looseMode = false);

    correction::StaticController& controller() { return controller_; }

    // The hooks' bodies, on the communication thread inside its pass.
    void step();
    void readAtmosphere();

  private:
    class EcuActions;
    void deliver(const correction::StaticStepOutcome& outcome);
    void applyOnUi(const correction::StaticDisplayUpdate& update);
    int64_t now() const;
    void sleep(int ms) const;

    TComThread& thread_;
    StaticModeOptions options_;
    correction::StaticController controller_;
};

}  // namespace cs::comm
