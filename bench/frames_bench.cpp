// The frame work the exchange does around every request: build, check.
#include <benchmark/benchmark.h>

#include "link/message.h"

static void BM_BuildAndCheck(benchmark::State& state) {
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x5A);
    cs::link::Message msg, back;
    for (auto _ : state) {
        cs::link::buildMessage(msg, 0x79, 0xF1, data.size(), data.data());
        auto wire = msg.wire();
        benchmark::DoNotOptimize(cs::link::checkReceived(back, wire.data(), wire.size(), 64));
    }
}
BENCHMARK(BM_BuildAndCheck)->Arg(2)->Arg(22)->Arg(60);
