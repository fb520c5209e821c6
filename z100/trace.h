// A record of the machine's console and port operations, one line each, in the
// order they happen: "out PP VV", "in PP VV", "putc VV", "getc VV", "poll VV" or
// "poll --" (hexadecimal, upper case, two digits).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace z100 {

struct TraceEvent {
    enum Kind { out, in, putc, getc, poll, poll_none } kind;
    uint8_t port = 0;  // out and in only
    uint8_t value = 0;
};

std::string format_trace(const TraceEvent& event);

class TraceSink {
  public:
    virtual ~TraceSink() = default;
    virtual void record(const TraceEvent& event) = 0;
};

// Keeps the lines, for tests and tools that look at them in memory.
class TraceMemory final : public TraceSink {
  public:
    void record(const TraceEvent& event) override { lines.push_back(format_trace(event)); }
    std::vector<std::string> lines;
};

// Writes each line to a file as it happens, so a run that never ends still
// leaves its trace.
class TraceFile final : public TraceSink {
  public:
    ~TraceFile() override { close(); }
    bool open(const std::string& path);  // false (errno set) when it cannot be created
    bool close();                        // false when a write failed
    void record(const TraceEvent& event) override;

  private:
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

}  // namespace z100
