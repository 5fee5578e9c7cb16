// libFuzzer target: the parameter text import against the demo description.
#include <cstdint>
#include <string>

#include "ecusim/demo/demo.h"
#include "model/version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto description = ecusim::demo::demoSoftware("93.04.13");
    const std::string text(reinterpret_cast<const char*>(data), size);
    cs::model::t_version cal;
    cal.setValue(1666, 5);
    (void)cal.importParameterText(text, *description, size % 2 == 0);  // damaged lines are skipped
    (void)cal.toBytes();
    return 0;
}
