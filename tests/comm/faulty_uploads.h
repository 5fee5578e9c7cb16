#pragma once
// Calibration uploads through a connected communication thread to an in-process virtual ECU
// that loses and corrupts answers at a given rate. Every upload that reports success is checked
// byte for byte against the ECU's memory; before each upload the target range is filled with
// the complement of the image, so a block that never arrived cannot pass for one that did.
// Used by the soak test and by the upload-on-a-bad-line benchmark.
#include <chrono>
#include <memory>
#include <string>

#include "comm/com_thread.h"
#include "comm/upload.h"
#include "common/dialogs.h"
#include "common/ui_bridge.h"
#include "ecusim/app_services.h"
#include "ecusim/demo/demo.h"
#include "ecusim/sim_port.h"
#include "lang/language.h"
#include "model/memory_image.h"
#include "model/software.h"
#include "model/version.h"
#include "support/temp_dir.h"

namespace faultyuploads {

struct Tally {
    int uploads = 0;
    int succeeded = 0;       // result 0 with every byte in the ECU
    int falseSuccesses = 0;  // result 0 with a byte missing or wrong
    int failed = 0;          // any other result
    int noConnection = 0;    // the thread did not get (back) to a connection in time
    long searchPasses = 0;
    size_t imageBytes = 0;  // bytes per upload
    double seconds = 0;
};

class Runner {
  public:
    // rate: chance of a lost answer and, independently, of a corrupt one, per request.
    Runner(double rate, uint32_t seed) {
        std::string error;
        if (!ecusim::demo::writeDemoInstallation(dir_.str(), &error)) return;
        ecusim::EcuConfig config;
        config.faults.noAnswer = rate;
        config.faults.badChecksum = rate;
        config.seed = seed;
        ecu_ = std::make_shared<ecusim::Ecu>(config);
        ecu_->addHandler(std::make_unique<ecusim::AppServices>());
        for (const auto& p : ecusim::demo::demoMemory("93.04.13", config.software[0]))
            for (size_t i = 0; i < p.bytes.size(); ++i)
                ecu_->memory()[(p.address + i) & 0xFFFFFF] = p.bytes[i];
        calibration_ = ecusim::demo::demoBasicCalibration("93.04.13");

        cs::comm::ComEnvironment env;
        env.bridge = &bridge_;
        env.dialogs = &dialogs_;
        env.language = &language_;
        env.software = &software_;
        env.programDir = dir_.str();
        env.searchPorts = {"COM1"};
        env.timing = {[](std::chrono::microseconds) {}, [](std::chrono::microseconds) {}};
        auto ecu = ecu_;
        env.opener = [ecu](const std::string&) { return std::make_unique<ecusim::SimPort>(ecu); };
        thread_ = std::make_unique<cs::comm::TComThread>(env, true);
        thread_->start();
        thread_->setSearchSuspended(false);
    }

    ~Runner() { thread_.reset(); }

    bool ready() const { return ecu_ && calibration_ && thread_; }

    // Runs `count` uploads, each after the thread has (re)connected and checked the ECU.
    Tally run(int count, std::chrono::seconds connectLimit = std::chrono::seconds(20)) {
        Tally tally;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            ++tally.uploads;
            if (!waitForConnection(connectLimit)) {
                ++tally.noConnection;
                continue;
            }
            auto image = cs::model::makeUploadImage(*calibration_, *software_.current);
            if (!image) {
                ++tally.failed;
                continue;
            }
            tally.imageBytes = image->bytes.size();
            spoilTarget(*image);
            int result = cs::comm::uploadCalibration(*thread_, calibration_.get(),
                                                     software_.current.get(), nullptr);
            if (result != 0)
                ++tally.failed;
            else if (inEcu(*image))
                ++tally.succeeded;
            else
                ++tally.falseSuccesses;
        }
        tally.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        tally.searchPasses = thread_->searchPasses;
        return tally;
    }

  private:
    bool waitForConnection(std::chrono::seconds limit) {
        // Connected, checked and described once the first keep-alive has run after the search.
        auto keepAlives = thread_->keepAlives.load();
        return bridge_.waitUntil(
            [&] {
                return thread_->connected() && software_.current &&
                       thread_->keepAlives > keepAlives;
            },
            limit);
    }

    uint32_t target(const cs::model::MemoryImage& image, size_t i) {
        // The mapping the upload sets from the ECU type; the type is fixed for this ECU.
        auto mapping = cs::model::mappingForType(ecu_->config().software[0], {});
        return cs::model::blockWriteAddress(mapping, image.start + static_cast<uint32_t>(i)) &
               0xFFFFFF;
    }

    void spoilTarget(const cs::model::MemoryImage& image) {
        std::lock_guard lock(ecu_->mutex);
        for (size_t i = 0; i < image.bytes.size(); ++i)
            ecu_->memory()[target(image, i)] = static_cast<uint8_t>(~image.bytes[i]);
    }

    bool inEcu(const cs::model::MemoryImage& image) {
        std::lock_guard lock(ecu_->mutex);
        for (size_t i = 0; i < image.bytes.size(); ++i)
            if (ecu_->memory()[target(image, i)] != image.bytes[i]) return false;
        return true;
    }

    testsupport::TempDir dir_{"calstation-faulty-uploads"};
    cs::LoopUiBridge bridge_;
    cs::ScriptedDialogs dialogs_;
    cs::Language language_;
    cs::comm::SoftwareSlot software_;
    std::shared_ptr<ecusim::Ecu> ecu_;
    std::unique_ptr<cs::model::t_version> calibration_;
    std::unique_ptr<cs::comm::TComThread> thread_;
};

}  // namespace faultyuploads
