// The floor of a file load: one read call of the whole file into a buffer that
// already exists.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

inline void timeOneRead(benchmark::State& state, const std::string& name) {
    std::vector<uint8_t> buffer(std::filesystem::file_size(name));
    for (auto _ : state) {
        const int fd = ::open(name.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buffer.size()));
}
