// HostFixture.h - running the plug-in in the stand-in host from a test, and
// reading the trace back.

#pragma once

#include "natives/Host.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korva_test {

using json = nlohmann::json;

// A call of the trace, parsed.
struct Call {
    std::uint64_t seq = 0;
    std::uint64_t t = 0;
    std::string fn;
    json args;
    json ret;
    json out;
    std::string line;
};

// One line of the trace as a call; nothing for the header line.
inline std::optional<Call> ParseCall(std::string_view line) {
    json j = json::parse(line);
    if (!j.contains("fn")) {
        return std::nullopt;
    }
    Call c;
    c.seq = j["seq"];
    c.t = j["t"];
    c.fn = j["fn"];
    c.args = j["args"];
    if (j.contains("ret")) {
        c.ret = j["ret"];
    }
    if (j.contains("out")) {
        c.out = j["out"];
    }
    c.line = line;
    return c;
}

// Start-up of main: 5000 ms, the welcome text, 5000 ms more.
constexpr std::uint64_t kFirstFrameMs = 10032; // with 33 ms frames

class HostTest : public ::testing::Test {
  protected:
    void SetUp() override { MakeHost(sim::HostOptions{}); }

    // A fresh host (and a freshly loaded module) with other options.
    void MakeHost(sim::HostOptions options) {
        host_.reset();
        options.trace_in_memory = true;
        host_ = std::make_unique<sim::Host>(options);
        ASSERT_TRUE(host_->LoadModule(KORVA_MODULE_PATH)) << host_->fault();
    }

    sim::Host& host() { return *host_; }
    sim::World& world() { return host_->world(); }

    void RunUntil(std::uint64_t until_ms) {
        ASSERT_TRUE(host_->RunUntil(until_ms)) << host_->fault();
    }

    // Every call of the trace (the header line left out).
    std::vector<Call> Calls() const {
        std::vector<Call> calls;
        for (const std::string& line : host_->trace().Lines()) {
            if (std::optional<Call> c = ParseCall(line)) {
                calls.push_back(std::move(*c));
            }
        }
        return calls;
    }

    // The calls made at or after from_ms, and before to_ms.
    std::vector<Call> CallsBetween(std::uint64_t from_ms, std::uint64_t to_ms) const {
        std::vector<Call> out;
        for (Call& c : Calls()) {
            if (c.t >= from_ms && c.t < to_ms) {
                out.push_back(std::move(c));
            }
        }
        return out;
    }

    static std::vector<std::string> Names(const std::vector<Call>& calls) {
        std::vector<std::string> names;
        for (const Call& c : calls) {
            names.push_back(c.fn);
        }
        return names;
    }

    static std::size_t Count(const std::vector<Call>& calls, const std::string& fn) {
        std::size_t n = 0;
        for (const Call& c : calls) {
            n += c.fn == fn;
        }
        return n;
    }

    std::unique_ptr<sim::Host> host_;
};

} // namespace korva_test
